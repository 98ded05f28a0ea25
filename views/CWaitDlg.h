#pragma once

// The one- or two-line status window of jobs without a count ("로그 파일을
// 추출중입니다.\n잠시만 기다려주세요."). Passive like the progress window:
// centred over its parent window, following it when that moves; the
// controller sets its text, shows and hides it (WaitDisplay).

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>

#include "app/WaitDisplay.h"

class QLabel;

namespace movra {

class CWaitDlg : public QDialog, public WaitDisplay {
    Q_OBJECT

public:
    explicit CWaitDlg(QWidget* parent = nullptr);

    // WaitDisplay: shown on top of the windows beside it.
    void SetWaitText(const std::string& text) override { SetText(std::string_view(text)); }
    void ShowWait() override;
    void HideWait() override { hide(); }
    void CenterWait() override { CenterOverOwner(); }

    // Replaces the text; "\n" starts a new line.
    void SetText(const QString& text);
    void SetText(std::string_view utf8);
    QString text() const;

    void CenterOverOwner();

public slots:
    void reject() override;  // a passive window: Esc leaves it open

private:
    QLabel* label_ = nullptr;
};

}  // namespace movra
