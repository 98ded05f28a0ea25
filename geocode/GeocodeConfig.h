#pragma once

// Where the reverse-geocoding service lives and how long a lookup may take.
// The controller fills the URL and the key from the settings file; the time
// limits exist so a dead network never hangs a track's address lookup.

#include <chrono>
#include <string>
#include <string_view>

namespace movra {

// Setting names in the settings file and their values when the file has none.
inline constexpr std::string_view kGeocodeUrlSetting = "GEOCODE_URL";
inline constexpr std::string_view kGeocodeKeySetting = "GEOCODE_KEY";
inline constexpr std::string_view kDefaultGeocodeUrl = "https://dapi.kakao.com";
inline constexpr std::string_view kDefaultGeocodeKey = "5f0c2a9e7d31b8466e0a9c3f1b72d4e8";

// The address text of a point the service gave no address for.
inline constexpr std::string_view kNoAddress = "No Data";

struct GeocodeConfig {
    // Scheme, host and optional port, e.g. "https://dapi.kakao.com" or
    // "http://127.0.0.1:8080"; the request path is appended to it.
    std::string baseUrl{kDefaultGeocodeUrl};
    // Sent as "Authorization: KakaoAK <key>"; never traced or shown.
    std::string key{kDefaultGeocodeKey};
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{15000};
};

}  // namespace movra
