#pragma once

// What the benchmarks of the whole main window share: waiting on the event
// loop for a condition, and asking the map page for a value.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <optional>

#include "views/CMapDlg.h"

namespace movra::bench {

// Runs the event loop until `done` holds or `ms` have passed, looking every
// few milliseconds (without spinning: the window shares the machine).
inline bool WaitFor(const std::function<bool()>& done, int ms) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            ok = true;
            loop.quit();
        } else if (clock.elapsed() > ms) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return ok;
}

// A value of the page, read after every map call made so far.
inline std::optional<QVariant> Ask(CMapDlg& map, const QString& expression, int ms = 120000) {
    std::optional<QVariant> answer;
    map.Query(expression, [&answer](const QVariant& value) { answer = value; });
    if (!WaitFor([&] { return answer.has_value(); }, ms)) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace movra::bench
