#pragma once

// The "통계" window: the statistics chart (CStatisticsView) of the tracks it is
// handed, per month and usage, with a line saying where the figures come from.

#include <QDialog>
#include <QString>

#include "library/TripStatistics.h"

class QLabel;

namespace movra {

class CStatisticsView;

class CStatisticsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CStatisticsDlg(QWidget* parent = nullptr);

    void ShowTable(const StatisticsTable& table, const QString& source);

    CStatisticsView* chart() const { return chart_; }
    QLabel* sourceLabel() const { return source_; }

private:
    CStatisticsView* chart_ = nullptr;
    QLabel* source_ = nullptr;
};

}  // namespace movra
