#pragma once

// The one- or two-line status window of jobs without a count ("로그 파일을
// 추출중입니다.\n잠시만 기다려주세요."). Passive like the progress window:
// centred over its parent window, following it when that moves.

#include <QDialog>
#include <QString>
#include <string_view>

class QLabel;

namespace movra {

class CWaitDlg : public QDialog {
    Q_OBJECT

public:
    explicit CWaitDlg(QWidget* parent = nullptr);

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
