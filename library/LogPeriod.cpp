/*
 * Converts between date text, calendar dates, day numbers and local instants, and builds the
 * library's periods from them. A period holds its first and last day, both included; Instants
 * turns that into half-open bounds at local midnights.
 */
#include "library/LogPeriod.h"

#include <algorithm>
#include <cstdio>

#include "base/LocalTime.h"
#include "base/UtcTime.h"

namespace movra {
namespace {

bool Digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers pass at most four checked digits, so the value cannot overflow.
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

CalendarDate DayBefore(const CalendarDate& date) {
    return DateOfDayNumber(DayNumber(date) - 1);
}

}  // namespace

std::optional<CalendarDate> ParseDate(std::string_view text) {
    // The layout is checked before any number is read, so "2024-1-05" is rejected.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text.substr(0, 4)) ||
        !Digits(text.substr(5, 2)) || !Digits(text.substr(8, 2))) {
        return std::nullopt;
    }
    const CalendarDate date{Number(text.substr(0, 4)), Number(text.substr(5, 2)),
                            Number(text.substr(8, 2))};
    // DaysInMonth decides leap years: "2023-02-29" is rejected, "2024-02-29" accepted.
    if (date.year < 1970 || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > DaysInMonth(date.year, date.month)) {
        return std::nullopt;
    }
    return date;
}

std::string DateText(const CalendarDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::int64_t DayNumber(const CalendarDate& date) {
    return DaysFromCivil(date.year, date.month, date.day);
}

CalendarDate DateOfDayNumber(std::int64_t days) {
    // The day's seconds are broken down as UTC, so the local time zone cannot shift the date.
    const CivilTime t = BreakDownUtc(days * 86400);
    return CalendarDate{static_cast<int>(t.year), t.month, t.day};
}

std::optional<CalendarDate> LocalDateOf(std::int64_t instant) {
    const std::optional<std::tm> local = LocalCalendar(instant);
    if (!local) {
        return std::nullopt;
    }
    // tm counts years from 1900 and months from 0.
    return CalendarDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

LogPeriod LogPeriod::CalendarYear(int year) {
    return LogPeriod{{year, 1, 1}, {year, 12, 31}};
}

LogPeriod LogPeriod::BusinessYear(int year, int firstMonth) {
    // Out-of-range months are clamped: 0 becomes 1, 13 becomes 12.
    firstMonth = std::clamp(firstMonth, 1, 12);
    if (firstMonth == 1) {
        return CalendarYear(year);
    }
    // For 2024 with firstMonth 4: 2024-04-01 to the day before 2025-04-01, that is 2025-03-31.
    return LogPeriod{{year, firstMonth, 1}, DayBefore(CalendarDate{year + 1, firstMonth, 1})};
}

LogPeriod LogPeriod::Month(int year, int month) {
    month = std::clamp(month, 1, 12);
    return LogPeriod{{year, month, 1}, {year, month, DaysInMonth(year, month)}};
}

std::optional<LogPeriod> LogPeriod::Dates(CalendarDate first, CalendarDate last) {
    // Equal dates are allowed and give a one-day period.
    if (last < first) {
        return std::nullopt;
    }
    return LogPeriod{first, last};
}

std::optional<std::pair<std::int64_t, std::int64_t>> LogPeriod::Instants() const {
    // Going through the day number rolls months and years over: last 2024-12-31 gives 2025-01-01.
    const CalendarDate after = DateOfDayNumber(DayNumber(last) + 1);
    const std::optional<std::int64_t> start = LocalInstant(first.year, first.month, first.day);
    const std::optional<std::int64_t> end = LocalInstant(after.year, after.month, after.day);
    if (!start || !end) {
        return std::nullopt;
    }
    return std::make_pair(*start, *end);
}

}  // namespace movra
