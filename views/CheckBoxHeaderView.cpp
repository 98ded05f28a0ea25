/*
 * Draws a tick box inside one section of a horizontal header and turns left clicks on that box
 * into checkBoxClicked. The header never changes the box state itself; the owner calls SetChecked
 * after acting on the click. paintSection and mousePressEvent both place the box through
 * CheckBoxRectIn, so the drawn box and the clickable area coincide. sectionSizeFromContents widens
 * that section to make room.
 */
#include "views/CheckBoxHeaderView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace movra {

namespace {
// Gap from the section's left edge to the box; the width hint adds it on both sides.
constexpr int kBoxMargin = 3;
}

CheckBoxHeaderView::CheckBoxHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Clickable sections make the header deliver presses; section highlighting is turned off.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void CheckBoxHeaderView::SetChecked(bool checked) {
    if (checked_ != checked) {
        checked_ = checked;
        // Repaints only on an actual change.
        viewport()->update();
    }
}

QRect CheckBoxHeaderView::CheckBoxRectIn(const QRect& sectionRect) const {
    QStyleOptionButton option;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // Centres the indicator vertically: a 24-pixel section with a 13-pixel indicator gives top +
    // 5, the odd pixel falling below.
    const int y = sectionRect.top() + (sectionRect.height() - indicator.height()) / 2;
    return QRect(sectionRect.left() + kBoxMargin, y, indicator.width(), indicator.height());
}

QRect CheckBoxHeaderView::CheckBoxRect() const {
    // An empty rect contains no point, so clicks on a hidden or out-of-range section never count
    // as box clicks.
    if (section_ < 0 || section_ >= count() || isSectionHidden(section_)) {
        return {};
    }
    // The viewport position follows horizontal scrolling, matching where paintSection drew the
    // box.
    const QRect sectionRect(sectionViewportPosition(section_), 0, sectionSize(section_), height());
    return CheckBoxRectIn(sectionRect);
}

void CheckBoxHeaderView::paintSection(QPainter* painter, const QRect& rect,
                                      int logicalIndex) const {
    // save and restore keep the base painting from leaking pen or clip state into the box drawing.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != section_) {
        return;
    }
    QStyleOptionButton option;
    option.rect = CheckBoxRectIn(rect);
    option.state = QStyle::State_Enabled | (checked_ ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
}

QSize CheckBoxHeaderView::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (logicalIndex == section_) {
        QStyleOptionButton option;
        const QRect indicator =
            style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        size.rwidth() += indicator.width() + 2 * kBoxMargin;
    }
    return size;
}

void CheckBoxHeaderView::mousePressEvent(QMouseEvent* event) {
    // A left click inside the box is accepted and kept from the base class; other clicks get
    // normal header handling.
    if (event->button() == Qt::LeftButton && CheckBoxRect().contains(event->position().toPoint())) {
        event->accept();
        emit checkBoxClicked();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

}  // namespace movra
