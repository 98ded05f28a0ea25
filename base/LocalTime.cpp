#include "base/LocalTime.h"

#include <cstdio>

namespace movra {

std::optional<std::tm> LocalCalendar(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    const bool ok = localtime_s(&local, &t) == 0;
#else
    const bool ok = localtime_r(&t, &local) != nullptr;
#endif
    if (!ok) {
        return std::nullopt;
    }
    return local;
}

std::string HistoryTrackName(std::uint32_t startTime) {
    std::tm local{};
    if (const auto converted = LocalCalendar(static_cast<std::int32_t>(startTime))) {
        local = *converted;
    } else {
        local.tm_year = 70;
        local.tm_mday = 1;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Track-%04d%02d%02d-%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return name;
}

}  // namespace movra
