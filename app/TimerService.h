#pragma once

// The six timers of a device session. The search for a logger is a chain of
// short timers on the UI thread: every attempt is started by a 100 ms timer, an
// opened port waits 1500 ms for an answer, and the switch to the fast line speed
// takes two 500 ms steps. The program runs them on QTimer, the tests on a
// manual clock.

namespace movra {

// Timer ids and their periods, as the session uses them.
enum TimerId : int {
    kTimerFastLinkSwitch = 1,  // reopen the port at 921600 bit/s
    kTimerHistoryQuery = 2,    // ask for the history count at the new speed
    kTimerScanSlow = 3,        // one attempt at 38400 bit/s
    kTimerScanFast = 4,        // one attempt at 115200 bit/s
    kTimerAnswerWait = 5,      // no answer from the opened port
    kTimerDriveFallback = 6,   // look for loggers mounted as removable drives
};

inline constexpr int kFastLinkSwitchPeriodMs = 500;
inline constexpr int kHistoryQueryPeriodMs = 500;
inline constexpr int kScanStepPeriodMs = 100;
inline constexpr int kAnswerWaitPeriodMs = 1500;
inline constexpr int kDriveFallbackPeriodMs = 100;

class TimerListener {
public:
    virtual ~TimerListener() = default;

    // Timer `id` elapsed. Called on the UI thread, between other events.
    virtual void OnTimer(int id) = 0;
};

class TimerService {
public:
    virtual ~TimerService() = default;

    // Starts timer `id` to fire once after `periodMs`. Starting a timer that is
    // already pending restarts it with the new period (as a window timer does).
    virtual void StartTimer(int id, int periodMs) = 0;

    // Stops timer `id` if it is pending; killing a timer that is not pending
    // does nothing.
    virtual void KillTimer(int id) = 0;

    virtual void SetListener(TimerListener* listener) = 0;
};

}  // namespace movra
