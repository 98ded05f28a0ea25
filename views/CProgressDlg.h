#pragma once

// The progress window of long jobs: three labelled bars (overall, per item,
// address conversion), each with a "done/total" count. Passive: it takes no
// input and never closes itself; the controller sets its values, shows and
// hides it (ProgressDisplay). It sits centred over its parent window and follows it when that
// moves. Totals survive hiding and showing; only the range calls change them.

#include <QDialog>
#include <QString>

#include "app/ProgressDisplay.h"

class QLabel;
class QProgressBar;

namespace movra {

class CProgressDlg : public QDialog, public ProgressDisplay {
    Q_OBJECT

public:
    enum Row { Overall = 0, Item = 1, Address = 2 };

    explicit CProgressDlg(QWidget* parent = nullptr);

    // A range call sets the total, empties the bar and shows "0/<total>"; a
    // position call shows "<done>/<total>" and fills the bar that far (a
    // position beyond the total fills it completely and still shows its numbers).
    void SetOverallRange(int total) override { SetRange(Overall, total); }
    void SetOverallPos(int done) override { SetPos(Overall, done); }
    void SetItemRange(int total) override { SetRange(Item, total); }
    void SetItemPos(int done) override { SetPos(Item, done); }
    void SetAddressRange(int total) override { SetRange(Address, total); }
    void SetAddressPos(int done) override { SetPos(Address, done); }
    // Shown on top of the windows beside it; hiding keeps the values.
    void ShowProgress() override;
    void HideProgress() override { hide(); }
    void CenterProgress() override { CenterOverOwner(); }

    void SetRange(Row row, int total);
    void SetPos(Row row, int done);

    // Centres the window over its parent's window.
    void CenterOverOwner();

    int total(Row row) const { return totals_[row]; }
    QString countText(Row row) const;
    QProgressBar* bar(Row row) const { return bars_[row]; }

public slots:
    void reject() override;  // a passive window: Esc leaves it open

private:
    int totals_[3] = {0, 0, 0};
    QProgressBar* bars_[3] = {};
    QLabel* counts_[3] = {};
};

}  // namespace movra
