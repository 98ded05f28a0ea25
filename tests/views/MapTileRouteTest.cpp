// The map's tiles through the program's loopback server: fetched from the
// tile server once and kept on disk, served from there on the next start with
// the tile server gone, never more than the cache's limit, and no proxy for
// anything but MAP_TILE_URL's tiles asked for by the program's own page. The
// last case runs the real page: tiles seen once are there offline, and a tile
// server that fails does not keep the tracks from being drawn.

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>

#include "GuiTestSupport.h"
#include "tests/geocode/LoopbackServer.h"
#include "tracks/MapCalls.h"
#include "views/CMapDlg.h"
#include "views/MapPageServer.h"
#include "views/MapTileRoute.h"

using namespace movra;
using movra::testing::MapState;

namespace {

// A real picture: the web view draws only tiles it can decode.
std::string PngTile(QColor color) {
    // A solid 256×256 image encoded to PNG in memory. The bytes are returned as a std::string so
    // the loopback server can send them as a body.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A tile server on loopback: every z/x/y is a picture; a request can be held
// until the test lets it go, and the answer can be spoiled.
class UpstreamTiles {
public:
    // tile_ is declared before server_, so it is built first and exists before the server could
    // call Answer.
    UpstreamTiles()
        : tile_(PngTile(QColor(200, 220, 240))),
          server_([this](const test::HttpRequest& request) { return Answer(request); }) {}
    // Releases any request still looping in Answer. The destructor body runs before members such
    // as server_ are destroyed.
    ~UpstreamTiles() { hold_ = false; }

    // A template with {z}/{x}/{y} placeholders pointing at this server, handed to MapPageServer as
    // the tile URL.
    QString Template() const {
        return QString::fromStdString(server_.BaseUrl()) + QStringLiteral("/{z}/{x}/{y}.png");
    }
    std::size_t Requests() const { return server_.Requests().size(); }
    std::vector<test::HttpRequest> RequestList() const { return server_.Requests(); }
    const std::string& tile() const { return tile_; }

    // The test sets these flags while Answer reads them on the server's side, hence atomics. hold_
    // stalls answers, html_ and huge_ spoil the body, and status_ sets the code of a normal
    // answer.
    std::atomic<bool> hold_{false};
    std::atomic<int> status_{200};
    std::atomic<bool> html_{false};
    std::atomic<bool> huge_{false};

private:
    // hold_ is checked first so a held request can later be spoiled. html_ wins over huge_, and
    // both answer 200, so the route must judge the body and not only the status.
    test::HttpReply Answer(const test::HttpRequest&) {
        while (hold_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (html_) {
            return {200, "<html>Access blocked</html>", false};
        }
        if (huge_) {
            // Appending kMaxTileBytes bytes makes the body larger than kMaxTileBytes whatever the
            // tile's own size.
            return {200, tile_ + std::string(kMaxTileBytes, 'x'), false};
        }
        return {status_, tile_, false};
    }

    std::string tile_;
    test::LoopbackServer server_;
};

struct Answer {
    int status = 0;
    QByteArray type;
    QByteArray body;
};

// The reply may already have finished before the spy exists, so the spy waits only when it has
// not. After 20 s the answer is read as it stands, and status is 0 when no HTTP status arrived.
Answer Get(QNetworkAccessManager& network, const QString& url) {
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) {
        finished.wait(20000);
    }
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                  reply->readAll()};
    reply->deleteLater();
    return answer;
}

// One request written by hand (any Host, any path), answered on this thread's
// event loop; the status of the answer, 0 when none came.
int RawStatus(quint16 port, const QByteArray& path, const QByteArray& hostLine,
              const QByteArray& method = "GET") {
    // The request is written only once connected, and hostLine may be empty so that no Host header
    // is sent at all. The loop ends on the end of the headers, a closed socket or 20 s, and
    // everything runs on this thread's event loop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write(method + " " + path + " HTTP/1.1\r\n" + hostLine +
                     "Connection: close\r\n\r\n");
    });
    QElapsedTimer clock;
    clock.start();
    while (!received.contains("\r\n\r\n") && socket.state() != QAbstractSocket::UnconnectedState &&
           clock.elapsed() < 20000) {
        QTest::qWait(5);
    }
    if (!received.startsWith("HTTP/1.1 ")) {
        return 0;
    }
    // "HTTP/1.1 " is 9 characters, so the next 3 are the code; "HTTP/1.1 403 Forbidden" gives 403.
    return received.mid(9, 3).toInt();
}

// Fills the server's route template. For example, 12, 3490, 1584 ends the URL in /12/3490/1584.
QString TileUrl(const MapPageServer& server, int z, int x, int y) {
    return server.TileRoute()
        .replace(QStringLiteral("{z}"), QString::number(z))
        .replace(QStringLiteral("{x}"), QString::number(x))
        .replace(QStringLiteral("{y}"), QString::number(y));
}

MapTileSettings Tiles(const QString& upstream, const QString& folder,
                      std::uint64_t limit = 50 * 1024 * 1024) {
    MapTileSettings tiles;
    tiles.tileUrl = upstream;
    tiles.attribution = QStringLiteral("Test tiles");
    tiles.cacheLimit = limit;
    tiles.cacheFolder = folder;
    return tiles;
}

}  // namespace

class MapTileRouteTest : public QObject {
    Q_OBJECT

private slots:
    void aTileIsFetchedOnceHoweverOftenItIsAskedFor() {
        QTemporaryDir cache;
        QNetworkAccessManager network;
        UpstreamTiles upstreamTiles;
        UpstreamTiles* upstream = &upstreamTiles;
        {
            MapPageServer server(Tiles(upstream->Template(), cache.path()));
            QVERIFY(server.Start(0));
            // Three requests for the same tile while the tile server is slow:
            // they wait for one fetch.
            upstream->hold_ = true;
            std::vector<QNetworkReply*> replies;
            for (int i = 0; i < 3; ++i) {
                replies.push_back(
                    network.get(QNetworkRequest(QUrl(TileUrl(server, 12, 3490, 1584)))));
            }
            QTRY_COMPARE_WITH_TIMEOUT(server.tileRoute().waitingRequests(), 3, 20000);
            upstream->hold_ = false;
            for (QNetworkReply* reply : replies) {
                QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
                QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
                QCOMPARE(reply->readAll().toStdString(), upstream->tile());
                reply->deleteLater();
            }
            QCOMPARE(upstream->Requests(), std::size_t(1));
            const test::HttpRequest fetched = upstream->RequestList().front();
            QCOMPARE(QString::fromStdString(fetched.target), QStringLiteral("/12/3490/1584.png"));
            // The fetch must carry the program's User-Agent with MOVRA_VERSION.
            QVERIFY(fetched.HasHeaderLine("User-Agent: MovraViewer/" MOVRA_VERSION));

            // Served twice: the tile server still saw it once.
            const Answer again = Get(network, TileUrl(server, 12, 3490, 1584));
            QCOMPARE(again.status, 200);
            QCOMPARE(again.type, QByteArray("image/png"));
            QCOMPARE(upstream->Requests(), std::size_t(1));
        }
    }

    // The first scope destroys both the server and the tile server. The second server shares only
    // the cache folder.
    void aSecondStartServesTheTileWithTheTileServerStopped() {
        QTemporaryDir cache;
        QNetworkAccessManager network;
        QString upstreamTemplate;
        std::string tile;
        {
            UpstreamTiles upstream;
            upstreamTemplate = upstream.Template();
            tile = upstream.tile();
            MapPageServer first(Tiles(upstreamTemplate, cache.path()));
            QVERIFY(first.Start(0));
            QCOMPARE(Get(network, TileUrl(first, 7, 109, 49)).status, 200);
            QCOMPARE(upstream.Requests(), std::size_t(1));
        }
        // The program again, the tile server gone: the tile it saw is there,
        // one it never saw is missing and the map keeps its plain ground.
        MapPageServer second(Tiles(upstreamTemplate, cache.path()));
        QVERIFY(second.Start(0));
        const Answer seen = Get(network, TileUrl(second, 7, 109, 49));
        QCOMPARE(seen.status, 200);
        QCOMPARE(seen.body.toStdString(), tile);
        // A tile never fetched cannot be had without the tile server, and the route answers 502.
        QCOMPARE(Get(network, TileUrl(second, 7, 110, 49)).status, 502);
    }

    void theCacheNeverGrowsPastItsLimit() {
        QTemporaryDir cache;
        QNetworkAccessManager network;
        UpstreamTiles upstream;
        // The limit fits three tiles plus 100 bytes but not four. After fetching x = 0..7 the
        // cache holds exactly the three newest tiles, x = 5, 6 and 7.
        const std::uint64_t limit = 3 * upstream.tile().size() + 100;
        MapPageServer server(Tiles(upstream.Template(), cache.path(), limit));
        QVERIFY(server.Start(0));
        for (int x = 0; x < 8; ++x) {
            QCOMPARE(Get(network, TileUrl(server, 3, x, 2)).status, 200);
            QVERIFY(server.tileRoute().cacheSize() <= limit);
        }
        QCOMPARE(server.tileRoute().cacheSize(), 3 * upstream.tile().size());
        // The newest are kept, the oldest went first.
        QCOMPARE(Get(network, TileUrl(server, 3, 7, 2)).status, 200);
        QCOMPARE(upstream.Requests(), std::size_t(8));
        QCOMPARE(Get(network, TileUrl(server, 3, 0, 2)).status, 200);
        QCOMPARE(upstream.Requests(), std::size_t(9));

        // 0 keeps nothing: every view asks the tile server.
        QTemporaryDir none;
        // With a limit of 0 both requests reach the tile server, taking the count from 9 to 11,
        // and nothing is written to the folder.
        MapPageServer uncached(Tiles(upstream.Template(), none.path(), 0));
        QVERIFY(uncached.Start(0));
        QCOMPARE(Get(network, TileUrl(uncached, 3, 0, 2)).status, 200);
        QCOMPARE(Get(network, TileUrl(uncached, 3, 0, 2)).status, 200);
        QCOMPARE(upstream.Requests(), std::size_t(11));
        QVERIFY(QDir(none.path()).isEmpty());
    }

    // Each row spoils one kind of answer. Every one must reach the page as 502 and leave the cache
    // empty.
    void whatTheTileServerAnswersBesidesATileIsNotKept_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("huge");
        QTest::newRow("server error") << 500 << false << false;
        QTest::newRow("not found") << 404 << false << false;
        QTest::newRow("a page instead of a picture") << 200 << true << false;
        QTest::newRow("larger than any tile") << 200 << false << true;
    }
    void whatTheTileServerAnswersBesidesATileIsNotKept() {
        QFETCH(int, status);
        QFETCH(bool, html);
        QFETCH(bool, huge);
        QTemporaryDir cache;
        QNetworkAccessManager network;
        UpstreamTiles upstream;
        upstream.status_ = status;
        upstream.html_ = html;
        upstream.huge_ = huge;
        MapPageServer server(Tiles(upstream.Template(), cache.path()));
        QVERIFY(server.Start(0));
        QCOMPARE(Get(network, TileUrl(server, 5, 3, 4)).status, 502);
        QCOMPARE(server.tileRoute().cacheSize(), std::uint64_t(0));
        // Asked again, it is asked for again: nothing wrong was kept.
        upstream.status_ = 200;
        upstream.html_ = false;
        upstream.huge_ = false;
        QCOMPARE(Get(network, TileUrl(server, 5, 3, 4)).status, 200);
        // Two upstream requests: the spoiled one and the good one, since nothing from the first
        // was cached.
        QCOMPARE(upstream.Requests(), std::size_t(2));
    }

    // At zoom 4 the grid is 16 tiles wide, so x = 16 is outside it. %35 and %2e/%2f are
    // percent-encodings of '5', '.' and '/'. A path starting with // replaces the whole request
    // path after its first slash is dropped.
    void foreignHostsAndOtherPathsAreRefused_data() {
        QTest::addColumn<QByteArray>(
            "path");  // after /tiles/<server>, or whole when it starts with //
        QTest::addColumn<QByteArray>("host");  // "PORT" stands for the server's port
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("the page's own request")
            << QByteArray("/4/8/5") << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 200;
        QTest::newRow("localhost")
            << QByteArray("/4/8/5") << QByteArray("localhost:PORT") << QByteArray("GET") << 200;
        QTest::newRow("a rebound name")
            << QByteArray("/4/8/5") << QByteArray("evil.example:PORT") << QByteArray("GET") << 403;
        QTest::newRow("another port")
            << QByteArray("/4/8/5") << QByteArray("127.0.0.1:1") << QByteArray("GET") << 403;
        QTest::newRow("no port") << QByteArray("/4/8/5") << QByteArray("127.0.0.1")
                                 << QByteArray("GET") << 403;
        QTest::newRow("no host") << QByteArray("/4/8/5") << QByteArray() << QByteArray("GET")
                                 << 403;
        QTest::newRow("a post") << QByteArray("/4/8/5") << QByteArray("127.0.0.1:PORT")
                                << QByteArray("POST") << 405;
        QTest::newRow("deeper than the map")
            << QByteArray("/20/0/0") << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 404;
        QTest::newRow("outside the grid")
            << QByteArray("/4/16/0") << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 404;
        QTest::newRow("negative") << QByteArray("/4/-1/0") << QByteArray("127.0.0.1:PORT")
                                  << QByteArray("GET") << 404;
        QTest::newRow("leading zero")
            << QByteArray("/04/8/5") << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 404;
        QTest::newRow("a digit written encoded is the same tile")
            << QByteArray("/4/8/%35") << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 200;
        QTest::newRow("one part more")
            << QByteArray("/4/8/5/6") << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 404;
        QTest::newRow("one part less")
            << QByteArray("/4/8") << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 404;
        QTest::newRow("climbing out") << QByteArray("/../../../etc/passwd")
                                      << QByteArray("127.0.0.1:PORT") << QByteArray("GET") << 404;
        QTest::newRow("climbing out, encoded")
            << QByteArray("/4/%2e%2e/%2e%2e%2fetc%2fpasswd") << QByteArray("127.0.0.1:PORT")
            << QByteArray("GET") << 404;
        QTest::newRow("another tile server")
            << QByteArray("//tiles/0123456789abcdef/4/8/5") << QByteArray("127.0.0.1:PORT")
            << QByteArray("GET") << 404;
        QTest::newRow("a url for the proxy")
            << QByteArray("//tiles/http://example.com/") << QByteArray("127.0.0.1:PORT")
            << QByteArray("GET") << 404;
    }
    void foreignHostsAndOtherPathsAreRefused() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QTemporaryDir cache;
        UpstreamTiles upstream;
        MapPageServer server(Tiles(upstream.Template(), cache.path()));
        QVERIFY(server.Start(0));
        const QByteArray port = QByteArray::number(server.port());
        // The route is taken fully encoded, so its braces appear as %7B/%7D, and the prefix is
        // everything before "/%7Bz%7D". A route /tiles/<id>/{z}/{x}/{y} gives /tiles/<id>.
        const QByteArray route = QUrl(server.TileRoute()).path(QUrl::FullyEncoded).toLatin1();
        const QByteArray prefix = route.left(route.indexOf("/%7Bz%7D"));
        const QByteArray target = path.startsWith("//") ? path.mid(1) : prefix + path;
        const QByteArray hostLine =
            host.isNull() ? QByteArray()
                          : "Host: " + QByteArray(host).replace("PORT", port) + "\r\n";
        QCOMPARE(RawStatus(server.port(), target, hostLine, method), status);
        // Only the page's own requests for a real tile reach the tile server.
        QCOMPARE(upstream.Requests(), std::size_t(status == 200 ? 1 : 0));
    }

    void thePageKeepsItsTilesOfflineAndItsTracksWhateverTheTileServerDoes() {
        QTemporaryDir cache;
        auto upstream = std::make_unique<UpstreamTiles>();
        const QString upstreamTemplate = upstream->Template();
        // Each call starts a fresh server and map page on the shared cache. It polls MapState
        // every 50 ms until at least four tiles have loaded or failed, or 30 s pass. loaded and
        // failed are returned by reference so the QVERIFY2 messages can show them.
        auto viewOnce = [&](int& loaded, int& failed) {
            MapPageServer server(Tiles(upstreamTemplate, cache.path()));
            if (!server.Start(0)) {
                return false;
            }
            CMapDlg map;
            map.resize(640, 480);
            map.show();
            map.Navigate(server.PageUrl());
            QVariantMap state;
            QElapsedTimer clock;
            clock.start();
            do {
                QTest::qWait(50);
                state = MapState(map);
                loaded = state.value("tilesLoaded").toInt();
                failed = state.value("tilesFailed").toInt();
            } while (loaded + failed < 4 && clock.elapsed() < 30000);
            // The tile server's notice stays in sight.
            QVariant notice;
            // The script returns the attribution text only when the control has height on the
            // page, so a hidden notice reads as empty.
            map.Query(QStringLiteral("(function(){var a=document.querySelector("
                                     "'.leaflet-control-attribution');return a&&a.offsetHeight>0?"
                                     "a.textContent:'';})()"),
                      [&](const QVariant& value) { notice = value; });
            clock.restart();
            // An invalid QVariant means no answer yet; if none comes, toString is empty and the
            // check fails.
            while (!notice.isValid() && clock.elapsed() < 20000) {
                QTest::qWait(5);
            }
            return notice.toString().contains(QStringLiteral("Test tiles"));
        };
        int loaded = 0;
        int failed = 0;
        QVERIFY(viewOnce(loaded, failed));
        QVERIFY2(loaded >= 4 && failed == 0,
                 qPrintable(QStringLiteral("%1 %2").arg(loaded).arg(failed)));
        const std::size_t fetched = upstream->Requests();
        QVERIFY(fetched >= 4);
        // Destroying the tile server here means the second view can only draw tiles from the
        // cache, and it must show at least four with none failed.
        upstream.reset();

        QVERIFY(viewOnce(loaded, failed));
        QVERIFY2(loaded >= 4 && failed == 0,
                 qPrintable(QStringLiteral("%1 %2").arg(loaded).arg(failed)));
    }

    void tracksAreDrawnWhileTheTileServerFails() {
        QTemporaryDir cache;
        UpstreamTiles upstream;
        // Every tile request fails with 503 while the track is drawn.
        upstream.status_ = 503;
        MapPageServer server(Tiles(upstream.Template(), cache.path()));
        QVERIFY(server.Start(0));
        CMapDlg map;
        map.resize(640, 480);
        map.show();
        map.Navigate(server.PageUrl());
        Track track;
        track.color = 0xFF;
        for (int i = 0; i < 30; ++i) {
            track.points.push_back(TrackPoint{0, 37.5f + 0.001f * float(i), 127.0f});
        }
        // MapState answers after every call made so far, so the path is already present without
        // polling.
        map.ExecuteScripts(DrawTracksCalls({track}, {}));
        const QVariantMap state = MapState(map);
        const QVariantList paths = state.value("paths").toList();
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths[0].toMap().value("points").toInt(), 30);
        QVERIFY(paths[0].toMap().value("visible").toBool());
        // After tile failures have been counted, the track must still be on the map.
        QTRY_VERIFY_WITH_TIMEOUT(MapState(map).value("tilesFailed").toInt() > 0, 20000);
        QCOMPARE(MapState(map).value("paths").toList().size(), 1);
    }
};

MOVRA_GUI_TEST_MAIN(MapTileRouteTest)
#include "MapTileRouteTest.moc"
