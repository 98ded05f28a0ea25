#include "views/CMapDlg.h"

#include <QDesktopServices>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <utility>

#include "protocol/Trace.h"
#include "views/JavaScriptText.h"

namespace movra {

namespace {

// The map page stays the map page: a link in it (the tile server's notice)
// opens in the desktop's browser, not in place of the map, and the page opens
// no windows of its own.
class MapPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && type == NavigationTypeLinkClicked) {
            if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
                QDesktopServices::openUrl(url);
            }
            return false;
        }
        return true;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString& source) override {
        tracef("map page: %s (%s:%d)\r\n", qUtf8Printable(message), qUtf8Printable(source), line);
    }
};

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

}  // namespace

CMapDlg::CMapDlg(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    view_->setPage(new MapPage(view_));
    // No reload or "view source": the page's state is what the program has drawn.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(view_);

    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(0);
    connect(flushTimer_, &QTimer::timeout, this, &CMapDlg::Flush);
    connect(view_, &QWebEngineView::loadStarted, this, &CMapDlg::OnLoadStarted);
    connect(view_, &QWebEngineView::loadFinished, this, &CMapDlg::OnLoadFinished);
}

CMapDlg::~CMapDlg() = default;

void CMapDlg::Navigate(const QUrl& url) {
    url_ = url;
    state_ = PageState::Loading;
    tracef("map view: loading %s\r\n", qUtf8Printable(url.toString()));
    view_->load(url);
}

void CMapDlg::OnLoadStarted() {
    state_ = PageState::Loading;
}

void CMapDlg::OnLoadFinished(bool ok) {
    if (ok) {
        state_ = PageState::Ready;
        Flush();
    } else {
        // An unreachable map page leaves an empty view; its calls are lost, as
        // they would be against a page that is not there.
        state_ = PageState::Failed;
        tracef("map view: %s could not be loaded; %zu held calls dropped\r\n",
               qUtf8Printable(url_.toString()), pending_.size());
        for (Pending& item : pending_) {
            if (item.done) {
                item.done(QVariant());
            }
        }
        pending_.clear();
    }
    emit pageLoaded(ok);
}

void CMapDlg::ExecuteScript(std::string_view script) {
    if (TraceEnabled() && script.find("pushRawPos") != std::string_view::npos) {
        std::string line(script);
        line += "\r\n";
        trace(line);
    }
    if (state_ == PageState::Failed) {
        return;
    }
    pending_.push_back(Pending{std::string(script), QString(), nullptr});
    ScheduleFlush();
}

void CMapDlg::ExecuteScripts(const std::vector<std::string>& scripts) {
    for (const std::string& script : scripts) {
        ExecuteScript(script);
    }
    // A drawing step is complete: send it now rather than on the next turn.
    Flush();
}

void CMapDlg::SetTiles(const QString& tileUrl, const QString& attribution) {
    // Not a map call: texts from the settings go in as string literals.
    const QString script =
        QStringLiteral("if (typeof movraSetTileLayer === 'function') movraSetTileLayer(%1, %2)")
            .arg(JavaScriptStringLiteral(tileUrl), JavaScriptStringLiteral(attribution));
    ExecuteScript(script.toStdString());
}

void CMapDlg::Query(const QString& expression, std::function<void(const QVariant&)> done) {
    if (state_ == PageState::Failed) {
        done(QVariant());
        return;
    }
    pending_.push_back(Pending{std::string(), expression, std::move(done)});
    ScheduleFlush();
}

void CMapDlg::ScheduleFlush() {
    if (state_ == PageState::Ready && !flushTimer_->isActive()) {
        flushTimer_->start();
    }
}

void CMapDlg::RunScript(const QString& script) {
    ++scriptRuns_;
    view_->page()->runJavaScript(script);
}

void CMapDlg::Flush() {
    flushTimer_->stop();
    if (state_ != PageState::Ready) {
        return;
    }
    std::string batch;
    auto sendBatch = [&] {
        if (!batch.empty()) {
            RunScript(QString::fromUtf8(batch.data(), qsizetype(batch.size())));
            batch.clear();
        }
    };
    while (!pending_.empty()) {
        Pending item = std::move(pending_.front());
        pending_.pop_front();
        if (item.done) {
            sendBatch();
            ++scriptRuns_;
            view_->page()->runJavaScript(
                item.query, [done = std::move(item.done)](const QVariant& value) { done(value); });
            continue;
        }
        ++callsRun_;
        if (transport_ == Transport::OneCallEach || !IsPlainCall(item.call)) {
            sendBatch();
            RunScript(QString::fromUtf8(item.call.data(), qsizetype(item.call.size())));
            continue;
        }
        const std::size_t pieceSize = item.call.size() + 16;
        if (!batch.empty() && batch.size() + pieceSize > std::size_t(batchLimit_)) {
            sendBatch();
        }
        batch += "try{";
        batch += item.call;
        batch += "}catch(e){}\n";
    }
    sendBatch();
}

bool CMapDlg::IsPlainCall(std::string_view call) {
    std::size_t i = 0;
    if (call.empty() || !IsNameStart(call[0])) {
        return false;
    }
    while (i < call.size() && IsNameChar(call[i])) {
        ++i;
    }
    if (i >= call.size() || call[i] != '(') {
        return false;
    }
    ++i;
    if (i < call.size() && call[i] == ')') {
        return i + 1 == call.size();
    }
    while (true) {
        if (i >= call.size() || call[i] != '\'') {
            return false;
        }
        ++i;
        while (i < call.size() && call[i] != '\'') {
            const unsigned char c = static_cast<unsigned char>(call[i]);
            if (c == '\\' || c == '\n' || c == '\r' || c < 0x20) {
                return false;
            }
            // U+2028 and U+2029 end a line in older script engines.
            if (c == 0xE2 && i + 2 < call.size() &&
                static_cast<unsigned char>(call[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(call[i + 2]) == 0xA8 ||
                 static_cast<unsigned char>(call[i + 2]) == 0xA9)) {
                return false;
            }
            ++i;
        }
        if (i >= call.size()) {
            return false;
        }
        ++i;  // closing quote
        if (i < call.size() && call[i] == ',') {
            ++i;
            continue;
        }
        return i + 1 == call.size() && call[i] == ')';
    }
}

}  // namespace movra
