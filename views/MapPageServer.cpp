/*
 * Serves the map page from the program itself. Start creates a QHttpServer on a loopback port; its
 * one missing-request handler sends /tiles/ paths to the MapTileRoute and answers the rest through
 * Find, from the compiled resources or the generated config script. SetTiles keeps the tile
 * settings that both the script and the route use. port_ records the listening port and also marks
 * the server as started. MapPageAddress picks a configured page address or starts the server when
 * needed.
 */
#include "views/MapPageServer.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

#include "app/JsString.h"
#include "base/Trace.h"
#include "views/MapTileRoute.h"

// The resource files are compiled into a static library; their registration
// must be pulled in by name or the linker drops it.
static void InitMapResources() {
    Q_INIT_RESOURCE(map);
}

namespace movra {

namespace {

// One served file: its request path, its resource path under :/map/, and the Content-Type it is
// sent with.
struct Route {
    const char* path;
    const char* resource;
    const char* mimeType;
};

// Everything the page needs; any other path is not found.
constexpr Route kRoutes[] = {
    {"/movraviewer_map.htm", ":/map/movraviewer_map.htm", "text/html; charset=utf-8"},
    {"/movraviewer_map.js", ":/map/movraviewer_map.js", "text/javascript; charset=utf-8"},
    {"/movraviewer_map.css", ":/map/movraviewer_map.css", "text/css; charset=utf-8"},
    {"/leaflet/leaflet.js", ":/map/leaflet/leaflet.min.js", "text/javascript; charset=utf-8"},
    {"/leaflet/leaflet.css", ":/map/leaflet/leaflet.css", "text/css; charset=utf-8"},
    {"/leaflet/images/marker-icon.png", ":/map/leaflet/images/marker-icon.png", "image/png"},
    {"/leaflet/images/marker-icon-2x.png", ":/map/leaflet/images/marker-icon-2x.png", "image/png"},
    {"/leaflet/images/marker-shadow.png", ":/map/leaflet/images/marker-shadow.png", "image/png"},
    {"/leaflet/images/layers.png", ":/map/leaflet/images/layers.png", "image/png"},
    {"/leaflet/images/layers-2x.png", ":/map/leaflet/images/layers-2x.png", "image/png"},
};

// This path is not in kRoutes: Find builds its body from the current tile settings on each
// request.
constexpr const char* kConfigPath = "/movraviewer_config.js";

}  // namespace

MapTileSettings MapTileSettings::From(const MapTileValues& values) {
    MapTileSettings settings;
    settings.tileUrl = QString::fromStdString(values.tileUrl);
    settings.attribution = QString::fromStdString(values.attribution);
    // cacheFolder stays empty, so the tile route picks its default folder.
    settings.cacheLimit = values.cacheLimitBytes;
    return settings;
}

MapPageServer::MapPageServer(MapTileSettings tiles, QObject* parent)
    : QObject(parent), tileRoute_(std::make_unique<MapTileRoute>()) {
    InitMapResources();
    // tileRoute_ already exists from the initialiser list, and SetTiles needs it.
    SetTiles(std::move(tiles));
}

MapPageServer::~MapPageServer() {
    // The server first: no request may reach the tile route while it goes.
    server_.reset();
    tileRoute_.reset();
}

void MapPageServer::SetTiles(MapTileSettings tiles) {
    tiles_ = std::move(tiles);
    // A changed upstream or cache reaches the route at once. The page sees the new settings when
    // it next loads the config script, which is sent with no-cache.
    tileRoute_->SetUpstream(tiles_.tileUrl);
    tileRoute_->SetCache(tiles_.cacheFolder, tiles_.cacheLimit);
}

QString MapPageServer::TileRoute() const {
    return tileRoute_->TileTemplate(port_);
}

bool MapPageServer::Start(quint16 preferredPort) {
    // Once listening, the port stays and preferredPort is ignored.
    if (port_ != 0) {
        return true;
    }
    server_ = std::make_unique<QHttpServer>();
    server_->setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            // The route is asked before the method check because it checks the host and the method
            // itself.
            if (request.url().path().startsWith(QLatin1String(MapTileRoute::kPathPrefix))) {
                tileRoute_->Handle(request, std::move(responder), port_);
                return;
            }
            const auto method = request.method();
            if (method != QHttpServerRequest::Method::Get &&
                method != QHttpServerRequest::Method::Head) {
                responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
                return;
            }
            const std::optional<Resource> found = Find(request.url().path());
            if (!found) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            responder.write(found->body,
                            {{"Content-Type", found->mimeType}, {"Cache-Control", "no-cache"}},
                            QHttpServerResponder::StatusCode::Ok);
        });
    // Loopback only: the page is for this computer's map view.
    auto* listener = new QTcpServer();
    // If preferredPort 9001 is taken, the first listen fails and the second takes any free port; a
    // preferredPort of 0 goes straight to the second. Only when both fail is everything undone and
    // port_ left at 0.
    if ((preferredPort == 0 || !listener->listen(QHostAddress::LocalHost, preferredPort)) &&
        !listener->listen(QHostAddress::LocalHost, 0)) {
        tracef("map page server: no loopback port to listen on\r\n");
        delete listener;
        server_.reset();
        return false;
    }
    // port_ becomes nonzero here, which makes IsListening, PageUrl and TileRoute give answers.
    port_ = listener->serverPort();
    server_->bind(listener);  // the server takes the listener over
    tracef("map page server: http://127.0.0.1:%u%s\r\n", unsigned(port_), kMapPagePath);
    return true;
}

QUrl MapPageServer::PageUrl() const {
    if (port_ == 0) {
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    url.setPath(QString::fromLatin1(kMapPagePath));
    return url;
}

std::optional<MapPageServer::Resource> MapPageServer::Find(const QString& path) const {
    if (path == QLatin1String(kConfigPath)) {
        return Resource{ConfigScript(), "text/javascript; charset=utf-8"};
    }
    for (const Route& route : kRoutes) {
        if (path == QLatin1String(route.path)) {
            QFile file(QString::fromLatin1(route.resource));
            if (!file.open(QIODevice::ReadOnly)) {
                // A resource that will not open is answered as not found.
                return std::nullopt;
            }
            return Resource{file.readAll(), route.mimeType};
        }
    }
    return std::nullopt;
}

QByteArray MapPageServer::ConfigScript() const {
    // Produces one line, window.movraMapConfig = {tileUrl: ..., attribution: ..., tileRoute:
    // ...};, with each value passed through JsQuoted. tileRoute is empty before Start and while
    // the route is inactive.
    const std::string script =
        "window.movraMapConfig = {tileUrl: " + JsQuoted(tiles_.tileUrl.toStdString()) +
        ", attribution: " + JsQuoted(tiles_.attribution.toStdString()) +
        ", tileRoute: " + JsQuoted(TileRoute().toStdString()) + "};\n";
    return QByteArray::fromStdString(script);
}

QUrl MapPageAddress(MapPageServer& server, const std::string& mapUrl) {
    const QString configured = QString::fromStdString(mapUrl);
    if (!configured.isEmpty()) {
        const QUrl url(configured);
        // A valid MAP_URL is used as it is, and the server is not started.
        if (url.isValid()) {
            return url;
        }
        tracef("map page: MAP_URL is not an address, using the program's own page\r\n");
    }
    // Start uses the default port; if it fails, PageUrl stays empty.
    server.Start();
    return server.PageUrl();
}

}  // namespace movra
