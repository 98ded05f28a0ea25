/*
 * Builds the statistics window: a source line above the chart, with the chart taking all spare
 * height, and a Close button below. ShowTable only passes the table to the chart and the text to
 * the label; it does not show the window.
 */
#include "views/CStatisticsDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/CStatisticsView.h"

namespace movra {

CStatisticsDlg::CStatisticsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("통계"));
    setObjectName(QStringLiteral("statisticsDialog"));
    auto* layout = new QVBoxLayout(this);
    source_ = new QLabel(this);
    layout->addWidget(source_);
    chart_ = new CStatisticsView(this);
    chart_->setObjectName(QStringLiteral("statisticsChart"));
    layout->addWidget(chart_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("닫기"));
    // Close hides the dialog rather than deleting it, so the dialog and its chart stay alive and
    // can be shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
    resize(760, 440);
}

void CStatisticsDlg::ShowTable(const StatisticsTable& table, const QString& source) {
    source_->setText(source);
    chart_->SetTable(table);
}

}  // namespace movra
