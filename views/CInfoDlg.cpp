/*
 * Builds the track panel: a CComboListCtrl with one row per track, and below it a two-column,
 * nine-row item list for the last clicked track. FillTrackList copies the tracks into
 * panelTracks_, which the click, tick and address handlers read and update by row index. The track
 * list's tick, click, combo-request, edit-done and header-box signals land in private slots that
 * turn them into the panel's own signals. ApplyColumnWidths sizes columns, and adjustingColumns_
 * keeps those programmatic resizes out of userColumnWidths_. LayOut pins the item list to the
 * bottom and gives the track list the rest.
 */
#include "views/CInfoDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

#include "tracks/Conversion.h"
#include "tracks/MapCalls.h"
#include "tracks/Motion.h"
#include "views/CComboListCtrl.h"
#include "views/CheckBoxHeaderView.h"

namespace movra {

namespace {

// Column index order follows TrackColumnTitles: 0 number and tick, 1 swatch.
constexpr int kSwatchColumn = 1;
// Columns 9 and 10 are the start and end addresses, which ShowTrackAddresses rewrites.
constexpr int kStartAddressColumn = 9;  // and the end address after it
// Item rows 5 and 6, matching the order of ItemTitles.
constexpr int kStartAddressItem = 5;    // the same in the item list
// The least widths a column gets; a header or ITEM text wider than that on
// the user's font widens its column (the widths were made for one font).
constexpr int kInitialColumnWidth = 40;
// After a fill, the usage column gets this width whatever its contents are.
constexpr int kUsageColumnWidth = 80;
constexpr int kItemColumnWidth = 120;
constexpr int kValueColumnWidth = 200;
// The item list's VALUE column is the panel's width less the ITEM column and this.
constexpr int kValueColumnMargin = 4;

// The swatch column shows the track's colour, also in a selected row, so the
// colour can always be matched with the map.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the whole cell with the BackgroundRole brush and draws nothing else, so no selection
    // highlight hides the colour. A cell with no brush gets the default painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant brush = index.data(Qt::BackgroundRole);
        if (brush.canConvert<QBrush>()) {
            painter->fillRect(option.rect, brush.value<QBrush>());
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// Example: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF. The top byte is ignored.
QColor ColorOf(std::uint32_t color) {
    // Red in the low byte, as the track keeps it.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QTableWidgetItem* CenteredItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Thirteen titles, index equals column. This order must match kColumnCount, the column constants
// and the texts array in FillTrackList.
QStringList CInfoDlg::TrackColumnTitles() {
    return {QStringLiteral("NO"),
            QStringLiteral(" "),
            QStringLiteral("트랙이름"),
            QStringLiteral("사용용도"),
            QStringLiteral("운행목적"),
            QStringLiteral("트랙시간"),
            QStringLiteral("이동거리"),
            QStringLiteral("시작시각"),
            QStringLiteral("종료시각"),
            QStringLiteral("시작위치(주소)"),
            QStringLiteral("종료위치(주소)"),
            QStringLiteral("시작위치(위경도)"),
            QStringLiteral("종료위치(위경도)")};
}

// Nine titles, one per item row. The order must match the values array in OnItemClicked and
// kStartAddressItem.
QStringList CInfoDlg::ItemTitles() {
    return {QStringLiteral("트랙이름"),        QStringLiteral("트랙시간"),
            QStringLiteral("이동거리"),        QStringLiteral("시작시각"),
            QStringLiteral("종료시각"),        QStringLiteral("시작위치(주소)"),
            QStringLiteral("종료위치(주소)"),  QStringLiteral("시작위치(위경도)"),
            QStringLiteral("종료위치(위경도)")};
}

// Three choices, the third an empty string.
QStringList CInfoDlg::UsageChoices() {
    // The empty choice last: a usage chosen by mistake can be taken back.
    return {QStringLiteral("출퇴근용"), QStringLiteral("일반업무용"), QString()};
}

CInfoDlg::CInfoDlg(QWidget* parent) : QWidget(parent) {
    trackList_ = new CComboListCtrl(this);
    trackList_->setObjectName(QStringLiteral("trackList"));
    trackList_->SetControlId(kTrackListId);
    trackList_->SetEditLabels(true);
    const QStringList titles = TrackColumnTitles();
    trackList_->setColumnCount(kColumnCount);
    for (int column = 0; column < kColumnCount; ++column) {
        trackList_->setHorizontalHeaderItem(column, CenteredItem(titles.at(column)));
    }
    // The delegate is parented to trackList_, which deletes it.
    trackList_->setItemDelegateForColumn(kSwatchColumn, new SwatchDelegate(trackList_));
    // Every column but the purpose is closed to free text; the usage is chosen
    // from its drop-down (the combo set wins on a click).
    for (int column = 0; column < kColumnCount; ++column) {
        // The purpose column is the only one left open to typed text.
        if (column != kPurposeColumn) {
            trackList_->AddReadOnlyColumn(column);
        }
    }
    trackList_->AddComboColumn(kUsageColumn);
    // The header's check box sits over column 0, where each row's tick is.
    trackList_->checkBoxHeader()->SetCheckBoxSection(0);

    itemList_ = new QTableWidget(kItemRowCount, 2, this);
    itemList_->setObjectName(QStringLiteral("itemList"));
    itemList_->horizontalHeader()->hide();
    itemList_->verticalHeader()->hide();
    itemList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed item rows the same height as track rows; LayOut derives the item list's height from
    // rowHeight(0).
    itemList_->verticalHeader()->setDefaultSectionSize(
        trackList_->verticalHeader()->defaultSectionSize());
    itemList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemList_->setSelectionMode(QAbstractItemView::SingleSelection);
    itemList_->setShowGrid(false);
    itemList_->setWordWrap(false);
    itemList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    itemList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    itemList_->setColumnWidth(0, kItemColumnWidth);
    itemList_->setColumnWidth(1, kValueColumnWidth);
    const QStringList items = ItemTitles();
    for (int row = 0; row < kItemRowCount; ++row) {
        itemList_->setItem(row, 0, CenteredItem(items.at(row)));
        itemList_->setItem(row, 1, new QTableWidgetItem(QStringLiteral("-")));
    }

    // With no rows yet, each column gets 40 px or its header's hint, unless the user has set a
    // width.
    ApplyColumnWidths(false);
    // A column the user widened or narrowed keeps that width from then on.
    connect(trackList_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                // Resizes made by the program run with adjustingColumns_ set, so only the user's
                // drags are stored.
                if (!adjustingColumns_) {
                    userColumnWidths_[column] = width;
                }
            });

    connect(trackList_, &CComboListCtrl::tickChanged, this, &CInfoDlg::OnTickChanged);
    connect(trackList_, &CComboListCtrl::itemClicked, this, &CInfoDlg::OnItemClicked);
    connect(trackList_, &CComboListCtrl::comboItemsRequested, this,
            &CInfoDlg::OnComboItemsRequested);
    connect(trackList_, &CComboListCtrl::editDone, this, &CInfoDlg::OnEditDone);
    connect(trackList_->checkBoxHeader(), &CheckBoxHeaderView::checkBoxClicked, this,
            &CInfoDlg::OnHeaderBoxClicked);
    // Lays out at the current size; resizeEvent repeats this on every later resize.
    LayOut(width(), height());
}

CInfoDlg::~CInfoDlg() {
    // Taking the window down moves the focus, which ends a running edit; its
    // report must not reach a panel that is half destroyed.
    trackList_->blockSignals(true);
    // The header's checkBoxClicked is silenced as well as the list's own signals.
    trackList_->checkBoxHeader()->blockSignals(true);
}

void CInfoDlg::FillTrackList(const std::vector<Track>& tracks) {
    // An empty vector leaves the table, panelTracks_ and itemRow_ as they were.
    if (tracks.empty()) {
        return;
    }
    panelTracks_ = tracks;
    // No row is tied to the item list now, so ShowTrackAddresses will not write into it until a
    // row is clicked.
    itemRow_ = -1;
    // Repainting is held off while every cell is rebuilt, then turned back on after the widths are
    // set.
    trackList_->setUpdatesEnabled(false);
    trackList_->DeleteAllItems();
    trackList_->setRowCount(int(tracks.size()));
    for (int i = 0; i < int(tracks.size()); ++i) {
        const Track& track = tracks[std::size_t(i)];
        auto* number = CenteredItem(QString::number(i + 1));
        // Column 0 carries both the row number and the tick box.
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        number->setCheckState(Qt::Unchecked);
        trackList_->setItem(i, 0, number);
        auto* swatch = new QTableWidgetItem();
        swatch->setBackground(ColorOf(ReadableTrackColor(track.color)));
        trackList_->setItem(i, kSwatchColumn, swatch);
        // texts[k] goes to column k + 2: name to 2, usage to 3, purpose to 4, and so on to end
        // position in 12. The 11 entries must follow TrackColumnTitles.
        const std::string* texts[] = {&track.name,          &track.usage,        &track.purpose,
                                      &track.duration,      &track.distance,     &track.startTime,
                                      &track.endTime,       &track.startAddress, &track.endAddress,
                                      &track.startPosition, &track.endPosition};
        for (int column = 2; column < kColumnCount; ++column) {
            trackList_->setItem(i, column, CenteredItem(Q(*texts[column - 2])));
        }
        // The copy marks each track selected, in step with the tick set next.
        panelTracks_[std::size_t(i)].selected = 1;
        trackList_->SetCheck(i, true);
    }
    // Widths are fitted only after every row exists, so every row's text counts.
    ApplyColumnWidths(true);
    trackList_->setUpdatesEnabled(true);
    // Every row was ticked, so the header box is shown ticked.
    trackList_->checkBoxHeader()->SetChecked(true);
}

void CInfoDlg::ClearTrackList() {
    trackList_->setUpdatesEnabled(false);
    trackList_->DeleteAllItems();
    trackList_->setUpdatesEnabled(true);
    // panelTracks_ is kept; resetting itemRow_ stops address updates from reaching the item list.
    itemRow_ = -1;
}

void CInfoDlg::ShowTrackAddresses(int row, const Track& track) {
    // Both bounds are checked because panelTracks_ outlives ClearTrackList, so a row can exist in
    // the copy but not in the table.
    if (row < 0 || row >= int(panelTracks_.size()) || row >= trackList_->rowCount()) {
        return;
    }
    Track& shown = panelTracks_[std::size_t(row)];
    shown.startAddress = track.startAddress;
    shown.endAddress = track.endAddress;
    // Pairs each address column with the copy's field it shows.
    for (const auto& [column, text] : {std::pair{kStartAddressColumn, &shown.startAddress},
                                       std::pair{kStartAddressColumn + 1, &shown.endAddress}}) {
        // A missing cell is skipped; the copy is still updated.
        if (QTableWidgetItem* item = trackList_->item(row, column)) {
            item->setText(Q(*text));
        }
    }
    // The item list changes only when it is showing this row.
    if (row == itemRow_) {
        itemList_->item(kStartAddressItem, 1)->setText(Q(shown.startAddress));
        itemList_->item(kStartAddressItem + 1, 1)->setText(Q(shown.endAddress));
    }
}

void CInfoDlg::OnTickChanged(int row, bool ticked) {
    // A negative row is dropped with no signal, and tickState_ is left unchanged.
    if (row < 0) {
        return;
    }
    // A row past the copy is still stored in tickState_ and reported.
    if (row < int(panelTracks_.size())) {
        panelTracks_[std::size_t(row)].selected = ticked ? 1 : 0;
    }
    tickState_ = ticked ? 1 : 0;
    emit trackVisibilityChanged(row, ticked);
}

void CInfoDlg::OnItemClicked(int row, int /*column*/) {
    if (row < 0 || row >= trackList_->rowCount()) {
        return;
    }
    // A click in any column selects the whole row.
    trackList_->selectionModel()->select(
        trackList_->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // trackFocused is sent even for a row outside the copy; the item list then stays as it was.
    emit trackFocused(row);
    if (row >= int(panelTracks_.size())) {
        return;
    }
    itemRow_ = row;
    const Track& track = panelTracks_[std::size_t(row)];
    const std::string* values[] = {&track.name,       &track.duration,      &track.distance,
                                   &track.startTime,  &track.endTime,       &track.startAddress,
                                   &track.endAddress, &track.startPosition, &track.endPosition};
    // values[i] goes to item row i, in ItemTitles order.
    for (int item = 0; item < kItemRowCount; ++item) {
        itemList_->item(item, 1)->setText(Q(*values[item]));
    }
    // How the track moved, beside its time and distance (the nine rows stay
    // as they are): moving and stopped time, highest and average speed.
    const TrackMotion motion = MeasureMotion(track, stopMarkTime_);
    // The first arg call fills %1 and %2 with the moving and stopped durations. Then %3 is the
    // stop count, and %4 and %5 are speeds with one decimal, so 42.37 shows as "42.4". A track
    // without point times gets the fixed text instead.
    const QString tip =
        HasPointTimes(track)
            ? QStringLiteral(
                  "이동시간 %1\n정차시간 %2 (정차 %3회)\n최고속도 %4 km/h\n평균이동속도 %5 km/h")
                  .arg(Q(DurationText(double(motion.movingSeconds))),
                       Q(DurationText(double(motion.stoppedSeconds))))
                  .arg(motion.stops.size())
                  .arg(motion.maxSpeedKmh, 0, 'f', 1)
                  .arg(motion.avgMovingSpeedKmh, 0, 'f', 1)
            : QStringLiteral("시각이 없는 트랙입니다 (이동·정차 시간을 알 수 없습니다)");
    // Rows 1 and 2 are the time and distance rows; both their ITEM and VALUE cells get the
    // tooltip.
    for (const int item : {1, 2}) {
        itemList_->item(item, 0)->setToolTip(tip);
        itemList_->item(item, 1)->setToolTip(tip);
    }
}

void CInfoDlg::OnHeaderBoxClicked() {
    // Every row takes the opposite of the header box's current state.
    const bool tick = !trackList_->checkBoxHeader()->IsChecked();
    for (int row = 0; row < trackList_->rowCount(); ++row) {
        trackList_->SetCheck(row, tick);
    }
    // The header state is recomputed from the rows. With no rows it stays true, so the box ends
    // ticked.
    bool allTicked = true;
    for (int row = 0; row < trackList_->rowCount(); ++row) {
        allTicked = allTicked && trackList_->GetCheck(row);
    }
    trackList_->checkBoxHeader()->SetChecked(allTicked);
}

void CInfoDlg::OnComboItemsRequested(int column, QStringList* choices) {
    if (!choices) {
        return;
    }
    choices->clear();
    // Choices are offered only while the focus is on the track list or inside it; otherwise the
    // list stays empty.
    QWidget* focus = trackList_->window()->focusWidget();
    const bool focusInList = focus && (focus == trackList_ || trackList_->isAncestorOf(focus));
    // Any other column also gets an empty list.
    if (focusInList && column == kUsageColumn) {
        *choices = UsageChoices();
    }
}

void CInfoDlg::OnEditDone(int controlId, int row, int column, const QString& text) {
    // Notices from other controls, or arriving when the list has no rows, are ignored.
    if (trackList_->rowCount() == 0 || controlId != kTrackListId) {
        return;
    }
    // Edits to columns other than usage and purpose are not reported.
    if (column == kUsageColumn) {
        editedUsage_ = text.toStdString();
        emit trackUsageEdited(row, text);
    } else if (column == kPurposeColumn) {
        editedPurpose_ = text.toStdString();
        emit trackPurposeEdited(row, text);
    }
}

void CInfoDlg::SetUserColumnWidths(const std::map<int, int>& widths) {
    userColumnWidths_.clear();
    for (const auto& [column, width] : widths) {
        // Out-of-range columns and negative widths are dropped; a width of 0 is kept.
        if (column >= 0 && column < kColumnCount && width >= 0) {
            userColumnWidths_[column] = width;
        }
    }
    // Fitting to contents happens only when there are rows to fit.
    ApplyColumnWidths(trackList_->rowCount() > 0);
}

void CInfoDlg::ApplyColumnWidths(bool fitContents) {
    // adjustingColumns_ is set for the whole call and restored to its earlier value on return.
    const QScopedValueRollback<bool> adjusting(adjustingColumns_, true);
    if (fitContents) {
        // The fitted widths are then read back below with columnWidth.
        trackList_->resizeColumnsToContents();  // contents and header alike
    }
    const QHeaderView* header = trackList_->horizontalHeader();
    for (int column = 0; column < kColumnCount; ++column) {
        int width = fitContents ? trackList_->columnWidth(column) : kInitialColumnWidth;
        if (fitContents && column == kUsageColumn) {
            width = kUsageColumnWidth;  // room for the drop-down's choices
        }
        // Example: a fitted width of 30 with a header hint of 70 gives 70. A user width of 50 then
        // replaces it, even though it is below the hint.
        width = std::max(width, header->sectionSizeHint(column));
        if (const auto user = userColumnWidths_.find(column); user != userColumnWidths_.end()) {
            width = user->second;
        }
        trackList_->setColumnWidth(column, width);
    }
    const QAbstractItemView* items = itemList_;
    // The ITEM column grows to fit its texts but never goes below 120.
    itemList_->setColumnWidth(0, std::max(kItemColumnWidth, items->sizeHintForColumn(0)));
    // The VALUE column depends on the ITEM width, so LayOut recomputes it.
    LayOut(width(), height());
}

void CInfoDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another font (the desktop's setting changed): the texts need other widths.
    if (event->type() == QEvent::FontChange && trackList_ && itemList_) {
        ApplyColumnWidths(trackList_->rowCount() > 0);
    }
}

void CInfoDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut(event->size().width(), event->size().height());
}

void CInfoDlg::LayOut(int cx, int cy) {
    // The item list is exactly nine rows (and its frame) high at the bottom;
    // the track list takes the rest.
    const int h = itemList_->rowHeight(0);
    // Example: a row height of 24 gives 9 × 24 + 4 = 220 px, the 4 allowing for the frame.
    const int itemHeight = kItemRowCount * h + 4;
    itemList_->setGeometry(0, cy - itemHeight, cx, itemHeight);
    // The track list gets what is left, never a negative height.
    trackList_->setGeometry(0, 0, cx, qMax(0, cy - itemHeight));
    // Example: cx 400 with a 120 px ITEM column gives a VALUE width of 400 − 120 − 4 = 276.
    itemList_->setColumnWidth(1, qMax(0, cx - itemList_->columnWidth(0) - kValueColumnMargin));
}

}  // namespace movra
