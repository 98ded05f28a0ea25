#include "app/WorkerRunner.h"

#include <algorithm>
#include <utility>

namespace movra {

ThreadWorkerRunner::ThreadWorkerRunner(PostToUi uiPost) : uiPost_(std::move(uiPost)) {}

ThreadWorkerRunner::~ThreadWorkerRunner() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void ThreadWorkerRunner::Run(WorkerJob job) {
    ReapFinished();
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back([this, job = std::move(job)] {
        job(uiPost_);
        std::lock_guard<std::mutex> finishedLock(mutex_);
        finished_.push_back(std::this_thread::get_id());
    });
}

// Threads that have ended are joined on the next Run, so a long session does
// not collect thread handles.
void ThreadWorkerRunner::ReapFinished() {
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (std::find(finished_.begin(), finished_.end(), it->get_id()) != finished_.end()) {
                finished_.erase(std::find(finished_.begin(), finished_.end(), it->get_id()));
                done.push_back(std::move(*it));
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::thread& thread : done) {
        thread.join();
    }
}

}  // namespace movra
