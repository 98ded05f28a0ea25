/*
 * Tests the calendar helpers behind log periods: strict YYYY-MM-DD parsing and its inverse
 * DateText, periods of whole local days, their conversion to a pair of instants at local
 * midnights, and day numbers counted from 1970-01-01. The period kinds are a calendar year, a
 * business year starting in a given month, a single month and a free range of dates. The instant
 * tests set their own time zone, since the results depend on it.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/LogPeriod.h"
#include "tests/support/TimeZone.h"

namespace movra {
namespace {

TEST(LogPeriodTest, DatesAreExactlyYyyyMmDdOfTheCalendar) {
    struct Case {
        const char* text;
        std::optional<CalendarDate> date;
    };
    // ParseDate accepts only real dates in exact zero-padded form. It rejects impossible days,
    // unpadded fields, other separators, a trailing space, missing separators, years before 1970,
    // empty text and full-width digits.
    const Case cases[] = {
        {"2024-05-13", CalendarDate{2024, 5, 13}},
        {"2024-02-29", CalendarDate{2024, 2, 29}},
        {"2023-02-29", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-1-5", std::nullopt},
        {"2024/01/05", std::nullopt},
        {"2024-01-05 ", std::nullopt},
        {"20240105", std::nullopt},
        {"1969-12-31", std::nullopt},
        {"", std::nullopt},
        {"２０２４-01-05", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDate(c.text), c.date) << c.text;
        // Every accepted date must print back as the very text it came from.
        if (c.date) {
            EXPECT_EQ(DateText(*c.date), c.text);
        }
    }
}

TEST(LogPeriodTest, PeriodsAreWholeLocalDays) {
    struct Case {
        const char* what;
        LogPeriod period;
        const char* first;
        const char* last;
    };
    // A business year starting in month M runs to the last day of month M-1 of the next year, so
    // one from March ends on February 29 when that year is a leap year.
    const Case cases[] = {
        {"a calendar year", LogPeriod::CalendarYear(2024), "2024-01-01", "2024-12-31"},
        {"a business year from January is the calendar year", LogPeriod::BusinessYear(2024, 1),
         "2024-01-01", "2024-12-31"},
        {"a business year from April runs into the next year", LogPeriod::BusinessYear(2024, 4),
         "2024-04-01", "2025-03-31"},
        {"from March, across a leap day", LogPeriod::BusinessYear(2023, 3), "2023-03-01",
         "2024-02-29"},
        {"from December", LogPeriod::BusinessYear(2024, 12), "2024-12-01", "2025-11-30"},
        {"a leap February", LogPeriod::Month(2024, 2), "2024-02-01", "2024-02-29"},
        {"a December", LogPeriod::Month(2024, 12), "2024-12-01", "2024-12-31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateText(c.period.first), c.first) << c.what;
        EXPECT_EQ(DateText(c.period.last), c.last) << c.what;
    }
    // A range whose last day comes before its first gives no period, but a single day is allowed.
    EXPECT_FALSE(LogPeriod::Dates({2024, 5, 2}, {2024, 5, 1}).has_value());
    EXPECT_TRUE(LogPeriod::Dates({2024, 5, 1}, {2024, 5, 1}).has_value());
}

TEST(LogPeriodTest, InstantsRunFromLocalMidnightToTheMidnightAfter) {
    testing::ScopedTimeZone zone("Asia/Seoul");
    const auto year = LogPeriod::CalendarYear(2024).Instants();
    ASSERT_TRUE(year.has_value());
    EXPECT_EQ(year->first, 1704034800);   // 2023-12-31 15:00 UTC
    EXPECT_EQ(year->second, 1735657200);  // 2024-12-31 15:00 UTC
    // The end is the midnight after the last day, so a one-day period spans exactly 86400 seconds
    // here.
    const auto day = LogPeriod::Dates({2024, 5, 13}, {2024, 5, 13})->Instants();
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(day->second - day->first, 86400);
    // Use switches the zone inside the same scope; in UTC the year starts at UTC midnight.
    zone.Use("UTC");
    EXPECT_EQ(LogPeriod::CalendarYear(2024).Instants()->first, 1704067200);
}

TEST(LogPeriodTest, ALocalDateIsTheDayTheClockShows) {
    testing::ScopedTimeZone zone("Asia/Seoul");
    // 2024-01-31 15:10 UTC is ten past midnight on February 1 in Seoul.
    EXPECT_EQ(LocalDateOf(1706713800), (CalendarDate{2024, 2, 1}));
    // DayNumber and DateOfDayNumber invert each other, so the day after February 29, 2024 is March
    // 1.
    EXPECT_EQ(DateOfDayNumber(DayNumber({2024, 2, 29}) + 1), (CalendarDate{2024, 3, 1}));
    EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
}

}  // namespace
}  // namespace movra
