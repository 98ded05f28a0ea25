#pragma once

// The drop-down list that CComboListCtrl places over a cell of a combo
// column. It offers the choices the list's parent gave; when it loses the
// focus (a choice was made, the dropped list closed, Enter, Esc, a click
// elsewhere) it hands the chosen text to the list, or the starting text when
// the edit was cancelled with Esc, and hides until the next edit.

#include <QComboBox>
#include <QRect>
#include <QString>
#include <QStringList>

namespace movra {

class CComboListCtrl;

class CInPlaceCombo : public QComboBox {
    Q_OBJECT

public:
    explicit CInPlaceCombo(CComboListCtrl* list);

    // Opens the drop-down over `cellRect` with `choices`, the current choice at
    // `selection` (-1: none). `dropRect` is the cell together with the room
    // the dropped list may take.
    void Start(int row, int column, const QStringList& choices, const QString& startText,
               int selection, const QRect& cellRect, const QRect& dropRect);

    // Selects the first choice that begins with `text`, ignoring case; true
    // when there was one. An empty text selects nothing.
    bool SelectString(const QString& text);

    void Finish();

    bool IsEditing() const { return editing_; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cancelled() const { return cancelled_; }
    const QString& startText() const { return startText_; }
    const QStringList& choices() const { return choices_; }
    const QRect& dropRect() const { return dropRect_; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReturnFocus(bool cancel);
    // The dropped list has closed, however it was closed: the edit ends on
    // the next turn of the event loop.
    void PopupClosed();

    CComboListCtrl* list_;
    int row_ = -1;
    int column_ = -1;
    bool cancelled_ = false;
    bool editing_ = false;
    bool popupOpen_ = false;
    QString startText_;
    QStringList choices_;
    QRect dropRect_;
};

}  // namespace movra
