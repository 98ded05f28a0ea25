/*
 * A QTableWidget whose first column holds a check box on each row, with a custom header that draws
 * a tick-all box in section 0. The header only paints the box and reports clicks on it;
 * CTickListCtrl::ToggleAll decides what a click means and writes the box's state back. A fill runs
 * BeginFill, then AddRow for each row, then EndFill, which turns redrawing back on and ticks the
 * header box.
 */
#include "views/CTickListCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace movra {

CTickHeader::CTickHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

void CTickHeader::SetTicked(bool ticked) {
    if (ticked_ != ticked) {
        ticked_ = ticked;
        viewport()->update();
    }
}

QRect CTickHeader::TickBoxRect() const {
    QStyleOptionButton option;
    // Only the indicator's size comes from the style; its place is fixed 4 px into section 0 and
    // centred vertically. Painting and hit-testing both use this rect.
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const int x = sectionViewportPosition(0) + 4;
    const int y = (height() - indicator.height()) / 2;
    return QRect(x, y, indicator.width(), indicator.height());
}

void CTickHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // Save and restore keep the base painting's pen and brush from carrying over to the box drawn
    // next.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 0) {
        return;
    }
    QStyleOptionButton option;
    option.rect = TickBoxRect();
    option.state = QStyle::State_Enabled | (ticked_ ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
}

void CTickHeader::mousePressEvent(QMouseEvent* event) {
    // A left click on the box is consumed here, so it does not also count as a click on the
    // section. Any other press goes to the base class.
    if (event->button() == Qt::LeftButton && TickBoxRect().contains(event->position().toPoint())) {
        emit tickBoxClicked();
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

CTickListCtrl::CTickListCtrl(QWidget* parent) : QTableWidget(parent) {
    header_ = new CTickHeader(this);
    setHorizontalHeader(header_);
    header_->setStretchLastSection(false);
    header_->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->hide();
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    connect(header_, &CTickHeader::tickBoxClicked, this, &CTickListCtrl::ToggleAll);
}

void CTickListCtrl::SetHeaders(const QStringList& headers) {
    setColumnCount(static_cast<int>(headers.size()));
    setHorizontalHeaderLabels(headers);
    // Leave room for the tick box in front of the first column's title.
    if (QTableWidgetItem* first = horizontalHeaderItem(0)) {
        // The leading spaces move the title right of the tick box, which is drawn over the
        // section's left edge.
        first->setText(QStringLiteral("     ") + headers.value(0));
    }
}

void CTickListCtrl::BeginFill() {
    // Redrawing stays off until EndFill, so the rows added in between appear together.
    setUpdatesEnabled(false);
    setRowCount(0);
}

void CTickListCtrl::AddRow(const QStringList& cells, bool ticked) {
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        // cells.value gives an empty string for a missing column, so a short list leaves trailing
        // cells blank, and extra entries are ignored.
        auto* item = new QTableWidgetItem(cells.value(column));
        item->setTextAlignment(Qt::AlignCenter);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (column == 0) {
            flags |= Qt::ItemIsUserCheckable;
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        }
        item->setFlags(flags);
        setItem(row, column, item);
    }
}

void CTickListCtrl::EndFill() {
    setUpdatesEnabled(true);
    header_->SetTicked(true);
}

bool CTickListCtrl::IsRowTicked(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell != nullptr && cell->checkState() == Qt::Checked;
}

void CTickListCtrl::SetRowTicked(int row, bool ticked) {
    if (QTableWidgetItem* cell = item(row, 0)) {
        cell->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<int> CTickListCtrl::TickedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (IsRowTicked(row)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void CTickListCtrl::ToggleAll() {
    // The target is the opposite of the header box, not of the rows. After a fill the box is
    // ticked, so the first click unticks every row even if some were already unticked.
    const bool tick = !header_->IsTicked();
    for (int row = 0; row < rowCount(); ++row) {
        SetRowTicked(row, tick);
    }
    // The box state is rechecked from the rows. With no rows the loop never runs, and the box ends
    // up ticked.
    bool allTicked = true;
    for (int row = 0; row < rowCount() && allTicked; ++row) {
        allTicked = IsRowTicked(row);
    }
    header_->SetTicked(allTicked);
}

}  // namespace movra
