/*
 * Draws a stacked bar chart of a StatisticsTable. At the top are a total line and a legend, at the
 * left four grid steps on a rounded scale, and below them one slot per month with usage segments
 * stacked from commuting upward. A business-share percentage sits above each bar when it fits, and
 * month labels sit beneath. PlotRect, ScaleTenths and BarRect are recomputed from the font and
 * widget size on every call, so painting, tooltips and BarRect always agree. SetTable copies the
 * table and schedules a repaint.
 */
#include "views/CStatisticsView.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "tracks/VehicleLog.h"

namespace movra {
namespace {

// Formats a distance held in tenths of a kilometre with a km unit.
QString Km(std::int64_t tenths) {
    return QString::fromStdString(TenthsText(tenths)) + QStringLiteral(" km");
}

// A missing share (nullopt) is shown as a dash.
QString Share(const std::optional<std::int64_t>& share) {
    return share ? QString::fromStdString(RatioText(share)) + QStringLiteral("%")
                 : QStringLiteral("-");
}

// 1, 2 or 5 times a power of ten at or above `value`.
double NiceCeiling(double value) {
    // A zero or negative value, as with an empty table, gives 1, so the scale is never zero and
    // the height divisions never divide by zero.
    if (value <= 0.0) {
        return 1.0;
    }
    // Example: 37 gives power 10; steps 1×10 and 2×10 fall short, so 5×10 = 50 is returned. An
    // exact 100 gives power 100 and returns 100 itself.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= value) {
            return step * power;
        }
    }
    return 10.0 * power;
}

}  // namespace

CStatisticsView::CStatisticsView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

QColor CStatisticsView::UsageColor(int usage) {
    switch (usage) {
        case 0:
            return QColor(0x1F, 0x5F, 0xA8);  // 출퇴근용
        case 1:
            return QColor(0x2E, 0x8B, 0x3E);  // 일반업무용
        default:
            return QColor(0x8A, 0x94, 0x9E);  // the rest
    }
}

void CStatisticsView::SetTable(const StatisticsTable& table) {
    table_ = table;
    update();
}

QRectF CStatisticsView::PlotRect() const {
    const QFontMetricsF metrics(font());
    // The left margin fits a five-digit km axis label, the top leaves room for the total and
    // legend lines, and the bottom leaves room for the month labels. Each dimension of the plot is
    // held to at least 10 px.
    const double left = metrics.horizontalAdvance(QStringLiteral("00000 km")) + 12.0;
    const double top = 2.5 * metrics.height() + 8.0;
    const double bottom = 1.6 * metrics.height() + 6.0;
    return QRectF(left, top, std::max(10.0, width() - left - 12.0),
                  std::max(10.0, height() - top - bottom));
}

double CStatisticsView::ScaleTenths() const {
    std::int64_t highest = 0;
    for (const MonthStatistics& month : table_.months) {
        highest = std::max(highest, month.Tenths());
    }
    // The rounding is done in kilometres and converted back to tenths. For example, a busiest
    // month of 3,712 tenths (371.2 km) rounds up to 500 km, a scale of 5,000 tenths.
    return NiceCeiling(double(highest) / 10.0) * 10.0;
}

QRectF CStatisticsView::BarRect(int index) const {
    if (index < 0 || index >= int(table_.months.size())) {
        return QRectF();
    }
    const QRectF plot = PlotRect();
    const double slot = plot.width() / double(table_.months.size());
    // Bars take 70% of their slot, at least 2 px, and are centred in it.
    const double barWidth = std::max(2.0, slot * 0.7);
    // The scale is at or above the largest month, so no bar rises above the plot.
    const double height =
        plot.height() * double(table_.months[std::size_t(index)].Tenths()) / ScaleTenths();
    return QRectF(plot.left() + slot * index + (slot - barWidth) / 2.0, plot.bottom() - height,
                  barWidth, height);
}

QString CStatisticsView::MonthTip(int index) const {
    if (index < 0 || index >= int(table_.months.size())) {
        return QString();
    }
    const MonthStatistics& m = table_.months[std::size_t(index)];
    return QStringLiteral(
               "%1\n운행 %2회, %3\n출퇴근용 %4 (%5회)\n일반업무용 %6 (%7회)\n기타 %8 "
               "(%9회)\n업무사용비율 %10")
        .arg(QString::fromStdString(m.MonthText()))
        .arg(m.Trips())
        .arg(Km(m.Tenths()))
        .arg(Km(m.commute.tenths))
        .arg(m.commute.trips)
        .arg(Km(m.business.tenths))
        .arg(m.business.trips)
        .arg(Km(m.other.tenths))
        .arg(m.other.trips)
        .arg(Share(m.BusinessShare()));
}

bool CStatisticsView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRectF plot = PlotRect();
        const int count = int(table_.months.size());
        // Outside the plot, or with no months, the tip is hidden. True is returned either way, so
        // the base class never shows a tooltip of its own.
        if (count > 0 && plot.contains(help->pos())) {
            // Maps x to a slot. With 12 months over a 600 px plot, x 130 px into the plot gives
            // int(130/600×12) = 2, the third month; the clamp covers the right edge.
            const int index = std::clamp(
                int((help->pos().x() - plot.left()) / plot.width() * count), 0, count - 1);
            QToolTip::showText(help->globalPos(), MonthTip(index), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void CStatisticsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetricsF metrics(font());
    const QRectF plot = PlotRect();

    // The total over the table and the legend.
    painter.setPen(Qt::black);
    const MonthStatistics& total = table_.total;
    painter.drawText(QPointF(8.0, metrics.ascent() + 4.0),
                     QStringLiteral("합계: 운행 %1회, %2, 업무사용비율 %3")
                         .arg(total.Trips())
                         .arg(Km(total.Tenths()))
                         .arg(Share(total.BusinessShare())));
    const QString names[] = {QStringLiteral("출퇴근용"), QStringLiteral("일반업무용"),
                             QStringLiteral("기타")};
    double x = 8.0;
    const double legendY = metrics.height() + 8.0;
    for (int usage = 0; usage < 3; ++usage) {
        painter.fillRect(QRectF(x, legendY + 2.0, 12.0, metrics.height() - 4.0), UsageColor(usage));
        x += 16.0;
        painter.drawText(QPointF(x, legendY + metrics.ascent()), names[usage]);
        x += metrics.horizontalAdvance(names[usage]) + 14.0;
    }

    // The axis: four steps of the rounded scale.
    const double scale = ScaleTenths();
    painter.setPen(QColor(0xDD, 0xDD, 0xDD));
    for (int step = 0; step <= 4; ++step) {
        const double y = plot.bottom() - plot.height() * step / 4.0;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(Qt::black);
    for (int step = 0; step <= 4; ++step) {
        const double y = plot.bottom() - plot.height() * step / 4.0;
        // Axis labels are rounded down to whole km. A 5,000-tenth scale gives 0, 125, 250, 375 and
        // 500 km.
        const std::int64_t tenths = std::llround(scale * step / 4.0);
        painter.drawText(
            QRectF(0.0, y - metrics.height() / 2.0, plot.left() - 6.0, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, Km(tenths / 10 * 10));
    }

    const int count = int(table_.months.size());
    // With no months, only the grid, the axis labels and this note are drawn.
    if (count == 0) {
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("운행 기록이 없습니다"));
        return;
    }
    const double slot = plot.width() / double(count);
    // Month labels: every one when they fit, else every few; January with its year.
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("2024-12")) + 6.0;
    // How many slots one label needs. For example, 60 px labels over 25 px slots give every = 3,
    // which labels months 0, 3, 6 and so on.
    const int every = std::max(1, int(std::ceil(labelWidth / slot)));
    for (int i = 0; i < count; ++i) {
        const MonthStatistics& month = table_.months[std::size_t(i)];
        const QRectF bar = BarRect(i);
        double top = plot.bottom();
        const std::int64_t parts[] = {month.commute.tenths, month.business.tenths,
                                      month.other.tenths};
        // Segments stack from the bottom in commuting, business, other order, on the same scale as
        // BarRect. Empty segments are skipped, and top ends at the bar's top for the share text.
        for (int usage = 0; usage < 3; ++usage) {
            const double h = plot.height() * double(parts[usage]) / scale;
            if (h > 0.0) {
                painter.fillRect(QRectF(bar.left(), top - h, bar.width(), h), UsageColor(usage));
                top -= h;
            }
        }
        // The share is drawn only when a slot is wide enough for "100%", so narrow charts show
        // bars without percentages.
        if (const auto share = month.BusinessShare();
            share && slot >= metrics.horizontalAdvance(QStringLiteral("100%"))) {
            painter.drawText(
                QRectF(bar.center().x() - slot / 2.0, top - metrics.height() - 2.0, slot,
                       metrics.height()),
                Qt::AlignHCenter | Qt::AlignBottom,
                QString::number(std::llround(double(*share) / 10.0)) + QStringLiteral("%"));
        }
        if (i % every == 0) {
            // Only labelled slots get text: January and the first month carry the full month text,
            // and the others show only the month number.
            const QString label = (month.month == 1 || i == 0)
                                      ? QString::fromStdString(month.MonthText())
                                      : QStringLiteral("%1월").arg(month.month);
            // The label box is twice the label width and centred on the slot, so a label wider
            // than its slot is not clipped.
            painter.drawText(QRectF(plot.left() + slot * i + slot / 2.0 - labelWidth,
                                    plot.bottom() + 4.0, 2.0 * labelWidth, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
}

}  // namespace movra
