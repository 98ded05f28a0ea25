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

std::optional<std::int64_t> LocalInstant(std::int64_t year, int month, int day, int hour,
                                         int minute, int second) {
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    const std::time_t t = std::mktime(&fields);
    if (t == static_cast<std::time_t>(-1)) {
        // Either a failure or the second before 1970 UTC: only the latter
        // reads back as the fields asked for.
        const std::optional<std::tm> back = LocalCalendar(-1);
        if (!back || back->tm_year != year - 1900 || back->tm_mon != month - 1 ||
            back->tm_mday != day || back->tm_hour != hour || back->tm_min != minute ||
            back->tm_sec != second) {
            return std::nullopt;
        }
        return -1;
    }
    // mktime moves a day that the month does not have (April 31) into the
    // next month; that is no date of the calendar.
    if (fields.tm_mday != day || fields.tm_mon != month - 1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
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
