// The speed profile: a 100,000-fix track drawn by the profile pane
// (CProfileView: min/max per pixel column, QPainter) and, for the choice of
// how to draw it, by Qt Charts (a QLineSeries of every fix in a QChartView)
// when Qt Charts is installed. Drawn means the profile made from the track,
// handed to the view and painted into an 800 x 160 image; a hover is the
// cursor moved and the pane painted again. Goal: 100 ms a drawing, one frame
// (16.7 ms) a hover.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "tracks/Profile.h"
#include "views/CProfileView.h"

#ifdef MOVRA_BENCH_QTCHARTS
#include <QChart>
#include <QChartView>
#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QValueAxis>
#endif

namespace {

using movra::Track;
using movra::TrackPoint;

constexpr int kFixes = 100000;
constexpr QSize kPane(800, 160);

const Track& BigTrack() {
    // The lambda builds the track once, on first use, so no benchmark's timing includes making it.
    // Its fixes are one second apart from a fixed start time.
    static const Track track = [] {
        Track t;
        t.points.reserve(kFixes);
        double lat = 37.5;
        for (int i = 0; i < kFixes; ++i) {
            // Fixes 12000-14999, 27000-29999 and so on stand still: speed 0 and an unchanged lat.
            // The others move 0.0001 degrees of lat a fix, with a speed of 300 + (i*7919) % 900,
            // which spans 300 to 1199; for example, i=1 gives 300+719=1019.
            const bool standing = (i / 3000) % 5 == 4;  // a stand every 15,000 s
            const float speed = standing ? 0.0f : float(300 + (i * 7919) % 900);
            lat += standing ? 0.0 : 0.0001;
            t.points.push_back(TrackPoint{1715555400 + i, float(lat), 127.0f, speed,
                                          30.0f + float(i % 400) / 10.0f, 0.0f});
        }
        return t;
    }();
    return track;
}

void BM_ProfileMake(benchmark::State& state) {
    for (auto _ : state) {
        // Only MakeProfile is timed here. DoNotOptimize keeps the unused result from being
        // optimised away.
        benchmark::DoNotOptimize(movra::MakeProfile(BigTrack(), 120));
    }
}
BENCHMARK(BM_ProfileMake)->Unit(benchmark::kMillisecond);

void BM_ProfileDrawPane(benchmark::State& state) {
    movra::CProfileView view;
    view.resize(kPane);
    QImage image(kPane, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Each iteration makes the profile anew and paints the whole pane into the offscreen
        // image, matching the header's meaning of a drawing.
        view.SetProfile(0, movra::MakeProfile(BigTrack(), 120));
        view.render(&image);
    }
}
BENCHMARK(BM_ProfileDrawPane)->Unit(benchmark::kMillisecond);

void BM_ProfileHoverPane(benchmark::State& state) {
    movra::CProfileView view;
    view.resize(kPane);
    view.SetProfile(0, movra::MakeProfile(BigTrack(), 120));
    QImage image(kPane, QImage::Format_ARGB32_Premultiplied);
    std::size_t fix = 0;
    for (auto _ : state) {
        // Steps 997 fixes at a time, wrapping at kFixes, so successive hovers land far apart. The
        // profile is set once, outside the loop.
        fix = (fix + 997) % kFixes;
        view.SetCursorFix(fix);
        view.render(&image);
    }
}
BENCHMARK(BM_ProfileHoverPane)->Unit(benchmark::kMillisecond);

#ifdef MOVRA_BENCH_QTCHARTS
void BM_ProfileDrawQtCharts(benchmark::State& state) {
    QImage image(kPane, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const movra::TrackProfile profile = movra::MakeProfile(BigTrack(), 120);
        // The series and chart are allocated with new because the chart takes the series on
        // addSeries, and the view takes the chart.
        auto* series = new QLineSeries;
        QList<QPointF> points;
        points.reserve(int(profile.seconds.size()));
        for (std::size_t k = 0; k < profile.seconds.size(); ++k) {
            points.append(QPointF(profile.seconds[k], profile.speedKmh[k]));
        }
        series->replace(points);
        auto* chart = new QChart;
        chart->addSeries(series);
        chart->createDefaultAxes();
        chart->legend()->hide();
        QChartView view(chart);
        view.resize(kPane);
        // QChartView is a QGraphicsView, whose own render overload hides QWidget::render, so the
        // cast is needed to paint the widget into the image.
        static_cast<QWidget&>(view).render(&image);
    }
}
BENCHMARK(BM_ProfileDrawQtCharts)->Unit(benchmark::kMillisecond);

void BM_ProfileHoverQtCharts(benchmark::State& state) {
    const movra::TrackProfile profile = movra::MakeProfile(BigTrack(), 120);
    auto* series = new QLineSeries;
    QList<QPointF> points;
    for (std::size_t k = 0; k < profile.seconds.size(); ++k) {
        points.append(QPointF(profile.seconds[k], profile.speedKmh[k]));
    }
    series->replace(points);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->createDefaultAxes();
    chart->legend()->hide();
    QChartView view(chart);
    view.resize(kPane);
    // The cursor is a line item parented to the chart. Each hover moves it to span the plot area
    // at the x of the chosen fix's time.
    auto* cursor = new QGraphicsLineItem(chart);
    QImage image(kPane, QImage::Format_ARGB32_Premultiplied);
    // Renders once before timing starts, so the loop measures only repaints after a moved cursor.
    static_cast<QWidget&>(view).render(&image);
    std::size_t fix = 0;
    for (auto _ : state) {
        // Wrapping at the profile's own length keeps the index within seconds and speedKmh.
        fix = (fix + 997) % profile.seconds.size();
        const QPointF at = chart->mapToPosition(QPointF(profile.seconds[fix], 0.0));
        cursor->setLine(at.x(), chart->plotArea().top(), at.x(), chart->plotArea().bottom());
        static_cast<QWidget&>(view).render(&image);
    }
}
BENCHMARK(BM_ProfileHoverQtCharts)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform only when no platform and no X display are set, so the
    // benchmarks run without a screen. The QApplication must exist before any benchmark creates a
    // widget.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
