/*
 * Runs jobs on threads that are reused but never end before destruction. Run queues a job and
 * either wakes an idle thread or starts a new one; Serve drains the shared queue and then waits.
 * JobOwner wraps jobs so that their UI reports are dropped once the owner is gone.
 */
#include "app/WorkerRunner.h"

#include <utility>

namespace movra {

ThreadWorkerRunner::ThreadWorkerRunner(PostToUi uiPost) : uiPost_(std::move(uiPost)) {}

ThreadWorkerRunner::~ThreadWorkerRunner() {
    // The threads are moved out under the lock and joined without it, because serving threads need
    // the mutex to finish.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void ThreadWorkerRunner::Run(WorkerJob job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ > 0) {
        // A waiting thread takes it; counted off here so that the next Run,
        // before that thread has woken, starts a thread of its own.
        --idle_;
        wake_.notify_one();
    } else {
        threads_.emplace_back([this] { Serve(); });
    }
}

std::size_t ThreadWorkerRunner::threadsStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

std::size_t ThreadWorkerRunner::idleThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_;
}

void ThreadWorkerRunner::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // The queue is drained before stopping_ is checked, so jobs queued before destruction
        // still run.
        while (!jobs_.empty()) {
            WorkerJob job = std::move(jobs_.front());
            jobs_.pop_front();
            // The job runs unlocked, so other threads can queue and take jobs meanwhile.
            lock.unlock();
            job(uiPost_);
            job = nullptr;  // what the job holds goes now, not when the next comes
            lock.lock();
        }
        if (stopping_) {
            return;
        }
        ++idle_;
        wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    }
}

void JobOwner::Run(Job job) {
    // The job keeps a weak handle to alive_ and its own share of the cancel flag, so the flag
    // stays valid after the owner is destroyed.
    workers_.Run([alive = std::weak_ptr<int>(alive_), cancel = cancel_,
                  job = std::move(job)](const PostToUi& post) {
        // Each report checks the weak handle when it runs on the UI thread, so a task whose owner
        // is gone by then is skipped.
        const Report report = [&post, alive](UiTask task) {
            post([alive, task = std::move(task)] {
                if (alive.lock()) {
                    task();
                }
            });
        };
        job(report, *cancel);
    });
}

}  // namespace movra
