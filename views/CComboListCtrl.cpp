#include "views/CComboListCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "views/CInPlaceCombo.h"
#include "views/CInPlaceEdit.h"
#include "views/CheckBoxHeaderView.h"

namespace movra {

namespace {

// The tick a row had when it was last reported, kept beside the check state so
// that a change of text or colour is not taken for a tick.
constexpr int kReportedTickRole = Qt::UserRole + 100;

constexpr int kNarrowestComboColumn = 10;

void AddToSet(std::vector<int>& set, int column) {
    if (std::find(set.begin(), set.end(), column) == set.end()) {
        set.push_back(column);
    }
}

}  // namespace

CComboListCtrl::CComboListCtrl(QWidget* parent) : QTableWidget(parent) {
    header_ = new CheckBoxHeaderView(this);
    setHorizontalHeader(header_);
    header_->setMinimumSectionSize(0);  // a column may be made as narrow as the user likes
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setShowGrid(true);
    setWordWrap(false);
    setDragEnabled(false);
    // A click takes the focus only when it hits a cell (mousePressEvent).
    setFocusPolicy(Qt::TabFocus);

    connect(this, &QTableWidget::itemChanged, this, &CComboListCtrl::OnItemChanged);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CComboListCtrl::OnScrolled);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CComboListCtrl::OnScrolled);
}

CComboListCtrl::~CComboListCtrl() {
    // The editors go first, while the list is whole: an edit still running then
    // ends without a report instead of reaching a list that is half destroyed.
    delete combo_.data();
    delete edit_.data();
}

void CComboListCtrl::AddReadOnlyColumn(int column) {
    AddToSet(readOnlyColumns_, column);
}

void CComboListCtrl::AddComboColumn(int column) {
    AddToSet(comboColumns_, column);
}

bool CComboListCtrl::IsReadOnlyColumn(int column) const {
    return std::find(readOnlyColumns_.begin(), readOnlyColumns_.end(), column) !=
           readOnlyColumns_.end();
}

bool CComboListCtrl::IsComboColumn(int column) const {
    return std::find(comboColumns_.begin(), comboColumns_.end(), column) != comboColumns_.end();
}

bool CComboListCtrl::HitTestCell(const QPoint& point, int* row, int* column) const {
    const int r = rowAt(point.y());
    if (r < 0) {
        return false;
    }
    // Walk the columns from the row's left edge; a point on a boundary
    // belongs to the column on its left.
    int left = -horizontalOffset();
    for (int c = 0; c < columnCount(); ++c) {
        const int logical = horizontalHeader()->logicalIndex(c);
        if (horizontalHeader()->isSectionHidden(logical)) {
            continue;
        }
        const int width = columnWidth(logical);
        if (point.x() >= left && point.x() <= left + width) {
            if (row) {
                *row = r;
            }
            if (column) {
                *column = logical;
            }
            return true;
        }
        left += width;
    }
    return false;
}

QRect CComboListCtrl::PlaceEditorRect(int row, int column) {
    const int clientWidth = viewport()->width();
    const int x = columnViewportPosition(column);
    const int width = columnWidth(column);
    int scroll = 0;
    if (x >= 0 && x <= clientWidth) {
        if (x + width > clientWidth) {
            scroll = x + width - clientWidth;
        }
    } else {
        scroll = x;  // brings the cell's left edge to the client's left edge
    }
    if (scroll != 0) {
        placing_ = true;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + scroll);
        placing_ = false;
    }
    return visualRect(model()->index(row, column));
}

CInPlaceCombo* CComboListCtrl::ShowInPlaceCombo(int row, int column, const QStringList& choices,
                                                const QString& text, int selection) {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    const QModelIndex index = model()->index(row, 0);
    const int top = rowViewportPosition(row);
    if (top + rowHeight(row) <= 0 || top >= viewport()->height()) {
        placing_ = true;
        scrollTo(index, QAbstractItemView::EnsureVisible);
        placing_ = false;
    }
    if (column < 0 || column >= horizontalHeader()->count() ||
        columnWidth(column) < kNarrowestComboColumn) {
        return nullptr;
    }
    const QRect cell = PlaceEditorRect(row, column);
    const int rowHeightPx = cell.height();
    const int extra =
        choices.size() < 10 ? rowHeightPx * (int(choices.size()) + 10) : rowHeightPx * 11;
    const QRect drop = cell.adjusted(0, 0, 0, extra);
    const QString start =
        (selection >= 0 && selection < choices.size()) ? choices.at(selection) : text;
    if (!combo_) {
        combo_ = new CInPlaceCombo(this);
    }
    combo_->Start(row, column, choices, start, selection, cell, drop);
    return combo_;
}

CInPlaceEdit* CComboListCtrl::ShowInPlaceEdit(int row, int column, const QString& text) {
    const QRect cell = PlaceEditorRect(row, column);
    if (!edit_) {
        edit_ = new CInPlaceEdit(this);
    }
    edit_->Start(row, column, text, editFilter_, cell);
    return edit_;
}

bool CComboListCtrl::IsEditing() const {
    return (combo_ && combo_->IsEditing()) || (edit_ && edit_->IsEditing());
}

void CComboListCtrl::EndEdit() {
    if (combo_) {
        combo_->Finish();
    }
    if (edit_) {
        edit_->Finish();
    }
}

void CComboListCtrl::OnInPlaceEditEnded(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return;
    }
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem();
        setItem(row, column, cell);
    }
    cell->setText(text);
    emit editDone(controlId_, row, column, text);
}

void CComboListCtrl::DeleteAllItems() {
    EndEdit();
    setRowCount(0);
}

void CComboListCtrl::SetCheck(int row, bool ticked) {
    QTableWidgetItem* cell = item(row, 0);
    if (!cell) {
        if (row < 0 || row >= rowCount()) {
            return;
        }
        cell = new QTableWidgetItem();
        cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
        setItem(row, 0, cell);
    }
    cell->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool CComboListCtrl::GetCheck(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell && cell->checkState() == Qt::Checked;
}

void CComboListCtrl::OnItemChanged(QTableWidgetItem* changed) {
    if (updatingTick_ || !changed || changed->column() != 0) {
        return;
    }
    const QVariant state = changed->data(Qt::CheckStateRole);
    if (!state.isValid()) {
        return;  // no tick box (yet)
    }
    const bool ticked = state.toInt() == Qt::Checked;
    const bool reported = changed->data(kReportedTickRole).toBool();
    if (ticked == reported) {
        return;  // text, selection or focus changed, not the tick
    }
    updatingTick_ = true;
    changed->setData(kReportedTickRole, ticked);
    updatingTick_ = false;
    emit tickChanged(changed->row(), ticked);
}

void CComboListCtrl::OnScrolled() {
    // Scrolling ends a running edit first: the editor would be left over the
    // wrong cell otherwise.
    if (!placing_ && IsEditing()) {
        setFocus(Qt::OtherFocusReason);
        EndEdit();
    }
}

bool CComboListCtrl::OnTickBox(int row, const QPoint& pos) const {
    const QTableWidgetItem* cell = item(row, 0);
    if (!cell || !cell->data(Qt::CheckStateRole).isValid()) {
        return false;
    }
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = visualRect(model()->index(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.displayAlignment = Qt::Alignment(cell->textAlignment());
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    // A little room round the box: a click at its edge is meant for it.
    return box.adjusted(-2, -2, 2, 2).contains(pos);
}

void CComboListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mousePressEvent(event);
        return;
    }
    int row = -1;
    int column = -1;
    if (!HitTestCell(event->position().toPoint(), &row, &column)) {
        // Nothing under the click: no selection change, no focus change.
        droppedPress_ = true;
        event->accept();
        return;
    }
    droppedPress_ = false;
    // A tick hides or shows a track and does no more: the row is not chosen
    // (which would fit the map to the track just hidden).
    if (column == 0 && OnTickBox(row, event->position().toPoint())) {
        tickPress_ = row;
        event->accept();
        return;
    }
    tickPress_ = -1;
    setFocus(Qt::MouseFocusReason);  // ends a running edit on its own cell
    const bool modified = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // The view scrolls the pressed cell into view by itself, one double-click
    // interval after the press, and any scroll ends an edit: a press that
    // opens an editor must not leave that scroll behind (the editor would
    // close on its own half a second after it opened). The editor's own
    // placement brings the cell into view instead.
    const bool opensEditor =
        editLabels_ && !modified && (IsComboColumn(column) || !IsReadOnlyColumn(column));
    const bool autoScrolls = hasAutoScroll();
    if (opensEditor) {
        setAutoScroll(false);
    }
    QTableWidget::mousePressEvent(event);
    setAutoScroll(autoScrolls);
    emit itemClicked(row, column);
    if (modified) {
        return;
    }
    if (!editLabels_ || currentRow() != row || row >= rowCount()) {
        return;
    }
    const QTableWidgetItem* cell = item(row, column);
    const QString text = cell ? cell->text() : QString();
    if (IsComboColumn(column)) {
        QStringList choices;
        emit comboItemsRequested(column, &choices);
        if (CInPlaceCombo* combo = ShowInPlaceCombo(row, column, choices, text, -1)) {
            combo->SelectString(text);
        }
    } else if (!IsReadOnlyColumn(column)) {
        ShowInPlaceEdit(row, column, text);
    }
}

void CComboListCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (droppedPress_ && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    QTableWidget::mouseMoveEvent(event);
}

void CComboListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (tickPress_ >= 0 && event->button() == Qt::LeftButton) {
        const int row = tickPress_;
        tickPress_ = -1;
        int releasedRow = -1;
        if (HitTestCell(event->position().toPoint(), &releasedRow, nullptr) && releasedRow == row &&
            OnTickBox(row, event->position().toPoint())) {
            SetCheck(row, !GetCheck(row));
        }
        event->accept();
        return;
    }
    if (droppedPress_ && event->button() == Qt::LeftButton) {
        droppedPress_ = false;
        event->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

void CComboListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    int row = -1;
    int column = -1;
    if (event->button() == Qt::LeftButton &&
        HitTestCell(event->position().toPoint(), &row, &column) && column == 0 &&
        OnTickBox(row, event->position().toPoint())) {
        tickPress_ = row;  // the second click of a double click is a click of its own
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton &&
        !HitTestCell(event->position().toPoint(), nullptr, nullptr)) {
        droppedPress_ = true;
        event->accept();
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

}  // namespace movra
