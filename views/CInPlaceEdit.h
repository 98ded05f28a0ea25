#pragma once

// The one-line text editor that CComboListCtrl places over a cell. Its edit
// (one InPlaceEditSession) lives from the click that opens it to Enter, Esc or
// the moment it loses the focus.
//
// With a character filter set, typed characters outside it are refused with a
// beep, and a paste goes ahead only when every character of the pasted text is
// in the filter. Without a filter (the track panel's purpose column) typing
// and pasting are free.

#include <QLineEdit>
#include <QString>

#include "views/InPlaceEditSession.h"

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
    void Finish() { session_.Finish(); }

    bool IsEditing() const { return session_.IsEditing(); }
    int row() const { return session_.row(); }
    int column() const { return session_.column(); }
    bool cancelled() const { return session_.cancelled(); }
    const QString& startText() const { return session_.startText(); }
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
    CComboListCtrl* list_;
    InPlaceEditSession session_;
    QString filter_;
};

}  // namespace movra
