#pragma once

// "운행기록 보관함": the trips the library keeps, per vehicle and period (a
// calendar year, a business year from BUSINESS_YEAR_START, a month or two
// dates), with their start and end, distance, usage, purpose, addresses and
// an "edited" mark; the totals per usage and the business-use ratio under
// them. From here the ticked trips open in the main panel, the period's
// business-vehicle log is shown in the report window (to print or save as
// PDF there) or written as .xlsx, an odometer reading is entered, and trips
// are deleted (after a question; they are only marked, shown on request and
// taken back with "복원").
//
// The library is the controller's (TripKeeper); questions and file dialogs go
// through the main window's UserInterface, so a test can answer them. The
// dialog keeps nothing of its own but the rows it shows: every change is made
// in the library and the list is read again.

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "app/TripLibraryView.h"
#include "library/TripLibrary.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace movra {

class CDrivingRecordDlg;
class CStatisticsView;
class MovraViewerController;
class UserInterface;

class CTripLibraryDlg : public QDialog {
    Q_OBJECT

public:
    enum Column : int {
        kTickColumn = 0,
        kStartColumn,
        kEndColumn,
        kDistanceColumn,
        kUsageColumn,
        kPurposeColumn,
        kStartAddressColumn,
        kEndAddressColumn,
        kEditedColumn,
        kStateColumn,
        kColumnCount
    };
    static constexpr const char* kEditedMark = "수정";
    static constexpr const char* kDeletedMark = "삭제됨";
    static constexpr const char* kDeleteQuestionFormat =
        "선택한 운행 %d개를 운행기록 보관함에서 삭제하시겠습니까?\n삭제한 운행은 운행기록부에서 "
        "빠지며, [삭제된 운행 보기]에서 다시 복원할 수 있습니다.";

    CTripLibraryDlg(MovraViewerController& controller, UserInterface& ui, CDrivingRecordDlg* report,
                    QWidget* parent = nullptr);

    // Reads the vehicles and the trips of the period again. False when there
    // is no library (off, or its file refused).
    bool Refresh();

    // The choices.
    std::optional<Vehicle> vehicle() const;
    void SelectVehicle(const std::string& number);
    PeriodChoice periodChoice() const;
    void SetPeriodChoice(const PeriodChoice& choice);
    std::optional<LogPeriod> period() const;
    void SetShowDeleted(bool show);

    // What is shown.
    const TripList& shownTrips() const { return list_; }
    const std::vector<TripRow>& rows() const { return rows_; }
    std::vector<TripId> TickedTrips() const;
    void SetTicked(int row, bool ticked);

    // The commands of the buttons.
    void OpenTicked();
    void ShowLog();
    // Asks for the file through the main window, then WriteLog.
    void SaveLog();
    bool WriteLog(const std::string& path);
    void EnterReading();
    void DeleteTicked();
    void RestoreTicked();

    QComboBox* vehicleChoice() const { return vehicleChoice_; }
    QComboBox* periodKindChoice() const { return periodKind_; }
    QSpinBox* yearBox() const { return year_; }
    QSpinBox* monthBox() const { return month_; }
    QDateEdit* fromDate() const { return from_; }
    QDateEdit* toDate() const { return to_; }
    QCheckBox* showDeletedBox() const { return showDeleted_; }
    QTableWidget* tripTable() const { return table_; }
    QLabel* totalsLabel() const { return totals_; }
    QLabel* readingsLabel() const { return readings_; }
    QDateEdit* readingDate() const { return readingDate_; }
    QLineEdit* readingText() const { return readingKm_; }
    QTabWidget* tabs() const { return tabs_; }
    // The statistics page: the chart of the trips shown (deleted ones left
    // out), every month of the period.
    QWidget* statisticsArea() const { return statisticsArea_; }
    CStatisticsView* statisticsView() const { return statistics_; }

signals:
    // The trips shown were read again (another vehicle, period or change).
    void tripsShown();

private:
    void FillVehicles();
    void FillTrips();
    void UpdatePeriodBoxes();
    void ShowStatistics();
    // The log of the period with its warnings told; nothing (told) when it
    // cannot be made.
    std::optional<VehicleLog> PeriodLog(VehicleId vehicle, const LogPeriod& period);
    void Tell(const std::string& text, bool problem);

    MovraViewerController& controller_;
    UserInterface& ui_;
    CDrivingRecordDlg* report_ = nullptr;
    // The library's answers; null without a keeper (nothing to show).
    std::unique_ptr<TripLibraryView> view_;

    QComboBox* vehicleChoice_ = nullptr;
    QComboBox* periodKind_ = nullptr;
    QSpinBox* year_ = nullptr;
    QSpinBox* month_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QCheckBox* showDeleted_ = nullptr;
    QLabel* periodLabel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* readings_ = nullptr;
    QDateEdit* readingDate_ = nullptr;
    QLineEdit* readingKm_ = nullptr;
    QWidget* statisticsArea_ = nullptr;
    CStatisticsView* statistics_ = nullptr;

    std::vector<Vehicle> vehicles_;
    TripList list_;
    std::vector<TripRow> rows_;
    bool filling_ = false;
};

}  // namespace movra
