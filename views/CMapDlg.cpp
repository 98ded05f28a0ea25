#include "views/CMapDlg.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <utility>

#include "app/JsString.h"
#include "base/Trace.h"

namespace movra {

namespace {

// The map page stays the map page: a link in it (the tile server's notice)
// opens in the desktop's browser, not in place of the map, and the page opens
// no windows of its own.
class MapPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    // A click on the profile's track: "movra:pick:<track>:<fix>".
    std::function<void(int, int)> onPick;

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
        // Whatever the page writes is only read as two whole numbers.
        static const QString kPick = QStringLiteral("movra:pick:");
        if (message.startsWith(kPick) && onPick) {
            const QStringList parts = message.mid(kPick.size()).split(QLatin1Char(':'));
            bool trackOk = false;
            bool fixOk = false;
            const int track = parts.size() == 2 ? parts[0].toInt(&trackOk) : -1;
            const int fix = parts.size() == 2 ? parts[1].toInt(&fixOk) : -1;
            if (trackOk && fixOk && track >= 0 && fix >= 0) {
                onPick(track, fix);
            }
            return;
        }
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
    auto* page = new MapPage(view_);
    page->onPick = [this](int track, int fix) { emit trackFixPicked(track, fix); };
    view_->setPage(page);
    // No reload or "view source": the page's state is what the program has drawn.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(view_);

    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(0);
    connect(flushTimer_, &QTimer::timeout, this, &CMapDlg::Flush);
    // A page whose renderer died is loaded again by the queue, so that later
    // drawing has a map to go to.
    calls_ = new PageCallQueue(view_, "map view", this);
    calls_->SetSender([this](std::deque<PageCallQueue::Call>& due) { SendCalls(due); });
    connect(calls_, &PageCallQueue::pageLoaded, this, [this](bool ok) {
        // A drawing cut short by a page loaded anew goes on on the new page;
        // a page that is not there takes none of it.
        if (ok) {
            // Batches still out went with the page before.
            ++pageGeneration_;
            drawingBatchesOut_ = 0;
            SendOutgoing();
        } else {
            DropOutgoing();
        }
        emit pageLoaded(ok);
    });
}

CMapDlg::~CMapDlg() {
    // The page answers what is still out as it goes; nothing more is sent then.
    closing_ = true;
    delete view_;
}

void CMapDlg::Navigate(const QUrl& url) {
    calls_->Load(url);
}

QUrl CMapDlg::url() const {
    return calls_->url();
}

bool CMapDlg::IsPageReady() const {
    return calls_->IsReady();
}

bool CMapDlg::HasPageFailed() const {
    return calls_->HasFailed();
}

void CMapDlg::ExecuteScript(std::string_view script) {
    if (TraceEnabled() && script.find("pushRawPos") != std::string_view::npos) {
        std::string line(script);
        line += "\r\n";
        trace(line);
    }
    calls_->Add(PageCallQueue::Call{std::string(script), nullptr});
    ScheduleFlush();
}

void CMapDlg::SetTiles(const QString& tileUrl, const QString& attribution,
                       const QString& tileRoute) {
    // Not a map call: texts from the settings go in as string literals.
    ExecuteScript("if (typeof movraSetTileLayer === 'function') movraSetTileLayer(" +
                  JsQuoted(tileUrl.toStdString()) + ", " + JsQuoted(attribution.toStdString()) +
                  ", " + JsQuoted(tileRoute.toStdString()) + ")");
}

void CMapDlg::Query(const QString& expression, std::function<void(const QVariant&)> done) {
    calls_->Add(PageCallQueue::Call{expression.toStdString(), std::move(done)});
    ScheduleFlush();
}

void CMapDlg::ScheduleFlush() {
    if (calls_->IsReady() && !flushTimer_->isActive()) {
        flushTimer_->start();
    }
}

void CMapDlg::RunScript(const QString& script) {
    ++scriptRuns_;
    view_->page()->runJavaScript(script);
}

// A batch is one script: a small decoder and one string literal holding the
// calls. Each call is its function name and its arguments, fields split by
// U+001F, calls by U+001E. A field equal to the same field of the call before
// is left empty; any other is written as the length of the part it shares
// with that field (one letter of kPrefixDigits) and the rest. Consecutive
// points share their function and their track, and most leading digits. The decoder calls each
// function with its string arguments, in order, each in a try block of its own. Only plain calls go
// in (IsPlainCall): their arguments hold no quote, backslash, line break or other control
// character, so the literal cannot end early. The page receives a batch as one string and needs
// nothing of its own for it; sending the calls as statements instead would make the script three
// times as long.
namespace {

constexpr char kFieldSeparator = '\x1f';
constexpr char kCallSeparator = '\x1e';
constexpr std::string_view kPrefixDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The letter of a shared length is read from its code (A-Z, a-z, 0-9 in
// kPrefixDigits' order), and a call of three arguments (every point) is made
// directly rather than through apply: half a million calls in a full memory.
// The first batch leaves the decoder on the page's window for the batches
// after it, so that the script engine compiles it once and optimizes it; a
// page loaded anew gets it again from its first batch.
constexpr const char* kDecoder =
    "(window.movraRunBatch||(window.movraRunBatch=function(t){var "
    "w=window,p=[],r=t.split('\\x1e');for(var i=0;i<r.length;i++){"
    "var f=r[i].split('\\x1f');for(var k=0;k<f.length;k++){var s=f[k];if(s.length===0){"
    "f[k]=p[k];}else{var c=s.charCodeAt(0);f[k]=p[k]=(p[k]||'').substr(0,c<58?c+4:c<91?c-65:"
    "c-71)+s.substr(1);}}try{if(f.length===4){w[f[0]](f[1],f[2],f[3]);}else{"
    "w[f[0]].apply(w,f.slice(1));}}catch(e){}}}))('";
constexpr const char* kDecoderEnd = "')";

// Splits "name('a','b')" into its name and arguments; false for any text that
// is not a plain call.
bool SplitPlainCall(std::string_view call, std::vector<std::string_view>& fields) {
    fields.clear();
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
    fields.push_back(call.substr(0, i));
    ++i;
    if (i < call.size() && call[i] == ')') {
        return i + 1 == call.size();
    }
    while (true) {
        if (i >= call.size() || call[i] != '\'') {
            return false;
        }
        ++i;
        const std::size_t begin = i;
        while (i < call.size() && call[i] != '\'') {
            const unsigned char c = static_cast<unsigned char>(call[i]);
            // Control characters (the separators among them), backslashes and
            // line ends could end or change the literal.
            if (c == '\\' || c < 0x20 || c == 0x7F) {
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
        fields.push_back(call.substr(begin, i - begin));
        ++i;  // closing quote
        if (i < call.size() && call[i] == ',') {
            ++i;
            continue;
        }
        return i + 1 == call.size() && call[i] == ')';
    }
}

// The code units a text has in the page (UTF-16), for cutting shared parts
// where the decoder cuts them: never inside a character.
std::size_t SharedPrefix(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    const std::size_t limit = std::min({a.size(), b.size(), kPrefixDigits.size() - 1});
    while (n < limit && a[n] == b[n] && static_cast<unsigned char>(a[n]) < 0x80) {
        ++n;
    }
    return n;
}

}  // namespace

class CMapDlg::CallBatch {
public:
    bool empty() const { return script_.empty(); }
    std::size_t size() const { return script_.size(); }

    // Adds a plain call; false (nothing added) for any other text.
    bool Add(std::string_view call) {
        if (!SplitPlainCall(call, fields_)) {
            return false;
        }
        script_ +=
            script_.empty() ? std::string_view(kDecoder) : std::string_view(&kCallSeparator, 1);
        for (std::size_t k = 0; k < fields_.size(); ++k) {
            if (k > 0) {
                script_ += kFieldSeparator;
            }
            if (k < previous_.size()) {
                if (previous_[k] == fields_[k]) {
                    continue;  // empty: the same again
                }
            } else {
                previous_.emplace_back();  // the decoder starts this field from ""
            }
            const std::size_t shared = SharedPrefix(previous_[k], fields_[k]);
            script_ += kPrefixDigits[shared];
            script_.append(fields_[k].substr(shared));
            previous_[k].assign(fields_[k]);
        }
        return true;
    }

    // The script for the calls added since the last Take.
    std::string Take() {
        std::string script;
        if (!script_.empty()) {
            script_ += kDecoderEnd;
            script.swap(script_);
        }
        previous_.clear();
        return script;
    }

private:
    std::string script_;
    std::vector<std::string> previous_;
    std::vector<std::string_view> fields_;
};

void CMapDlg::ExecuteScripts(const std::vector<std::string>& scripts) {
    if (!calls_->IsReady() || TraceEnabled() || !outgoing_.empty()) {
        for (const std::string& script : scripts) {
            ExecuteScript(script);
        }
        // A drawing step is complete: send it now rather than on the next turn.
        Flush();
        return;
    }
    // The page is there: what is held goes first, then these calls, batched
    // straight from the list.
    Flush();
    CallBatch batch;
    for (const std::string& script : scripts) {
        SendCall(batch, script);
    }
    SendBatch(batch);
}

void CMapDlg::ExecuteDrawing(DrawingSequence drawing) {
    if (!calls_->IsReady() || TraceEnabled()) {
        // Held until the page is there, or traced call by call.
        ExecuteScripts(drawing.Rest());
        return;
    }
    Flush();  // what is held goes first
    outgoing_.push_back(Outgoing{std::move(drawing), {}});
    // The first batches leave now, the rest as the page runs them.
    SendOutgoing();
}

void CMapDlg::Flush() {
    flushTimer_->stop();
    calls_->Send();
}

void CMapDlg::SendCalls(std::deque<PageCallQueue::Call>& due) {
    flushTimer_->stop();
    if (!outgoing_.empty()) {
        // Behind a drawing still being sent.
        while (!due.empty()) {
            outgoing_.push_back(Outgoing{std::nullopt, std::move(due.front())});
            due.pop_front();
        }
        return;
    }
    CallBatch batch;
    while (!due.empty()) {
        PageCallQueue::Call item = std::move(due.front());
        due.pop_front();
        SendItem(batch, item);
    }
    SendBatch(batch);
}

void CMapDlg::SendItem(CallBatch& batch, PageCallQueue::Call& item) {
    if (!item.done) {
        SendCall(batch, item.script);
        return;
    }
    SendBatch(batch);
    ++scriptRuns_;
    view_->page()->runJavaScript(
        QString::fromStdString(item.script),
        [done = std::move(item.done)](const QVariant& value) { done(value); });
}

void CMapDlg::SendOutgoing() {
    if (!calls_->IsReady()) {
        return;  // a page being loaded anew: on when it has loaded
    }
    // The longest call a drawing makes, with room to spare: a batch that has
    // room for it takes one more.
    constexpr std::size_t kLongestDrawingCall = 256;
    const std::size_t limit = std::size_t(std::max(std::min(batchLimit_, kDrawingBatchLimit), 0));
    CallBatch batch;
    std::string call;
    while (!outgoing_.empty()) {
        Outgoing& next = outgoing_.front();
        if (!next.drawing) {
            SendItem(batch, next.call);
            outgoing_.pop_front();
            continue;
        }
        if (drawingBatchesOut_ >= kDrawingBatchesAhead) {
            break;  // on when the page has run one of them
        }
        bool more = true;
        while ((batch.empty() || batch.size() + kLongestDrawingCall <= limit) &&
               (more = next.drawing->Next(call))) {
            SendCall(batch, call);
        }
        if (!more) {
            outgoing_.pop_front();  // its last calls go with what follows
            continue;
        }
        const std::string script = batch.Take();
        ++scriptRuns_;
        ++drawingBatchesOut_;
        view_->page()->runJavaScript(
            QString::fromUtf8(script.data(), qsizetype(script.size())),
            [self = QPointer<CMapDlg>(this), generation = pageGeneration_](const QVariant&) {
                if (self && !self->closing_ && generation == self->pageGeneration_) {
                    --self->drawingBatchesOut_;
                    self->SendOutgoing();
                }
            });
    }
    SendBatch(batch);
}

void CMapDlg::DropOutgoing() {
    std::deque<Outgoing> dropped;
    dropped.swap(outgoing_);
    for (Outgoing& item : dropped) {
        if (item.call.done) {
            item.call.done(QVariant());
        }
    }
}

void CMapDlg::SendBatch(CallBatch& batch) {
    const std::string script = batch.Take();
    if (!script.empty()) {
        RunScript(QString::fromUtf8(script.data(), qsizetype(script.size())));
    }
}

void CMapDlg::SendCall(CallBatch& batch, std::string_view call) {
    ++callsRun_;
    if (transport_ == Transport::OneCallEach) {
        RunScript(QString::fromUtf8(call.data(), qsizetype(call.size())));
        return;
    }
    if (!batch.empty() && batch.size() + call.size() > std::size_t(batchLimit_)) {
        SendBatch(batch);
    }
    if (!batch.Add(call)) {
        // Not a plain call: it goes by itself, as written.
        SendBatch(batch);
        RunScript(QString::fromUtf8(call.data(), qsizetype(call.size())));
    }
}

bool CMapDlg::IsPlainCall(std::string_view call) {
    std::vector<std::string_view> fields;
    return SplitPlainCall(call, fields);
}

}  // namespace movra
