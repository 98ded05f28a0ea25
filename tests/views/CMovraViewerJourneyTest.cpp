// The whole journey in the window: an emulated logger on a pseudo-terminal,
// "로그읽기", the log file list, the download, the addresses from a loopback
// geocoding service, and the tracks in the panel and on the map.
//
// With MOVRA_SCREENSHOT=<file.png> the window is saved as a picture at the end
// (the README's screenshot is taken that way under Xvfb).

#include <QScreen>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include "GuiTestSupport.h"
#include "emulator/DemoDrive.h"
#include "emulator/LoggerEmulator.h"
#include "tests/geocode/LoopbackServer.h"
#include "tests/support/ServedLogger.h"
#include "tracks/MapCalls.h"
#include "views/CComboListCtrl.h"
#include "views/CInfoDlg.h"
#include "views/CLogFileListDlg.h"
#include "views/CMapDlg.h"
#include "views/CMovraViewerDlg.h"

using namespace movra;
using movra::testing::MapState;

namespace {

// The address the service gives for a point, made from the point itself so
// that each track's addresses can be traced back to its own first and last fix.
QString AddressFor(const QString& x, const QString& y) {
    static const char* const streets[] = {"중구 세종대로",   "종로구 율곡로",   "강남구 테헤란로",
                                          "마포구 월드컵로", "용산구 한강대로", "서초구 반포대로"};
    const auto street = streets[qint64(x.toDouble() * 1000) % 6];
    const qint64 number = qint64(y.toDouble() * 10000) % 300 + 1;
    return QStringLiteral("서울특별시 %1 %2").arg(QString::fromUtf8(street)).arg(number);
}

test::HttpReply AnswerWithThePoint(const test::HttpRequest& request) {
    const QUrlQuery query(QUrl(QString::fromStdString(request.target)).query());
    const QString address = AddressFor(query.queryItemValue("x"), query.queryItemValue("y"));
    const std::string body =
        R"({"meta":{"total_count":1},"documents":[{"road_address":{"address_name":")" +
        address.toStdString() + R"("},"address":{"address_name":"lot"}}]})";
    return test::HttpReply{200, body, false};
}

QString AddressOf(const TrackPoint& point) {
    return AddressFor(QString::number(double(point.lon), 'f', 6),
                      QString::number(double(point.lat), 'f', 6));
}

}  // namespace

class CMovraViewerJourneyTest : public QObject {
    Q_OBJECT

private slots:
    void readingTheLoggerListsAndDrawsItsDrives() {
        emulator::DemoDriveOptions demo;
        demo.trips = 3;
        emulator::EmulatorConfig config;
        config.model = emulator::LoggerModel::Ziv3000Erev;
        movra::testing::ServedLogger pty(config, emulator::MakeDemoDrive(demo));
        QVERIFY2(pty.opened(), pty.error().c_str());

        test::LoopbackServer geocoder(AnswerWithThePoint);
        movra::testing::WriteSettingsFile(
            QByteArray("[]\r\nMAP_TILE_URL=\r\nGEOCODE_KEY=test\r\nGEOCODE_URL=") +
            QByteArray::fromStdString(test::LoopbackUrl(geocoder.Port())) + "\r\n");
        // Only the emulator's port: the computer's own ports are left alone.
        qputenv("MOVRA_EXTRA_PORTS", QByteArray::fromStdString(pty.device()));
        qputenv("MOVRA_SYSTEM_PORTS", "0");
        qputenv("MOVRA_DRIVE_ROOTS", "");

        CMovraViewerDlg window;
        std::vector<std::string> messages;
        window.SetMessageResponder([&](const std::string& text, const std::string&, MessageIcon,
                                       MessageButtons) -> std::optional<MessageAnswer> {
            messages.push_back(text);
            return MessageAnswer::No;
        });
        window.resize(1280, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy ended(&window, &CMovraViewerDlg::sessionEnded);

        window.action(CMovraViewerDlg::kCmdReadLog)->trigger();
        CLogFileListDlg* list = window.logFileList();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 30000);
        QVERIFY(window.windowTitle().contains(QStringLiteral(" : Connected]")));
        QCOMPARE(list->mode(), LogListMode::DeviceHistories);
        list->accept();  // every history, as the list ticks them

        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
        QCOMPARE(ended.first().first().toInt(), int(SessionOutcome::TracksReady));
        QVERIFY2(messages.empty(), messages.empty() ? "" : messages.front().c_str());

        const std::vector<Track>& tracks = window.controller().tracks();
        QVERIFY(tracks.size() >= 3);
        CComboListCtrl* rows = window.infoPanel()->trackList();
        QCOMPARE(rows->rowCount(), int(tracks.size()));
        for (int i = 0; i < int(tracks.size()); ++i) {
            const Track& track = tracks[std::size_t(i)];
            QCOMPARE(QString::fromStdString(track.startAddress), AddressOf(track.points.front()));
            QCOMPARE(QString::fromStdString(track.endAddress), AddressOf(track.points.back()));
            QCOMPARE(rows->item(i, 9)->text(), QString::fromStdString(track.startAddress));
            QCOMPARE(rows->item(i, 2)->text(), QString::fromStdString(track.name));
            QVERIFY(rows->GetCheck(i));
        }

        const QVariantMap state = MapState(*window.mapView());
        const QVariantList paths = state.value("paths").toList();
        QCOMPARE(paths.size(), int(tracks.size()));
        // Every drive is in view without a click: the view's box holds each path's.
        const QVariantList view = state.value("view").toList();
        QCOMPARE(view.size(), 4);
        for (int i = 0; i < paths.size(); ++i) {
            const QVariantList box = paths[i].toMap().value("bounds").toList();
            QCOMPARE(box.size(), 4);
            QVERIFY2(view[0].toDouble() <= box[0].toDouble() &&
                         view[1].toDouble() <= box[1].toDouble() &&
                         view[2].toDouble() >= box[2].toDouble() &&
                         view[3].toDouble() >= box[3].toDouble(),
                     qPrintable(QStringLiteral("track %1 is out of view").arg(i)));
        }
        QVERIFY(state.value("zoom").toInt() > 7);  // closer than the start view of the country
        for (int i = 0; i < paths.size(); ++i) {
            const QVariantMap path = paths[i].toMap();
            QCOMPARE(path.value("id").toInt(), i);
            QCOMPARE(path.value("points").toInt(), int(tracks[std::size_t(i)].points.size()));
            QCOMPARE(path.value("color").toString(),
                     QString::fromStdString(ColorText(tracks[std::size_t(i)].color)));
            QVERIFY(path.value("visible").toBool());
        }
        QCOMPARE(state.value("markers").toList().size(),
                 int(window.controller().pointsOfInterest().size()));
        QVERIFY(window.HasUnsavedTracks());  // fresh from the logger

        const QString screenshot = qEnvironmentVariable("MOVRA_SCREENSHOT");
        if (!screenshot.isEmpty()) {
            // The drives as the read left them, all in view; let the tiles
            // (when a tile server is set) come in.
            QTest::qWait(2500);
            QPixmap picture = window.screen()->grabWindow(
                0, window.frameGeometry().x(), window.frameGeometry().y(),
                window.frameGeometry().width(), window.frameGeometry().height());
            if (picture.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen")) {
                picture = window.grab();
            }
            QVERIFY(picture.save(screenshot));
        }
        window.SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
    }
};

MOVRA_GUI_TEST_MAIN(CMovraViewerJourneyTest)
#include "CMovraViewerJourneyTest.moc"
