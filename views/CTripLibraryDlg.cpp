/*
 * Builds the trip library window: a vehicle and period chooser above a tabbed trip table and
 * monthly chart, an odometer row, and command buttons. Every change of vehicle, period kind, year,
 * month, dates or the deleted-trips box reaches FillTrips. FillTrips asks the TripLibraryView for
 * rows, totals and readings, rebuilds the table, then emits tripsShown so ShowStatistics redraws
 * the chart from the same list. The filling_ flag mutes FillTrips while several choices are set in
 * one go, with a single refill afterwards. Commands read ticked rows back by index into rows_, act
 * through the view, controller or UserInterface, then refill.
 */
#include "views/CTripLibraryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/LibrarySettings.h"
#include "app/Messages.h"
#include "app/MovraViewerController.h"
#include "app/TripKeeper.h"
#include "app/UserInterface.h"
#include "tracks/VehicleLogXlsx.h"
#include "views/CDrivingRecordDlg.h"
#include "views/CStatisticsView.h"
#include "views/DialogSupport.h"

namespace movra {

namespace {

// fromStdString reads the std::string as UTF-8, so library text keeps its Hangul.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Copies year, month and day field by field; no check is made here that the date is valid.
CalendarDate DateOf(const QDate& date) {
    return CalendarDate{date.year(), date.month(), date.day()};
}

QDate QDateOf(const CalendarDate& date) {
    return QDate(date.year, date.month, date.day);
}

// Clearing the editable flag per cell, on top of the table's NoEditTriggers, keeps every cell
// fixed; the tick cell adds ItemIsUserCheckable back on top of this.
QTableWidgetItem* ReadOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// view_ is made only here, so a controller without a TripKeeper at construction leaves the dialog
// empty and Refresh returning false from then on.
CTripLibraryDlg::CTripLibraryDlg(MovraViewerController& controller, UserInterface& ui,
                                 CDrivingRecordDlg* report, QWidget* parent)
    : QDialog(parent), controller_(controller), ui_(ui), report_(report) {
    if (TripKeeper* keeper = controller_.tripKeeper()) {
        view_ = std::make_unique<TripLibraryView>(*keeper);
    }
    setWindowTitle(QString::fromUtf8(kLibraryCaption));
    setObjectName(QStringLiteral("tripLibrary"));
    resize(1100, 620);

    // Vehicle and period.
    vehicleChoice_ = new QComboBox(this);
    vehicleChoice_->setMinimumContentsLength(16);
    periodKind_ = new QComboBox(this);
    // The item order must follow the PeriodKind values, because periodChoice and UpdatePeriodBoxes
    // cast the current index straight to PeriodKind and SetPeriodChoice casts it back.
    periodKind_->addItems({QStringLiteral("연도"), QStringLiteral("사업연도"), QStringLiteral("월"),
                           QStringLiteral("기간")});
    const QDate today = QDate::currentDate();
    year_ = new QSpinBox(this);
    year_->setRange(1970, 9999);
    year_->setValue(today.year());
    month_ = new QSpinBox(this);
    month_->setRange(1, 12);
    month_->setValue(today.month());
    month_->setSuffix(QStringLiteral("월"));
    // The date range starts as 1 January of this year through today, so picking the date kind
    // first shows the year so far.
    from_ = new QDateEdit(QDate(today.year(), 1, 1), this);
    to_ = new QDateEdit(today, this);
    for (QDateEdit* date : {from_, to_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    showDeleted_ = new QCheckBox(QStringLiteral("삭제된 운행 보기"), this);
    // Shows PeriodText of the chosen period, or a notice when the choices make no period.
    periodLabel_ = new QLabel(this);

    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("차량"), this));
    choices->addWidget(vehicleChoice_);
    choices->addSpacing(12);
    choices->addWidget(new QLabel(QStringLiteral("기간"), this));
    choices->addWidget(periodKind_);
    choices->addWidget(year_);
    choices->addWidget(month_);
    choices->addWidget(from_);
    choices->addWidget(new QLabel(QStringLiteral("~"), this));
    choices->addWidget(to_);
    choices->addWidget(periodLabel_);
    choices->addStretch(1);
    choices->addWidget(showDeleted_);

    // The trips, and beside them the statistics.
    table_ = new QTableWidget(0, kColumnCount, this);
    table_->setObjectName(QStringLiteral("tripTable"));
    // Ten labels, one per Column value up to kColumnCount; the tick column has an empty header.
    table_->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("시작"), QStringLiteral("종료"), QStringLiteral("거리(km)"),
         QStringLiteral("사용용도"), QStringLiteral("운행목적"), QStringLiteral("출발지"),
         QStringLiteral("도착지"), QStringLiteral("수정"), QStringLiteral("상태")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(false);
    // Only the two address columns stretch; the others take their width from
    // resizeColumnsToContents in FillTrips.
    table_->horizontalHeader()->setSectionResizeMode(kStartAddressColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kEndAddressColumn, QHeaderView::Stretch);
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("totals"));
    // Selectable so the totals can be copied out.
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* listPage = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(table_, 1);
    listLayout->addWidget(totals_);

    // The statistics chart of the trips shown, month by month over the
    // period; read again with them.
    statisticsArea_ = new QWidget(this);
    statisticsArea_->setObjectName(QStringLiteral("statisticsArea"));
    auto* statisticsLayout = new QVBoxLayout(statisticsArea_);
    statistics_ = new CStatisticsView(statisticsArea_);
    statisticsLayout->addWidget(statistics_);
    // Tied to tripsShown rather than called directly, so the chart follows every refill, including
    // the early return with an empty list.
    connect(this, &CTripLibraryDlg::tripsShown, this, &CTripLibraryDlg::ShowStatistics);

    tabs_ = new QTabWidget(this);
    tabs_->addTab(listPage, QStringLiteral("운행 목록"));
    tabs_->addTab(statisticsArea_, QStringLiteral("통계"));

    // The odometer.
    readingDate_ = new QDateEdit(today, this);
    readingDate_->setCalendarPopup(true);
    readingDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    readingKm_ = new QLineEdit(this);
    readingKm_->setPlaceholderText(QStringLiteral("예: 12,345.6"));
    auto* enterReading = new QPushButton(QStringLiteral("계기판 거리 입력"), this);
    readings_ = new QLabel(this);
    readings_->setWordWrap(true);
    auto* odometer = new QGroupBox(QStringLiteral("계기판 거리 (그 날 운행을 마친 뒤의 값)"), this);
    auto* odometerLayout = new QHBoxLayout(odometer);
    odometerLayout->addWidget(readingDate_);
    odometerLayout->addWidget(readingKm_);
    odometerLayout->addWidget(new QLabel(QStringLiteral("km"), this));
    odometerLayout->addWidget(enterReading);
    odometerLayout->addWidget(readings_, 1);

    // The commands.
    auto* open = new QPushButton(QStringLiteral("선택한 운행 열기"), this);
    auto* showLog = new QPushButton(QStringLiteral("운행기록부 보기·인쇄"), this);
    auto* saveLog = new QPushButton(QStringLiteral("운행기록부 저장 (xlsx)"), this);
    auto* remove = new QPushButton(QStringLiteral("선택한 운행 삭제"), this);
    auto* restore = new QPushButton(QStringLiteral("복원"), this);
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    auto* buttons = new QHBoxLayout;
    // With autoDefault off, Enter in the reading field or elsewhere does not press any of these
    // five commands.
    for (QPushButton* button : {open, showLog, saveLog, remove, restore}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(tabs_, 1);
    layout->addWidget(odometer);
    layout->addLayout(buttons);

    // FillVehicles clears and re-adds the items, firing this for each index change; filling_ keeps
    // those from refilling the table.
    connect(vehicleChoice_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) {
            FillTrips();
        }
    });
    // The boxes are updated even while filling_, but FillTrips then returns at once.
    connect(periodKind_, &QComboBox::currentIndexChanged, this, [this] {
        UpdatePeriodBoxes();
        FillTrips();
    });
    for (QSpinBox* box : {year_, month_}) {
        connect(box, &QSpinBox::valueChanged, this, [this] { FillTrips(); });
    }
    for (QDateEdit* date : {from_, to_}) {
        connect(date, &QDateEdit::dateChanged, this, [this] { FillTrips(); });
    }
    connect(showDeleted_, &QCheckBox::toggled, this, [this] { FillTrips(); });
    connect(open, &QPushButton::clicked, this, &CTripLibraryDlg::OpenTicked);
    connect(showLog, &QPushButton::clicked, this, &CTripLibraryDlg::ShowLog);
    connect(saveLog, &QPushButton::clicked, this, &CTripLibraryDlg::SaveLog);
    connect(enterReading, &QPushButton::clicked, this, &CTripLibraryDlg::EnterReading);
    connect(remove, &QPushButton::clicked, this, &CTripLibraryDlg::DeleteTicked);
    connect(restore, &QPushButton::clicked, this, &CTripLibraryDlg::RestoreTicked);
    // Hidden rather than destroyed, so the dialog and its choices are reused on the next show.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // Sets box visibility for the initial kind before the first show.
    UpdatePeriodBoxes();
}

// Vehicles are read before trips because FillTrips takes the vehicle from the refreshed combo box.
bool CTripLibraryDlg::Refresh() {
    if (!view_ || !view_->Available()) {
        return false;
    }
    FillVehicles();
    FillTrips();
    return true;
}

void CTripLibraryDlg::FillVehicles() {
    TripLibraryView::Vehicles vehicles = view_->ListVehicles();
    // Read before vehicles_ is replaced: the number of the vehicle already chosen wins, and the
    // view's current vehicle is used only on the first fill or an empty combo.
    const std::string shown = vehicle() ? vehicle()->number : vehicles.current;
    vehicles_ = std::move(vehicles.vehicles);
    // Adding the first item makes index 0 current; if SelectVehicle then finds nothing, that first
    // vehicle stays chosen.
    filling_ = true;
    vehicleChoice_->clear();
    for (const Vehicle& vehicle : vehicles_) {
        // Text is the number, or a placeholder when empty, followed by the model when there is
        // one.
        QString text = vehicle.number.empty() ? QStringLiteral("(번호 없음)") : Q(vehicle.number);
        if (!vehicle.model.empty()) {
            text += QStringLiteral(" ") + Q(vehicle.model);
        }
        vehicleChoice_->addItem(text);
    }
    filling_ = false;
    SelectVehicle(shown);
}

// Returns a copy; an empty combo (index -1) or an index past vehicles_ gives nullopt.
std::optional<Vehicle> CTripLibraryDlg::vehicle() const {
    const int index = vehicleChoice_->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= vehicles_.size()) {
        return std::nullopt;
    }
    return vehicles_[static_cast<std::size_t>(index)];
}

// First match wins, so among duplicate numbers only the first can be selected; no match leaves the
// choice as it is.
void CTripLibraryDlg::SelectVehicle(const std::string& number) {
    for (std::size_t i = 0; i < vehicles_.size(); ++i) {
        if (vehicles_[i].number == number) {
            vehicleChoice_->setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
}

PeriodChoice CTripLibraryDlg::periodChoice() const {
    PeriodChoice choice;
    // An empty combo gives -1, clamped to the first kind.
    choice.kind = static_cast<PeriodKind>(std::max(0, periodKind_->currentIndex()));
    choice.year = year_->value();
    choice.month = month_->value();
    choice.from = DateOf(from_->date());
    choice.to = DateOf(to_->date());
    return choice;
}

// filling_ turns the five separate change signals into no-ops, so the table is read once at the
// end instead of up to five times.
void CTripLibraryDlg::SetPeriodChoice(const PeriodChoice& choice) {
    filling_ = true;
    periodKind_->setCurrentIndex(static_cast<int>(choice.kind));
    year_->setValue(choice.year);
    month_->setValue(choice.month);
    from_->setDate(QDateOf(choice.from));
    to_->setDate(QDateOf(choice.to));
    filling_ = false;
    UpdatePeriodBoxes();
    FillTrips();
}

// PeriodOf combines the choice with the business-year start from the extended settings; nullopt
// marks a choice that makes no period.
std::optional<LogPeriod> CTripLibraryDlg::period() const {
    return PeriodOf(periodChoice(), controller_.extendedSettings().businessYearStart);
}

void CTripLibraryDlg::SetShowDeleted(bool show) {
    // toggled, and so a refill, follows only when the state actually changes.
    showDeleted_->setChecked(show);
}

// The year box serves every kind but explicit dates, including the business year; the month box
// only the month kind.
void CTripLibraryDlg::UpdatePeriodBoxes() {
    const PeriodKind kind = static_cast<PeriodKind>(std::max(0, periodKind_->currentIndex()));
    year_->setVisible(kind != PeriodKind::Dates);
    month_->setVisible(kind == PeriodKind::Month);
    from_->setVisible(kind == PeriodKind::Dates);
    to_->setVisible(kind == PeriodKind::Dates);
}

void CTripLibraryDlg::FillTrips() {
    // Set by FillVehicles and SetPeriodChoice, which refill once themselves when done.
    if (filling_) {
        return;
    }
    // Cleared first so that any early return below leaves an empty table and totals of an empty
    // list, never stale rows.
    list_ = TripList{};
    rows_.clear();
    table_->setRowCount(0);
    readings_->clear();
    const std::optional<LogPeriod> chosen = period();
    periodLabel_->setText(chosen ? Q(PeriodText(*chosen)) : QStringLiteral("기간이 맞지 않습니다"));
    const std::optional<Vehicle> car = vehicle();
    if (!view_ || !car || !chosen) {
        totals_->setText(Q(TotalsText(list_)));
        emit tripsShown();
        return;
    }
    // A problem is told, but whatever rows and totals came with it are still shown.
    TripLibraryView::Listing listing = view_->Trips(car->id, *chosen, showDeleted_->isChecked());
    if (!listing.problem.empty()) {
        Tell(listing.problem, true);
    }
    list_ = std::move(listing.list);
    rows_ = std::move(listing.rows);
    // Row r of the table is rows_[r]; TickedTrips and the delete and restore filters depend on
    // that pairing.
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const TripRow& row = rows_[static_cast<std::size_t>(r)];
        auto* tick = ReadOnly(QString());
        tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
        // Ticks are not kept across refills: every rebuild starts all rows unticked.
        tick->setCheckState(Qt::Unchecked);
        table_->setItem(r, kTickColumn, tick);
        table_->setItem(r, kStartColumn, ReadOnly(Q(row.start)));
        table_->setItem(r, kEndColumn, ReadOnly(Q(row.end)));
        QTableWidgetItem* distance = ReadOnly(Q(row.distance));
        distance->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, kDistanceColumn, distance);
        table_->setItem(r, kUsageColumn, ReadOnly(Q(row.usage)));
        table_->setItem(r, kPurposeColumn, ReadOnly(Q(row.purpose)));
        table_->setItem(r, kStartAddressColumn, ReadOnly(Q(row.startAddress)));
        table_->setItem(r, kEndAddressColumn, ReadOnly(Q(row.endAddress)));
        table_->setItem(r, kEditedColumn,
                        ReadOnly(row.edited ? QString::fromUtf8(kEditedMark) : QString()));
        table_->setItem(r, kStateColumn,
                        ReadOnly(row.deleted ? QString::fromUtf8(kDeletedMark) : QString()));
        // Deleted trips shown on request are greyed with the disabled text colour in every column.
        if (row.deleted) {
            for (int c = 0; c < kColumnCount; ++c) {
                table_->item(r, c)->setForeground(
                    palette().color(QPalette::Disabled, QPalette::Text));
            }
        }
    }
    table_->resizeColumnsToContents();
    totals_->setText(Q(listing.totals));
    // The label was cleared above, so an empty readings text leaves it blank.
    if (!listing.readings.empty()) {
        readings_->setText(Q(listing.readings));
    }
    emit tripsShown();
}

std::vector<TripId> CTripLibraryDlg::TickedTrips() const {
    std::vector<TripId> ticked;
    // Bounded by both counts so a table and rows_ out of step cannot index past either; ids come
    // out in table row order.
    for (int r = 0; r < table_->rowCount() && static_cast<std::size_t>(r) < rows_.size(); ++r) {
        if (table_->item(r, kTickColumn)->checkState() == Qt::Checked) {
            ticked.push_back(rows_[static_cast<std::size_t>(r)].id);
        }
    }
    return ticked;
}

void CTripLibraryDlg::SetTicked(int row, bool ticked) {
    // A row with no tick cell, such as one out of range, is ignored.
    if (QTableWidgetItem* item = table_->item(row, kTickColumn)) {
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void CTripLibraryDlg::ShowStatistics() {
    // Deleted trips count nowhere, also while they are shown.
    std::vector<StoredTrip> counted;
    for (const StoredTrip& trip : list_.trips) {
        if (!trip.deletedAt) {
            counted.push_back(trip);
        }
    }
    const std::optional<LogPeriod> chosen = period();
    // Without a period the chart is made from the trips alone, with no month range given.
    if (!chosen) {
        statistics_->SetTable(MakeStatistics(FiguresOfTrips(counted)));
        return;
    }
    // The chart spans from the month of the period's first day to the month of its last.
    statistics_->SetTable(MakeStatistics(FiguresOfTrips(counted),
                                         MonthOfYear{chosen->first.year, chosen->first.month},
                                         MonthOfYear{chosen->last.year, chosen->last.month}));
}

void CTripLibraryDlg::OpenTicked() {
    const std::vector<TripId> ticked = TickedTrips();
    // Nothing ticked gets an information message, not a warning.
    if (ticked.empty()) {
        Tell("열 운행을 선택해주세요.", false);
        return;
    }
    // Deleted trips that are ticked are passed on as well; no filter is applied here.
    controller_.OpenStoredTrips(ticked);
}

void CTripLibraryDlg::ShowLog() {
    const std::optional<Vehicle> car = vehicle();
    const std::optional<LogPeriod> chosen = period();
    // Quietly does nothing without a report window; problems making the log are told inside
    // PeriodLog.
    if (!view_ || !car || !chosen || report_ == nullptr) {
        return;
    }
    const std::optional<VehicleLog> log = PeriodLog(car->id, *chosen);
    if (!log) {
        return;
    }
    report_->FillVehicleLog(*log);
    report_->ShowRecord(CDrivingRecordDlg::Record::VehicleLog);
    // Centred over the main window when there is one, else over this dialog.
    CenterOver(report_, parentWidget() != nullptr ? parentWidget() : this);
    report_->show();
    report_->raise();
}

void CTripLibraryDlg::SaveLog() {
    const std::optional<FileChoice> choice =
        ui_.ChooseFileToSave({FileFilter{"업무용승용차 운행기록부 (*.xlsx)", "*.xlsx"}});
    // A cancelled file choice writes nothing; AddXlsxExtension is applied to the chosen path.
    if (choice) {
        WriteLog(AddXlsxExtension(choice->path));
    }
}

bool CTripLibraryDlg::WriteLog(const std::string& path) {
    const std::optional<Vehicle> car = vehicle();
    const std::optional<LogPeriod> chosen = period();
    // Returns false without a message when there is no vehicle or period.
    if (!view_ || !car || !chosen) {
        return false;
    }
    const std::optional<VehicleLog> log = PeriodLog(car->id, *chosen);
    if (!log) {
        return false;
    }
    const SaveResult result = WriteVehicleLogXlsx(path, *log);
    // The writer's message is shown whether it worked or not, with an exclamation icon only on
    // failure.
    ui_.ShowMessage(result.message, result.caption,
                    result.ok ? MessageIcon::None : MessageIcon::Exclamation, MessageButtons::Ok);
    return result.ok;
}

void CTripLibraryDlg::EnterReading() {
    const std::optional<Vehicle> car = vehicle();
    if (!view_ || !car) {
        return;
    }
    // The kilometre text goes to the view unparsed; a non-empty answer is the reason it was
    // refused.
    const std::string problem = view_->EnterReading(car->id, DateOf(readingDate_->date()),
                                                    readingKm_->text().toStdString());
    if (!problem.empty()) {
        Tell(problem, true);
        // On a refusal the text is left in the field so it can be corrected.
        return;
    }
    readingKm_->clear();
    // Refilled so the readings label shows the new reading.
    FillTrips();
}

void CTripLibraryDlg::DeleteTicked() {
    std::vector<TripId> ticked;
    // Keeps only ticked trips whose row is not already deleted, so ticking a mix of deleted and
    // live rows deletes only the live ones.
    for (const TripId id : TickedTrips()) {
        for (const TripRow& row : rows_) {
            if (row.id == id && !row.deleted) {
                ticked.push_back(id);
            }
        }
    }
    if (!view_ || ticked.empty()) {
        return;
    }
    // The count in the question is that filtered count; any answer but Yes stops here.
    const std::string question =
        FormatCount(kDeleteQuestionFormat, static_cast<long long>(ticked.size()));
    if (ui_.ShowMessage(question, kLibraryCaption, MessageIcon::Question, MessageButtons::YesNo) !=
        MessageAnswer::Yes) {
        return;
    }
    if (const std::string problem = view_->Delete(ticked); !problem.empty()) {
        Tell(problem, true);
    }
    // Refilled even after a problem, so the table shows what the library now holds.
    FillTrips();
}

void CTripLibraryDlg::RestoreTicked() {
    std::vector<TripId> ticked;
    // The mirror of DeleteTicked: only ticked rows already marked deleted are restored, and no
    // question is asked.
    for (const TripId id : TickedTrips()) {
        for (const TripRow& row : rows_) {
            if (row.id == id && row.deleted) {
                ticked.push_back(id);
            }
        }
    }
    if (!view_ || ticked.empty()) {
        return;
    }
    if (const std::string problem = view_->Restore(ticked); !problem.empty()) {
        Tell(problem, true);
    }
    FillTrips();
}

std::optional<VehicleLog> CTripLibraryDlg::PeriodLog(VehicleId vehicle, const LogPeriod& period) {
    TripLibraryView::Log log =
        view_->MakeLog(vehicle, period, LogHeaderFromSettings(controller_.extendedSettings()));
    // A problem means no log: it is told and nullopt returned.
    if (!log.problem.empty()) {
        Tell(log.problem, true);
        return std::nullopt;
    }
    // Each warning gets its own message box, and the log is still returned after them.
    for (const std::string& warning : log.warnings) {
        Tell(warning, true);
    }
    return std::move(log.log);
}

void CTripLibraryDlg::Tell(const std::string& text, bool problem) {
    // Every message uses the library caption and an OK button; problems get a warning icon,
    // information none.
    ui_.ShowMessage(text, kLibraryCaption, problem ? MessageIcon::Warning : MessageIcon::None,
                    MessageButtons::Ok);
}

}  // namespace movra
