/*
 * Runs the address lookup worker against a local loopback HTTP server whose handler tells requests
 * apart by the x value in their query. The tests check three things: that several lookups run at
 * the same time and each gets its own start and end addresses on a thread other than the test's,
 * that destroying the worker cancels requests in flight without calling back, and that destroying
 * it waits for a callback already running. Each test points its config at the server's base URL
 * and has its own ServiceReachability.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "geocode/AddressLookupWorker.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequest;
using test::LoopbackServer;

// The address goes into the JSON as it is, so it must be text that needs no escaping.
std::string AddressAnswer(const std::string& address) {
    return R"({"documents":[{"address":{"address_name":")" + address + R"("}}]})";
}

// The query's x value ("x=127.000000&..." → "127.000000").
std::string QueryX(const std::string& target) {
    // When no '&' follows, find gives npos and substr takes the rest of the target.
    const std::size_t start = target.find("x=") + 2;
    return target.substr(start, target.find('&', start) - start);
}

class AddressLookupWorkerTest : public testing::Test {
protected:
    // Both spellings are set so that no proxy from the environment takes the requests meant for
    // the loopback server.
    static void SetUpTestSuite() {
        setenv("NO_PROXY", "127.0.0.1", 1);
        setenv("no_proxy", "127.0.0.1", 1);
    }

    GeocodeConfig Config(const std::string& baseUrl) const {
        GeocodeConfig config;
        config.baseUrl = baseUrl;
        config.connectTimeout = 1s;
        config.totalTimeout = 15s;
        return config;
    }

    // Each test has its own hold-off state, untouched by the others.
    std::shared_ptr<ServiceReachability> reachability_ = std::make_shared<ServiceReachability>();
};

// Shared between the worker's callback threads and the test thread, with every field guarded by
// the mutex. Entries are keyed by startLon, the only value that tells the lookups apart.
struct Results {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<double, AddressRequest> byStartLon;
    std::map<double, std::thread::id> threads;
};

TEST_F(AddressLookupWorkerTest, SeveralLookupsRunAtOnceAndEachGetsItsOwnAddresses) {
    constexpr int kLookups = 4;
    // The server holds every start point's answer until all start requests are
    // in: lookups that ran one after another would never get there.
    std::mutex gateMutex;
    std::condition_variable gateOpen;
    int startsSeen = 0;
    LoopbackServer server([&](const HttpRequest& request) {
        const std::string x = QueryX(request.target);
        // The end points are 30 to 33, so only start x values begin with "12". An rfind at
        // position 0 tests for that prefix.
        const bool start = x.rfind("12", 0) == 0;  // start points are 120.0 .. 123.0
        if (start) {
            std::unique_lock<std::mutex> lock(gateMutex);
            ++startsSeen;
            gateOpen.notify_all();
            // If the lookups ran one after another, the first start request would wait out the 10
            // s alone and get 503, and its address would not match.
            if (!gateOpen.wait_for(lock, 10s, [&] { return startsSeen == kLookups; })) {
                return HttpReply{503, ""};
            }
        }
        return HttpReply{200, AddressAnswer((start ? "start " : "end ") + x)};
    });

    Results results;
    {
        // The worker's scope ends before that of results, which the callbacks reach by reference.
        AddressLookupWorker worker(Config(server.BaseUrl()), reachability_);
        for (int i = 0; i < kLookups; ++i) {
            AddressRequest request;
            request.startLon = 120.0 + i;
            request.endLon = 30.0 + i;
            worker.Start(request, [&results](AddressRequest done) {
                std::lock_guard<std::mutex> lock(results.mutex);
                results.threads[done.startLon] = std::this_thread::get_id();
                results.byStartLon[done.startLon] = std::move(done);
                results.changed.notify_all();
            });
        }
        std::unique_lock<std::mutex> lock(results.mutex);
        ASSERT_TRUE(results.changed.wait_for(
            lock, 30s, [&] { return results.byStartLon.size() == kLookups; }));
    }

    for (int i = 0; i < kLookups; ++i) {
        const AddressRequest& done = results.byStartLon.at(120.0 + i);
        // The query carries six decimals, so 121.0 becomes "121.000000", which matches
        // to_string(121) followed by ".000000".
        EXPECT_EQ(done.startAddress, "start " + std::to_string(120 + i) + ".000000");
        EXPECT_EQ(done.endAddress, "end " + std::to_string(30 + i) + ".000000");
        EXPECT_EQ(done.endLon, 30.0 + i);
        EXPECT_NE(results.threads.at(120.0 + i), std::this_thread::get_id());
    }
}

TEST_F(AddressLookupWorkerTest, DestructionCancelsRunningLookupsWithoutCallingBack) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply{200, "", true}; });
    // Held by a shared_ptr because a detached destroyer thread may still run callbacks after this
    // test returns.
    auto callbacks = std::make_shared<std::atomic<int>>(0);
    // The service would be waited for far longer than the test waits: only
    // cancelling can end the destruction in time.
    GeocodeConfig config = Config(server.BaseUrl());
    config.totalTimeout = 1h;
    auto worker = std::make_unique<AddressLookupWorker>(config, reachability_);
    for (int i = 0; i < 2; ++i) {
        AddressRequest request;
        request.startLon = 127.0 + i;
        worker->Start(request, [callbacks](AddressRequest) { ++*callbacks; });
    }
    // Both lookups must be in flight when the worker is destroyed.
    ASSERT_TRUE(server.WaitForRequests(2));

    // Destroyed on a thread of its own, so the test can give up waiting.
    auto destroyed = std::make_shared<std::promise<void>>();
    std::future<void> done = destroyed->get_future();
    std::thread destroyer([worker = std::move(worker), destroyed]() mutable {
        worker.reset();
        destroyed->set_value();
    });
    // A 60 s wait is far below the one-hour total timeout, so finishing in time means the requests
    // were cancelled.
    if (done.wait_for(60s) != std::future_status::ready) {
        destroyer.detach();  // still held by the service; it owns all it touches
        FAIL() << "destroying the worker waited for the service instead of cancelling";
    }
    destroyer.join();

    EXPECT_EQ(*callbacks, 0);
    // Nothing was left running to ask the server for the end points.
    ASSERT_TRUE(server.SettleRequests());
    // Only the two start requests arrived; no end-point request followed them.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(AddressLookupWorkerTest, DestructionWaitsForARunningCallback) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply{200, AddressAnswer("a")}; });
    // These flags are atomic because the callback thread sets them and the test thread reads them.
    std::atomic<bool> inCallback{false};
    std::atomic<bool> callbackDone{false};
    auto worker = std::make_unique<AddressLookupWorker>(Config(server.BaseUrl()), reachability_);
    worker->Start(AddressRequest{}, [&](AddressRequest) {
        inCallback = true;
        std::this_thread::sleep_for(300ms);
        callbackDone = true;
    });
    // Polls for about 10 s at most for the callback to begin.
    for (int i = 0; i < 10000 && !inCallback; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(inCallback);
    // The reset happens while the callback is still sleeping. Had the destructor not waited,
    // callbackDone would still be false here.
    worker.reset();
    EXPECT_TRUE(callbackDone);
}

}  // namespace
}  // namespace movra
