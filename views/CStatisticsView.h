#pragma once

// The statistics chart: one stacked bar per month, its kilometres split into
// commuting ("출퇴근용"), other business ("일반업무용") and the rest, the
// business share above each bar and a legend. It only shows the table it is
// handed (library/TripStatistics.h), so the same widget serves the "통계"
// window over the open tracks and the trip library's window. A month without
// trips is an empty slot on the axis, not a gap. Hovering a bar shows its
// figures.

#include <QWidget>

#include "library/TripStatistics.h"

namespace movra {

class CStatisticsView : public QWidget {
    Q_OBJECT

public:
    explicit CStatisticsView(QWidget* parent = nullptr);

    void SetTable(const StatisticsTable& table);
    const StatisticsTable& table() const { return table_; }

    // The bar of month `index` in widget coordinates (empty when out of range):
    // for tests and tooltips.
    QRectF BarRect(int index) const;
    // The hover text of month `index`.
    QString MonthTip(int index) const;

    QSize sizeHint() const override { return QSize(720, 340); }
    QSize minimumSizeHint() const override { return QSize(320, 200); }

    // The colours of the three usages, commuting first.
    static QColor UsageColor(int usage);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF PlotRect() const;
    double ScaleTenths() const;  // the top of the axis, tenths of a km

    StatisticsTable table_;
};

}  // namespace movra
