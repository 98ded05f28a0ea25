#pragma once

// "로그파일 목록": the histories a connected logger listed (device mode) or the
// log files found on a logger that mounts as a drive (drive mode), each with a
// tick; the user ticks what to load. Modeless, created once by the main window
// and refilled for each use.
//
// OK keeps the ticked rows as the selection and reports them; Cancel (also
// Esc and the close box) reports an empty list and keeps the previous
// selection. Either way the dialog hides itself first. The report is the
// controller's SelectionMade: connect selectionMade to
// MovraViewerController::OnSelectionMade.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/MovraViewerController.h"
#include "protocol/Records.h"
#include "tracks/Track.h"

class QLabel;
class QPushButton;

namespace movra {

class CTickListCtrl;

class CLogFileListDlg : public QDialog {
    Q_OBJECT

public:
    explicit CLogFileListDlg(QWidget* parent = nullptr);

    // Device mode: "[%03d] Track-YYYYMMDD-hh:mm" (local start time), the size
    // logCount × 32, "O" or "X"; a history with a negative logCount is unticked.
    void FillFromHistories(const std::vector<TrackHistory>& histories);
    // Drive mode: the file's path, its size and "O", every row ticked.
    void FillFromDriveFiles(const std::vector<LogFileEntry>& files);

    LogListMode mode() const { return mode_; }
    // The ticked rows of the last OK, in increasing order.
    const std::vector<int>& selection() const { return selection_; }

    CTickListCtrl* list() const { return list_; }
    // The list's client width the columns were sized from.
    int columnBaseWidth() const { return baseWidth_; }

    // The first column's text for a history in device mode.
    static QString HistoryName(int row, std::uint32_t startTime);

public slots:
    void accept() override;  // "확인"
    void reject() override;  // "취소", Esc, the close box

signals:
    // SelectionMade: the ticked rows (empty for Cancel) and the mode of the fill.
    void selectionMade(movra::LogListMode mode, const std::vector<int>& ticked);

private:
    CTickListCtrl* list_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    LogListMode mode_ = LogListMode::None;
    std::vector<int> selection_;
    int baseWidth_ = 0;
};

}  // namespace movra
