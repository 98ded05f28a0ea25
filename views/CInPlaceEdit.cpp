/*
 * An in-place single-line editor laid over a cell in the viewport of a CComboListCtrl. Start opens
 * an edit for one row and column through its InPlaceEditSession, which handles keys first and ends
 * the edit when the focus leaves. A character filter, set at each start, is checked at every way
 * text gets in here: typed keys, committed input-method text, and pastes from the shortcut or the
 * context menu. An empty filter lets everything through.
 */
#include "views/CInPlaceEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include "views/CComboListCtrl.h"

namespace movra {

CInPlaceEdit::CInPlaceEdit(CComboListCtrl* list)
    : QLineEdit(list->viewport()), list_(list), session_(list, this, [this] { return text(); }) {
    setFrame(false);
    hide();
}

void CInPlaceEdit::Start(int row, int column, const QString& text, const QString& filter,
                         const QRect& rect) {
    session_.Begin(row, column, text);
    filter_ = filter;
    // Dropped text would pass none of the filter checks below, so drops are allowed only when
    // there is no filter.
    setAcceptDrops(filter_.isEmpty());
    setFont(list_->font());
    setGeometry(rect);
    show();
    raise();
    // Setting the text and then selecting all means the first typed character replaces the old
    // value.
    setText(text);
    selectAll();
    setFocus(Qt::OtherFocusReason);
}

bool CInPlaceEdit::Accepts(const QString& filter, QChar c) {
    return filter.isEmpty() || filter.contains(c);
}

void CInPlaceEdit::PasteFiltered() {
    if (isReadOnly()) {
        return;
    }
    if (filter_.isEmpty()) {
        paste();
        return;
    }
    const QString text = QApplication::clipboard()->text();
    for (const QChar c : text) {
        if (!filter_.contains(c)) {
            // One refused character refuses the whole paste. For example, with filter
            // "0123456789", clipboard "12a" inserts nothing.
            return;  // all or nothing
        }
    }
    insert(text);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
    // The session gets the key first; only keys it leaves pass on to the paste and filter checks.
    if (session_.HandleKey(event)) {
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        PasteFiltered();
        return;
    }
    // Ctrl combinations pass so shortcuts keep working. Text whose first character is not
    // printable (Backspace, arrows, Tab) also passes untested.
    if (!filter_.isEmpty() && !(event->modifiers() & Qt::ControlModifier)) {
        const QString typed = event->text();
        if (!typed.isEmpty() && typed.at(0).isPrint()) {
            for (const QChar c : typed) {
                if (!filter_.contains(c)) {
                    event->accept();
                    QApplication::beep();
                    return;
                }
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Composed text (Korean input) passes the same filter as typed characters.
    if (!filter_.isEmpty()) {
        for (const QChar c : event->commitString()) {
            if (!filter_.contains(c)) {
                QApplication::beep();
                // Keeps the preedit and its attributes but drops the commit string, so composition
                // goes on while the refused committed text is never inserted.
                QInputMethodEvent stripped(event->preeditString(), event->attributes());
                QLineEdit::inputMethodEvent(&stripped);
                return;
            }
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The editor's own context menu takes the focus for a moment; that is no end.
    if (event->reason() != Qt::PopupFocusReason) {
        session_.Finish();
    }
}

void CInPlaceEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        // The standard menu's paste action loses its own connection and calls PasteFiltered, so a
        // paste from the menu obeys the same all-or-nothing rule.
        if (action->objectName() == QLatin1String("edit-paste")) {
            action->disconnect();
            connect(action, &QAction::triggered, this, &CInPlaceEdit::PasteFiltered);
        }
    }
    // The menu deletes itself when closed; popup() returns at once instead of blocking.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace movra
