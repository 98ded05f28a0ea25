// Drawing a day of tracks on the map page: 20 tracks of 5,000 points
// (100,000 pushRawPos calls) until the page has run update() and every
// showRawPath, once with the map view's batched transport and once with one
// runJavaScript per call, in the same run on the same page. Reports both times
// and their ratio (one_call_each / batched).
//
// MOVRA_BENCH_QUICK=1 draws 20 tracks of 250 points, to prove it runs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "bench/BenchSupport.h"
#include "bench/WebEngineBench.h"
#include "tracks/MapCalls.h"
#include "views/CMapDlg.h"
#include "views/MapPageServer.h"

namespace {

using movra::bench::Quick;

using movra::CMapDlg;

std::vector<movra::Track> DayOfTracks(int tracks, int points) {
    std::vector<movra::Track> day;
    for (int t = 0; t < tracks; ++t) {
        movra::Track track;
        track.color = 0x1F3F7Fu + 0x0B0705u * std::uint32_t(t);
        for (int i = 0; i < points; ++i) {
            movra::TrackPoint point;
            point.lat = 37.40f + 0.01f * float(t) + 0.00002f * float(i);
            point.lon = 126.90f + 0.00003f * float(i);
            track.points.push_back(point);
        }
        day.push_back(std::move(track));
    }
    return day;
}

// Waits for the page to answer a query made after every call so far: by then
// it has run them all, up to the last showRawPath.
bool WaitUntilDrawn(CMapDlg& map, int expectedPaths) {
    QEventLoop loop;
    bool ok = false;
    map.Query(QStringLiteral("movraMapState().paths.filter(function(p){return p.shown;}).length"),
              [&](const QVariant& value) {
                  ok = value.toInt() == expectedPaths;
                  loop.quit();
              });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    return ok;
}

struct Timing {
    double total = -1;  // from the first call until the page has drawn
    double send = 0;    // of which the program spent handing the calls over
};

Timing DrawSeconds(CMapDlg& map, CMapDlg::Transport transport,
                   const std::vector<std::string>& calls, int tracks) {
    map.SetTransport(CMapDlg::Transport::Batched);
    map.ExecuteScripts({movra::ClearCall()});
    WaitUntilDrawn(map, 0);
    map.SetTransport(transport);
    QElapsedTimer clock;
    clock.start();
    map.ExecuteScripts(calls);
    Timing timing;
    timing.send = double(clock.nsecsElapsed()) / 1e9;
    const bool drawn = WaitUntilDrawn(map, tracks);
    timing.total = drawn ? double(clock.nsecsElapsed()) / 1e9 : -1.0;
    return timing;
}

void BM_DrawTracks(benchmark::State& state) {
    const int tracks = 20;
    const int points = Quick() ? 250 : 5000;
    const std::vector<std::string> calls = movra::DrawTracksCalls(DayOfTracks(tracks, points), {});

    movra::MapPageServer server(movra::MapTileSettings{QString(), QString()});
    if (!server.Start()) {
        state.SkipWithError("no loopback port for the map page");
        return;
    }
    CMapDlg map;
    map.resize(1000, 700);
    map.show();
    map.Navigate(server.PageUrl());
    QEventLoop loading;
    QObject::connect(&map, &CMapDlg::pageLoaded, &loading, &QEventLoop::quit);
    QTimer::singleShot(60000, &loading, &QEventLoop::quit);
    loading.exec();
    if (!map.IsPageReady()) {
        state.SkipWithError("the map page did not load");
        return;
    }

    // One untimed drawing first, so that neither transport pays for the page's
    // first start (script compilation, the first layers).
    DrawSeconds(map, CMapDlg::Transport::Batched, calls, tracks);

    Timing batched;
    Timing oneEach;
    for (auto _ : state) {
        batched = DrawSeconds(map, CMapDlg::Transport::Batched, calls, tracks);
        oneEach = DrawSeconds(map, CMapDlg::Transport::OneCallEach, calls, tracks);
        if (batched.total <= 0 || oneEach.total <= 0) {
            state.SkipWithError("the page did not draw every track");
            return;
        }
        state.SetIterationTime(batched.total + oneEach.total);
    }
    state.counters["calls"] = double(calls.size());
    state.counters["batched_s"] = batched.total;
    state.counters["batched_send_s"] = batched.send;
    state.counters["one_call_each_s"] = oneEach.total;
    state.counters["one_call_each_send_s"] = oneEach.send;
    state.counters["ratio"] = oneEach.total / batched.total;
}

BENCHMARK(BM_DrawTracks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The web engine runs without a display and, as root, without its sandbox.
    return movra::bench::RunWebEngineBenchmarks(argc, argv);
}
