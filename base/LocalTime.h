#pragma once

// Instants broken down in the computer's own time zone (TZ), for the texts
// that show a time as the user's clock read it: the history list's track
// names, track names and times, the decoder's trace. (The CSV and GPX times
// are fixed offsets from UTC and use base/UtcTime.h instead.)

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace movra {

// `seconds` since 1970 as local calendar time; nothing when the C library
// cannot convert the instant.
std::optional<std::tm> LocalCalendar(std::int64_t seconds);

// A logger history's name as the log file list shows it:
// "Track-%04d%02d%02d-%02d:%02d" from its start time in local time. The start
// time is stored as a signed 32-bit count of seconds since 1970; an instant
// the C library cannot convert shows as 1970-01-01 00:00.
std::string HistoryTrackName(std::uint32_t startTime);

}  // namespace movra
