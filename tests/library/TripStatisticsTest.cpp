// The statistics table: months in local time (the edges of a month, of a
// leap day and of a daylight-saving zone), every month between the first and
// the last even without trips, the usage split and the business share as the
// log counts them, a given range, and the figures of open tracks and stored
// trips.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/LocalTime.h"
#include "library/TripStatistics.h"
#include "tests/support/TimeZone.h"

namespace movra {
namespace {

const std::string kCommute(kUsageCommute);
const std::string kBusiness(kUsageBusiness);

std::int64_t Local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return *LocalInstant(year, month, day, hour, minute, second);
}

TEST(TripStatisticsTest, MonthsFollowTheLocalClock) {
    struct Case {
        const char* zone;
        std::int64_t utc;  // the trip's start
        const char* month;
    };
    const Case cases[] = {
        {"Asia/Seoul", 1706715000, "2024-02"},     // 2024-01-31 15:30 UTC, 00:30 on 1 Feb in Seoul
        {"UTC", 1706715000, "2024-01"},            // the same instant in UTC
        {"Asia/Seoul", 1709218799, "2024-02"},     // 2024-02-29 23:59:59 KST, the leap day
        {"Asia/Seoul", 1709218800, "2024-03"},     // one second later
        {"Europe/Berlin", 1711924200, "2024-04"},  // 2024-03-31 22:30 UTC, 00:30 CEST
        {"Europe/Berlin", 1711922399, "2024-03"},  // 23:59:59 CEST on 31 March
        {"America/New_York", 1704085200, "2024-01"},  // 2024-01-01 00:00 EST
        {"America/New_York", 1704085199, "2023-12"},
    };
    for (const Case& c : cases) {
        testing::ScopedTimeZone zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.utc));
        const StatisticsTable table = MakeStatistics({TripFigure{c.utc, 5000, ""}});
        ASSERT_EQ(table.months.size(), 1u);
        EXPECT_EQ(table.months[0].MonthText(), c.month);
        EXPECT_EQ(table.months[0].Trips(), 1);
    }
}

TEST(TripStatisticsTest, EmptyMonthsAreZerosAndUsagesSplit) {
    testing::ScopedTimeZone zone("Asia/Seoul");
    const std::vector<TripFigure> trips = {
        {Local(2023, 11, 30, 23, 59, 59), 12345, kCommute},  // 12.3 km
        {Local(2024, 2, 1, 0, 0, 0), 30000, kBusiness},
        {Local(2024, 2, 14), 1050, kCommute},  // 1.1 km: halves round away from zero
        {Local(2024, 2, 20), 1049, "기타"},    // 1.0 km, neither business usage
        {Local(2024, 2, 21), 0, ""},
    };
    const StatisticsTable table = MakeStatistics(trips);
    ASSERT_EQ(table.months.size(), 4u);
    const char* months[] = {"2023-11", "2023-12", "2024-01", "2024-02"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table.months[i].MonthText(), months[i]);
    }
    const MonthStatistics& november = table.months[0];
    EXPECT_EQ(november.commute, (UsageFigures{1, 123}));
    EXPECT_EQ(november.BusinessShare(), 1000);
    for (const std::size_t empty : {1u, 2u}) {
        const MonthStatistics& row = table.months[empty];
        EXPECT_EQ(row.Trips(), 0);
        EXPECT_EQ(row.Tenths(), 0);
        EXPECT_EQ(row.BusinessShare(), std::nullopt);  // "-" as in the log
    }
    const MonthStatistics& february = table.months[3];
    EXPECT_EQ(february.business, (UsageFigures{1, 300}));
    EXPECT_EQ(february.commute, (UsageFigures{1, 11}));
    EXPECT_EQ(february.other, (UsageFigures{2, 10}));
    EXPECT_EQ(february.Trips(), 4);
    EXPECT_EQ(february.Tenths(), 321);
    EXPECT_EQ(february.BusinessShare(), 969);  // 311 / 321 = 96.9 %

    EXPECT_EQ(table.total.Trips(), 5);
    EXPECT_EQ(table.total.Tenths(), 444);
    EXPECT_EQ(table.total.BusinessTenths(), 434);
}

TEST(TripStatisticsTest, AGivenRangeIsExact) {
    testing::ScopedTimeZone zone("Asia/Seoul");
    const std::vector<TripFigure> trips = {
        {Local(2023, 12, 31, 23, 0), 1000, kCommute},
        {Local(2024, 1, 1, 0, 30), 2000, kCommute},
        {Local(2024, 3, 31, 23, 59, 59), 3000, kBusiness},
        {Local(2024, 4, 1, 0, 0, 0), 4000, kBusiness},
    };
    const StatisticsTable table = MakeStatistics(trips, MonthOfYear{2024, 1}, MonthOfYear{2024, 6});
    ASSERT_EQ(table.months.size(), 6u);
    EXPECT_EQ(table.months.front().MonthText(), "2024-01");
    EXPECT_EQ(table.months.back().MonthText(), "2024-06");
    EXPECT_EQ(table.months[0].Tenths(), 20);
    EXPECT_EQ(table.months[2].Tenths(), 30);
    EXPECT_EQ(table.months[3].Tenths(), 40);
    EXPECT_EQ(table.months[5].Trips(), 0);
    EXPECT_EQ(table.total.Trips(), 3);  // the December trip is outside

    // A range over a year's end, and none at all.
    const StatisticsTable turn = MakeStatistics(trips, MonthOfYear{2023, 11}, MonthOfYear{2024, 2});
    ASSERT_EQ(turn.months.size(), 4u);
    EXPECT_EQ(turn.months[1].MonthText(), "2023-12");
    EXPECT_EQ(turn.months[1].Tenths(), 10);
    EXPECT_TRUE(MakeStatistics({}).months.empty());
    EXPECT_EQ(MakeStatistics({}, MonthOfYear{2024, 1}, MonthOfYear{2024, 12}).months.size(), 12u);
    EXPECT_TRUE(MakeStatistics(trips, MonthOfYear{2024, 5}, MonthOfYear{2024, 1}).months.empty());
}

TEST(TripStatisticsTest, FiguresOfTracksAndTrips) {
    testing::ScopedTimeZone zone("Asia/Seoul");
    Track timed;  // points with times: the first point's
    timed.points = {TrackPoint{1715555400, 37.5f, 127.0f}, TrackPoint{1715556000, 37.6f, 127.0f}};
    timed.distance = "12.345 KM";
    timed.usage = kBusiness;
    Track dat;  // a .dat track: no point times, the start time text
    dat.points = {TrackPoint{0, 37.5f, 127.0f}};
    dat.startTime = "2024-06-01 00:10:00";
    dat.endTime = "2024-06-01 00:40:00";
    dat.distance = "3.000 KM";
    Track timeless;
    timeless.points = {TrackPoint{0, 37.5f, 127.0f}};
    const std::vector<TripFigure> figures = FiguresOfTracks({timed, dat, timeless});
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].start, 1715555400);
    EXPECT_EQ(figures[0].metres, 12345);
    EXPECT_EQ(figures[0].usage, kBusiness);
    EXPECT_EQ(figures[1].start, Local(2024, 6, 1, 0, 10));
    const StatisticsTable table = MakeStatistics(figures);
    ASSERT_EQ(table.months.size(), 2u);  // May and June
    EXPECT_EQ(table.months[1].other, (UsageFigures{1, 30}));

    StoredTrip stored;
    stored.startTime = 1715555400;
    stored.distanceMetres = 777;
    stored.usage = kCommute;
    const std::vector<TripFigure> fromLibrary = FiguresOfTrips({stored});
    ASSERT_EQ(fromLibrary.size(), 1u);
    EXPECT_EQ(fromLibrary[0].metres, 777);
    EXPECT_EQ(fromLibrary[0].usage, kCommute);
}

}  // namespace
}  // namespace movra
