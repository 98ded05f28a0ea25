/*
 * Draws the chosen track's speed, and its height where there are heights, against the time of day.
 * SetProfile fixes the axis ranges and Decimate reduces the fixes to one lowest-to-highest range
 * per pixel column of PlotRect; resizeEvent redoes this whenever the width changes. paintEvent
 * then draws the summary line, the shaded stops, the axes, both lines and the cursor. XOf maps a
 * time to an x, and FixAt maps an x back to a fix. Mouse moves and SetCursorFix share cursor_, and
 * only a mouse move emits fixHovered.
 */
#include "views/CProfileView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "tracks/Conversion.h"

namespace movra {
namespace {

const QColor kSpeedColor(0x1F, 0x5F, 0xA8);
const QColor kHeightColor(0x6D, 0x8B, 0x3A);
const QColor kStopColor(0xB3, 0x26, 0x1E, 40);

// Converts whole seconds to the duration text that DurationText gives, for the summary line.
QString Hours(std::int64_t seconds) {
    return QString::fromStdString(DurationText(double(seconds)));
}

// A step of the time axis that leaves room for its labels: minutes to hours.
double TimeStep(double span, double width, double labelWidth) {
    const double steps[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
    for (const double step : steps) {
        if (span / step * labelWidth * 1.5 <= width) {
            return step;
        }
    }
    return 86400.0;
}

}  // namespace

// An opaque paint event means Qt does not erase the background, so paintEvent must cover the whole
// widget. Mouse tracking delivers moves without a button held, which lets the cursor follow the
// mouse.
CProfileView::CProfileView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

// An empty profile keeps the previous axis ranges. The time span is at least 60 s and the height
// span at least 10 m, so the scale divisions in XOf and drawColumns never divide by zero. The top
// speed is rounded up to a multiple of 20 with a floor of 20: a top of 47 gives 60, and a top of 0
// gives 20. Relies on speedKmh having an entry whenever the profile is not empty.
void CProfileView::SetProfile(int index, TrackProfile profile) {
    index_ = index;
    profile_ = std::move(profile);
    cursor_.reset();
    if (!profile_.empty()) {
        from_ = profile_.seconds.front();
        to_ = std::max(profile_.seconds.back(), from_ + 60.0);
        const float top = *std::max_element(profile_.speedKmh.begin(), profile_.speedKmh.end());
        topSpeed_ = std::max(20.0f, std::ceil(top / 20.0f) * 20.0f);
        if (!profile_.altitude.empty()) {
            const auto [low, high] =
                std::minmax_element(profile_.altitude.begin(), profile_.altitude.end());
            lowHeight_ = *low;
            highHeight_ = std::max(*high, *low + 10.0f);
        }
    }
    Decimate();
    update();
}

// A fix past the end of the profile counts as no cursor. Repaints only on a change.
void CProfileView::SetCursorFix(std::optional<std::size_t> fix) {
    if (fix && *fix >= profile_.seconds.size()) {
        fix.reset();
    }
    if (fix != cursor_) {
        cursor_ = fix;
        update();
    }
}

// Shows the track number one-based, as index_ + 1.
QString CProfileView::SummaryText() const {
    if (index_ < 0) {
        return QStringLiteral("트랙을 고르면 그 트랙의 속도 그래프가 나타납니다");
    }
    if (profile_.empty()) {
        return QStringLiteral("트랙 %1에는 시각이 없어 속도 그래프를 그릴 수 없습니다")
            .arg(index_ + 1);
    }
    const TrackMotion& m = profile_.motion;
    return QStringLiteral(
               "트랙 %1 · 이동시간 %2 · 정차시간 %3 (정차 %4회) · 최고속도 %5 km/h · "
               "평균이동속도 %6 km/h")
        .arg(index_ + 1)
        .arg(Hours(m.movingSeconds), Hours(m.stoppedSeconds))
        .arg(m.stops.size())
        .arg(m.maxSpeedKmh, 0, 'f', 1)
        .arg(m.avgMovingSpeedKmh, 0, 'f', 1);
}

// The margins come from the font, so they fit the widest speed and height labels and one text line
// above and below. Each side is at least 10 px, even in a tiny widget.
QRectF CProfileView::PlotRect() const {
    const QFontMetricsF metrics(font());
    const double left = metrics.horizontalAdvance(QStringLiteral("000 km/h")) + 8.0;
    const double right = profile_.altitude.empty()
                             ? 12.0
                             : metrics.horizontalAdvance(QStringLiteral("0000 m")) + 8.0;
    const double top = metrics.height() + 8.0;
    const double bottom = metrics.height() + 6.0;
    return QRectF(left, top, std::max(10.0, width() - left - right),
                  std::max(10.0, height() - top - bottom));
}

// Linear in time. For example, from_ 28800, to_ 32400, a left edge of 60 and a width of 500 put
// 30600 at x 310.
double CProfileView::XOf(double seconds) const {
    const QRectF plot = PlotRect();
    return plot.left() + (seconds - from_) / (to_ - from_) * plot.width();
}

// Inverts XOf and hands the resulting time to NearestFix.
std::optional<std::size_t> CProfileView::FixAt(double x) const {
    const QRectF plot = PlotRect();
    if (profile_.empty() || x < plot.left() || x > plot.right()) {
        return std::nullopt;
    }
    return NearestFix(profile_, from_ + (x - plot.left()) / plot.width() * (to_ - from_));
}

// There is one column per whole pixel of plot width. The extra column pushes the end past to_ by
// one column's seconds: 600 s over 600 columns gives an end of 601.
void CProfileView::Decimate() {
    const int columns = int(PlotRect().width());
    // One column beyond the end so that the last fix has its own.
    const double end = to_ + (to_ - from_) / std::max(1, columns);
    speedColumns_ = DecimateMinMax(profile_.seconds, profile_.speedKmh, from_, end, columns);
    heightColumns_ = profile_.altitude.empty()
                         ? std::vector<ColumnRange>{}
                         : DecimateMinMax(profile_.seconds, profile_.altitude, from_, end, columns);
}

void CProfileView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Decimate();
}

// Outside the plot FixAt gives none, so the cursor stays where it was. The signal fires only when
// the fix changes and a track is shown.
void CProfileView::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<std::size_t> fix = FixAt(event->position().x());
    if (fix && fix != cursor_ && index_ >= 0) {
        cursor_ = fix;
        update();
        emit fixHovered(index_, *fix);
    }
    QWidget::mouseMoveEvent(event);
}

void CProfileView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Needed because of the opaque paint attribute set in the constructor.
    painter.fillRect(rect(), Qt::white);
    const QFontMetricsF metrics(font());
    painter.setPen(Qt::black);
    painter.drawText(QPointF(6.0, metrics.ascent() + 3.0), SummaryText());
    if (profile_.empty()) {
        return;
    }
    const QRectF plot = PlotRect();
    // Stops shaded, the chart's frame and the axes.
    for (const TrackProfile::Span& stop : profile_.stops) {
        const double x0 = XOf(stop.from);
        // Keeps a stop at least one pixel wide, so a very short stop still shows.
        const double x1 = std::max(XOf(stop.to), x0 + 1.0);
        painter.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), kStopColor);
    }
    painter.setPen(QColor(0xDD, 0xDD, 0xDD));
    // Grid lines at zero, half and full scale. The labels below use the same three heights: a top
    // speed of 60 gives 0, 30 and 60 km/h.
    for (int step = 0; step <= 2; ++step) {
        const double y = plot.bottom() - plot.height() * step / 2.0;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(kSpeedColor);
    for (int step = 0; step <= 2; ++step) {
        const double y = plot.bottom() - plot.height() * step / 2.0;
        painter.drawText(
            QRectF(0.0, y - metrics.height() / 2.0, plot.left() - 4.0, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("%1 km/h").arg(int(topSpeed_ * step / 2.0f)));
    }
    if (!profile_.altitude.empty()) {
        painter.setPen(kHeightColor);
        for (int step = 0; step <= 2; ++step) {
            const double y = plot.bottom() - plot.height() * step / 2.0;
            painter.drawText(QRectF(plot.right() + 4.0, y - metrics.height() / 2.0,
                                    width() - plot.right() - 4.0, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("%1 m").arg(std::lround(
                                 lowHeight_ + (highHeight_ - lowHeight_) * step / 2.0f)));
        }
    }
    painter.setPen(Qt::black);
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00"));
    const double step = TimeStep(to_ - from_, plot.width(), labelWidth);
    // Ticks start at the first multiple of the step at or after from_. For example, from_ 28950
    // with a 300 s step starts at 29100.
    for (double t = std::ceil(from_ / step) * step; t <= to_; t += step) {
        const double x = XOf(t);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3.0));
        painter.drawText(
            QRectF(x - labelWidth, plot.bottom() + 3.0, 2.0 * labelWidth, metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(ProfileClockText(t)));
    }

    // The lines: per column from its lowest to its highest value, joined to
    // the next column.
    const auto drawColumns = [&](const std::vector<ColumnRange>& columns, float low, float high,
                                 const QColor& color) {
        // A cosmetic pen one pixel wide and plain polylines: anything wider
        // is stroked into a path of every turn, which costs the raster engine
        // half a second for a long track.
        QPen pen(color, 1.0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        const auto y = [&](float v) {
            return plot.bottom() - double(v - low) / double(high - low) * plot.height();
        };
        QPolygonF line;
        line.reserve(int(columns.size()) * 2);
        const auto flush = [&] {
            if (line.size() > 1) {
                painter.drawPolyline(line);
            }
            line.clear();
        };
        // Columns without a fix are bridged (a short track has fewer fixes
        // than the pane has pixels); a gap of more than kGapSeconds without
        // fixes breaks the line.
        constexpr double kGapSeconds = 120.0;
        // For example, 3600 s over 600 columns is 6 s a column, so 21 empty columns (126 s) break
        // the line, while 20 (120 s) are bridged.
        const double secondsPerColumn = (to_ - from_) / std::max<std::size_t>(1, columns.size());
        std::size_t empty = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ColumnRange& column = columns[c];
            if (!column.any) {
                ++empty;
                continue;
            }
            if (double(empty) * secondsPerColumn > kGapSeconds) {
                flush();
            }
            empty = 0;
            // Each point sits at its pixel's centre. A column adds a vertical stroke from low to
            // high, and the line then joins the next column's low.
            const double x = plot.left() + double(c) + 0.5;
            line << QPointF(x, y(column.low));
            if (column.high != column.low) {
                line << QPointF(x, y(column.high));
            }
        }
        flush();
    };
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Height is drawn first so the speed line lies on top of it.
    if (!heightColumns_.empty()) {
        drawColumns(heightColumns_, lowHeight_, highHeight_, kHeightColor);
    }
    drawColumns(speedColumns_, 0.0f, topSpeed_, kSpeedColor);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (cursor_) {
        const double x = XOf(profile_.seconds[*cursor_]);
        painter.setPen(QPen(QColor(0xB3, 0x26, 0x1E), 1.0));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QString text =
            QStringLiteral("%1  %2 km/h")
                .arg(QString::fromStdString(ProfileClockText(profile_.seconds[*cursor_])))
                .arg(profile_.speedKmh[*cursor_], 0, 'f', 1);
        const double w = metrics.horizontalAdvance(text) + 8.0;
        // Moves the label box left when it would pass the plot's right edge.
        const double left = std::min(x + 4.0, plot.right() - w);
        painter.fillRect(QRectF(left, plot.top(), w, metrics.height() + 2.0),
                         QColor(255, 255, 255, 220));
        painter.drawText(QRectF(left + 4.0, plot.top() + 1.0, w, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

}  // namespace movra
