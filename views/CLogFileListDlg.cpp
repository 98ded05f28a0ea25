/*
 * A non-modal dialog that lists, each with a tick, either a device's track histories or log files
 * found on a drive; the fill that ran last sets mode_. OK and Cancel both hide the dialog, set its
 * result, and send selectionMade with that mode. OK sends the ticked rows, Cancel an empty list.
 */
#include "views/CLogFileListDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/LocalTime.h"
#include "views/CTickListCtrl.h"
#include "views/DialogSupport.h"

namespace movra {

CLogFileListDlg::CLogFileListDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("로그파일 목록"));
    setModal(false);

    list_ = new CTickListCtrl(this);
    list_->SetHeaders(
        {QStringLiteral("파일명"), QStringLiteral("파일크기"), QStringLiteral("유효성")});
    note_ = new QLabel(QStringLiteral("*유효성 \"X\" 인 경우 체크를 하여 강제로 불러올 경우 "
                                      "프로그램이 종료되거나 멈출 수 있음"),
                       this);
    note_->setWordWrap(true);
    okButton_ = new QPushButton(QStringLiteral("확인"), this);
    cancelButton_ = new QPushButton(QStringLiteral("취소"), this);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &CLogFileListDlg::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &CLogFileListDlg::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note_, 1);
    bottom->addWidget(okButton_);
    bottom->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);

    // The layout is activated first so the list's contentsRect is already its real size.
    resize(DialogUnitsToPixels(this, 259, 414));
    layout->activate();
    // The column widths follow the list's client width at set-up (the list
    // has no rows yet, so no scroll bar takes from it).
    baseWidth_ = list_->contentsRect().width();
    // Example: a base width of 400 gives w 380, so the columns are 190, 126 and 63 px.
    const int w = baseWidth_ - 20;
    list_->setColumnWidth(0, w / 2);
    list_->setColumnWidth(1, w / 3);
    list_->setColumnWidth(2, w / 6);
}

QString CLogFileListDlg::HistoryName(int row, std::uint32_t startTime) {
    // Example: row 7 gives the prefix "[007] ", followed by the name HistoryTrackName makes from
    // the start time.
    return QString::asprintf("[%03d] ", row) + QString::fromStdString(HistoryTrackName(startTime));
}

void CLogFileListDlg::FillFromHistories(const std::vector<TrackHistory>& histories) {
    mode_ = LogListMode::DeviceHistories;
    list_->BeginFill();
    int row = 0;
    for (const TrackHistory& history : histories) {
        // A negative logCount marks the history unusable: it shows "X" and passes false as
        // AddRow's second argument.
        const bool usable = history.logCount >= 0;
        // 32 bytes per record; in 64 bits so no count can overflow the size.
        const qint64 bytes = static_cast<qint64>(history.logCount) * 32;
        list_->AddRow({HistoryName(row, history.startTime), QString::number(bytes),
                       usable ? QStringLiteral("O") : QStringLiteral("X")},
                      usable);
        // The row counter advances for every history, usable or not, so the numbers follow
        // positions in the vector.
        ++row;
    }
    list_->EndFill();
}

void CLogFileListDlg::FillFromDriveFiles(const std::vector<LogFileEntry>& files) {
    mode_ = LogListMode::DriveFiles;
    list_->BeginFill();
    for (const LogFileEntry& file : files) {
        list_->AddRow(
            {QString::fromStdString(file.path), QString::number(file.size), QStringLiteral("O")},
            true);
    }
    list_->EndFill();
}

void CLogFileListDlg::accept() {
    // The ticked rows are saved in selection_ before the dialog hides, and the same list is sent
    // with the signal.
    selection_ = list_->TickedRows();
    hide();
    setResult(QDialog::Accepted);
    emit selectionMade(mode_, selection_);
}

void CLogFileListDlg::reject() {
    hide();
    setResult(QDialog::Rejected);
    // Cancel still sends mode_, with an empty selection.
    emit selectionMade(mode_, {});
}

}  // namespace movra
