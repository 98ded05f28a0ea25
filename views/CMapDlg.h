#pragma once

// The map view beside the track panel: a web view showing the map page, and
// one operation for the rest of the program, ExecuteScript, which runs a map
// call ("update()", "pushRawPos('0','37.5','127.1')", ...) in that page.
//
// Calls made before the page has finished loading are held and run, in order,
// once it has (PageCallQueue, shared with the report pages). Calls are not sent one by one: the
// calls that pile up during one turn of the event loop (a whole drawing step, or a loader's stream
// of calls) go to the page together, in as few runJavaScript calls as the batch size allows, in the
// order they were made. A drawing sequence (a full logger memory is half a million calls) goes in
// smaller batches, made as they go and never more than two ahead of the page, so that the window
// and the page keep turning while it goes; whatever is called or asked for meanwhile goes after
// it. Each call runs in a try block of its own, so a call the page rejects is lost alone, as it
// would be on its own. The page needs nothing for this beyond the map functions themselves. A call
// that is not a plain function call with quoted arguments (the form of every map call) is sent by
// itself, so it cannot spoil the calls around it.
//
// The program reads nothing back from the page but that it has run a drawing
// batch; Query exists for tests and diagnostics and is ordered after every
// call made before it.

#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/MapCalls.h"
#include "views/PageCallQueue.h"

class QTimer;
class QWebEngineView;

namespace movra {

class CMapDlg : public QWidget {
    Q_OBJECT

public:
    enum class Transport {
        Batched,     // the program's way
        OneCallEach  // one runJavaScript per call; only for comparison in the benchmark
    };

    explicit CMapDlg(QWidget* parent = nullptr);
    ~CMapDlg() override;

    // Loads the map page; calls made from now on are held until it has loaded.
    void Navigate(const QUrl& url);
    QUrl url() const;

    // Runs one map call in the page (see the class comment for when).
    void ExecuteScript(std::string_view script);
    // Runs the calls in order; they leave together with any calls still held.
    void ExecuteScripts(const std::vector<std::string>& scripts);
    // Runs the calls of a drawing sequence in order, a few batches ahead of the page.
    void ExecuteDrawing(DrawingSequence drawing);

    // Swaps the page's tile layer (empty url: none) over what is drawn, loaded
    // through `tileRoute` when given (the program's tile cache); a page from
    // elsewhere without that function ignores it.
    void SetTiles(const QString& tileUrl, const QString& attribution,
                  const QString& tileRoute = QString());

    // Evaluates `expression` in the page after every call made so far and hands
    // its value to `done` (on this thread). Held like a call while the page loads.
    void Query(const QString& expression, std::function<void(const QVariant&)> done);

    bool IsPageReady() const;
    bool HasPageFailed() const;

    void SetTransport(Transport transport) { transport_ = transport; }
    // Characters of script per runJavaScript call, at most (one call always fits).
    void SetBatchLimit(int characters) { batchLimit_ = characters; }

    // Counts runJavaScript calls, for tests and the benchmark.
    long long scriptRuns() const { return scriptRuns_; }
    long long callsRun() const { return callsRun_; }

    QWebEngineView* view() const { return view_; }

    // True for "name('a','b',...)" with no quote, backslash, line break or
    // other control character inside an argument: such a call cannot reach
    // beyond itself in a batch.
    static bool IsPlainCall(std::string_view call);

signals:
    // The page has loaded (ok) or could not be loaded; held calls have been sent
    // or dropped.
    void pageLoaded(bool ok);
    // The user clicked the track of the profile on the map, nearest to fix
    // `fix` (numbers as the page wrote them: check them before use).
    void trackFixPicked(int track, int fix);

private:
    class CallBatch;

    // What waits behind a drawing that is still being sent: more drawings,
    // calls and queries, in the order they were made.
    struct Outgoing {
        std::optional<DrawingSequence> drawing;
        PageCallQueue::Call call;
    };

    void ScheduleFlush();
    void Flush();
    // Sends what waits in outgoing_ until a drawing has its batches ahead of
    // the page; the page's answer to one of them sends more.
    void SendOutgoing();
    void DropOutgoing();
    void SendCalls(std::deque<PageCallQueue::Call>& due);
    // A held call into the batch, or a query after it.
    void SendItem(CallBatch& batch, PageCallQueue::Call& item);
    void RunScript(const QString& script);
    // A call into the batch being filled (sent first when the call would not
    // fit), or by itself when it is no plain call.
    void SendCall(CallBatch& batch, std::string_view call);
    void SendBatch(CallBatch& batch);

    QWebEngineView* view_ = nullptr;
    PageCallQueue* calls_ = nullptr;
    QTimer* flushTimer_ = nullptr;
    std::deque<Outgoing> outgoing_;
    // A drawing goes in batches of this size at most, and only this many ahead
    // of the page: a page that has a queue of them paints nothing until it has
    // run them all.
    static constexpr int kDrawingBatchLimit = 1 << 17;
    static constexpr int kDrawingBatchesAhead = 2;
    int drawingBatchesOut_ = 0;
    int pageGeneration_ = 0;  // counts the page's loads: batches out belong to one
    bool closing_ = false;
    Transport transport_ = Transport::Batched;
    int batchLimit_ = 1 << 19;
    long long scriptRuns_ = 0;
    long long callsRun_ = 0;
};

}  // namespace movra
