/*
 * Runs each address lookup on its own thread, kept in a list of jobs. The thread fills the request
 * through the shared GeocodeClient, calls the completion under callbackMutex_ unless the owner is
 * gone, and then marks its job finished. Start first joins threads that have already finished, and
 * the destructor shuts off callbacks, cancels the client's lookups and joins every remaining
 * thread.
 */
#include "geocode/AddressLookupWorker.h"

#include <utility>

namespace movra {

AddressLookupWorker::AddressLookupWorker(GeocodeConfig config,
                                         std::shared_ptr<ServiceReachability> reachability)
    : client_(std::move(config), std::move(reachability)) {}

AddressLookupWorker::~AddressLookupWorker() {
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        // Because the flag is set under callbackMutex_, any callback in progress completes first
        // and no callback starts afterwards.
        ownerGone_ = true;
    }
    client_.CancelAll();
    std::list<Job> jobs;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        // The jobs are taken out under the lock and joined without it, so the lock is not held
        // during the waits.
        jobs.swap(jobs_);
    }
    for (Job& job : jobs) {
        job.thread.join();
    }
}

void AddressLookupWorker::SetConfig(GeocodeConfig config) {
    client_.SetConfig(std::move(config));
}

void AddressLookupWorker::Start(AddressRequest request, Completion done) {
    JoinFinished();
    std::lock_guard<std::mutex> lock(jobsMutex_);
    // List nodes do not move when other jobs are added or spliced out, so the thread can keep a
    // reference to its job.
    Job& job = jobs_.emplace_back();
    try {
        job.thread = std::thread(
            [this, &job, request = std::move(request), done = std::move(done)]() mutable {
                client_.LookUpAddresses(request);
                {
                    std::lock_guard<std::mutex> callbackLock(callbackMutex_);
                    if (!ownerGone_ && done) {
                        done(std::move(request));
                    }
                }
                // The job is marked finished last, after the callback, so JoinFinished only joins
                // a thread that is about to end.
                job.finished = true;
            });
    } catch (...) {
        // If the thread cannot be started, its empty job is removed before the exception
        // continues.
        jobs_.pop_back();
        throw;
    }
}

// A finished thread still holds its resources until it is joined; a long track
// list starts one per track, so they are collected as new ones start.
void AddressLookupWorker::JoinFinished() {
    std::list<Job> finished;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            auto next = std::next(it);
            if (it->finished) {
                // splice moves the node without copying it, which matters because a Job holds a
                // thread and an atomic.
                finished.splice(finished.end(), jobs_, it);
            }
            it = next;
        }
    }
    for (Job& job : finished) {
        job.thread.join();
    }
}

}  // namespace movra
