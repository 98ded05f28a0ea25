// The profile's data: times of day from the local midnight (also past
// midnight and with a clock that jumps back), speeds, heights only where the
// track has them, the stops as spans; the min/max reduction to pixel columns
// against every fix; the fix nearest a time.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/TimeZone.h"
#include "tracks/Profile.h"

namespace movra {
namespace {

constexpr std::int32_t kT0 = 1715555400;  // 2024-05-13 08:10 KST

Track Line(std::int32_t start, int fixes, int step, float speedTenths, float altitude = 0.0f) {
    Track track;
    for (int i = 0; i < fixes; ++i) {
        track.points.push_back(TrackPoint{start + i * step, 37.5f + 0.0005f * float(i), 127.0f,
                                          speedTenths, altitude, 0.0f});
    }
    return track;
}

TEST(ProfileTest, TimesOfDaySpeedsHeightsAndStops) {
    testing::ScopedTimeZone zone("Asia/Seoul");
    Track track = Line(kT0, 10, 5, 360.0f);
    // Then 3 min standing where the last fix was.
    for (int i = 1; i <= 18; ++i) {
        TrackPoint p = track.points.back();
        p.time += 10;
        p.speed = 0.0f;
        track.points.push_back(p);
    }
    const TrackProfile profile = MakeProfile(track, 120);
    ASSERT_EQ(profile.seconds.size(), track.points.size());
    EXPECT_DOUBLE_EQ(profile.seconds[0], 8 * 3600 + 10 * 60);
    EXPECT_DOUBLE_EQ(profile.seconds[1], 8 * 3600 + 10 * 60 + 5);
    EXPECT_FLOAT_EQ(profile.speedKmh[0], 36.0f);
    EXPECT_FLOAT_EQ(profile.speedKmh.back(), 0.0f);
    EXPECT_TRUE(profile.altitude.empty());  // no heights: none shown
    ASSERT_EQ(profile.stops.size(), 1u);
    EXPECT_DOUBLE_EQ(profile.stops[0].from, profile.seconds[9]);
    EXPECT_DOUBLE_EQ(profile.stops[0].to, profile.seconds.back());
    EXPECT_EQ(profile.motion.stoppedSeconds, 180);

    const TrackProfile high = MakeProfile(Line(kT0, 3, 5, 100.0f, 42.0f), 120);
    ASSERT_EQ(high.altitude.size(), 3u);
    EXPECT_FLOAT_EQ(high.altitude[2], 42.0f);

    // The same instant in another zone is another time of day.
    zone.Use("UTC");
    EXPECT_DOUBLE_EQ(MakeProfile(track, 120).seconds[0], 23 * 3600 + 10 * 60);
}

TEST(ProfileTest, PastMidnightAndClockJumps) {
    testing::ScopedTimeZone zone("Asia/Seoul");
    const std::int32_t lateEvening = kT0 + 15 * 3600 + 40 * 60;  // 23:50 KST
    Track track = Line(lateEvening, 4, 600, 300.0f);
    track.points[2].time = track.points[1].time - 30;  // the clock jumps back
    const TrackProfile profile = MakeProfile(track, 120);
    EXPECT_DOUBLE_EQ(profile.seconds[0], 23 * 3600 + 50 * 60);
    EXPECT_DOUBLE_EQ(profile.seconds[1], 24 * 3600);
    EXPECT_DOUBLE_EQ(profile.seconds[2], profile.seconds[1]);  // kept in order
    EXPECT_DOUBLE_EQ(profile.seconds[3], 24 * 3600 + 20 * 60);
    EXPECT_EQ(ProfileClockText(profile.seconds[3]), "24:20");
    EXPECT_EQ(ProfileClockText(0), "00:00");
    EXPECT_EQ(ProfileClockText(8 * 3600 + 10 * 60 + 59), "08:10");

    Track timeless = Line(0, 5, 0, 100.0f);
    EXPECT_TRUE(MakeProfile(timeless, 120).empty());
    EXPECT_TRUE(MakeProfile(Track{}, 120).empty());
}

TEST(ProfileTest, MinMaxPerColumnKeepsEveryPeak) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> speed(0.0f, 130.0f);
    std::vector<double> seconds;
    std::vector<float> values;
    for (int i = 0; i < 100000; ++i) {
        seconds.push_back(1000.0 + i * 0.5 + (i >= 60000 ? 5000.0 : 0.0));  // a gap in the middle
        values.push_back(speed(random));
    }
    values[12345] = std::numeric_limits<float>::quiet_NaN();
    const double from = 1000.0;
    const double to = seconds.back() + 1.0;
    const int columns = 997;
    const std::vector<ColumnRange> ranges = DecimateMinMax(seconds, values, from, to, columns);
    ASSERT_EQ(ranges.size(), std::size_t(columns));
    std::vector<ColumnRange> brute(columns);
    for (std::size_t k = 0; k < seconds.size(); ++k) {
        if (std::isnan(values[k])) {
            continue;
        }
        const int c = int((seconds[k] - from) * columns / (to - from));
        ColumnRange& r = brute[std::size_t(c)];
        r = r.any ? ColumnRange{std::min(r.low, values[k]), std::max(r.high, values[k]), true}
                  : ColumnRange{values[k], values[k], true};
    }
    int empty = 0;
    for (int c = 0; c < columns; ++c) {
        ASSERT_EQ(ranges[std::size_t(c)].any, brute[std::size_t(c)].any) << c;
        empty += ranges[std::size_t(c)].any ? 0 : 1;
        if (brute[std::size_t(c)].any) {
            EXPECT_EQ(ranges[std::size_t(c)].low, brute[std::size_t(c)].low) << c;
            EXPECT_EQ(ranges[std::size_t(c)].high, brute[std::size_t(c)].high) << c;
        }
    }
    EXPECT_GT(empty, 0);  // the gap stays empty: no line is drawn across it

    // A window into the middle leaves the rest out; nonsense asks give nothing.
    const std::vector<ColumnRange> part = DecimateMinMax(seconds, values, 2000.0, 2010.0, 10);
    for (int c = 0; c < 10; ++c) {
        const std::size_t k = std::size_t((2000.0 + c - 1000.0) * 2.0);
        EXPECT_EQ(part[std::size_t(c)].low, std::min(values[k], values[k + 1])) << c;
    }
    EXPECT_TRUE(DecimateMinMax(seconds, values, from, to, 0).empty());
    EXPECT_FALSE(DecimateMinMax(seconds, values, to, from, 5)[0].any);
}

TEST(ProfileTest, NearestFix) {
    TrackProfile profile;
    profile.seconds = {100.0, 110.0, 130.0};
    const struct {
        double at;
        std::size_t index;
    } cases[] = {{0.0, 0}, {104.9, 0}, {105.0, 0}, {105.1, 1}, {125.0, 2}, {999.0, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(NearestFix(profile, c.at), c.index) << c.at;
    }
}

}  // namespace
}  // namespace movra
