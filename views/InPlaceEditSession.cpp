/*
 * Tracks one cell edit. Begin records the cell and its starting text, and Finish, guarded by
 * editing_, gives the list one result per edit and then hides the editor.
 */
#include "views/InPlaceEditSession.h"

#include <QKeyEvent>
#include <QWidget>
#include <utility>

#include "views/CComboListCtrl.h"

namespace movra {

InPlaceEditSession::InPlaceEditSession(CComboListCtrl* list, QWidget* editor,
                                       std::function<QString()> currentText)
    : list_(list), editor_(editor), currentText_(std::move(currentText)) {}

void InPlaceEditSession::Begin(int row, int column, const QString& startText) {
    row_ = row;
    column_ = column;
    startText_ = startText;
    cancelled_ = false;
    editing_ = true;
}

void InPlaceEditSession::Finish() {
    if (!editing_) {
        return;
    }
    editing_ = false;
    const QString result = cancelled_ ? startText_ : currentText_();
    const int row = row_;
    const int column = column_;
    // These are cleared before the list is told, so during OnInPlaceEditEnded IsEditing is false,
    // row() and column() are -1, and a nested Finish returns at once.
    row_ = -1;
    column_ = -1;
    list_->OnInPlaceEditEnded(row, column, result);
    editor_->hide();
}

void InPlaceEditSession::ReturnFocus(bool cancel) {
    if (cancel) {
        cancelled_ = true;
    }
    list_->setFocus(Qt::OtherFocusReason);
    // If the focus change already ended the edit, this Finish does nothing.
    Finish();
}

bool InPlaceEditSession::HandleKey(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Accepting the key keeps it from going on to the parent widget.
            event->accept();
            ReturnFocus(false);
            return true;
        case Qt::Key_Escape:
            event->accept();
            ReturnFocus(true);
            return true;
        default:
            return false;
    }
}

}  // namespace movra
