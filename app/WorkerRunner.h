#pragma once

// Work that must not block the UI thread (decoding a memory image, looking up
// addresses, reading files) runs as a job on a worker thread. A job never
// touches the controller: it posts reports, small closures that the runner
// runs later on the UI thread, in the order they were posted. The job owns
// everything it reads (copies made before it starts), so nothing is shared
// with the UI thread while it runs.
//
// A job may outlive the controller that started it (closing the program while
// an address lookup waits on the network). The controller therefore wraps the
// reports it posts so that they do nothing once it is gone, and hands every
// job a cancel flag that it sets when it is destroyed; a runner need not know
// either.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace movra {

using UiTask = std::function<void()>;

// Posts a task to the UI thread. Safe to call from any thread; tasks run in
// the order they were posted.
using PostToUi = std::function<void(UiTask)>;

using WorkerJob = std::function<void(const PostToUi& post)>;

class WorkerRunner {
public:
    virtual ~WorkerRunner() = default;

    // Runs `job` off the UI thread (it may start at once or later). Every task
    // the job posts runs on the UI thread, after the call that started the job
    // has returned, in posting order.
    virtual void Run(WorkerJob job) = 0;
};

// A runner on plain threads: one thread per job, reports handed to `uiPost`,
// which puts a task into the UI thread's event queue (the Qt side uses a queued
// invocation on the application object). The destructor waits for jobs that
// are still running, so set their cancel flags first.
class ThreadWorkerRunner : public WorkerRunner {
public:
    explicit ThreadWorkerRunner(PostToUi uiPost);
    ~ThreadWorkerRunner() override;

    ThreadWorkerRunner(const ThreadWorkerRunner&) = delete;
    ThreadWorkerRunner& operator=(const ThreadWorkerRunner&) = delete;

    void Run(WorkerJob job) override;

private:
    void ReapFinished();

    PostToUi uiPost_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
};

}  // namespace movra
