/*
 * Runs GeocodeClient::LookUpAddresses against a LoopbackServer on 127.0.0.1. Each lookup sends one
 * GET for the start point and then one for the end point, and fills startAddress and endAddress,
 * with "No Data" for any point that fails. The fixture shares one ServiceReachability among all
 * lookups in a test, driven by a clock the test moves by hand. This lets the hold-off after an
 * unreachable service be checked without waiting. The cases cover the request's form, how answers
 * and statuses map to addresses, timeouts, refused and stalled connections, rejected settings,
 * trace output, number formatting under a comma locale, and certificate checks.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackServer.h"
#include "base/Trace.h"
#include "geocode/GeocodeClient.h"
#include "tests/support/DecimalCommaLocale.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::HttpReply;
using test::HttpRequest;
using test::LoopbackServer;
using test::LoopbackUrl;

// The example point and a second one.
constexpr double kStartLon = 127.0276;
constexpr double kStartLat = 37.4979;
constexpr double kEndLon = 126.978;
constexpr double kEndLat = 37.5665;
// Coordinates are written with six decimals, so 127.0276 appears as 127.027600.
const std::string kStartTarget =
    "/v2/local/geo/coord2address.json?x=127.027600&y=37.497900&input_coord=WGS84";
const std::string kEndTarget =
    "/v2/local/geo/coord2address.json?x=126.978000&y=37.566500&input_coord=WGS84";

// The road address holds the given text and the lot address holds "lot", so a result equal to the
// text shows that the road address won. The text is spliced in raw and must not contain quotes or
// backslashes.
std::string AddressAnswer(const std::string& address) {
    return R"({"meta":{"total_count":1},"documents":[{"road_address":{"address_name":")" + address +
           R"(","zone_no":"06232"},"address":{"address_name":"lot"}}]})";
}

// An answer with no documents, so it gives "No Data" whatever the status.
const std::string kErrorAnswer = R"({"errorType":"InvalidArgument","message":"bad x"})";

AddressRequest ExampleRequest() {
    AddressRequest request;
    request.startLon = kStartLon;
    request.startLat = kStartLat;
    request.endLon = kEndLon;
    request.endLat = kEndLat;
    return request;
}

class GeocodeClientTest : public ::testing::Test {
protected:
    // Runs once for the suite. Both spellings are set because either may be read.
    static void SetUpTestSuite() {
        // A proxy from the environment must not catch the loopback requests.
        setenv("NO_PROXY", "127.0.0.1", 1);
        setenv("no_proxy", "127.0.0.1", 1);
    }

    GeocodeConfig Config(const std::string& baseUrl) const {
        GeocodeConfig config;
        config.baseUrl = baseUrl;
        config.connectTimeout = 1s;
        config.totalTimeout = 5s;
        return config;
    }

    // A new client is made for each lookup, but all of them share reachability_. A hold-off
    // recorded by one lookup therefore applies to the next lookup in the same test, and each test
    // starts with a fresh fixture.
    AddressRequest LookUp(const GeocodeConfig& config) {
        GeocodeClient client(config, reachability_);
        AddressRequest request = ExampleRequest();
        client.LookUpAddresses(request);
        return request;
    }

    // Moves only the reachability's clock; real time is untouched.
    void Advance(std::chrono::steady_clock::duration step) { *now_ += step; }

    // Starts at a default-constructed time point. The lambda below keeps its own copy of the
    // pointer, so the clock lives as long as the reachability does.
    std::shared_ptr<std::chrono::steady_clock::time_point> now_ =
        std::make_shared<std::chrono::steady_clock::time_point>();
    std::shared_ptr<ServiceReachability> reachability_ =
        std::make_shared<ServiceReachability>([now = now_] { return *now; });
};

TEST_F(GeocodeClientTest, StartThenEndRequestWithExactPathQueryAndKeyHeader) {
    LoopbackServer server([](const HttpRequest& request) {
        return HttpReply{200, AddressAnswer(request.target == kStartTarget ? "start" : "end")};
    });
    GeocodeConfig config = Config(server.BaseUrl() + "/");  // a trailing slash is not doubled
    // The header check below expects exactly this default key.
    ASSERT_EQ(config.key, kDefaultGeocodeKey);

    const AddressRequest result = LookUp(config);

    EXPECT_EQ(result.startAddress, "start");
    EXPECT_EQ(result.endAddress, "end");
    // Two requests, start first, prove the order of the calls.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "GET " + kStartTarget + " HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET " + kEndTarget + " HTTP/1.1");
    for (const HttpRequest& request : requests) {
        EXPECT_TRUE(
            request.HasHeaderLine("Authorization: KakaoAK 5f0c2a9e7d31b8466e0a9c3f1b72d4e8"))
            << request.requestLine;
    }
}

struct ServiceCase {
    const char* name;
    HttpReply reply;
    std::string expected;
};

// Any status other than 200 gives "No Data", even with a valid address in the body (401, 302). A
// 302 is not followed, so the server sees exactly two requests.
const ServiceCase kServiceCases[] = {
    {"SpacesInTheAddress",
     {200, AddressAnswer("서울 강남구 강남대로 396")},
     "서울 강남구 강남대로 396"},
    {"FullStopIsKept", {200, AddressAnswer("12 Main St. Apt. 4")}, "12 Main St. Apt. 4"},
    {"KoreanTextIntact",
     {200, AddressAnswer("경기도 성남시 분당구 판교역로 235 에이치스퀘어 N동")},
     "경기도 성남시 분당구 판교역로 235 에이치스퀘어 N동"},
    {"ErrorObject", {400, kErrorAnswer}, "No Data"},
    {"ErrorObjectWithStatus200", {200, kErrorAnswer}, "No Data"},
    {"AddressWithAnErrorStatus", {401, AddressAnswer("서울")}, "No Data"},
    {"ServerErrorWithoutBody", {500, ""}, "No Data"},
    {"EmptyAnswer", {200, ""}, "No Data"},
    {"HtmlInsteadOfJson", {200, "<html><body>Bad Gateway</body></html>"}, "No Data"},
    {"Redirect", {302, AddressAnswer("서울")}, "No Data"},
};

class ServiceAnswerTest : public GeocodeClientTest,
                          public ::testing::WithParamInterface<ServiceCase> {};

// Every request gets the same reply, so both points must come out the same.
TEST_P(ServiceAnswerTest, BothPointsGetWhatTheAnswerSays) {
    LoopbackServer server([](const HttpRequest&) { return GetParam().reply; });
    const AddressRequest result = LookUp(Config(server.BaseUrl()));
    EXPECT_EQ(result.startAddress, GetParam().expected);
    EXPECT_EQ(result.endAddress, GetParam().expected);
    // A bad answer for the start point does not stop the end point from being asked.
    EXPECT_EQ(server.Requests().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ServiceAnswerTest, ::testing::ValuesIn(kServiceCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The failure is kept per point: the end lookup is unaffected.
TEST_F(GeocodeClientTest, ErrorForTheStartPointSpoilsOnlyTheStartPoint) {
    LoopbackServer server([](const HttpRequest& request) {
        return request.target == kStartTarget
                   ? HttpReply{400, kErrorAnswer}
                   : HttpReply{200, AddressAnswer("서울 중구 세종대로 110")};
    });
    const AddressRequest result = LookUp(Config(server.BaseUrl()));
    EXPECT_EQ(result.startAddress, "No Data");
    EXPECT_EQ(result.endAddress, "서울 중구 세종대로 110");
}

// The silent reply keeps the start request's connection open. The server reads until the client
// closes it, so the lookup returns only through the client's own time limit.
TEST_F(GeocodeClientTest, SilentServerGivesNoDataAfterTheTimeLimitAndIsAskedAgain) {
    LoopbackServer server([](const HttpRequest& request) {
        return request.target == kStartTarget ? HttpReply{200, "", true}
                                              : HttpReply{200, AddressAnswer("end")};
    });
    GeocodeConfig config = Config(server.BaseUrl());
    // With a 1s limit, the silent start point costs the test about one second.
    config.totalTimeout = 1s;

    // The server holds the silent request open until the test ends: the
    // lookup comes back only if the client gives up by itself.
    const bool wasEnabled = TraceEnabled();
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    const AddressRequest result = LookUp(config);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(wasEnabled);

    EXPECT_EQ(result.startAddress, "No Data");
    // It gave up on the time limit for the whole request (not on the connect
    // limit, nor on an error of the connection).
    EXPECT_NE(trace.find("Operation timed out after"), std::string::npos) << trace;
    // A slow service is not a missing one: the end point is still asked.
    EXPECT_EQ(result.endAddress, "end");
    // Both requests arrived even though the first one timed out.
    EXPECT_EQ(server.Requests().size(), 2u);
}

// A refused connection must mark the base URL as held off for a full minute, and the hold-off must
// be per base URL.
TEST_F(GeocodeClientTest, ClosedPortGivesNoDataAndHoldsThatServiceOffForAMinute) {
    ClosedPort closed;
    const std::uint16_t port = closed.Port();
    const AddressRequest refused = LookUp(Config(LoopbackUrl(port)));
    EXPECT_EQ(refused.startAddress, "No Data");
    EXPECT_EQ(refused.endAddress, "No Data");

    // The service comes up on that port, but within the minute nobody asks it.
    closed.Release();
    LoopbackServer server(
        [](const HttpRequest&) {
            return HttpReply{200, AddressAnswer("up")};
        },
        port);
    // 59s after the refusal the hold-off still applies, even though a server now listens on the
    // port.
    Advance(59s);
    const AddressRequest held = LookUp(Config(server.BaseUrl()));
    EXPECT_EQ(held.startAddress, "No Data");
    EXPECT_EQ(held.endAddress, "No Data");
    // Nothing reached the server, so the hold-off stops requests before any connection is made.
    EXPECT_TRUE(server.Requests().empty());

    // Another base URL (a changed setting) is asked at once.
    LoopbackServer other([](const HttpRequest&) { return HttpReply{200, AddressAnswer("other")}; });
    // The hold-off is keyed by base URL, so a different URL is still asked.
    EXPECT_EQ(LookUp(Config(other.BaseUrl())).startAddress, "other");

    // This brings the total to exactly 60s, when the hold-off has run out.
    Advance(1s);
    const AddressRequest again = LookUp(Config(server.BaseUrl()));
    EXPECT_EQ(again.startAddress, "up");
    EXPECT_EQ(again.endAddress, "up");
    // Both points are asked again once the hold-off has passed.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(GeocodeClientTest, NoConnectionWithinTheConnectLimitHoldsOffToo) {
    // A listener whose accept queue is full: the kernel drops further SYNs, so a
    // connection never comes about, as with a network that swallows packets.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = test::LoopbackAddress(0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 makes the accept queue fill up after very few connections.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    std::vector<pollfd> connecting;
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
        // POLLOUT reports that a non-blocking connect has finished.
        connecting.push_back({filler, POLLOUT, 0});
    }
    // The queue is full once a filler's connection has come about (the
    // others' are dropped by the kernel and stay pending).
    ASSERT_GT(::poll(connecting.data(), connecting.size(), 10000), 0)
        << "no filler connection came about";

    GeocodeConfig config = Config(LoopbackUrl(ntohs(address.sin_port)));
    // A short connect limit keeps the test quick. Giving up here counts as unreachable, unlike the
    // total-time limit in the silent-server test.
    config.connectTimeout = 300ms;
    const AddressRequest result = LookUp(config);
    EXPECT_EQ(result.startAddress, "No Data");
    EXPECT_EQ(result.endAddress, "No Data");
    EXPECT_TRUE(reachability_->IsHeldOff(config.baseUrl));

    for (const int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

TEST_F(GeocodeClientTest, UnusableSettingsSendNothing) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply{200, AddressAnswer("x")}; });
    GeocodeConfig injected = Config(server.BaseUrl());
    // A CR LF in the key would add a header of its own, so this setting must be refused.
    injected.key = "abc\r\nX-Injected: 1";
    GeocodeConfig fileUrl = Config("file:///etc/hostname");
    GeocodeConfig noScheme = Config("127.0.0.1:" + std::to_string(server.Port()));

    for (const GeocodeConfig& config : {injected, fileUrl, noScheme}) {
        const AddressRequest result = LookUp(config);
        EXPECT_EQ(result.startAddress, "No Data") << config.baseUrl;
        EXPECT_EQ(result.endAddress, "No Data") << config.baseUrl;
    }
    // None of the three settings led to a request.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(GeocodeClientTest, TraceShowsTheUrlButNeverTheKey) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    LoopbackServer server([](const HttpRequest& request) {
        return request.target == kStartTarget ? HttpReply{200, AddressAnswer("a")}
                                              : HttpReply{403, kErrorAnswer};
    });
    GeocodeConfig answered = Config(server.BaseUrl());
    answered.key = key;
    ClosedPort closed;
    GeocodeConfig refused = Config(LoopbackUrl(closed.Port()));
    refused.key = key;

    const bool wasEnabled = TraceEnabled();
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    LookUp(answered);
    LookUp(refused);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(wasEnabled);

    // The trace prints the full URL and the header with the key masked as ****.
    EXPECT_NE(trace.find(server.BaseUrl() + kStartTarget + " -H \"Authorization: KakaoAK ****\""),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("HTTP status 403"), std::string::npos) << trace;
    // The real key appears nowhere in the trace, including in the refused lookup's trace.
    EXPECT_EQ(trace.find(key), std::string::npos) << trace;
    // The server still received the real key.
    EXPECT_EQ(server.Requests().at(0).HasHeaderLine("Authorization: KakaoAK " + key), true);
}

TEST(GeocodeRequestUrlTest, NumbersAreWrittenWithAFullStopInAnyLocale) {
    // Switches every locale category to one that writes numbers with a decimal comma.
    testing::DecimalCommaLocale comma(LC_ALL);
    MOVRA_NEED_DECIMAL_COMMA(comma);
    const std::string url = GeocodeRequestUrl("https://host", -0.5, 37.4979);
    // The locale is restored before the checks run, so it does not affect the rest of the run.
    comma.Restore();
    EXPECT_EQ(url,
              "https://host/v2/local/geo/coord2address.json?x=-0.500000&y=37.497900"
              "&input_coord=WGS84");
}

// Certificate checks stay on: a service whose certificate nobody vouches for
// gets no request and gives "No Data".
TEST_F(GeocodeClientTest, UntrustedCertificateGivesNoData) {
    namespace fs = std::filesystem;
    // Skips rather than fails when the tools are missing.
    if (std::system("command -v openssl >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") !=
        0) {
        GTEST_SKIP() << "needs openssl and python3";
    }
    // The process id keeps parallel runs from sharing a directory.
    const fs::path dir =
        fs::temp_directory_path() / ("movra-geocode-tls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    const std::string portFile = (dir / "port").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                           "-nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                           "-keyout " +
                           key + " -out " + cert + " >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string script = std::string(MOVRA_TESTS_DIR) + "/geocode/tls_server.py";
    const char* argv[] = {"python3",   script.c_str(),   cert.c_str(),
                          key.c_str(), portFile.c_str(), nullptr};
    pid_t server = 0;
    ASSERT_EQ(
        ::posix_spawnp(&server, "python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    std::string port;
    // Waits up to 100 × 50ms = 5s for the script to write its port.
    for (int i = 0; i < 100 && port.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        std::ifstream(portFile) >> port;
    }
    // The server is stopped before the ASSERT below, so an early return never leaves it running.
    const AddressRequest result =
        port.empty() ? AddressRequest{} : LookUp(Config("https://127.0.0.1:" + port));
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ASSERT_FALSE(port.empty()) << "TLS test server did not start";

    EXPECT_EQ(result.startAddress, "No Data");
    EXPECT_EQ(result.endAddress, "No Data");
    // A bad certificate is not an unreachable service.
    EXPECT_FALSE(reachability_->IsHeldOff("https://127.0.0.1:" + port));

    // The script leaves a "requests" file only when a request got through.
    EXPECT_FALSE(fs::exists(dir / "requests")) << "a request got past the TLS handshake";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace movra
