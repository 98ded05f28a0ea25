#pragma once

// The map page comes from the program itself: a QHttpServer on the loopback
// address serves the page, its script and style and the Leaflet library that
// is built into the program. Port 9001 is the page's usual address; when
// another program (or a second MovraViewer) holds it, a free port is taken
// instead, and the map view asks for the address the server really has.
//
// The tile server the page draws its background from is a setting
// (MAP_TILE_URL, default the standard OpenStreetMap server; empty draws on a
// plain background). The page reads it from a small generated script, so the
// page file itself stays static and can be served from elsewhere (MAP_URL).
// The page loads its tiles through this server, which keeps them in a disk
// cache (MAP_TILE_CACHE_MB, default 500; views/MapTileRoute.h).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>

#include "app/SettingsStore.h"
#include "app/TileCache.h"

class QHttpServer;

namespace movra {

inline constexpr quint16 kMapPagePort = 9001;
inline constexpr const char* kMapPagePath = "/movraviewer_map.htm";

class MapTileRoute;

struct MapTileSettings {
    QString tileUrl = QString::fromLatin1(kDefaultTileUrl);
    QString attribution;  // plain text; empty: the page's own notice for the standard server
    std::uint64_t cacheLimit = kDefaultTileCacheMegabytes * 1024 * 1024;  // bytes; 0: none
    QString cacheFolder;  // empty: the user's cache folder

    // From the settings store's values.
    static MapTileSettings From(const MapTileValues& values);
};

class MapPageServer : public QObject {
    Q_OBJECT

public:
    explicit MapPageServer(MapTileSettings tiles = {}, QObject* parent = nullptr);
    ~MapPageServer() override;

    // Listens on 127.0.0.1 at `preferredPort`, or at a free port when that one
    // is taken. False when no port could be had at all.
    bool Start(quint16 preferredPort = kMapPagePort);
    bool IsListening() const { return port_ != 0; }
    quint16 port() const { return port_; }

    // "http://127.0.0.1:<port>/movraviewer_map.htm"; empty before Start.
    QUrl PageUrl() const;

    // The answer for a request path, as the server gives it: the body and its
    // type, or nullopt for a path the server does not have.
    struct Resource {
        QByteArray body;
        QByteArray mimeType;
    };
    std::optional<Resource> Find(const QString& path) const;

    // For pages loaded from now on, and for the tiles asked for from now on.
    void SetTiles(MapTileSettings tiles);
    const MapTileSettings& tiles() const { return tiles_; }

    // The tile layer's address on this server ("http://127.0.0.1:<port>/tiles/
    // <server>/{z}/{x}/{y}"); empty before Start or without a tile server.
    QString TileRoute() const;
    MapTileRoute& tileRoute() { return *tileRoute_; }

    // The generated settings script of the page.
    QByteArray ConfigScript() const;

private:
    MapTileSettings tiles_;
    std::unique_ptr<MapTileRoute> tileRoute_;
    std::unique_ptr<QHttpServer> server_;
    quint16 port_ = 0;
};

// The address the map view loads: `mapUrl` (the setting MAP_URL) when it is
// set, else the page of `server` (started on demand).
QUrl MapPageAddress(MapPageServer& server, const std::string& mapUrl);

}  // namespace movra
