#include "platform/QtTimerService.h"

namespace movra::platform {

QtTimerService::~QtTimerService() {
    for (auto& [id, timer] : timers_) {
        timer->stop();
    }
}

void QtTimerService::StartTimer(int id, int periodMs) {
    std::unique_ptr<QTimer>& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        // The periods are 100 ms to 1500 ms; a coarse timer may fire 5 % late,
        // which stretches a search without reason.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
            if (listener_ != nullptr) {
                listener_->OnTimer(id);
            }
        });
    }
    timer->start(periodMs);  // restarts a pending timer, as a window timer does
}

void QtTimerService::KillTimer(int id) {
    const auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second->stop();
    }
}

bool QtTimerService::IsPending(int id) const {
    const auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

}  // namespace movra::platform
