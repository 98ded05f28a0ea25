#pragma once

// The session's timers on QTimer: one single-shot timer per id, on the thread
// that owns the service (the UI thread), so a timer never fires in the middle
// of another event's handling.

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "app/TimerService.h"

namespace movra::platform {

class QtTimerService : public TimerService {
public:
    QtTimerService() = default;
    ~QtTimerService() override;

    void StartTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    void SetListener(TimerListener* listener) override { listener_ = listener; }

    bool IsPending(int id) const;

private:
    std::map<int, std::unique_ptr<QTimer>> timers_;
    TimerListener* listener_ = nullptr;
};

}  // namespace movra::platform
