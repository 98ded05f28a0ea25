#include "views/CWaitDlg.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "views/DialogSupport.h"

namespace movra {

CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    label_ = new QLabel(QStringLiteral("로그파일을 추출 중입니다.\n0/0"), this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextFormat(Qt::PlainText);
    // No caption, but a raised edge so the window stands out from the one below.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(label_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    const QSize size = DialogUnitsToPixels(this, 260, 37);
    resize(size.width(), std::max(size.height(), layout->sizeHint().height()));
    new OwnerFollower(this);
    CenterOverOwner();
}

void CWaitDlg::SetText(const QString& text) {
    label_->setText(text);
}

void CWaitDlg::SetText(std::string_view utf8) {
    SetText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString CWaitDlg::text() const {
    return label_->text();
}

void CWaitDlg::CenterOverOwner() {
    CenterOver(this);
}

void CWaitDlg::ShowWait() {
    show();
    raise();
}

void CWaitDlg::reject() {
    // Esc does not close it: only the main window hides it.
}

}  // namespace movra
