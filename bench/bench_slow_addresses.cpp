// The window after a read when the address service is slow: the real main
// window (offscreen) and its map page, twenty trips handed to the controller
// the moment the download has ended (ConvertDownloadedRecords), and an address
// service on a loopback port that answers every request after one second.
// Measures
//
//   drawn_s       from the end of the download until the page shows every
//                 track (goal: at most 2 s, whatever the service does);
//   listed_s      until the track panel lists them;
//   addresses_s   until the last address is in and the session has ended
//                 (about a second per request; the full run only), which is
//                 how long the map stayed empty when it waited for them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/WebEngineBench.h"
#include "bench/WindowBench.h"
#include "protocol/Records.h"
#include "views/CComboListCtrl.h"
#include "views/CInfoDlg.h"
#include "views/CMapDlg.h"
#include "views/CMovraViewerDlg.h"

namespace {

constexpr int kTrips = 20;
constexpr int kAnswerDelayMs = 1000;

using movra::bench::Ask;
using movra::bench::WaitFor;

// An HTTP service on 127.0.0.1 that reads a request and answers it, with an
// empty result, a second later.
class SlowService {
public:
    SlowService() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    head->append(socket->readAll());
                    if (!head->contains("\r\n\r\n") || head->isEmpty()) {
                        return;
                    }
                    head->clear();
                    QTimer::singleShot(kAnswerDelayMs, socket, [this, socket] {
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
                        socket->disconnectFromHost();
                        ++answered_;
                    });
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int answered() const { return answered_; }

private:
    QTcpServer server_;
    int answered_ = 0;
};

// Twenty trips of a minute each, two hours apart, around Seoul.
std::vector<movra::DecodedRecord> Trips() {
    std::vector<movra::DecodedRecord> records;
    const std::uint32_t start = 1'700'000'000;
    for (int trip = 0; trip < kTrips; ++trip) {
        for (int fix = 0; fix < 60; ++fix) {
            movra::DecodedRecord r;
            r.time = start + std::uint32_t(trip) * 7200 + std::uint32_t(fix);
            r.lat = 37.50f + 0.01f * float(trip) + 0.0002f * float(fix);
            r.lon = 127.00f + 0.0003f * float(fix);
            r.speed = 400;
            records.push_back(r);
        }
    }
    return records;
}

SlowService* service = nullptr;

void BM_DrawnBeforeAddresses(benchmark::State& state) {
    movra::CMovraViewerDlg window;
    window.SetMessageResponder([](const std::string&, const std::string&, movra::MessageIcon,
                                  movra::MessageButtons) -> std::optional<movra::MessageAnswer> {
        return movra::MessageAnswer::Ok;
    });
    int outcome = -1;
    QObject::connect(&window, &movra::CMovraViewerDlg::sessionEnded,
                     [&outcome](int value) { outcome = value; });
    window.resize(1200, 800);
    window.show();
    movra::CMapDlg& map = *window.mapView();
    if (!WaitFor([&] { return map.IsPageReady() || map.HasPageFailed(); }, 60000) ||
        !map.IsPageReady()) {
        state.SkipWithError("the map page did not load");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        double listedS = -1;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (listedS < 0 && window.infoPanel()->trackList()->rowCount() == kTrips) {
                listedS = double(clock.elapsed()) / 1000.0;
            }
        });
        clock.start();
        ticker.start();
        window.controller().ConvertDownloadedRecords(Trips());
        std::optional<QVariant> shown;
        WaitFor(
            [&] {
                shown = Ask(map, QStringLiteral("movraMapUnmadeLayers() > 0 ? 0 : "
                                                "movraMapState().paths.filter(function(p)"
                                                "{return p.visible;}).length"));
                return shown && shown->toInt() == kTrips;
            },
            120000);
        const double drawnS = double(clock.nsecsElapsed()) / 1e9;
        const int answeredWhenDrawn = service->answered();
        if (!shown || shown->toInt() != kTrips) {
            state.SkipWithError("the page did not show every track");
            return;
        }
        double addressesS = -1;
        if (!movra::bench::Quick()) {
            if (!WaitFor([&] { return outcome >= 0; }, 600000)) {
                state.SkipWithError("the session did not end");
                return;
            }
            addressesS = double(clock.nsecsElapsed()) / 1e9;
        }
        ticker.stop();
        state.SetIterationTime(drawnS);
        state.counters["tracks"] = kTrips;
        state.counters["drawn_s"] = drawnS;
        state.counters["listed_s"] = listedS;
        state.counters["addresses_s"] = addressesS;
        state.counters["answered_when_drawn"] = answeredWhenDrawn;
        state.counters["requests"] = service->answered();
    }
}

BENCHMARK(BM_DrawnBeforeAddresses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("TZ", "Asia/Seoul");
    qputenv("MOVRA_CONFIG_DIR", config.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("xdg")).toUtf8());
    qputenv("XDG_CACHE_HOME", config.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_DATA_HOME", config.filePath(QStringLiteral("data")).toUtf8());
    qputenv("MOVRA_NO_SPLASH", "1");
    qputenv("MOVRA_DRIVE_ROOTS", "");
    qputenv("MOVRA_SYSTEM_PORTS", "0");
    // The service is made once the application exists; the settings name its port.
    return movra::bench::RunWebEngineBenchmarksWith(argc, argv, [&] {
        service = new SlowService();
        QFile settings(config.filePath(QStringLiteral("Setting.ini")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write(QStringLiteral("[]\r\nMAP_TILE_URL=\r\nGEOCODE_URL=http://127.0.0.1:%1/"
                                          "\r\nLIBRARY=0\r\n")
                               .arg(service->port())
                               .toUtf8());
            settings.close();
        }
    });
}
