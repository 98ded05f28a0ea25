#pragma once

// "MovraViewer 정보": the program's icon, its name with the version, and "확인".

#include <QDialog>

class QLabel;

namespace movra {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kProductLineId = 403;

    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* productLine() const { return productLine_; }

private:
    QLabel* productLine_ = nullptr;
};

}  // namespace movra
