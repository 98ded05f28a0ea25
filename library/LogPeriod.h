#pragma once

// Dates and periods of the trip library, in the computer's local time (TZ):
// a trip belongs to the day on which it starts, a reading of the odometer to
// the end of its day, and a log covers whole days from the first midnight to
// the midnight after the last day.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace movra {

struct CalendarDate {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31

    auto operator<=>(const CalendarDate&) const = default;
};

// "YYYY-MM-DD" exactly (four, two and two digits) naming a day of the
// calendar, years 1970 to 9999; nothing otherwise.
std::optional<CalendarDate> ParseDate(std::string_view text);
std::string DateText(const CalendarDate& date);  // "YYYY-MM-DD"

// Days since 1970-01-01, and back.
std::int64_t DayNumber(const CalendarDate& date);
CalendarDate DateOfDayNumber(std::int64_t days);

// The local date on which `instant` (seconds since 1970) falls.
std::optional<CalendarDate> LocalDateOf(std::int64_t instant);

// Whole local days from `first` to `last`, both included.
struct LogPeriod {
    CalendarDate first;
    CalendarDate last;

    static LogPeriod CalendarYear(int year);
    // A business year named by the calendar year it starts in: `firstMonth`
    // (1-12) of `year` to the last day before `firstMonth` of the next year.
    // With firstMonth 1 it is the calendar year.
    static LogPeriod BusinessYear(int year, int firstMonth);
    static LogPeriod Month(int year, int month);
    // Nothing when `last` is before `first`.
    static std::optional<LogPeriod> Dates(CalendarDate first, CalendarDate last);

    // [start, end) in seconds since 1970: the local midnight that begins the
    // first day and the one after the last day. Nothing when the C library
    // cannot convert them.
    std::optional<std::pair<std::int64_t, std::int64_t>> Instants() const;

    bool operator==(const LogPeriod&) const = default;
};

}  // namespace movra
