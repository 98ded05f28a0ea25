/*
 * Keeps one held-off base URL and the moment its hold-off ends, all under one mutex, so lookups on
 * any thread see the same state; each call reads the injected clock.
 */
#include "geocode/ServiceReachability.h"

#include <utility>

namespace movra {

ServiceReachability::ServiceReachability(Clock clock, std::chrono::steady_clock::duration holdOff)
    : clock_(std::move(clock)), holdOff_(holdOff) {}

std::shared_ptr<ServiceReachability> ServiceReachability::Shared() {
    // A function-local static is built once, on first call, even when several threads call at
    // once; every later call returns that same instance.
    static const std::shared_ptr<ServiceReachability> shared =
        std::make_shared<ServiceReachability>();
    return shared;
}

bool ServiceReachability::IsHeldOff(const std::string& baseUrl) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty base URL is never held off, and time past heldUntil_ ends the hold-off without
    // anyone clearing it.
    return !unreachableUrl_.empty() && unreachableUrl_ == baseUrl && clock_() < heldUntil_;
}

void ServiceReachability::MarkUnreachable(const std::string& baseUrl) {
    std::lock_guard<std::mutex> lock(mutex_);
    unreachableUrl_ = baseUrl;
    // Every mark restarts the full hold-off from now and replaces any URL held before.
    heldUntil_ = clock_() + holdOff_;
}

void ServiceReachability::MarkReachable(const std::string& baseUrl) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An answer from a different URL leaves the held one untouched.
    if (unreachableUrl_ == baseUrl) {
        unreachableUrl_.clear();
    }
}

}  // namespace movra
