#pragma once

// The one-line text editor that CComboListCtrl places over a cell. It lives
// from the click that opens it to the moment it loses the focus; then it hands
// its text to the list (the starting text when the edit was cancelled with
// Esc) and hides until the next edit.
//
// With a character filter set, typed characters outside it are refused with a
// beep, and a paste goes ahead only when every character of the pasted text is
// in the filter. Without a filter (the track panel's purpose column) typing
// and pasting are free.

#include <QLineEdit>
#include <QString>

namespace movra {

class CComboListCtrl;

class CInPlaceEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CInPlaceEdit(CComboListCtrl* list);

    // Opens the editor over `rect` (viewport coordinates of the list) with
    // `text` all selected and the focus.
    void Start(int row, int column, const QString& text, const QString& filter, const QRect& rect);

    // Ends the edit as losing the focus does; nothing when no edit runs.
    void Finish();

    bool IsEditing() const { return editing_; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cancelled() const { return cancelled_; }
    const QString& startText() const { return startText_; }
    const QString& filter() const { return filter_; }

    // Pastes the clipboard's text under the filter rule.
    void PasteFiltered();

    // Whether a typed character passes `filter` (an empty filter passes all).
    static bool Accepts(const QString& filter, QChar c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ReturnFocus(bool cancel);

    CComboListCtrl* list_;
    int row_ = -1;
    int column_ = -1;
    bool cancelled_ = false;
    bool editing_ = false;
    QString filter_;
    QString startText_;
};

}  // namespace movra
