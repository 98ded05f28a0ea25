#include "views/CInPlaceCombo.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "views/CComboListCtrl.h"

namespace movra {

CInPlaceCombo::CInPlaceCombo(CComboListCtrl* list)
    : QComboBox(list->viewport()),
      list_(list),
      session_(list, this, [this] { return currentText(); }) {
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
    session_.Begin(row, column, startText);
    choices_ = choices;
    dropRect_ = dropRect;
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
    if (session_.IsEditing()) {
        QPointer<CInPlaceCombo> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->session_.IsEditing()) {
                self->session_.ReturnFocus(false);
            }
        });
    }
}

bool CInPlaceCombo::eventFilter(QObject* watched, QEvent* event) {
    if (session_.IsEditing() && watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Esc in the dropped list cancels the edit as Esc on the combo does;
        // the list then closes itself.
        session_.Cancel();
    } else if (popupOpen_ && watched == view()->parentWidget() && event->type() == QEvent::Hide) {
        PopupClosed();
    }
    return QComboBox::eventFilter(watched, event);
}

void CInPlaceCombo::keyPressEvent(QKeyEvent* event) {
    if (!session_.HandleKey(event)) {
        QComboBox::keyPressEvent(event);
    }
}

void CInPlaceCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Dropping the list down hands the focus to the popup (on some platforms
    // as a window of its own); the edit goes on.
    if (event->reason() != Qt::PopupFocusReason && !popupOpen_) {
        session_.Finish();
    }
}

}  // namespace movra
