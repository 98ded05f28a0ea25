// The whole window after a download: the real main window (offscreen), its
// controller given a full log memory image the moment the download has ended
// (DecodeMemoryImage, the step after the last byte of a read), and the map page
// in the web engine. The address service is a loopback port where nothing
// answers, so its own answer time is not counted. Measures
//
//   listed_s         from the end of the download until the track panel
//                    lists the tracks (decoded and cut);
//   handed_s         from the end of the download until the controller has
//                    handed the whole drawing sequence to the window's map
//                    view (which sends it to the page a batch per turn);
//   drawn_s          from the end of the download until the page has run
//                    every call of the drawing sequence and painted the next
//                    frame with every track shown;
//   ui_stall_ms      the longest the window's event loop did not turn in that
//                    time (a 5 ms timer that should fire all along);
//   page_stall_ms    the longest gap between the page's animation frames in
//                    that time;
//   frame_median_ms  the median of the animation frame intervals during a
//                    scripted pan and zoom over every track, made as a user
//                    makes it (mouse drags and the zoom buttons, a zoom step
//                    every 24 frames),
//   frame_p90_ms     the 90th percentile of them,
//   frame_max_ms     the longest of them,
//   frames_over_50ms how many of them were longer than 50 ms, and
//   pan_cpu_ms       the processor time the window and the web engine's
//                    processes spent during that pan and zoom (moved less by
//                    other work on the machine than the frame times are).
//
// The image comes from MOVRA_BENCH_IMAGE (bench/window-draw.sh makes a 16 MiB
// "ZI-770" memory, about 520,000 fixes); tracks are cut at 12 hours (about a
// hundred tracks). MOVRA_BENCH_QUICK=1 pans for a few frames only.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/WebEngineBench.h"
#include "bench/WindowBench.h"
#include "protocol/LoggerModel.h"
#include "views/CComboListCtrl.h"
#include "views/CInfoDlg.h"
#include "views/CMapDlg.h"
#include "views/CMovraViewerDlg.h"

namespace {

using movra::bench::Quick;

using movra::CMapDlg;
using movra::CMovraViewerDlg;

using movra::bench::Ask;
using movra::bench::WaitFor;

// The bench's own probe in the page, beside the map page's functions: the time
// of every animation frame, and the scripted pan and zoom.
const char* kProbe = R"JS(
(function() {
  var b = window.movraBench = {frames: [], pan: null};
  function tick(t) { b.frames.push(performance.now()); requestAnimationFrame(tick); }
  requestAnimationFrame(tick);
  // How long the page spends in update(), where the paths become layers.
  var update = window.update;
  b.updateMs = 0;
  window.update = function() {
    var t = performance.now();
    update.apply(window, arguments);
    b.updateMs += performance.now() - t;
  };
  b.gapSince = function(from, to) {
    var longest = 0;
    for (var i = 1; i < b.frames.length; ++i) {
      if (b.frames[i] > from && b.frames[i - 1] < to) {
        longest = Math.max(longest, b.frames[i] - b.frames[i - 1]);
      }
    }
    return longest;
  };
  b.firstFrameAfter = function(t) {
    for (var i = 0; i < b.frames.length; ++i) { if (b.frames[i] > t) return b.frames[i]; }
    return -1;
  };
  // As a user does it: drags with the mouse, and the zoom buttons.
  b.startPan = function(steps) {
    var box = document.querySelector('.leaflet-container');
    var r = box.getBoundingClientRect();
    var x = r.left + r.width / 2, y = r.top + r.height / 2;
    function mouse(type, target) {
      target.dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true, view: window,
                                                 button: 0, buttons: type === 'mouseup' ? 0 : 1,
                                                 clientX: x, clientY: y}));
    }
    var times = [];
    var step = 0;
    var zoomIn = true;
    b.pan = null;
    function frame(t) {
      times.push(t);
      if (step >= steps) {
        var d = [];
        for (var i = 1; i < times.length; ++i) d.push(times[i] - times[i - 1]);
        d.sort(function(p, q) { return p - q; });
        b.pan = {frames: d.length, median: d[Math.floor(d.length / 2)], max: d[d.length - 1],
                 p90: d[Math.floor(d.length * 0.9)],
                 over50: d.filter(function(ms) { return ms > 50; }).length};
        return;
      }
      var phase = step % 24;
      if (phase === 0) {
        document.querySelector(zoomIn ? '.leaflet-control-zoom-in' : '.leaflet-control-zoom-out').click();
        zoomIn = !zoomIn;
      } else if (phase === 2 || phase === 13) {
        mouse('mousedown', box);
      } else if (phase === 11 || phase === 22) {
        mouse('mouseup', box);
      } else if (phase > 2 && phase < 22) {
        var dir = Math.floor(step / 24) % 4;
        x += [40, 0, -40, 0][dir];
        y += [0, 30, 0, -30][dir];
        mouse('mousemove', box);
      }
      ++step;
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
  };
})();
)JS";

// The processor time of this process and its children (the web engine's
// processes), in milliseconds: what a pan and zoom costs, less moved by other
// work on the machine than the frame times are.
double ProcessTreeCpuMs() {
    std::map<long, long> parent;
    std::map<long, double> ticks;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const long pid = name.toLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(proc.filePath(name + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // The fields after the command's name, which may hold spaces.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) {
            continue;
        }
        parent[pid] = fields[1].toLong();
        ticks[pid] = fields[11].toDouble() + fields[12].toDouble();
    }
    double total = 0;
    const long self = getpid();
    for (const auto& [pid, t] : ticks) {
        for (long p = pid; p > 1; p = parent.count(p) != 0 ? parent[p] : 0) {
            if (p == self) {
                total += t;
                break;
            }
        }
    }
    return total * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

QByteArray ReadImage() {
    const QString path = qEnvironmentVariable("MOVRA_BENCH_IMAGE");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void BM_WindowDraw(benchmark::State& state) {
    const QByteArray bytes = ReadImage();
    if (bytes.isEmpty()) {
        state.SkipWithError("no image: set MOVRA_BENCH_IMAGE (bench/window-draw.sh does)");
        return;
    }
    const movra::LoggerModel* model = movra::FindLoggerModel("ZI-770");
    if (model == nullptr) {
        state.SkipWithError("no ZI-770 model");
        return;
    }

    CMovraViewerDlg window;
    window.SetMessageResponder([](const std::string&, const std::string&, movra::MessageIcon,
                                  movra::MessageButtons) -> std::optional<movra::MessageAnswer> {
        return movra::MessageAnswer::Ok;
    });
    int outcome = -1;
    QObject::connect(&window, &CMovraViewerDlg::sessionEnded,
                     [&outcome](int value) { outcome = value; });
    window.resize(1400, 800);
    window.show();
    CMapDlg& map = *window.mapView();
    if (!WaitFor([&] { return map.IsPageReady() || map.HasPageFailed(); }, 60000) ||
        !map.IsPageReady()) {
        state.SkipWithError("the map page did not load");
        return;
    }
    map.view()->page()->runJavaScript(QString::fromUtf8(kProbe));
    const bool frames = WaitFor(
        [&] {
            const auto n = Ask(map, QStringLiteral("movraBench.frames.length"));
            return n && n->toInt() > 3;
        },
        10000);
    if (!frames) {
        state.SkipWithError("the page paints no animation frames");
        return;
    }

    for (auto _ : state) {
        // The window's event loop: a timer that should fire every 5 ms.
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestStall = 0;
        QTimer ticker;
        ticker.setInterval(5);
        double listedS = -1;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (listedS < 0 && window.infoPanel()->trackList()->rowCount() > 0) {
                listedS = double(now) / 1000.0;
            }
            longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
        });
        const auto pageStart = Ask(map, QStringLiteral("performance.now()"));
        outcome = -1;
        std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
        clock.start();
        ticker.start();
        window.controller().DecodeMemoryImage(std::move(image), *model);
        if (!WaitFor([&] { return outcome >= 0; }, 600000)) {
            state.SkipWithError("the session did not end");
            return;
        }
        const double handedS = double(clock.nsecsElapsed()) / 1e9;
        const int tracks = static_cast<int>(window.controller().tracks().size());
        // The page makes the layers of a big drawing a few at a time; it is
        // drawn when none waits any more.
        std::optional<QVariant> drawn;
        WaitFor(
            [&] {
                drawn = Ask(map, QStringLiteral(
                                     "movraMapUnmadeLayers() > 0 ? null : "
                                     "[movraMapState().paths.filter(function(p){return p.visible;})"
                                     ".length, performance.now()]"));
                return drawn && drawn->isValid() && !drawn->isNull();
            },
            120000);
        const double answeredS = double(clock.nsecsElapsed()) / 1e9;
        ticker.stop();
        if (!drawn || drawn->toList().value(0).toInt() != tracks || !pageStart) {
            state.SkipWithError("the page did not show every track");
            return;
        }
        // The frame painted after the page ran the last call.
        const double queryPageMs = drawn->toList().value(1).toDouble();
        std::optional<QVariant> frame;
        WaitFor(
            [&] {
                frame = Ask(
                    map,
                    QStringLiteral("movraBench.firstFrameAfter(%1)").arg(queryPageMs, 0, 'f', 3));
                return frame && frame->toDouble() > 0;
            },
            10000);
        const double paintedAfterMs = frame ? frame->toDouble() - queryPageMs : 0;
        const auto pageStall = Ask(map, QStringLiteral("movraBench.gapSince(%1,%2)")
                                            .arg(pageStart->toDouble(), 0, 'f', 3)
                                            .arg(queryPageMs + paintedAfterMs, 0, 'f', 3));

        const auto updateMs = Ask(map, QStringLiteral("movraBench.updateMs"));
        // Every track shown: pan and zoom over them.
        const double cpuBeforePan = ProcessTreeCpuMs();
        map.view()->page()->runJavaScript(
            QStringLiteral("movraBench.startPan(%1)").arg(Quick() ? 30 : 240));
        std::optional<QVariant> pan;
        WaitFor(
            [&] {
                pan = Ask(map, QStringLiteral("movraBench.pan"));
                return pan && pan->isValid() && !pan->isNull() && !pan->toMap().isEmpty();
            },
            300000);
        const QVariantMap panned = pan ? pan->toMap() : QVariantMap();
        const double panCpuMs = ProcessTreeCpuMs() - cpuBeforePan;

        state.SetIterationTime(answeredS);
        state.counters["tracks"] = tracks;
        state.counters["fixes"] = 0;
        for (const movra::Track& t : window.controller().tracks()) {
            state.counters["fixes"] += double(t.points.size());
        }
        state.counters["listed_s"] = listedS;
        state.counters["handed_s"] = handedS;
        state.counters["update_ms"] = updateMs ? updateMs->toDouble() : -1;
        state.counters["drawn_s"] = answeredS + paintedAfterMs / 1000.0;
        state.counters["ui_stall_ms"] = double(longestStall);
        state.counters["page_stall_ms"] = pageStall ? pageStall->toDouble() : -1;
        state.counters["frame_median_ms"] = panned.value("median", -1).toDouble();
        state.counters["frame_max_ms"] = panned.value("max", -1).toDouble();
        state.counters["frames"] = panned.value("frames", 0).toDouble();
        state.counters["frame_p90_ms"] = panned.value("p90", -1).toDouble();
        state.counters["frames_over_50ms"] = panned.value("over50", -1).toDouble();
        state.counters["pan_cpu_ms"] = panCpuMs;
    }
}

BENCHMARK(BM_WindowDraw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A settings folder of its own: no map tiles (no network), the address
    // service on a loopback port where nothing answers, and tracks cut at 12 hours.
    QTemporaryDir config;
    bool libraryOff = false;
    qputenv("TZ", "Asia/Seoul");
    qputenv("MOVRA_CONFIG_DIR", config.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("xdg")).toUtf8());
    qputenv("XDG_CACHE_HOME", config.filePath(QStringLiteral("cache")).toUtf8());
    // The trip library (which takes every read in) in the same folder: a
    // fresh one each run, never the user's.
    qputenv("XDG_DATA_HOME", config.filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("MOVRA_LIBRARY");
    if (!qEnvironmentVariableIsEmpty("MOVRA_BENCH_LIBRARY_OFF")) {
        libraryOff = true;
    }
    qputenv("MOVRA_NO_SPLASH", "1");
    qputenv("MOVRA_DRIVE_ROOTS", "");
    qputenv("MOVRA_SYSTEM_PORTS", "0");
    QFile settings(config.filePath(QStringLiteral("Setting.ini")));
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write(QByteArray("[]\r\nMAP_TILE_URL=\r\nGEOCODE_URL=http://"
                                  "127.0.0.1:1\r\nTRACK_CUT_TIME=43200\r\n") +
                       (libraryOff ? "LIBRARY=0\r\n" : ""));
        settings.close();
    }
    return movra::bench::RunWebEngineBenchmarks(argc, argv);
}
