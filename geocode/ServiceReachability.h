#pragma once

// Remembers that the geocoding service could not be reached at all (no name
// resolution, no route, connection refused or no connection within the connect
// time limit). For the next 60 seconds lookups at that base URL give "No Data"
// at once: on a computer without network a long track list would otherwise wait
// for a time-out per point and stall the progress display for minutes.
//
// One instance is shared by every lookup in the process (Shared()); tests make
// their own with a clock they move by hand. Thread-safe.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace movra {

class ServiceReachability {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds kHoldOff{60};

    explicit ServiceReachability(Clock clock = &std::chrono::steady_clock::now,
                                 std::chrono::steady_clock::duration holdOff = kHoldOff);

    // The instance every client uses unless it is given another.
    static std::shared_ptr<ServiceReachability> Shared();

    // True while lookups at this base URL are to be skipped.
    bool IsHeldOff(const std::string& baseUrl) const;

    void MarkUnreachable(const std::string& baseUrl);
    // An answer came back (whatever its content): the service is there.
    void MarkReachable(const std::string& baseUrl);

private:
    Clock clock_;
    std::chrono::steady_clock::duration holdOff_;
    mutable std::mutex mutex_;
    // Only the base URL that failed last is held off: a changed GEOCODE_URL
    // setting is tried at once.
    std::string unreachableUrl_;
    std::chrono::steady_clock::time_point heldUntil_{};
};

}  // namespace movra
