/*
 * Turns left-button drags into dragged(x) signals with the border's place in the parent, and a
 * left double click into reset(); a press starts a drag, moves report it, and the release ends it.
 */
#include "views/SplitHandle.h"

#include <QMouseEvent>

namespace movra {

SplitHandle::SplitHandle(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setObjectName(QStringLiteral("splitHandle"));
}

void SplitHandle::mousePressEvent(QMouseEvent* event) {
    // Other buttons get QWidget's default handling and start no drag.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    // Where in the handle it was taken, so the border does not jump to the pointer.
    grabOffset_ = int(event->position().x()) - kWidth / 2;
    event->accept();
}

void SplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Pressed at x 5 of the 6-pixel handle gives offset 2, so a pointer at parent x 402 reports
    // 400, the handle's centre.
    const int x = mapToParent(event->position().toPoint()).x() - grabOffset_;
    emit dragged(x);
    event->accept();
}

void SplitHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SplitHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit reset();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace movra
