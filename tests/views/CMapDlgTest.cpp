// The map view and its page in the real WebEngine: what the page holds after
// the program's drawing sequences, the order and batching of calls, and the
// page server.

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <algorithm>

#include "GuiTestSupport.h"
#include "tracks/MapCalls.h"
#include "views/CMapDlg.h"
#include "views/MapPageServer.h"

using namespace movra;
using movra::testing::MapState;

namespace {

Track MakeTrack(std::uint32_t color, int points, float lat0 = 37.5f, float lon0 = 127.0f) {
    Track track;
    track.color = color;
    for (int i = 0; i < points; ++i) {
        TrackPoint point;
        point.lat = lat0 + 0.001f * float(i);
        point.lon = lon0 + 0.001f * float(i);
        track.points.push_back(point);
    }
    return track;
}

struct PathState {
    int id;
    QString color;
    int points;
    bool visible;
};

// South, west, north, east of the view, or of a path's points.
struct Box {
    double south, west, north, east;
    bool Contains(const Box& other) const {
        return south <= other.south && west <= other.west && north >= other.north &&
               east >= other.east;
    }
};

Box ToBox(const QVariant& value) {
    const QVariantList list = value.toList();
    if (list.size() != 4) {
        return {0, 0, 0, 0};
    }
    return {list[0].toDouble(), list[1].toDouble(), list[2].toDouble(), list[3].toDouble()};
}

Box PathBox(const QVariantMap& state, int id) {
    for (const QVariant& entry : state.value(QStringLiteral("paths")).toList()) {
        if (entry.toMap().value("id").toInt() == id) {
            return ToBox(entry.toMap().value("bounds"));
        }
    }
    return {0, 0, 0, 0};
}

QList<PathState> Paths(const QVariantMap& state) {
    QList<PathState> paths;
    for (const QVariant& entry : state.value(QStringLiteral("paths")).toList()) {
        const QVariantMap path = entry.toMap();
        paths.append({path.value("id").toInt(), path.value("color").toString(),
                      path.value("points").toInt(), path.value("visible").toBool()});
    }
    return paths;
}

}  // namespace

class CMapDlgTest : public QObject {
    Q_OBJECT

private:
    MapPageServer server_{MapTileSettings{QString(), QString()}};
    std::unique_ptr<CMapDlg> map_;

    // A fresh page for each test; calls are made before it has loaded.
    void Reload() {
        map_ = std::make_unique<CMapDlg>();
        map_->resize(800, 600);
        map_->show();
        map_->Navigate(server_.PageUrl());
    }

    // Where the button markers' pins stand in the view.
    QList<QPoint> MarkerPoints() {
        QList<QPoint> points;
        for (const QVariant& marker : MapState(*map_).value("markers").toList()) {
            const QVariantList point = marker.toMap().value("point").toList();
            points.append(QPoint(point.value(0).toInt(), point.value(1).toInt()));
        }
        return points;
    }

    // The view as shown once a few more frames have been painted.
    QImage PaintedMap() {
        map_->ExecuteScript(
            "window.testFrames = 0; requestAnimationFrame(function f() {"
            " if (++window.testFrames < 4) requestAnimationFrame(f); })");
        const bool painted = QTest::qWaitFor(
            [this] {
                return movra::testing::PageValue(*map_, QStringLiteral("window.testFrames"))
                           .value_or(QVariant(0))
                           .toInt() >= 4;
            },
            10000);
        QTest::qWait(100);
        return painted ? map_->grab().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    }

    // The view with the pins against the view without them and Leaflet's
    // marker pictures laid on it at `points`, as its marker elements are
    // placed (by their anchors) and stacked (the lower in front).
    void ComparePins(QList<QPoint> points) {
        std::stable_sort(points.begin(), points.end(),
                         [](QPoint a, QPoint b) { return a.y() < b.y(); });
        const QImage drawn = PaintedMap();
        QVERIFY(!drawn.isNull());
        map_->ExecuteScript(
            "document.querySelector('.leaflet-marker-pane canvas').style.visibility = 'hidden'");
        const QImage bare = PaintedMap();
        map_->ExecuteScript(
            "document.querySelector('.leaflet-marker-pane canvas').style.visibility = ''");
        QCOMPARE(bare.size(), drawn.size());
        const QImage shadow(QStringLiteral(":/map/leaflet/images/marker-shadow.png"));
        const QImage icon(QStringLiteral(":/map/leaflet/images/marker-icon.png"));
        QVERIFY(!shadow.isNull() && !icon.isNull());
        QImage expected = bare;
        {
            QPainter painter(&expected);
            for (const QPoint& point : points) {
                painter.drawImage(point - QPoint(12, 41), shadow);
            }
            for (const QPoint& point : points) {
                painter.drawImage(point - QPoint(12, 41), icon);
            }
        }
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                  qAbs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a pixel differs by %1").arg(worst)));
        // The pins in sight were there to be seen.
        int inSight = 0, seen = 0;
        for (const QPoint& point : points) {
            const QPoint body = point - QPoint(0, 20);
            if (drawn.rect().contains(body)) {
                ++inSight;
                seen += drawn.pixel(body) != bare.pixel(body) ? 1 : 0;
            }
        }
        QVERIFY(inSight > 0);
        QCOMPARE(seen, inSight);
    }

private slots:
    void initTestCase() { QVERIFY(server_.Start()); }
    void init() { Reload(); }
    void cleanup() { map_.reset(); }

    void drawnTracksAreHeldWithTheirCountsAndColours() {
        QVERIFY(!map_->IsPageReady());
        const std::vector<Track> tracks = {MakeTrack(0x563412, 5), MakeTrack(0x0000FF, 3),
                                           MakeTrack(0x00FF00, 7)};
        map_->ExecuteScripts(DrawTracksCalls(tracks, {}));
        const QVariantMap state = MapState(*map_);
        QVERIFY(map_->IsPageReady());
        const QList<PathState> paths = Paths(state);
        QCOMPARE(paths.size(), 3);
        const PathState expected[] = {
            {0, "#123456", 5, true}, {1, "#FF0000", 3, true}, {2, "#00FF00", 7, true}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(paths[i].id, expected[i].id);
            QCOMPARE(paths[i].color, expected[i].color);
            QCOMPARE(paths[i].points, expected[i].points);
            QCOMPARE(paths[i].visible, expected[i].visible);
        }
        QCOMPARE(state.value("updates").toInt(), 1);
    }

    void singleCallsBeforeTheLoadKeepTheirOrder() {
        // One call at a time, as a loader sends them, all before the page is there.
        for (const std::string& call : DrawTracksCalls({MakeTrack(0x0000FF, 4)}, {})) {
            map_->ExecuteScript(call);
        }
        map_->ExecuteScript(ShowRawPathCall(0, 0));
        const QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths[0].points, 4);
        QCOMPARE(paths[0].visible, false);
    }

    void aFileLoadedWhileThreeTracksAreShownAddsPathsFromThree() {
        map_->ExecuteScripts(
            DrawTracksCalls({MakeTrack(1, 2), MakeTrack(2, 2), MakeTrack(3, 2)}, {}));
        map_->ExecuteScripts(FileLoadedCalls({MakeTrack(0x0000FF, 4), MakeTrack(0x00FF00, 6)}, 3));
        const QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths.size(), 5);
        const int counts[] = {2, 2, 2, 4, 6};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(paths[i].id, i);
            QCOMPARE(paths[i].points, counts[i]);
            QVERIFY(paths[i].visible);
        }
        QCOMPARE(paths[3].color, QStringLiteral("#FF0000"));
    }

    void resentTracksReplaceTheirPaths() {
        map_->ExecuteScripts(DrawTracksCalls({MakeTrack(0x0000FF, 4), MakeTrack(0x00FF00, 6)}, {}));
        // Kept data redrawn after new tracks came: every track again, from id 0, no clear().
        map_->ExecuteScripts(DrawTracksCalls(
            {MakeTrack(0x0000FF, 4), MakeTrack(0x00FF00, 6), MakeTrack(0xFF0000, 9)}, {}));
        const QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths.size(), 3);
        QCOMPARE(paths[0].points, 4);
        QCOMPARE(paths[1].points, 6);
        QCOMPARE(paths[2].points, 9);
        QCOMPARE(paths[2].color, QStringLiteral("#0000FF"));
    }

    void aShowRequestBeforeThePathIsRemembered() {
        // The panel is filled (and ticks every row) before the drawing sequence.
        map_->ExecuteScripts({ShowRawPathCall(0, 1), ShowRawPathCall(1, 0)});
        std::vector<std::string> calls = DrawTracksCalls({MakeTrack(1, 3), MakeTrack(2, 3)}, {});
        calls.erase(
            std::remove_if(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.rfind("showRawPath", 0) == 0; }),
            calls.end());
        map_->ExecuteScripts(calls);
        const QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths.size(), 2);
        QCOMPARE(paths[0].visible, true);
        QCOMPARE(paths[1].visible, false);
    }

    void tracksWithoutPointsTakeTheirPlace_data() {
        QTest::addColumn<QList<int>>("pointCounts");
        QTest::addColumn<int>("base");
        QTest::newRow("empty between") << QList<int>{3, 0, 2} << 0;
        QTest::newRow("empty first, from base 4") << QList<int>{0, 5} << 4;
        QTest::newRow("all empty, from base 2") << QList<int>{0, 0} << 2;
    }
    void tracksWithoutPointsTakeTheirPlace() {
        QFETCH(QList<int>, pointCounts);
        QFETCH(int, base);
        std::vector<Track> tracks;
        for (int count : pointCounts) {
            tracks.push_back(MakeTrack(0x00FF00, count));
        }
        map_->ExecuteScripts(FileLoadedCalls(tracks, base));
        const QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths.size(), pointCounts.size());
        for (int i = 0; i < pointCounts.size(); ++i) {
            QCOMPARE(paths[i].id, base + i);
            QCOMPARE(paths[i].points, pointCounts[i]);
            QCOMPARE(paths[i].color, QStringLiteral("#00FF00"));
        }
    }

    void showRawPathHidesAndShowsOnePath() {
        map_->ExecuteScripts(
            DrawTracksCalls({MakeTrack(1, 3), MakeTrack(2, 3), MakeTrack(3, 3)}, {}));
        map_->ExecuteScript(TrackVisibilityCall(2, false));
        QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths[0].visible, true);
        QCOMPARE(paths[1].visible, true);
        QCOMPARE(paths[2].visible, false);
        map_->ExecuteScript(TrackVisibilityCall(2, true));
        paths = Paths(MapState(*map_));
        QCOMPARE(paths[2].visible, true);
    }

    void markersAndClear() {
        const std::vector<TrackPoint> pois = {{0, 37.25f, 127.5f}, {0, 35.0f, 129.0f}};
        map_->ExecuteScripts(AddressLookupDoneCalls({MakeTrack(1, 3)}, pois));
        QVariantMap state = MapState(*map_);
        const QVariantList markers = state.value("markers").toList();
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers[1].toMap().value("number").toInt(), 1);
        QCOMPARE(markers[1].toMap().value("lat").toDouble(), 35.0);
        map_->ExecuteScript(ClearCall());
        state = MapState(*map_);
        QVERIFY(state.value("paths").toList().isEmpty());
        QVERIFY(state.value("markers").toList().isEmpty());
    }

    // The button markers are pictures on a canvas of their own: Leaflet's
    // marker and its shadow, every shadow under every pin, the lower of two
    // pins in front, where they stand after a zoom too, and the marker's
    // tooltip when the mouse is on its pin.
    void buttonMarkersArePinsWithTheirTooltips() {
        map_->resize(600, 400);
        // A short track; markers 1 and 2 stand a few pixels apart, 2 lower.
        const std::vector<TrackPoint> pois = {
            {0, 37.5050f, 127.0020f}, {0, 37.5105f, 127.0110f}, {0, 37.5102f, 127.0112f}};
        map_->ExecuteScripts(AddressLookupDoneCalls({MakeTrack(0x00AA00, 20)}, pois));
        map_->ExecuteScript(
            "movraSetMarkerTitles([[0, 'first'], [1, 'second'], [2, 'third <b>']])");
        QTRY_COMPARE_WITH_TIMEOUT(
            movra::testing::PageValue(*map_, QStringLiteral("movraMapUnmadeLayers()"))
                .value_or(QVariant(-1))
                .toInt(),
            0, 30000);
        const QList<QPoint> points = MarkerPoints();
        QCOMPARE(points.size(), 3);
        QVERIFY(points[2].y() > points[1].y() && points[2].y() - points[1].y() < 40);
        QVERIFY(qAbs(points[2].x() - points[1].x()) < 12);
        ComparePins(points);
        if (QTest::currentTestFailed()) {
            return;
        }

        // The mouse on a pin shows its tooltip (a closed one fades out); where
        // two overlap, the one in front.
        const auto hover = [this](QPoint at) {
            map_->ExecuteScript(
                QStringLiteral(
                    "(function() { var box = document.querySelector('.leaflet-container')"
                    ".getBoundingClientRect(); var target = document.elementFromPoint("
                    "box.left + %1, box.top + %2) || document.body;"
                    " target.dispatchEvent(new MouseEvent('mousemove', {bubbles: true, "
                    "clientX: box.left + %1, clientY: box.top + %2})); })()")
                    .arg(at.x())
                    .arg(at.y())
                    .toStdString());
            const std::optional<QVariant> text = movra::testing::PageValue(
                *map_, QStringLiteral("Array.from(document.querySelectorAll('.leaflet-tooltip'))"
                                      ".filter(function(t) { return t.style.opacity !== '0'; })"
                                      ".map(function(t) { return t.textContent; }).join('|')"));
            return text ? text->toString() : QStringLiteral("?");
        };
        QCOMPARE(hover(points[0] - QPoint(0, 20)), QStringLiteral("first"));
        QCOMPARE(hover(points[0] + QPoint(40, 20)), QString());
        QCOMPARE(hover(QPoint(points[2].x(), points[1].y() - 1)), QStringLiteral("third <b>"));
        QCOMPARE(hover(QPoint(points[1].x(), points[2].y() - 42)), QStringLiteral("second"));
        QCOMPARE(hover(QPoint(5, 5)), QString());

        // The zoom buttons, as a user zooms: the pins glide and stand where
        // the zoom puts them, out and in again.
        for (const char* button : {".leaflet-control-zoom-out", ".leaflet-control-zoom-in"}) {
            const int zoom = MapState(*map_).value("zoom").toInt();
            map_->ExecuteScript(
                QStringLiteral("document.querySelector('%1').click()").arg(button).toStdString());
            QTRY_VERIFY_WITH_TIMEOUT(MapState(*map_).value("zoom").toInt() != zoom, 5000);
            QTest::qWait(400);
            ComparePins(MarkerPoints());
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }

    void setBoundsFitsTheViewToThePath() {
        map_->ExecuteScripts(DrawTracksCalls(
            {MakeTrack(1, 20, 37.5f, 127.0f), MakeTrack(2, 20, 35.1f, 129.0f)}, {}));
        map_->ExecuteScript(TrackFocusCall(1));
        const QVariantMap state = MapState(*map_);
        QCOMPARE(state.value("lastBounds").toInt(), 1);
        const QVariantList center = state.value("center").toList();
        QVERIFY2(qAbs(center[0].toDouble() - 35.11) < 0.05, qPrintable(center[0].toString()));
        QVERIFY2(qAbs(center[1].toDouble() - 129.01) < 0.05, qPrintable(center[1].toString()));
        QVERIFY(state.value("zoom").toInt() > 10);
    }

    void drawingNewTracksBringsEveryShownTrackIntoView() {
        // Two drives in Seoul, read from a logger: both in view without a
        // click, much closer than the start view of the whole country.
        map_->ExecuteScripts(DrawTracksCalls(
            {MakeTrack(1, 20, 37.5f, 127.0f), MakeTrack(2, 20, 37.6f, 127.1f)}, {}));
        QVariantMap state = MapState(*map_);
        Box view = ToBox(state.value("view"));
        QVERIFY(view.Contains(PathBox(state, 0)));
        QVERIFY(view.Contains(PathBox(state, 1)));
        QVERIFY2(state.value("zoom").toInt() >= 10, qPrintable(state.value("zoom").toString()));

        // A drive far east is added and hidden; then a file brings one on Jeju
        // and one in the north: the view takes in all but the hidden one.
        map_->ExecuteScripts(FileLoadedCalls({MakeTrack(3, 10, 35.0f, 136.0f)}, 2));
        state = MapState(*map_);
        QVERIFY(ToBox(state.value("view")).Contains(PathBox(state, 2)));
        map_->ExecuteScript(TrackVisibilityCall(2, false));
        map_->ExecuteScripts(
            FileLoadedCalls({MakeTrack(4, 10, 33.4f, 126.5f), MakeTrack(5, 10, 38.2f, 127.2f)}, 3));
        state = MapState(*map_);
        view = ToBox(state.value("view"));
        for (int id : {0, 1, 3, 4}) {
            QVERIFY2(view.Contains(PathBox(state, id)), qPrintable(QString::number(id)));
        }
        QVERIFY(!view.Contains(PathBox(state, 2)));

        // A row click still fits its own track only.
        map_->ExecuteScript(TrackFocusCall(3));
        state = MapState(*map_);
        view = ToBox(state.value("view"));
        QVERIFY(view.Contains(PathBox(state, 3)));
        QVERIFY(!view.Contains(PathBox(state, 0)));
    }

    void callsTravelInFewBatchesAndAFaultStaysAlone() {
        QVERIFY(movra::testing::WaitForPage(*map_));
        const long long runsBefore = map_->scriptRuns();
        std::vector<std::string> calls = {AddLogPolyLineCall(0xFF)};
        for (int i = 0; i < 2000; ++i) {
            calls.push_back(PushRawPosCall(0, 37.0f + 0.0001f * float(i), 127.0f));
            if (i == 500) {
                calls.push_back("noSuchFunction('1')");  // throws in the page
            }
            if (i == 1000) {
                calls.push_back("pushRawPos('0','1'");  // does not even parse
            }
        }
        calls.push_back(UpdateCall());
        calls.push_back(ShowRawPathCall(0, 1));
        map_->ExecuteScripts(calls);
        // One batch before the broken call, the broken call alone, one batch after it.
        QCOMPARE(map_->scriptRuns() - runsBefore, 3);
        const QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths[0].points, 2000);
        QCOMPARE(paths[0].color, QStringLiteral("#FF0000"));
    }

    void everyCallReachesThePageWithItsArgumentsIntact() {
        // A recorder on the page, installed by a call that is not a plain one.
        map_->ExecuteScript(
            "window.recorded=[];window.record=function(){recorded.push(Array.prototype.slice.call("
            "arguments))}");
        const QList<QStringList> calls = {
            {"서울 중구 1", "37.500000000", "127.099998474"},
            {"서울 중구 12", "37.500001000", "127.1"},
            {"서울 종로구", "37.5", "127.099998474"},
            {"", "x"},
            {},
            {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+ABCDEFGHIJ", "#"},
            {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+ABCDEFGHIJK"},
            {"\"\"", "a\"b"},
            {"\"\"", "a\"b"},  // the same again
            {},
            {},
            {"x", "", ""},
            {"x", "", "y"},
            {"서울 중구 1", "37.500000000", "127.099998474"},
        };
        std::vector<std::string> scripts;
        for (const QStringList& args : calls) {
            QStringList quoted;
            for (const QString& arg : args) {
                quoted << "'" + arg + "'";
            }
            scripts.push_back(("record(" + quoted.join(',') + ")").toStdString());
        }
        map_->ExecuteScripts(scripts);
        QVariant recorded;
        bool done = false;
        map_->Query("recorded", [&](const QVariant& value) {
            recorded = value;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        const QVariantList list = recorded.toList();
        QCOMPARE(list.size(), calls.size());
        for (int i = 0; i < calls.size(); ++i) {
            QCOMPARE(list[i].toStringList(), calls[i]);
        }
    }

    // A drawing goes a batch per turn; calls, drawings and queries made
    // meanwhile wait behind it, in their order. Before the page has loaded it
    // is held like any call.
    void aDrawingGoesInPiecesAndWhatFollowsWaitsBehindIt() {
        map_->ExecuteDrawing(DrawingSequence({MakeTrack(0x0000FF, 5)}, {}));
        QVERIFY(movra::testing::WaitForPage(*map_));
        QCOMPARE(Paths(MapState(*map_)).size(), 1);

        map_->SetBatchLimit(2000);  // about a hundred points a batch
        const long long runsBefore = map_->scriptRuns();
        map_->ExecuteDrawing(TracksMergedDrawing(
            {MakeTrack(0xFF0000, 300), MakeTrack(0x00FF00, 300), MakeTrack(0x0000FF, 300)}));
        // Two batches now, ahead of the page; the rest as the page runs them.
        QCOMPARE(map_->scriptRuns() - runsBefore, 2);
        map_->ExecuteScript(TrackVisibilityCall(1, false));
        map_->ExecuteDrawing(FileLoadedDrawing({MakeTrack(0x00FFFF, 7)}, 3));
        map_->ExecuteScripts({TrackFocusCall(3)});
        const QVariantMap state = MapState(*map_);
        QVERIFY(map_->scriptRuns() - runsBefore > 5);
        const QList<PathState> paths = Paths(state);
        QCOMPARE(paths.size(), 4);
        const PathState expected[] = {{0, "#0000FF", 300, true},
                                      {1, "#00FF00", 300, false},
                                      {2, "#FF0000", 300, true},
                                      {3, "#FFFF00", 7, true}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(paths[i].id, expected[i].id);
            QCOMPARE(paths[i].color, expected[i].color);
            QCOMPARE(paths[i].points, expected[i].points);
            QCOMPARE(paths[i].visible, expected[i].visible);
        }
        QCOMPARE(state.value("updates").toInt(), 3);
        QCOMPARE(state.value("lastBounds").toInt(), 3);
    }

    // The page answers the batches still out as the view goes; nothing may
    // be sent from a view that is being destroyed.
    void aViewClosedWhileADrawingGoesEndsCleanly() {
        QVERIFY(movra::testing::WaitForPage(*map_));
        map_->SetBatchLimit(2000);
        map_->ExecuteDrawing(DrawingSequence({MakeTrack(0xFF0000, 3000)}, {}));
        bool answered = false;
        map_->Query(QStringLiteral("1"), [&answered](const QVariant&) { answered = true; });
        map_.reset();
        QTest::qWait(200);
        QVERIFY(!answered);  // it waited behind the drawing, which went with the view
    }

    // The page makes the layers of a drawing a few on each of its turns; they
    // must all come without anyone asking for the map's state, also while the
    // window is hidden and the page paints no frames.
    void layersAreMadeOnTheirOwn_data() {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("shown") << false;
        QTest::newRow("hidden") << true;
    }
    void layersAreMadeOnTheirOwn() {
        QFETCH(bool, hidden);
        QVERIFY(movra::testing::WaitForPage(*map_));
        if (hidden) {
            map_->hide();
        }
        std::vector<TrackPoint> pois;
        for (int i = 0; i < 90; ++i) {
            pois.push_back({0, 37.0f + 0.01f * float(i), 127.0f});
        }
        map_->ExecuteDrawing(AddressLookupDoneDrawing(
            {MakeTrack(0x0000FF, 400), MakeTrack(0xFFFFFF, 300), MakeTrack(0x00FF00, 200)}, pois));
        QTRY_COMPARE_WITH_TIMEOUT(
            movra::testing::PageValue(*map_, QStringLiteral("movraMapUnmadeLayers()"))
                .value_or(QVariant(-1))
                .toInt(),
            0, 30000);
        // Nothing was waiting any more: this state is the page's own.
        const QVariantMap state = MapState(*map_);
        const QList<PathState> paths = Paths(state);
        QCOMPARE(paths.size(), 3);
        for (const PathState& path : paths) {
            QVERIFY(path.visible);
        }
        QCOMPARE(state.value("markers").toList().size(), 90);
        map_->show();
    }

    void oneCallEachGivesTheSamePage() {
        map_->SetTransport(CMapDlg::Transport::OneCallEach);
        map_->ExecuteScripts(
            DrawTracksCalls({MakeTrack(0x0000FF, 30), MakeTrack(0x00FF00, 10)}, {}));
        const QList<PathState> paths = Paths(MapState(*map_));
        QCOMPARE(paths.size(), 2);
        QCOMPARE(paths[0].points, 30);
        QCOMPARE(paths[1].points, 10);
        QVERIFY(map_->scriptRuns() >= 40);
    }

    void plainCalls_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("plain");
        QTest::newRow("no arguments") << "update()" << true;
        QTest::newRow("three arguments")
            << "pushRawPos('1','37.500000000','127.099998474')" << true;
        QTest::newRow("empty argument") << "showRawPath('','1')" << true;
        QTest::newRow("two statements") << "update();alert(1)" << false;
        QTest::newRow("quote inside") << "setBounds('1'')" << false;
        QTest::newRow("backslash") << "setBounds('\\')" << false;
        QTest::newRow("line break") << "setBounds('1\n')" << false;
        QTest::newRow("unquoted argument") << "setBounds(1)" << false;
        QTest::newRow("unterminated") << "setBounds('1'" << false;
        QTest::newRow("trailing comma") << "setBounds('1',)" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("line separator") << QString::fromUtf8("setBounds('\u2028')") << false;
    }
    void plainCalls() {
        QFETCH(QString, call);
        QFETCH(bool, plain);
        QCOMPARE(CMapDlg::IsPlainCall(call.toStdString()), plain);
    }

    void anUnreachablePageLosesCallsQuietly() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        CMapDlg map;
        QSignalSpy loaded(&map, &CMapDlg::pageLoaded);
        map.Navigate(QUrl(QStringLiteral("http://127.0.0.1:%1/movraviewer_map.htm").arg(port)));
        map.ExecuteScript(UpdateCall());
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.first().first().toBool(), false);
        map.ExecuteScripts(DrawTracksCalls({MakeTrack(1, 3)}, {}));
        QVERIFY(MapState(map).isEmpty());
    }

    // A renderer that died takes the map page with it: the page is loaded
    // again and the next drawing lands on it.
    void aPageWhoseRendererDiedIsLoadedAgain() {
        map_->ExecuteScripts(DrawTracksCalls({MakeTrack(0x0000FF, 4)}, {}));
        QCOMPARE(Paths(MapState(*map_)).size(), 1);
        QSignalSpy loaded(map_.get(), &CMapDlg::pageLoaded);
        QVERIFY2(movra::testing::KillRenderer(*map_->view()), "the renderer could not be ended");
        // Made while the page loads again: held, then run on the new page.
        map_->ExecuteScripts(DrawTracksCalls({MakeTrack(0x00FF00, 3), MakeTrack(0xFF0000, 5)}, {}));
        const QList<PathState> paths = Paths(MapState(*map_));
        QVERIFY(map_->IsPageReady());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(paths.size(), 2);
        QCOMPARE(paths[0].points, 3);
        QCOMPARE(paths[1].points, 5);
    }

    void theTileSettingReachesThePageIntact() {
        const QString url =
            QStringLiteral("http://127.0.0.1:1/t/{z}/{x}/{y}.png?a='b\"</script>\\");
        MapPageServer server(MapTileSettings{url, QStringLiteral("<b>x</b>")});
        QVERIFY(server.Start());
        QVERIFY(server.port() != server_.port());  // the first server holds its port
        CMapDlg map;
        map.Navigate(server.PageUrl());
        QCOMPARE(MapState(map).value("tileUrl").toString(), url);
    }

    void theServerAnswersOnlyItsOwnFiles() {
        QNetworkAccessManager network;
        auto get = [&](const QString& path) {
            QUrl url = server_.PageUrl();
            url.setPath(path);
            QNetworkReply* reply = network.get(QNetworkRequest(url));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(10000);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            reply->deleteLater();
            return std::make_pair(status, type);
        };
        QCOMPARE(get("/movraviewer_map.htm"),
                 std::make_pair(200, QByteArray("text/html; charset=utf-8")));
        QCOMPARE(get("/leaflet/leaflet.js").first, 200);
        QCOMPARE(get("/leaflet/images/marker-icon.png").first, 200);
        QCOMPARE(get("/../etc/passwd").first, 404);
        QCOMPARE(get("/map/movraviewer_map.htm").first, 404);
        QCOMPARE(server_.PageUrl().host(), QStringLiteral("127.0.0.1"));
    }

    void aTakenPortGivesAFreeOne() {
        QTcpServer holder;
        const bool held = holder.listen(QHostAddress::LocalHost, kMapPagePort);
        MapPageServer server;
        QVERIFY(server.Start());
        QVERIFY(server.port() != 0);
        if (held) {
            QVERIFY(server.port() != kMapPagePort);
        }
        QCOMPARE(server.PageUrl().path(), QStringLiteral("/movraviewer_map.htm"));
    }
};

MOVRA_GUI_TEST_MAIN(CMapDlgTest)
#include "CMapDlgTest.moc"
