// The thread runner behind the controller's jobs: every job runs at once on a
// thread of its own, threads are reused once their job has ended, reports keep
// their order, and nothing is left running after the runner is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/WorkerRunner.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

TEST(WorkerRunnerTest, AJobThatWaitsDoesNotHoldUpTheNext) {
    ThreadWorkerRunner runner([](UiTask) {});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> secondRan;
    runner.Run([released](const PostToUi&) { released.wait(); });  // a lookup on the network
    runner.Run([&secondRan](const PostToUi&) { secondRan.set_value(); });
    EXPECT_EQ(secondRan.get_future().wait_for(10s), std::future_status::ready)
        << "the second job waited for the first";
    release.set_value();
}

TEST(WorkerRunnerTest, JobsOneAfterTheOtherShareAThread) {
    std::set<std::thread::id> threads;
    {
        ThreadWorkerRunner runner([](UiTask) {});
        for (int i = 0; i < 20; ++i) {
            std::promise<std::thread::id> ran;
            runner.Run([&ran](const PostToUi&) { ran.set_value(std::this_thread::get_id()); });
            std::future<std::thread::id> id = ran.get_future();
            ASSERT_EQ(id.wait_for(10s), std::future_status::ready);
            threads.insert(id.get());
            // The next job comes once the thread waits again.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (runner.idleThreads() == 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                    << "the thread of job " << i << " never went back to waiting";
                std::this_thread::yield();
            }
        }
        EXPECT_EQ(runner.threadsStarted(), 1u);
    }
    EXPECT_EQ(threads.size(), 1u);
}

TEST(WorkerRunnerTest, EveryJobRunsBeforeTheRunnerIsGone) {
    std::atomic<int> done{0};
    {
        ThreadWorkerRunner runner([](UiTask) {});
        for (int i = 0; i < 50; ++i) {
            runner.Run([&done](const PostToUi&) {
                std::this_thread::sleep_for(1ms);
                ++done;
            });
        }
    }
    EXPECT_EQ(done.load(), 50);
}

}  // namespace
}  // namespace movra
