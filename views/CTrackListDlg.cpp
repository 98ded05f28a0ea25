/*
 * A modeless dialog that lists tracks with a tick box each, all ticked on fill, for choosing which
 * tracks to merge. OK stores the ticked row indices and emits mergeConfirmed with them. OK and
 * Cancel both only hide the dialog and set its result, so the same dialog can be filled and shown
 * again.
 */
#include "views/CTrackListDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/CTickListCtrl.h"
#include "views/DialogSupport.h"

namespace movra {

CTrackListDlg::CTrackListDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("트랙 목록"));
    setModal(false);

    list_ = new CTickListCtrl(this);
    list_->SetHeaders({QStringLiteral("트랙명"), QStringLiteral("시작시각"),
                       QStringLiteral("종료시각"), QStringLiteral("이동거리")});
    okButton_ = new QPushButton(QStringLiteral("확인"), this);
    cancelButton_ = new QPushButton(QStringLiteral("취소"), this);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &CTrackListDlg::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &CTrackListDlg::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(okButton_);
    bottom->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);

    // The layout is activated before the list's width is read, so the four equal columns are sized
    // from the dialog size just set, less 6 px.
    resize(DialogUnitsToPixels(this, 413, 379));
    layout->activate();
    baseWidth_ = list_->contentsRect().width();
    for (int column = 0; column < 4; ++column) {
        list_->setColumnWidth(column, (baseWidth_ - 6) / 4);
    }
}

void CTrackListDlg::FillFromTracks(const std::vector<Track>& tracks) {
    list_->BeginFill();
    for (const Track& track : tracks) {
        list_->AddRow(
            {QString::fromStdString(track.name), QString::fromStdString(track.startTime),
             QString::fromStdString(track.endTime), QString::fromStdString(track.distance)},
            true);
    }
    list_->EndFill();
}

void CTrackListDlg::accept() {
    // Row indices follow the order of the vector last passed to FillFromTracks.
    selection_ = list_->TickedRows();
    hide();
    setResult(QDialog::Accepted);
    emit mergeConfirmed(selection_);
}

void CTrackListDlg::reject() {
    hide();
    setResult(QDialog::Rejected);
}

}  // namespace movra
