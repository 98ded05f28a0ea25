/*
 * Serves map tiles to the loopback page. Handle checks the Host header, the method and the path,
 * then answers from the disk cache when it can; otherwise it parks the responder under a per-tile
 * Fetch in fetches_ and queues the tile. StartFetches starts queued tiles while fewer than
 * kMaxFetches run and drops those nobody waits for any more. OnFetched stores a good picture,
 * answers each waiter that is still connected and starts the next fetch.
 */
#include "views/MapTileRoute.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>
#include <string_view>

#include "app/ProgramVersion.h"
#include "base/Trace.h"

namespace movra {

namespace {

using Status = QHttpServerResponder::StatusCode;

// Answered from a tile server or the disk: the page may keep it for the
// session (the address changes with the tile server).
void AnswerTile(QHttpServerResponder& responder, const QByteArray& bytes) {
    // The Content-Type comes from what TileImageType makes of the bytes themselves.
    const std::string_view type =
        TileImageType(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    responder.write(bytes,
                    {{"Content-Type", QByteArray(type.data(), qsizetype(type.size()))},
                     {"Cache-Control", "max-age=86400"}},
                    Status::Ok);
}

bool IsConnected(const QPointer<QTcpSocket>& socket) {
    // socket is a QPointer, so a socket already destroyed reads as null and gets no answer.
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

}  // namespace

MapTileRoute::MapTileRoute(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {}

MapTileRoute::~MapTileRoute() {
    // Fetches still running end here without reporting to a route that is gone.
    for (auto& entry : fetches_) {
        if (QNetworkReply* reply = entry.second.reply) {
            // Disconnecting first keeps the finished signal from abort out of OnFetched on a route
            // being destroyed.
            reply->disconnect(this);
            reply->abort();
        }
    }
}

void MapTileRoute::SetUpstream(const QString& urlTemplate) {
    const QString trimmed = urlTemplate.trimmed();
    const QUrl url(trimmed);
    const bool fetchable =
        !trimmed.isEmpty() && url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    upstream_ = fetchable ? trimmed : QString();
    // Fetches already pending keep their old id: StartFetches drops the queued ones, and OnFetched
    // stores nothing for them.
    sourceId_ = fetchable ? TileSourceId(trimmed.toStdString()) : std::string();
}

void MapTileRoute::SetCache(const QString& folder, std::uint64_t limitBytes) {
    const QString chosen = folder.isEmpty() ? DefaultCacheFolder() : folder;
    // Only a real change drops the open cache; Cache() reopens it lazily with the new folder and
    // limit.
    if (chosen != cacheFolder_ || limitBytes != cacheLimit_) {
        cacheFolder_ = chosen;
        cacheLimit_ = limitBytes;
        cache_.reset();
    }
}

QString MapTileRoute::TileTemplate(quint16 port) const {
    if (!IsActive() || port == 0) {
        return {};
    }
    return QStringLiteral("http://127.0.0.1:%1%2%3/{z}/{x}/{y}")
        .arg(port)
        .arg(QLatin1String(kPathPrefix), QString::fromStdString(sourceId_));
}

QString MapTileRoute::DefaultCacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/MovraViewer/tiles");
}

QByteArray MapTileRoute::UserAgent() {
    return QByteArray("MovraViewer/") + kProgramVersion;
}

TileCache& MapTileRoute::Cache() {
    if (!cache_) {
        // An empty folder, which DefaultCacheFolder gives when there is no writable cache
        // location, always gets a limit of 0.
        const std::uint64_t limit = cacheFolder_.isEmpty() ? 0 : cacheLimit_;
        cache_ = std::make_unique<TileCache>(cacheFolder_.toStdString(), limit);
    }
    return *cache_;
}

std::uint64_t MapTileRoute::cacheSize() {
    return Cache().Size();
}

void MapTileRoute::Handle(const QHttpServerRequest& request, QHttpServerResponder&& responder,
                          quint16 port) {
    // Only a page that addressed this server by its loopback address: a name
    // that merely resolves to 127.0.0.1 comes with that name in Host.
    const QByteArray host = request.value("Host").trimmed().toLower();
    const QByteArray portText = QByteArray::number(port);
    if (port == 0 || (host != "127.0.0.1:" + portText && host != "localhost:" + portText)) {
        tracef("map tiles: refused a request for host \"%s\"\r\n", host.left(100).constData());
        responder.write(Status::Forbidden);
        return;
    }
    const auto method = request.method();
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        responder.write(Status::MethodNotAllowed);
        return;
    }
    // "/tiles/<server>/<z>/<x>/<y>", nothing before, between or after.
    const QString path = request.url().path(QUrl::FullyEncoded);
    // "/tiles/<id>/3/4/2" splits into "", "tiles", "<id>", "3", "4" and "2". A trailing slash or
    // an extra segment changes the count and gives 404. The path stays percent-encoded, so it is
    // compared with sourceId_ as sent.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 6 || !parts[0].isEmpty() || parts[1] != QLatin1String("tiles") ||
        !IsActive() || parts[2] != QString::fromStdString(sourceId_)) {
        responder.write(Status::NotFound);
        return;
    }
    const std::string z = parts[3].toStdString();
    const std::string x = parts[4].toStdString();
    const std::string y = parts[5].toStdString();
    const std::optional<TileKey> key = ParseTileKey(z, x, y);
    if (!key) {
        responder.write(Status::NotFound);
        return;
    }
    if (const std::optional<std::string> stored = Cache().Get(sourceId_, *key)) {
        AnswerTile(responder, QByteArray::fromStdString(*stored));
        return;
    }
    // One fetch per tile, however many ask for it while it runs.
    const FetchKey fetchKey{sourceId_, *key};
    // isNew is true only for the first request of this tile; later requests just join its waiting
    // list.
    auto [found, isNew] = fetches_.try_emplace(fetchKey);
    Waiting waiting;
    waiting.socket = responder.socket();
    // The responder moves to the heap so that it outlives this call. Its socket is kept beside it
    // as a QPointer to tell later whether the client is still there.
    waiting.responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    found->second.waiting.push_back(std::move(waiting));
    if (isNew) {
        queue_.push_back(fetchKey);
        StartFetches();
    }
}

int MapTileRoute::waitingRequests() const {
    int count = 0;
    for (const auto& entry : fetches_) {
        count += int(entry.second.waiting.size());
    }
    return count;
}

bool MapTileRoute::AnyoneWaiting(const Fetch& fetch) {
    for (const Waiting& waiting : fetch.waiting) {
        if (IsConnected(waiting.socket)) {
            return true;
        }
    }
    return false;
}

void MapTileRoute::StartFetches() {
    while (running_ < kMaxFetches && !queue_.empty()) {
        const FetchKey key = queue_.front();
        queue_.pop_front();
        const auto found = fetches_.find(key);
        if (found == fetches_.end()) {
            continue;
        }
        // The page moved on (its requests were cancelled) or the tile server
        // changed: nobody needs this tile any more.
        if (!AnyoneWaiting(found->second) || key.first != sourceId_) {
            for (Waiting& waiting : found->second.waiting) {
                if (IsConnected(waiting.socket)) {
                    // Waiters of a dropped tile that are still connected get 404, the same answer
                    // as for a tile the route does not have.
                    waiting.responder->write(Status::NotFound);
                }
            }
            fetches_.erase(found);
            continue;
        }
        QNetworkRequest request(
            QUrl(QString::fromStdString(TileSourceUrl(upstream_.toStdString(), key.second))));
        request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
        request.setRawHeader("Accept", "image/png,image/jpeg,image/webp,image/*;q=0.8");
        // Tiles come from the tile server in the settings and from nowhere else.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
        // 20 seconds without data aborts the transfer, which OnFetched then treats as no tile.
        request.setTransferTimeout(20000);
        QNetworkReply* reply = network_->get(request);
        found->second.reply = reply;
        ++running_;
        ++upstreamFetches_;
        // The reply is the context object, so this size guard lives exactly as long as the reply.
        // An aborted reply finishes with an error, and its waiters get 502.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > qint64(kMaxTileBytes)) {
                reply->abort();  // no tile is that large
            }
        });
        connect(reply, &QNetworkReply::finished, this,
                [this, key, reply] { OnFetched(key, reply); });
    }
}

void MapTileRoute::OnFetched(const FetchKey& key, QNetworkReply* reply) {
    // running_ drops first so that the StartFetches at the end can fill the freed slot.
    // deleteLater keeps the reply readable for the rest of this call.
    --running_;
    reply->deleteLater();
    Fetch fetch;
    if (const auto found = fetches_.find(key); found != fetches_.end()) {
        // The Fetch is taken out before anyone is answered, so a later request for the same tile
        // is served from the cache or starts a new fetch.
        fetch = std::move(found->second);
        fetches_.erase(found);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    const std::string_view bytes(body.constData(), std::size_t(body.size()));
    const bool isTile = reply->error() == QNetworkReply::NoError && status == 200 &&
                        bytes.size() <= kMaxTileBytes && !TileImageType(bytes).empty();
    if (isTile) {
        // A tile from a tile server no longer in the settings is still answered but not stored.
        if (key.first == sourceId_) {
            Cache().Put(key.first, key.second, bytes);
        }
    } else {
        tracef("map tiles: %s gave no tile (%d %s)\r\n",
               qUtf8Printable(reply->request().url().toString()), status,
               qUtf8Printable(reply->errorString()));
    }
    for (Waiting& waiting : fetch.waiting) {
        if (!IsConnected(waiting.socket)) {
            continue;
        }
        if (isTile) {
            AnswerTile(*waiting.responder, body);
        } else {
            waiting.responder->write(Status::BadGateway);
        }
    }
    StartFetches();
}

}  // namespace movra
