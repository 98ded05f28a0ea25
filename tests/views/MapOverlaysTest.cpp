// What the window draws over the tracks and the views beside them, with the
// real controller and map page: stop markers with their tooltips, the
// tooltips of the button markers, colour by speed (remembered) with its
// legend, the "통계" window over the open tracks, the speed profile under the
// map linked to it both ways, and the profile and statistics charts on their
// own.
//
// With MOVRA_SCREENSHOT_DIR=<folder> the README's pictures of the profile, the
// speed colours and the statistics are saved there (taken under Xvfb).

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "base/LocalTime.h"
#include "emulator/DemoDrive.h"
#include "tracks/GpxFile.h"
#include "tracks/VehicleLog.h"
#include "views/CInfoDlg.h"
#include "views/CMapDlg.h"
#include "views/CMovraViewerDlg.h"
#include "views/CProfileView.h"
#include "views/CStatisticsDlg.h"
#include "views/CStatisticsView.h"

using namespace movra;
using movra::testing::PageValue;

namespace {

// Start time, in epoch seconds, of every StoppingTrack; the statistics test relies on two tracks
// built from it falling in a single month.
constexpr std::int32_t kT0 = 1715555400;  // 2024-05-13 08:10 KST

// 10 min north at 36 km/h, standing 5 min, 10 min on: a fix every 10 s.
Track StoppingTrack(float lat0) {
    // Builds 60 + 30 + 60 = 150 fixes, which is the point count the profile and path checks
    // expect. The fourth TrackPoint field holds speed in tenths of km/h (360 is 36 km/h), as the
    // demo-drive conversion below also shows.
    Track track;
    float lat = lat0;
    std::int32_t t = kT0;
    // Each call appends a fix at the current t and lat and then moves the clock on by 10 s. Only
    // the for-loops of the moving legs advance lat, so the 30 standing fixes share one position,
    // and that is the single stop each track has.
    const auto fix = [&](float speedTenths) {
        track.points.push_back(TrackPoint{t, lat, 127.0f, speedTenths, 20.0f, 0.0f});
        t += 10;
    };
    // A step of 0.0009° of latitude is about 100 m, which is 36 km/h over 10 s.
    for (int i = 0; i < 60; ++i, lat += 0.0009f) {
        fix(360.0f);
    }
    for (int i = 0; i < 30; ++i) {
        fix(0.0f);
    }
    // The second leg drives 30 fixes at 36 km/h and 30 at 90 km/h, so the speed colouring gets
    // more than one speed to show.
    for (int i = 0; i < 60; ++i, lat += 0.0009f) {
        fix(i < 30 ? 360.0f : 900.0f);
    }
    return track;
}

// RefreshMapOverlays queues the overlay calls first. PageValue answers only after every call made
// so far, so the state it returns already reflects this refresh. On a time-out the empty map makes
// value() give 0 or false, and the caller's comparison then fails.
QVariantMap Overlays(CMovraViewerDlg& window) {
    window.RefreshMapOverlays();
    const std::optional<QVariant> value =
        PageValue(*window.mapView(), QStringLiteral("movraOverlayState()"));
    return value ? value->toMap() : QVariantMap();
}

}  // namespace

class MapOverlaysTest : public QObject {
    Q_OBJECT

private:
    // A single folder serves each test function of this object. Open names its files drive0.gpx,
    // drive1.gpx and so on, so a later Open overwrites the files of an earlier one, and
    // theProfileFollowsTheMapBothWays reopens drive0.gpx by name.
    QTemporaryDir dir_;

    // One GPX file a track, opened together.
    bool Open(CMovraViewerDlg& window, const std::vector<Track>& tracks) {
        QStringList paths;
        for (const Track& track : tracks) {
            // The index is taken before the append, so the first track becomes drive0.gpx.
            paths << dir_.filePath(QStringLiteral("drive%1.gpx").arg(paths.size()));
            if (!WriteGpx(paths.back().toStdString(), {track}, false).ok) {
                return false;
            }
        }
        // Any question the window asks while opening, such as whether to replace open tracks, is
        // answered Yes without a dialog, so the test never blocks.
        window.SetMessageResponder([](const std::string&, const std::string&, MessageIcon,
                                      MessageButtons) { return MessageAnswer::Yes; });
        // The spy exists before OpenFiles so that no sessionEnded is missed. The wait needs one
        // such signal per file and then a page that loaded rather than failed.
        QSignalSpy ended(&window, &CMovraViewerDlg::sessionEnded);
        window.OpenFiles(paths);
        return QTest::qWaitFor([&] { return ended.size() == paths.size(); }, 30000) &&
               testing::WaitForPage(*window.mapView());
    }

private slots:
    // Qt Test calls init before each test function. Removing the VIEW group makes remembered
    // options such as speed colours and the profile start unset in every test.
    void init() { QSettings().remove(QStringLiteral("VIEW")); }

    // Two tracks at different latitudes each have one stop. The count is checked both in the
    // page's overlay state and as SVG paths in the stops pane.
    void stopsAreMarkedAndHiddenTracksLoseThem() {
        CMovraViewerDlg window;
        QVERIFY(Open(window, {StoppingTrack(37.5f), StoppingTrack(37.0f)}));
        QCOMPARE(window.controller().tracks().size(), std::size_t(2));
        QCOMPARE(Overlays(window).value("stops").toInt(), 2);
        const std::optional<QVariant> text = PageValue(
            *window.mapView(),
            QStringLiteral("document.querySelectorAll('.leaflet-movraStops-pane path').length"));
        QVERIFY(text.has_value());
        QCOMPARE(text->toInt(), 2);
        // Hiding a track takes its stop away; hiding all leaves none.
        window.controller().OnTrackVisibilityChanged(0, false);
        QCOMPARE(Overlays(window).value("stops").toInt(), 1);
        window.controller().OnTrackVisibilityChanged(1, false);
        QCOMPARE(Overlays(window).value("stops").toInt(), 0);
    }

    void speedColoursAreAnOptionThatIsRemembered() {
        {
            CMovraViewerDlg window;
            QVERIFY(Open(window, {StoppingTrack(37.5f)}));
            QVERIFY(!window.speedColours());
            QVariantMap state = Overlays(window);
            QCOMPARE(state.value("speedPaths").toInt(), 0);
            QCOMPARE(state.value("legend").toBool(), false);
            window.action(CMovraViewerDlg::kCmdSpeedColours)->trigger();
            QVERIFY(window.speedColours());
            state = Overlays(window);
            QCOMPARE(state.value("speedPaths").toInt(), 1);
            QCOMPARE(state.value("legend").toBool(), true);
            // The path is still the track's, shown, with all its points.
            const QVariantList paths = testing::MapState(*window.mapView()).value("paths").toList();
            QCOMPARE(paths.size(), 1);
            // 150 is every fix of StoppingTrack; colouring by speed must not thin the drawn path.
            QCOMPARE(paths[0].toMap().value("points").toInt(), 150);
            QCOMPARE(paths[0].toMap().value("visible").toBool(), true);
        }
        // The option is switched off before any track is opened, and the legend must then stay
        // hidden once tracks arrive.
        CMovraViewerDlg again;
        QVERIFY(again.speedColours());
        QVERIFY(again.action(CMovraViewerDlg::kCmdSpeedColours)->isChecked());
        again.action(CMovraViewerDlg::kCmdSpeedColours)->trigger();
        QVERIFY(!again.speedColours());
        QVERIFY(Open(again, {StoppingTrack(37.5f)}));
        QCOMPARE(Overlays(again).value("legend").toBool(), false);
    }

    void theStatisticsWindowShowsTheOpenTracks() {
        CMovraViewerDlg window;
        // Both tracks start at kT0, so the table has one month holding two trips.
        QVERIFY(Open(window, {StoppingTrack(37.5f), StoppingTrack(37.0f)}));
        window.action(CMovraViewerDlg::kCmdStatistics)->trigger();
        CStatisticsDlg* dialog = window.statisticsDialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("통계"));
        const StatisticsTable& table = dialog->chart()->table();
        QCOMPARE(table.months.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(table.months[0].MonthText()), QStringLiteral("2024-05"));
        QCOMPARE(table.months[0].Trips(), 2);
        QVERIFY(dialog->sourceLabel()->text().contains(QStringLiteral("2개")));
    }

    void theProfileFollowsTheMapBothWays() {
        {
            CMovraViewerDlg window;
            window.resize(1000, 700);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Because init cleared VIEW, the profile starts hidden. Showing it must split the
            // map's former height, so map plus profile equals fullHeight.
            QVERIFY(!window.profileShown());
            QVERIFY(!window.profileView()->isVisible());
            const int fullHeight = window.mapView()->height();
            window.action(CMovraViewerDlg::kCmdProfile)->trigger();
            QVERIFY(window.profileView()->isVisible());
            QCOMPARE(window.mapView()->height() + window.profileView()->height(), fullHeight);
        }
        CMovraViewerDlg window;
        QVERIFY(window.profileShown());  // remembered
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The profile is shown (it was remembered), but no track is chosen yet, hence index -1.
        QVERIFY(Open(window, {StoppingTrack(37.5f), StoppingTrack(37.0f)}));
        CProfileView* profile = window.profileView();
        QCOMPARE(profile->trackIndex(), -1);

        // Choosing the second track in the panel shows its profile.
        emit window.infoPanel()->trackFocused(1);
        QCOMPARE(profile->trackIndex(), 1);
        QCOMPARE(profile->profile().seconds.size(), std::size_t(150));
        QVERIFY(profile->SummaryText().contains(QStringLiteral("정차 1회")));
        QCOMPARE(Overlays(window).value("profileTrack").toInt(), 1);

        // The mouse along the profile puts the marker on the map there.
        const Track& track = window.controller().tracks()[1];
        // XOf maps fix 40's time to a pixel, and lround puts the mouse on a whole pixel. The fix
        // found under the mouse may therefore land a couple of fixes away, which is why 38 to 42
        // is accepted.
        const double x = profile->XOf(profile->profile().seconds[40]);
        QTest::mouseMove(profile, QPoint(int(std::lround(x)), profile->height() / 2));
        QTRY_VERIFY(profile->cursorFix().has_value());
        const std::size_t hovered = *profile->cursorFix();
        QVERIFY(hovered >= 38 && hovered <= 42);
        // The cursor arrives as a two-element list whose first element is the latitude. The 1e-5
        // tolerance absorbs the float-to-double difference.
        const QVariantList cursor = Overlays(window).value("cursor").toList();
        QCOMPARE(cursor.size(), 2);
        QVERIFY(qAbs(cursor[0].toDouble() - track.points[hovered].lat) < 1e-5);

        // A click on the track on the map moves the profile's cursor there.
        const std::optional<QVariant> index =
            PageValue(*window.mapView(), QStringLiteral("movraPickProfileAt(%1, %2)")
                                             .arg(double(track.points[100].lat), 0, 'f', 7)
                                             .arg(double(track.points[100].lon), 0, 'f', 7));
        QVERIFY(index.has_value());
        QCOMPARE(index->toInt(), 100);
        // value_or(0) makes a missing cursor compare as 0, so QTRY keeps retrying until the cursor
        // really reaches 100.
        QTRY_COMPARE(profile->cursorFix().value_or(0), std::size_t(100));

        // The tracks replaced: the profile goes.
        window.OpenFiles({dir_.filePath(QStringLiteral("drive0.gpx"))});
        QTRY_COMPARE_WITH_TIMEOUT(profile->trackIndex(), -1, 30000);
    }

    void aHundredThousandFixesDrawAtTheWidthOfThePane() {
        Track track;
        // Latitude repeats every 1000 fixes, speed runs from 0 to 1299 tenths, and altitude from
        // 30 to 79, so the chart has varied data over 100000 one-second fixes.
        for (int i = 0; i < 100000; ++i) {
            track.points.push_back(TrackPoint{kT0 + i, 37.5f + 0.0001f * float(i % 1000), 127.0f,
                                              float((i * 37) % 1300), 30.0f + float(i % 50), 0.0f});
        }
        CProfileView view;
        view.resize(800, 160);
        view.SetProfile(0, MakeProfile(track, 120));
        // The profile keeps one altitude per fix; only the drawing is reduced to the pane's width.
        QCOMPARE(view.profile().altitude.size(), std::size_t(100000));
        const double x = view.XOf(view.profile().seconds[50000]);
        const std::optional<std::size_t> fix = view.FixAt(x);
        QVERIFY(fix.has_value());
        QVERIFY(*fix > 49800 && *fix < 50200);  // one pixel is about 125 fixes
        // An x to the left of the plot finds no fix.
        QVERIFY(!view.FixAt(-5.0).has_value());
        // Rendering with a full profile, and then with an empty one, must both succeed. The
        // summary for index 3 numbers tracks from one, so it names track 4.
        QImage image(view.size(), QImage::Format_ARGB32);
        view.render(&image);
        view.SetProfile(3, TrackProfile{});
        QVERIFY(view.SummaryText().contains(QStringLiteral("트랙 4에는 시각이 없어")));
        view.render(&image);
    }

    void picturesForTheReadme() {
        // Without MOVRA_SCREENSHOT_DIR set the test is skipped, so ordinary runs save no pictures.
        const QString folder = qEnvironmentVariable("MOVRA_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            QSKIP("MOVRA_SCREENSHOT_DIR is not set");
        }
        // The demo drive: four trips around Seoul, one track each.
        emulator::DemoDriveOptions options;
        std::vector<Track> trips;
        std::int64_t last = 0;
        for (const emulator::Fix& fix : emulator::MakeDemoDrive(options)) {
            // A gap of more than 1800 s between consecutive fixes starts a new trip. For example,
            // fixes at 1000 and 3000 are 2000 s apart and fall into separate tracks. last holds
            // the previous fix's time.
            if (trips.empty() || fix.utc - last > 1800) {
                trips.emplace_back();
            }
            last = fix.utc;
            // Speed is converted to tenths of km/h to match the TrackPoint speed field.
            trips.back().points.push_back(TrackPoint{std::int32_t(fix.utc), float(fix.lat),
                                                     float(fix.lon), float(fix.speedKmh * 10.0),
                                                     float(fix.heightM), 0.0f});
        }
        CMovraViewerDlg window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // trigger toggles a checkable action, as the speed-colour test shows, so each option is
        // triggered only when it is still off.
        if (!window.profileShown()) {
            window.action(CMovraViewerDlg::kCmdProfile)->trigger();
        }
        if (!window.speedColours()) {
            window.action(CMovraViewerDlg::kCmdSpeedColours)->trigger();
        }
        QVERIFY(Open(window, trips));
        emit window.infoPanel()->trackFocused(0);
        CProfileView* profile = window.profileView();
        // The mouse is placed at two fifths of the profile; with 1000 fixes that would be fix 400.
        const std::size_t fix = profile->profile().seconds.size() * 2 / 5;
        QTest::mouseMove(profile, QPoint(int(profile->XOf(profile->profile().seconds[fix])),
                                         profile->height() / 2));
        window.RefreshMapOverlays();
        // A fixed pause lets the page draw tiles and overlays before the picture is taken.
        QTest::qWait(2500);
        // A screen grab of the frame includes the window decoration and the web view's output.
        // When it is null, or the platform is offscreen, the widget renders itself instead.
        const auto grab = [](QWidget& widget) {
            QPixmap picture = widget.screen()->grabWindow(
                0, widget.frameGeometry().x(), widget.frameGeometry().y(),
                widget.frameGeometry().width(), widget.frameGeometry().height());
            return picture.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen")
                       ? widget.grab()
                       : picture;
        };
        QVERIFY(grab(window).save(folder + QStringLiteral("/profile-and-speed-colours.png")));

        // A business year: every month but the August holidays.
        std::vector<TripFigure> figures;
        // Eleven months of 20 days with two trips each gives 440 figures. The second trip of each
        // day starts 4 h after the first, and every fourth day's second trip has an empty usage.
        for (int month = 1; month <= 12; ++month) {
            if (month == 8) {
                continue;
            }
            for (int day = 1; day <= 20; ++day) {
                const std::int64_t start = *LocalInstant(2024, month, day, 8);
                figures.push_back({start, 14000 + 300 * month, std::string(kUsageCommute)});
                figures.push_back({start + 4 * 3600, 9000 + (day * 977 + month * 3131) % 30000,
                                   std::string(day % 4 == 0 ? "" : std::string(kUsageBusiness))});
            }
        }
        // The dialog is fed a table directly and needs no open tracks or window.
        CStatisticsDlg statistics;
        statistics.ShowTable(MakeStatistics(figures, MonthOfYear{2024, 1}, MonthOfYear{2024, 12}),
                             QStringLiteral("운행기록 보관함: 12가3456, 2024년"));
        statistics.resize(900, 460);
        statistics.show();
        QVERIFY(QTest::qWaitForWindowExposed(&statistics));
        QTest::qWait(300);
        QVERIFY(grab(statistics).save(folder + QStringLiteral("/statistics.png")));
    }

    void theChartDrawsEveryMonthToScale() {
        // Four months are built; only January and April get distances.
        StatisticsTable table;
        for (int month = 1; month <= 4; ++month) {
            MonthStatistics row;
            row.year = 2024;
            row.month = month;
            table.months.push_back(row);
        }
        // The pair is trips and distance, with 100 standing for 10 km as the comment beside it
        // says. January totals 40 km, so April's 20 km bar must be half as tall within a pixel,
        // and both bars rest on the same baseline.
        table.months[0].commute = {2, 100};   // 10 km
        table.months[0].business = {1, 300};  // 30 km
        table.months[3].other = {1, 200};     // 20 km; February and March are empty
        CStatisticsView view;
        view.resize(600, 300);
        view.SetTable(table);
        const QRectF first = view.BarRect(0);
        const QRectF empty = view.BarRect(1);
        const QRectF last = view.BarRect(3);
        QVERIFY(first.height() > 0.0);
        QCOMPARE(empty.height(), 0.0);
        QVERIFY(empty.left() > first.right());  // an empty month keeps its slot
        QVERIFY(qAbs(last.height() * 2.0 - first.height()) < 1.0);
        QCOMPARE(first.bottom(), last.bottom());
        // BarRect returns a null rectangle past the last month.
        QVERIFY(view.BarRect(4).isNull());
        const QString tip = view.MonthTip(0);
        QVERIFY(tip.contains(QStringLiteral("2024-01")));
        QVERIFY(tip.contains(QStringLiteral("출퇴근용 10.0 km (2회)")));
        // January has only commute and business distance and reads 100.0%. February has no
        // distance at all and shows a dash instead of a ratio.
        QVERIFY(tip.contains(QStringLiteral("업무사용비율 100.0%")));
        QVERIFY(view.MonthTip(1).contains(QStringLiteral("업무사용비율 -")));
        // It paints with and without months.
        QImage image(view.size(), QImage::Format_ARGB32);
        view.render(&image);
        // An empty table must still paint.
        view.SetTable(StatisticsTable{});
        view.render(&image);
    }
};

// Expands to main(): it prepares the environment, creates the application and runs this class's
// private slots as tests.
MOVRA_GUI_TEST_MAIN(MapOverlaysTest)
#include "MapOverlaysTest.moc"
