#pragma once

// The calls for one of the program's web pages (the map, the driving record,
// the business-vehicle log), held while the page loads and run, in order, once
// it has. A page that could not be loaded takes no calls: what is held is
// dropped and a query answered with nothing, as a page that is not there
// would. A page whose renderer died shows nothing and takes no calls; it is
// loaded again (a few times at most), and the calls that made its content run
// again once it has, so the user gets back the page as it was.
//
// The queue decides when calls may go; the page's owner decides how they go
// (one runJavaScript each, or batched) through its sender.

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <deque>
#include <functional>
#include <string>

class QWebEngineView;

namespace movra {

class PageCallQueue : public QObject {
    Q_OBJECT

public:
    struct Call {
        std::string script;                         // UTF-8: a call, or a query's expression
        std::function<void(const QVariant&)> done;  // set for a query: gets its value
    };
    // Sends every call handed over, in order, and leaves `due` empty.
    using Sender = std::function<void(std::deque<Call>& due)>;

    // `name` starts the queue's trace lines ("map view", "report").
    PageCallQueue(QWebEngineView* view, const char* name, QObject* parent = nullptr);

    // Loads the page; calls from now on are held until it has loaded.
    void Load(const QUrl& url);
    QUrl url() const { return url_; }

    bool IsReady() const { return state_ == State::Ready; }
    bool HasFailed() const { return state_ == State::Failed; }

    // Holds a call or query until Send; a page that could not be loaded drops
    // the call and answers the query with nothing at once.
    void Add(Call call);
    // Adds `script` as the page's whole content: it replaces the content given
    // before and is what runs again after the page is loaded anew.
    void AddContent(std::string script);
    // Hands what is held to the sender, once the page is ready.
    void Send();

    // Default: each call in a runJavaScript of its own.
    void SetSender(Sender sender) { sender_ = std::move(sender); }

signals:
    // The page has loaded (ok) or could not be loaded; held calls have been
    // sent or dropped.
    void pageLoaded(bool ok);

private:
    enum class State { Loading, Ready, Failed };

    void OnLoadFinished(bool ok);
    void OnRendererEnded();
    void SendEach(std::deque<Call>& due);

    QWebEngineView* view_;
    const char* name_;
    QUrl url_;
    State state_ = State::Loading;
    std::deque<Call> held_;
    Sender sender_;
    std::string content_;
    bool contentHeld_ = false;
    static constexpr int kMaxReloads = 3;
    int reloads_ = 0;
};

}  // namespace movra
