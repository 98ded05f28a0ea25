#pragma once

// Runs address lookups off the caller's thread: one thread per request, each
// handing its filled request to the completion callback the caller gave. The
// controller's callback posts the request to its own thread and raises
// AddressesResolved there; the callback itself runs on the lookup thread and
// should only hand over.
//
// Lifetime: the destructor cancels every running lookup, waits until no
// callback is running and joins the threads. Cancelled lookups end within
// moments (the client interrupts its network wait), so closing the program does
// not wait for the service, and no thread outlives the worker: nothing touches
// freed memory, and no callback is called once the destructor has begun.
// An owner declares the worker after everything its callback uses, so that the
// worker is destroyed first.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "geocode/GeocodeClient.h"
#include "geocode/AddressRequest.h"

namespace movra {

class AddressLookupWorker {
public:
    // Receives the request with both addresses filled in (an address or "No Data").
    using Completion = std::function<void(AddressRequest)>;

    explicit AddressLookupWorker(
        GeocodeConfig config = {},
        std::shared_ptr<ServiceReachability> reachability = ServiceReachability::Shared());
    ~AddressLookupWorker();
    AddressLookupWorker(const AddressLookupWorker&) = delete;
    AddressLookupWorker& operator=(const AddressLookupWorker&) = delete;

    // For lookups started afterwards.
    void SetConfig(GeocodeConfig config);

    // Looks up the request's two addresses on a new thread and calls `done` with
    // the filled copy from that thread. Several lookups may run at once. Must not
    // be called during or after destruction; the worker must not be destroyed
    // from inside a callback. Throws std::system_error when no thread can be
    // started.
    void Start(AddressRequest request, Completion done);

private:
    struct Job {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void JoinFinished();

    GeocodeClient client_;
    // Held while a callback runs; the destructor takes it to shut callbacks off.
    std::mutex callbackMutex_;
    bool ownerGone_ = false;
    std::mutex jobsMutex_;
    std::list<Job> jobs_;
};

}  // namespace movra
