#include "geocode/GeocodeClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <utility>

#include "base/Trace.h"
#include "geocode/AddressName.h"

namespace movra {
namespace {

// The service's answers are a few kilobytes; anything far larger is not one of
// them and is not kept in memory.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;

// How long one wait for network activity may last before the loop looks at the
// cancel flag again (CancelAll also wakes the wait at once).
constexpr int kPollMilliseconds = 1000;

bool GlobalInitOk() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

void AppendFixed6(std::string& out, double value) {
    std::array<char, 64> buffer;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, 6);
    if (error == std::errc()) {
        out.append(buffer.data(), end);
    }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Only http and https: the base URL comes from a settings file the user may edit.
bool UsableBaseUrl(std::string_view url) {
    return StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "http://");
}

// A control character in the key would end the header line and start another.
bool UsableKey(std::string_view key) {
    return std::none_of(key.begin(), key.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

struct Answer {
    std::string body;
};

size_t CollectAnswer(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    const size_t bytes = size * count;
    if (bytes > kMaxAnswerBytes - answer->body.size()) {
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    answer->body.append(data, bytes);
    tracef("read count : %zu\r\n", bytes);
    return bytes;
}

}  // namespace

std::string GeocodeRequestUrl(const std::string& baseUrl, double lon, double lat) {
    std::string url = baseUrl;
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    url += "/v2/local/geo/coord2address.json?x=";
    AppendFixed6(url, lon);
    url += "&y=";
    AppendFixed6(url, lat);
    url += "&input_coord=WGS84";
    return url;
}

// One lookup call: one easy handle (so the end point can reuse the start
// point's connection) driven by its own multi handle, whose wait CancelAll can
// interrupt.
class GeocodeClient::Session {
public:
    Session(GeocodeClient& client, GeocodeConfig config)
        : client_(client), config_(std::move(config)) {
        if (!UsableBaseUrl(config_.baseUrl)) {
            trace("geocode: GEOCODE_URL is not an http or https URL, no lookup\r\n");
            return;
        }
        if (!UsableKey(config_.key)) {
            trace("geocode: GEOCODE_KEY holds a control character, no lookup\r\n");
            return;
        }
        if (!GlobalInitOk()) {
            trace("geocode: libcurl could not be initialised\r\n");
            return;
        }
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        const std::string header = "Authorization: KakaoAK " + config_.key;
        headers_ = curl_slist_append(nullptr, header.c_str());
        if (easy_ == nullptr || multi_ == nullptr || headers_ == nullptr) {
            trace("geocode: out of memory for the request\r\n");
            return;
        }
        registered_ = client_.Register(multi_);
        if (registered_) {
            SetOptions();
        }
    }

    ~Session() {
        if (registered_) {
            client_.Unregister(multi_);
        }
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
        if (easy_ != nullptr) {
            curl_easy_cleanup(easy_);
        }
        curl_slist_free_all(headers_);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string LookUpPoint(double lon, double lat, bool traceRequest) {
        if (!registered_ || client_.Cancelled()) {
            return std::string(kNoAddress);
        }
        ServiceReachability& reachability = *client_.reachability_;
        if (reachability.IsHeldOff(config_.baseUrl)) {
            trace("geocode: service was unreachable a moment ago, no request\r\n");
            return std::string(kNoAddress);
        }
        const std::string url = GeocodeRequestUrl(config_.baseUrl, lon, lat);
        if (traceRequest) {
            tracef("%s -H \"Authorization: KakaoAK ****\"\r\n", url.c_str());
        }

        Answer answer;
        std::array<char, CURL_ERROR_SIZE> error{};
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error.data());
        const CURLcode result = Transfer();
        // The buffers above die with this call; the handle must not keep them.
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, nullptr);

        long connects = 0;
        curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects);
        if (connects > 0) {
            connected_ = true;
        }
        if (result != CURLE_OK) {
            tracef("geocode: %s\r\n", error[0] != '\0' ? error.data() : curl_easy_strerror(result));
            if (NeverReached(result, connects)) {
                reachability.MarkUnreachable(config_.baseUrl);
            }
            return std::string(kNoAddress);
        }
        reachability.MarkReachable(config_.baseUrl);
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            tracef("geocode: HTTP status %ld\r\n", status);
            return std::string(kNoAddress);
        }
        return ParseAddressName(answer.body);
    }

private:
    void SetOptions() {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, "MovraViewer libcurl/" LIBCURL_VERSION);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CollectAnswer);
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
        // Worker threads: no signals for time-outs.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::max<long long>(1, config_.connectTimeout.count())));
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::max<long long>(1, config_.totalTimeout.count())));
#if LIBCURL_VERSION_NUM >= 0x075700
        // A cancelled lookup must not wait for a name resolution to finish.
        curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
#endif
    }

    CURLcode Transfer() {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        bool done = false;
        while (!done && !client_.Cancelled()) {
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (!done &&
                curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        curl_multi_remove_handle(multi_, easy_);
        return result;
    }

    // Nothing answered at all: the name did not resolve, the connection was
    // refused or had no route, or no connection came about within the connect
    // time limit. (A time-out on an open connection is a slow service, not a
    // missing one.)
    bool NeverReached(CURLcode result, long connects) const {
        switch (result) {
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
                return true;
            case CURLE_OPERATION_TIMEDOUT:
                return connects == 0 && !connected_;
            default:
                return false;
        }
    }

    GeocodeClient& client_;
    GeocodeConfig config_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    bool registered_ = false;
    bool connected_ = false;  // a connection was made earlier in this call (and may be reused)
};

GeocodeClient::GeocodeClient(GeocodeConfig config,
                             std::shared_ptr<ServiceReachability> reachability)
    : config_(std::move(config)), reachability_(std::move(reachability)) {
    if (!reachability_) {
        reachability_ = ServiceReachability::Shared();
    }
}

GeocodeClient::~GeocodeClient() = default;

void GeocodeClient::SetConfig(GeocodeConfig config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = std::move(config);
}

GeocodeConfig GeocodeClient::Config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

void GeocodeClient::LookUpAddresses(AddressRequest& request) {
    Session session(*this, Config());
    request.startAddress = session.LookUpPoint(request.startLon, request.startLat, true);
    request.endAddress = session.LookUpPoint(request.endLon, request.endLat, false);
}

void GeocodeClient::CancelAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    for (void* multi : running_) {
        curl_multi_wakeup(static_cast<CURLM*>(multi));
    }
}

bool GeocodeClient::Register(void* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) {
        return false;
    }
    running_.push_back(multi);
    return true;
}

void GeocodeClient::Unregister(void* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(std::remove(running_.begin(), running_.end(), multi), running_.end());
}

}  // namespace movra
