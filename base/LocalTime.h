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

// The instant at which the computer's clock shows that local date and time
// (month 1-12, day 1-31), seconds since 1970; nothing when the C library cannot
// convert it or the fields are no calendar date (April 31). A time the clock
// shows twice (where a daylight-saving zone falls back) is the one the C
// library picks.
std::optional<std::int64_t> LocalInstant(std::int64_t year, int month, int day, int hour = 0,
                                         int minute = 0, int second = 0);

}  // namespace movra
