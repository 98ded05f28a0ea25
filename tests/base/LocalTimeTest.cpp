#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/LocalTime.h"
#include "tests/support/TimeZone.h"

namespace movra {
namespace {

// The names follow the computer's zone; the test sets it and puts it back.
class LocalTimeTest : public ::testing::Test {
protected:
    void UseZone(const char* zone) { zone_.Use(zone); }

private:
    testing::ScopedTimeZone zone_{"UTC"};
};

TEST_F(LocalTimeTest, HistoryTrackNameIsTheStartInLocalTime) {
    struct Case {
        const char* zone;
        std::uint32_t startTime;
        const char* name;
    };
    const Case cases[] = {
        // 2024-03-05 23:10:59 UTC: the next morning in Seoul; seconds are dropped.
        {"Asia/Seoul", 1709680259u, "Track-20240306-08:10"},
        {"UTC", 1709680259u, "Track-20240305-23:10"},
        // New York is on daylight time in July (UTC-4).
        {"America/New_York", 1720000000u, "Track-20240703-05:46"},
        // The start is a signed 32-bit count: the largest unsigned value is one
        // second before 1970, not a time in 2106.
        {"UTC", 0xFFFFFFFFu, "Track-19691231-23:59"},
        {"UTC", 0u, "Track-19700101-00:00"},
        {"UTC", 0x7FFFFFFFu, "Track-20380119-03:14"},
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        EXPECT_EQ(HistoryTrackName(c.startTime), c.name) << c.zone << " " << c.startTime;
    }
}

TEST_F(LocalTimeTest, LocalCalendarBreaksDownInTheZone) {
    UseZone("Asia/Seoul");
    const std::optional<std::tm> t = LocalCalendar(1709680259);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->tm_year + 1900, 2024);
    EXPECT_EQ(t->tm_mon + 1, 3);
    EXPECT_EQ(t->tm_mday, 6);
    EXPECT_EQ(t->tm_hour, 8);
    EXPECT_EQ(t->tm_min, 10);
    EXPECT_EQ(t->tm_sec, 59);
    // Beyond 32 bits (an unsigned MediaTek time past 2038) still converts.
    const std::optional<std::tm> late = LocalCalendar(0xFFFFFFFFLL);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->tm_year + 1900, 2106);
}

TEST_F(LocalTimeTest, LocalInstantIsTheClockReadingInTheZone) {
    struct Case {
        const char* zone;
        int year, month, day, hour, minute, second;
        std::optional<std::int64_t> instant;
    };
    const Case cases[] = {
        // Midnight in Seoul is 15:00 UTC the day before.
        {"Asia/Seoul", 2024, 1, 1, 0, 0, 0, 1704034800},
        {"UTC", 2024, 1, 1, 0, 0, 0, 1704067200},
        {"Asia/Seoul", 2024, 3, 6, 8, 10, 59, 1709680259},
        // Leap day, and the day after the last of February in a common year.
        {"Asia/Seoul", 2024, 2, 29, 0, 0, 0, 1709132400},
        {"Asia/Seoul", 2023, 2, 29, 0, 0, 0, std::nullopt},
        {"UTC", 2024, 4, 31, 0, 0, 0, std::nullopt},
        {"UTC", 2024, 13, 1, 0, 0, 0, std::nullopt},
        {"UTC", 2024, 0, 1, 0, 0, 0, std::nullopt},
        {"UTC", 2024, 1, 1, 24, 0, 0, std::nullopt},
        // The second before 1970 is a time, not mktime's failure.
        {"UTC", 1969, 12, 31, 23, 59, 59, -1},
        // New York's clocks skip from 2:00 to 3:00 on 2024-03-10: midnight
        // of that day is still 05:00 UTC.
        {"America/New_York", 2024, 3, 10, 0, 0, 0, 1710046800},
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        EXPECT_EQ(LocalInstant(c.year, c.month, c.day, c.hour, c.minute, c.second), c.instant)
            << c.zone << " " << c.year << "-" << c.month << "-" << c.day;
    }
}

}  // namespace
}  // namespace movra
