#pragma once

// The tiles under the map, served by the program's own loopback server from a
// disk cache (app/TileCache.h): the map page asks
//
//   http://127.0.0.1:<port>/tiles/<server>/<z>/<x>/<y>
//
// where <server> names the tile server of the settings (MAP_TILE_URL). A tile
// that is on disk is answered from there; any other is fetched from the tile
// server once, stored and answered, however many requests for it arrive
// meanwhile. Offline, a tile never seen is simply missing and the page keeps
// its plain ground.
//
// The route is no proxy for anything else:
// - it fetches only MAP_TILE_URL's tiles (http or https), and only tiles whose
//   z/x/y are whole numbers inside the zoom's grid;
// - it answers only requests addressed to the loopback address and port it
//   listens on (a page elsewhere whose name is made to point at 127.0.0.1 —
//   DNS rebinding — sends its own name and is refused);
// - it keeps only pictures of at most kMaxTileBytes and makes file names only
//   from the checked numbers, so it never reads a file outside its folder.
//
// Upstream requests name the program in their User-Agent (the tile servers'
// usage policies ask for it), go out two at a time at most, and are dropped
// when every page that wanted the tile has gone before it was fetched. Nothing
// is fetched ahead of what the page asks for.
//
// The fetch uses Qt Network (QNetworkAccessManager): it runs on the event
// loop the server itself answers on, so waiting requests, the cache and the
// answers need no thread and no lock, and it verifies TLS against the
// system's certificates.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/TileCache.h"

class QHttpServerRequest;
class QHttpServerResponder;
class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;

namespace movra {

class MapTileRoute : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kPathPrefix = "/tiles/";
    // Upstream fetches running at the same time, at most.
    static constexpr int kMaxFetches = 2;

    explicit MapTileRoute(QObject* parent = nullptr);
    ~MapTileRoute() override;

    // The tile server's template ("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    // empty or not http(s): the route serves nothing.
    void SetUpstream(const QString& urlTemplate);
    // The cache: its folder (empty: the user's cache folder, DefaultCacheFolder())
    // and its limit in bytes (0: nothing is kept on disk).
    void SetCache(const QString& folder, std::uint64_t limitBytes);

    bool IsActive() const { return !sourceId_.empty(); }
    // "http://127.0.0.1:<port>/tiles/<server>/{z}/{x}/{y}" for the page's tile
    // layer; empty when the route serves nothing.
    QString TileTemplate(quint16 port) const;

    // Answers a request whose path starts with kPathPrefix, on a server
    // listening at 127.0.0.1:`port`.
    void Handle(const QHttpServerRequest& request, QHttpServerResponder&& responder, quint16 port);

    // "$XDG_CACHE_HOME/MovraViewer/tiles" (or the platform's cache folder).
    static QString DefaultCacheFolder();
    // "MovraViewer/<version>".
    static QByteArray UserAgent();

    // For tests and the trace.
    int upstreamFetches() const { return upstreamFetches_; }
    // Requests waiting for a tile being fetched.
    int waitingRequests() const;
    std::uint64_t cacheSize();

private:
    struct Waiting {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<QHttpServerResponder> responder;
    };
    using FetchKey = std::pair<std::string, TileKey>;
    struct Fetch {
        std::vector<Waiting> waiting;
        QNetworkReply* reply = nullptr;
    };

    TileCache& Cache();
    void StartFetches();
    void OnFetched(const FetchKey& key, QNetworkReply* reply);
    static bool AnyoneWaiting(const Fetch& fetch);

    QNetworkAccessManager* network_ = nullptr;
    QString upstream_;
    std::string sourceId_;
    QString cacheFolder_;
    std::uint64_t cacheLimit_ = 0;
    std::unique_ptr<TileCache> cache_;
    std::map<FetchKey, Fetch> fetches_;
    std::deque<FetchKey> queue_;  // fetches not started yet, in the order asked
    int running_ = 0;
    int upstreamFetches_ = 0;
};

}  // namespace movra
