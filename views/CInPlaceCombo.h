#pragma once

// The drop-down list that CComboListCtrl places over a cell of a combo
// column. It offers the choices the list's parent gave; its edit (one
// InPlaceEditSession) ends when it loses the focus, a choice was made, the
// dropped list closed, or with Enter or Esc.

#include <QComboBox>
#include <QRect>
#include <QString>
#include <QStringList>

#include "views/InPlaceEditSession.h"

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

    void Finish() { session_.Finish(); }

    bool IsEditing() const { return session_.IsEditing(); }
    int row() const { return session_.row(); }
    int column() const { return session_.column(); }
    bool cancelled() const { return session_.cancelled(); }
    const QString& startText() const { return session_.startText(); }
    const QStringList& choices() const { return choices_; }
    const QRect& dropRect() const { return dropRect_; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The dropped list has closed, however it was closed: the edit ends on
    // the next turn of the event loop.
    void PopupClosed();

    CComboListCtrl* list_;
    InPlaceEditSession session_;
    bool popupOpen_ = false;
    QStringList choices_;
    QRect dropRect_;
};

}  // namespace movra
