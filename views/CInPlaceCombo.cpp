#include "views/CInPlaceCombo.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "views/CComboListCtrl.h"

namespace movra {

CInPlaceCombo::CInPlaceCombo(CComboListCtrl* list) : QComboBox(list->viewport()), list_(list) {
    setEditable(false);
    // The dropped list closes itself on Esc and on some other occasions
    // without calling hidePopup(); its window's hiding is what always comes.
    view()->installEventFilter(this);
    if (QWidget* popup = view()->parentWidget()) {
        popup->installEventFilter(this);
    }
    hide();
}

void CInPlaceCombo::Start(int row, int column, const QStringList& choices, const QString& startText,
                          int selection, const QRect& cellRect, const QRect& dropRect) {
    row_ = row;
    column_ = column;
    choices_ = choices;
    startText_ = startText;
    dropRect_ = dropRect;
    cancelled_ = false;
    editing_ = true;
    setFont(list_->font());
    clear();
    addItems(choices_);
    // The dropped list may take the room below the cell that dropRect gives it.
    const int rowHeight = qMax(1, cellRect.height());
    setMaxVisibleItems(qMax(1, (dropRect_.height() - cellRect.height()) / rowHeight - 1));
    setCurrentIndex(selection >= 0 && selection < count() ? selection : -1);
    setGeometry(cellRect);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

bool CInPlaceCombo::SelectString(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void CInPlaceCombo::Finish() {
    if (!editing_) {
        return;
    }
    editing_ = false;
    const QString result = cancelled_ ? startText_ : currentText();
    const int row = row_;
    const int column = column_;
    row_ = -1;
    column_ = -1;
    list_->OnInPlaceEditEnded(row, column, result);
    hide();
}

void CInPlaceCombo::ReturnFocus(bool cancel) {
    if (cancel) {
        cancelled_ = true;
    }
    list_->setFocus(Qt::OtherFocusReason);
    Finish();
}

void CInPlaceCombo::showPopup() {
    popupOpen_ = true;
    QComboBox::showPopup();
}

void CInPlaceCombo::hidePopup() {
    QComboBox::hidePopup();
    PopupClosed();
}

void CInPlaceCombo::PopupClosed() {
    popupOpen_ = false;
    // Closing the dropped list ends the edit. The combo gets the focus back
    // from its popup after this returns, so the list takes it on the next turn.
    if (editing_) {
        QPointer<CInPlaceCombo> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->editing_) {
                self->ReturnFocus(false);
            }
        });
    }
}

bool CInPlaceCombo::eventFilter(QObject* watched, QEvent* event) {
    if (editing_ && watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Esc in the dropped list cancels the edit as Esc on the combo does;
        // the list then closes itself.
        cancelled_ = true;
    } else if (popupOpen_ && watched == view()->parentWidget() && event->type() == QEvent::Hide) {
        PopupClosed();
    }
    return QComboBox::eventFilter(watched, event);
}

void CInPlaceCombo::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            ReturnFocus(false);
            return;
        case Qt::Key_Escape:
            event->accept();
            ReturnFocus(true);
            return;
        default:
            QComboBox::keyPressEvent(event);
    }
}

void CInPlaceCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Dropping the list down hands the focus to the popup (on some platforms
    // as a window of its own); the edit goes on.
    if (event->reason() != Qt::PopupFocusReason && !popupOpen_) {
        Finish();
    }
}

}  // namespace movra
