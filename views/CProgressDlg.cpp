#include "views/CProgressDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "views/DialogSupport.h"

namespace movra {

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    // No caption, but a raised edge so the window stands out from the one below.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QGridLayout(frame);
    const QString labels[3] = {QStringLiteral("전체 진행률"), QStringLiteral("건별 진행률"),
                               QStringLiteral("주소변환 진행률")};
    for (int row = 0; row < 3; ++row) {
        bars_[row] = new QProgressBar(this);
        bars_[row]->setTextVisible(false);
        counts_[row] = new QLabel(this);
        counts_[row]->setAlignment(Qt::AlignCenter);
        counts_[row]->setMinimumWidth(DialogUnitsToPixels(this, 60, 0).width());
        layout->addWidget(new QLabel(labels[row], this), row, 0);
        layout->addWidget(bars_[row], row, 1);
        layout->addWidget(counts_[row], row, 2);
        // An empty bar and "0/0" until the first range arrives.
        bars_[row]->setRange(0, 1);
        bars_[row]->setValue(0);
        counts_[row]->setText(QStringLiteral("0/0"));
    }
    layout->setColumnStretch(1, 1);
    layout->setVerticalSpacing(2);
    layout->setContentsMargins(8, 4, 8, 4);

    const QSize size = DialogUnitsToPixels(this, 612, 31);
    resize(size.width(), std::max(size.height(), outer->sizeHint().height()));
    new OwnerFollower(this);
    CenterOverOwner();
}

void CProgressDlg::SetRange(Row row, int total) {
    totals_[row] = total;
    // A range of 0 would make the bar a busy indicator; it stays an empty bar.
    bars_[row]->setRange(0, std::max(total, 1));
    bars_[row]->setValue(0);
    counts_[row]->setText(QStringLiteral("0/%1").arg(total));
}

void CProgressDlg::SetPos(Row row, int done) {
    counts_[row]->setText(QStringLiteral("%1/%2").arg(done).arg(totals_[row]));
    // The bar clamps, as a progress control does: beyond the total it is full.
    // QProgressBar paints itself at once whenever its fill moves; a full
    // memory sends over ten thousand positions, and painting each one on the
    // spot held the window for seconds. With updates off for the call, the
    // new value is painted with the next frame instead, once.
    QProgressBar* bar = bars_[row];
    const int value = std::clamp(done, bar->minimum(), bar->maximum());
    if (value == bar->value()) {
        return;
    }
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);  // schedules the paint
}

QString CProgressDlg::countText(Row row) const {
    return counts_[row]->text();
}

void CProgressDlg::CenterOverOwner() {
    CenterOver(this);
}

void CProgressDlg::ShowProgress() {
    show();
    raise();
}

void CProgressDlg::reject() {
    // Esc does not close it: only the main window hides it.
}

}  // namespace movra
