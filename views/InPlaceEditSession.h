#pragma once

// One edit of a cell of CComboListCtrl, whichever editor makes it (the
// drop-down of a usage, the text box of a purpose): the cell, the text it
// started with, whether it was cancelled, and its end. An edit ends once:
// Enter hands the editor's text to the list, Esc the starting text, and so
// does losing the focus (a click elsewhere) as the editor decides; the editor
// then hides until the next edit.

#include <QString>
#include <functional>

class QKeyEvent;
class QWidget;

namespace movra {

class CComboListCtrl;

class InPlaceEditSession {
public:
    // `editor` is the widget placed over the cell; `currentText` reads what
    // it holds now.
    InPlaceEditSession(CComboListCtrl* list, QWidget* editor, std::function<QString()> currentText);

    void Begin(int row, int column, const QString& startText);

    // Ends the edit: the list gets the editor's text (the starting text when
    // the edit was cancelled) and the editor hides. Nothing when no edit runs.
    void Finish();

    // Marks the edit cancelled: it ends with its starting text.
    void Cancel() { cancelled_ = true; }

    // Enter ends the edit, Esc cancels it; either hands the focus back to the
    // list first. False for any other key, which the editor handles itself.
    bool HandleKey(QKeyEvent* event);

    // The focus goes back to the list and the edit ends (`cancel`: with its
    // starting text); it ends here also where no focus change is delivered
    // (the window is not active).
    void ReturnFocus(bool cancel);

    bool IsEditing() const { return editing_; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cancelled() const { return cancelled_; }
    const QString& startText() const { return startText_; }

private:
    CComboListCtrl* list_;
    QWidget* editor_;
    std::function<QString()> currentText_;
    int row_ = -1;
    int column_ = -1;
    bool cancelled_ = false;
    bool editing_ = false;
    QString startText_;
};

}  // namespace movra
