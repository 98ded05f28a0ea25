#pragma once

// "트랙 목록": the loaded tracks with a tick each, for the merge command. Filled
// with every track and every row ticked; modeless, created once by the main
// window and refilled for each use.
//
// OK keeps the ticked rows as the selection, hides the dialog and reports the
// rows (the controller's MergeConfirmed: connect mergeConfirmed to
// MovraViewerController::OnMergeConfirmed). Cancel, Esc and the close box only
// hide it.

#include <QDialog>
#include <vector>

#include "tracks/Track.h"

class QPushButton;

namespace movra {

class CTickListCtrl;

class CTrackListDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTrackListDlg(QWidget* parent = nullptr);

    // "트랙명", "시작시각", "종료시각", "이동거리" of every track, all ticked.
    void FillFromTracks(const std::vector<Track>& tracks);

    // The ticked rows of the last OK, in increasing order.
    const std::vector<int>& selection() const { return selection_; }

    CTickListCtrl* list() const { return list_; }
    int columnBaseWidth() const { return baseWidth_; }

public slots:
    void accept() override;  // "확인"
    void reject() override;  // "취소", Esc, the close box

signals:
    // MergeConfirmed: the ticked track indices, lowest first.
    void mergeConfirmed(const std::vector<int>& ticked);

private:
    CTickListCtrl* list_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::vector<int> selection_;
    int baseWidth_ = 0;
};

}  // namespace movra
