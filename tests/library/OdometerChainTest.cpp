/*
 * Tests the odometer helpers, all working in tenths of a kilometre. SpreadByLargestRemainder
 * splits a total over rows in proportion to weights, and StretchNeedsWarning applies the
 * five-percent limit between GPS and meter distances. BuildOdometerChain takes a start reading,
 * each trip's GPS tenths and day, and dated odometer readings. It returns each trip's distance,
 * the odometer before it, and warnings for stretches where GPS and meter disagree.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "library/OdometerChain.h"

namespace movra {
namespace {

using Tenths = std::vector<std::int64_t>;

TEST(OdometerChainTest, LargestRemainderSpreadsWhatDoesNotDivide) {
    struct Case {
        const char* what;
        Tenths weights;
        std::int64_t total;
        Tenths shares;
    };
    // Trace for "shrinking": 99 over two equal weights is 49.5 each; the floors give 49 and 49,
    // and the one tenth left goes to the earlier row, so 50 and 49. With all weights zero, 10
    // splits as 3.33 each, and the first row takes the leftover.
    const Case cases[] = {
        {"an exact scale", {10, 20, 30}, 120, {20, 40, 60}},
        // 33.33, 33.33, 34.34: the tenth left goes to the largest remainder.
        {"one tenth left over", {33, 33, 34}, 101, {33, 33, 35}},
        // Equal remainders: the earlier rows first.
        {"ties go to the earlier row", {1, 1, 1}, 2, {1, 1, 0}},
        {"shrinking", {50, 50}, 99, {50, 49}},
        {"all weights zero share equally", {0, 0, 0}, 10, {4, 3, 3}},
        {"a zero weight gets nothing", {0, 40, 0}, 41, {0, 41, 0}},
        {"nothing to spread", {5, 5}, 0, {0, 0}},
        {"no rows", {}, 10, {}},
        {"a negative weight counts as zero", {-5, 10}, 12, {0, 12}},
    };
    for (const Case& c : cases) {
        const Tenths shares = SpreadByLargestRemainder(c.weights, c.total);
        EXPECT_EQ(shares, c.shares) << c.what;
        // The sum check skips the case with no rows, since there its total has nowhere to go.
        if (!c.weights.empty()) {
            EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), std::int64_t{0}), c.total)
                << c.what;
        }
    }
    // Large numbers do not overflow: a million km over a hundred trips.
    const Tenths big = SpreadByLargestRemainder(Tenths(100, 99999999), 9999999999);
    EXPECT_EQ(std::accumulate(big.begin(), big.end(), std::int64_t{0}), 9999999999);
}

TEST(OdometerChainTest, WarningsBeyondFivePercentEitherWay) {
    struct Case {
        std::int64_t gps, meter;
        bool warn;
    };
    // Exactly five percent either way passes (1050 and 950 against 1000), one tenth further warns.
    // Any meter distance against zero GPS warns, and so does a negative one.
    const Case cases[] = {{1000, 1050, false}, {1000, 1051, true}, {1000, 950, false},
                          {1000, 949, true},   {0, 0, false},      {0, 5, true},
                          {1000, 1000, false}, {1000, -10, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(StretchNeedsWarning(c.gps, c.meter), c.warn) << c.gps << " " << c.meter;
    }
}

// Trips on days 1, 2, 3, ... with the given GPS tenths.
std::vector<ChainTrip> Days(const Tenths& tenths, const std::vector<std::int64_t>& days = {}) {
    std::vector<ChainTrip> trips;
    for (std::size_t i = 0; i < tenths.size(); ++i) {
        // When given, days is indexed alongside tenths, so it needs one entry per trip.
        trips.push_back(
            ChainTrip{tenths[i], days.empty() ? static_cast<std::int64_t>(i + 1) : days[i]});
    }
    return trips;
}

TEST(OdometerChainTest, ReadingsTakeTheChainOver) {
    struct Case {
        const char* what;
        std::int64_t start;
        std::vector<ChainTrip> trips;
        std::vector<ChainReading> readings;
        Tenths distance;
        Tenths before;
        std::size_t warnings;
    };
    // Trace for the day-2 reading: 300 GPS tenths from 5000 to 5310 must become 310, which gives
    // 103.33 and 206.67. The floors are 103 and 206, and the leftover tenth goes to the larger
    // remainder, so 207. Trip 3 then runs on by GPS from 5310.
    const Case cases[] = {
        {"without readings the chain runs on from the start by GPS",
         5000,
         Days({100, 200, 300}),
         {},
         {100, 200, 300},
         {5000, 5100, 5300},
         0},
        {"a reading at the end of day 2 stretches days 1 and 2",
         5000,
         Days({100, 200, 300}),
         {{2, 5310}},
         {103, 207, 300},
         {5000, 5103, 5310},
         0},
        {"a reading on the first trip's day covers only that trip",
         5000,
         Days({100, 200}),
         {{1, 5104}},
         {104, 200},
         {5000, 5104},
         0},
        {"a reading on the last trip's day: the last row ends on it",
         5000,
         Days({100, 200}),
         {{2, 5315}},
         {105, 210},
         {5000, 5105},
         0},
        {"two readings, each segment stretched on its own",
         0,
         Days({100, 100, 100, 100}),
         {{1, 1000}, {3, 1202}, {4, 1300}},
         {100, 101, 101, 98},
         {900, 1000, 1101, 1202},
         0},
        {"a start of 0 is not known: the trips before the first reading run up to it",
         0,
         Days({100, 200, 300}),
         {{2, 80000}},
         {100, 200, 300},
         {79700, 79800, 80000},
         0},
        {"several trips on one day stay together before its reading",
         1000,
         Days({50, 50, 100}, {1, 1, 2}),
         {{1, 1110}},
         {55, 55, 100},
         {1000, 1055, 1110},
         1},
        {"a reading below the one before: GPS distances and a step",
         1000,
         Days({100, 100}),
         {{1, 1100}, {2, 1050}},
         {100, 100},
         {1000, 1100},
         1},
        {"a reading with no trips since the one before is still named",
         1000,
         Days({100}, {5}),
         {{1, 1000}, {2, 1200}},
         {100},
         {1200},
         1},
        {"a reading before every trip takes over from the start",
         1000,
         Days({100}, {5}),
         {{1, 1000}},
         {100},
         {1000},
         0},
    };
    for (const Case& c : cases) {
        // In the several-trips case, 100 GPS tenths against 110 on the meter is 10 percent, hence
        // one warning. In the last case, a stretch from 1000 to 1200 with no trips warns like zero
        // GPS against a meter distance.
        const OdometerChain chain = BuildOdometerChain(c.start, c.trips, c.readings);
        EXPECT_EQ(chain.distance, c.distance) << c.what;
        EXPECT_EQ(chain.before, c.before) << c.what;
        EXPECT_EQ(chain.warnings.size(), c.warnings) << c.what;
    }
}

TEST(OdometerChainTest, TheWarningNamesTheReadingsAndThePercentage) {
    // 20.0 km by GPS between the start and the reading of day 2, 23.0 on the
    // odometer: 15 % more.
    const OdometerChain chain = BuildOdometerChain(1000, Days({100, 100, 50}), {{2, 1230}});
    ASSERT_EQ(chain.warnings.size(), 1u);
    const ChainWarning& warning = chain.warnings.front();
    // The stretch begins at the start value, not at a reading, so it has no starting day.
    EXPECT_FALSE(warning.fromDay.has_value());
    EXPECT_EQ(warning.toDay, 2);
    // firstTrip and endTrip form a half-open range: trips 0 and 1, the ones up to the day-2
    // reading.
    EXPECT_EQ(warning.firstTrip, 0u);
    EXPECT_EQ(warning.endTrip, 2u);
    EXPECT_EQ(warning.gpsTenths, 200);
    EXPECT_EQ(warning.meterTenths, 230);
    EXPECT_EQ(warning.percent, 15);
    // 230 tenths spread over two weights of 100 gives 115 each; the day-3 trip after the last
    // reading keeps its GPS 50.
    EXPECT_EQ(chain.distance, (Tenths{115, 115, 50}));
    EXPECT_EQ(chain.before, (Tenths{1000, 1115, 1230}));
}

}  // namespace
}  // namespace movra
