/*
 * Holds JavaScript calls for a QWebEngineView until its page has loaded. Add keeps the calls, and
 * Send runs them as one batch once state_ is Ready. A failed load answers and drops them. A
 * crashed renderer reloads the page with its content script put back first.
 */
#include "views/PageCallQueue.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <utility>

#include "base/Trace.h"

namespace movra {

PageCallQueue::PageCallQueue(QWebEngineView* view, const char* name, QObject* parent)
    : QObject(parent), view_(view), name_(name) {
    // Any navigation, not only Load, makes calls wait again.
    connect(view_, &QWebEngineView::loadStarted, this, [this] { state_ = State::Loading; });
    connect(view_, &QWebEngineView::loadFinished, this, &PageCallQueue::OnLoadFinished);
    connect(view_->page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A normal renderer exit is ignored; any other ending triggers a reload.
                if (status != QWebEnginePage::NormalTerminationStatus) {
                    OnRendererEnded();
                }
            });
}

void PageCallQueue::Load(const QUrl& url) {
    url_ = url;
    state_ = State::Loading;
    tracef("%s: loading %s\r\n", name_, qUtf8Printable(url.toString()));
    view_->load(url);
}

void PageCallQueue::Add(Call call) {
    // After a failed load a call is not held: its callback gets an empty QVariant at once.
    if (state_ == State::Failed) {
        if (call.done) {
            call.done(QVariant());
        }
        return;
    }
    // A call is held even when the page is Ready; it goes out at the next Send.
    held_.push_back(std::move(call));
}

void PageCallQueue::AddContent(std::string script) {
    // content_ is kept for a reload. contentHeld_ records that a copy still sits in held_, and it
    // is false after a failed load because Add drops the call.
    content_ = script;
    contentHeld_ = state_ != State::Failed;
    Add(Call{std::move(script), nullptr});
}

void PageCallQueue::Send() {
    if (state_ != State::Ready) {
        return;
    }
    // Every held call, the content included, goes out now.
    contentHeld_ = false;
    if (held_.empty()) {
        return;
    }
    std::deque<Call> due;
    due.swap(held_);
    // sender_, when set, takes the whole batch instead of each call being sent.
    if (sender_) {
        sender_(due);
    } else {
        SendEach(due);
    }
}

void PageCallQueue::SendEach(std::deque<Call>& due) {
    while (!due.empty()) {
        Call call = std::move(due.front());
        due.pop_front();
        const QString script = QString::fromStdString(call.script);
        if (call.done) {
            view_->page()->runJavaScript(script, std::move(call.done));
        } else {
            view_->page()->runJavaScript(script);
        }
    }
}

void PageCallQueue::OnLoadFinished(bool ok) {
    if (ok) {
        state_ = State::Ready;
        tracef("%s: %s loaded\r\n", name_, qUtf8Printable(url_.toString()));
        Send();
    } else {
        // An unreachable page leaves an empty view; its calls are lost, as
        // they would be against a page that is not there.
        state_ = State::Failed;
        tracef("%s: %s could not be loaded; %zu held calls dropped\r\n", name_,
               qUtf8Printable(url_.toString()), held_.size());
        std::deque<Call> dropped;
        dropped.swap(held_);
        for (Call& call : dropped) {
            if (call.done) {
                call.done(QVariant());
            }
        }
        contentHeld_ = false;
    }
    emit pageLoaded(ok);
}

void PageCallQueue::OnRendererEnded() {
    // If the page was never loaded, or the renderer has ended more than kMaxReloads times, the
    // view is left as it is.
    if (!url_.isValid() || ++reloads_ > kMaxReloads) {
        return;
    }
    tracef("%s: the page's renderer ended; loading the page again\r\n", name_);
    // What the page showed went with its renderer: its content runs first
    // on the new page, before the calls made since.
    if (!content_.empty() && !contentHeld_) {
        // contentHeld_ keeps content that is still waiting from being queued twice.
        held_.push_front(Call{content_, nullptr});
        contentHeld_ = true;
    }
    Load(url_);
}

}  // namespace movra
