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

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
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

// A runner on plain threads: every job gets a thread of its own at once (a
// job waiting on the network never holds up the next), and reports go to
// `uiPost`, which puts a task into the UI thread's event queue (the Qt side
// uses a queued invocation on the application object). A thread whose job
// has ended waits for the next job instead of ending: an address lookup chain
// runs a job per track, and starting a thread for each cost more than the
// job. The destructor lets the jobs still queued or running finish and joins
// every thread, so set their cancel flags first.
class ThreadWorkerRunner : public WorkerRunner {
public:
    explicit ThreadWorkerRunner(PostToUi uiPost);
    ~ThreadWorkerRunner() override;

    ThreadWorkerRunner(const ThreadWorkerRunner&) = delete;
    ThreadWorkerRunner& operator=(const ThreadWorkerRunner&) = delete;

    void Run(WorkerJob job) override;

    // For the tests: threads started so far, and those waiting for a job.
    std::size_t threadsStarted() const;
    std::size_t idleThreads() const;

private:
    void Serve();

    PostToUi uiPost_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WorkerJob> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;  // threads waiting for a job that no Run has woken yet
    bool stopping_ = false;
};

// The controller's side of that promise. Each of its collaborators that starts
// jobs owns one of these: a job started through it posts reports that run
// only while the owner exists, and sees the cancel flag the owner sets when it
// goes. Everything here is called on the UI thread; the job gets copies of what
// it needs, never the owner.
class JobOwner {
public:
    // Posts a task to the UI thread that runs only while the owner exists.
    using Report = std::function<void(UiTask)>;
    using Job = std::function<void(const Report& report, const std::atomic<bool>& cancel)>;

    explicit JobOwner(WorkerRunner& workers) : workers_(workers) {}
    ~JobOwner() { cancel_->store(true); }

    JobOwner(const JobOwner&) = delete;
    JobOwner& operator=(const JobOwner&) = delete;

    void Run(Job job);

private:
    WorkerRunner& workers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace movra
