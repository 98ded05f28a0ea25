/*
 * Converts dialog units to pixels by the widget's font, and centres a dialog over its owner's
 * window either once or, through an OwnerFollower event filter, after each move or resize of that
 * window.
 */
#include "views/DialogSupport.h"

#include <QEvent>
#include <QFontMetrics>
#include <QWidget>

namespace movra {

QSize DialogUnitsToPixels(const QWidget* widget, int x, int y) {
    const QFontMetrics metrics(widget->font());
    // The average width of the Latin letters, as the dialog manager measures it.
    const double average = metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    // The + 0.5 rounds to nearest: with an average width of 7 and a height of 13, x = 10 gives
    // 17.5, so 18 pixels, and y = 4 gives 6.5, so 7.
    return QSize(static_cast<int>(x * average / 4.0 + 0.5),
                 static_cast<int>(y * metrics.height() / 8.0 + 0.5));
}

void CenterOver(QWidget* dialog, const QWidget* owner) {
    if (owner == nullptr) {
        owner = dialog->parentWidget();
    }
    if (owner == nullptr) {
        return;
    }
    const QRect area = owner->window()->frameGeometry();
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(area.center());
    dialog->move(frame.topLeft());
}

OwnerFollower::OwnerFollower(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    if (QWidget* parent = dialog->parentWidget()) {
        parent->window()->installEventFilter(this);
    }
}

bool OwnerFollower::eventFilter(QObject* watched, QEvent* event) {
    if (dialog_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        CenterOver(dialog_, qobject_cast<QWidget*>(watched));
    }
    // Returning the base result lets the window still handle its own move or resize.
    return QObject::eventFilter(watched, event);
}

}  // namespace movra
