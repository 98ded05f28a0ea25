// The emulator's command line, its JSON drives and its demo drives.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "emulator/DemoDrive.h"
#include "emulator/EmulatorCli.h"
#include "emulator/FixesJson.h"

namespace movra::emulator {
namespace {

// Prepends the program name as argv[0], as a real command line has, then passes count and pointer
// as main would.
EmulatorArgs Parse(std::vector<const char*> args, bool allowUnrecognised = false) {
    args.insert(args.begin(), "movra emulate");
    return ParseEmulatorArgs(static_cast<int>(args.size()), args.data(), allowUnrecognised);
}

TEST(EmulatorCliTest, ParsesEveryOption) {
    const EmulatorArgs a =
        Parse({"--model", "ZI-770", "--fixes-json", "drive.json", "--link", "/tmp/logger", "--pace",
               "--fault", "garbage", "--fault", "unplug-after=900", "--seed", "42"});
    // options is empty on failure, with error saying why.
    ASSERT_TRUE(a.options) << a.error;
    EXPECT_EQ(a.options->model, LoggerModel::Zi770);
    EXPECT_EQ(a.options->fixesJson, "drive.json");
    EXPECT_EQ(a.options->linkPath, "/tmp/logger");
    EXPECT_TRUE(a.options->pace);
    EXPECT_TRUE(a.options->faults.garbage);
    EXPECT_EQ(a.options->faults.unplugAfter, 900u);
    EXPECT_EQ(a.options->seed, 42u);

    const EmulatorArgs demo = Parse({"--model", "RA260"});
    ASSERT_TRUE(demo.options);
    EXPECT_FALSE(demo.options->pace);
    // With only a model: no pacing and an empty fault plan.
    EXPECT_EQ(demo.options->faults, FaultPlan{});
}

TEST(EmulatorCliTest, RefusesWhatItCannotDo) {
    // Each must be refused with a message: no arguments, a missing model name, a model name that
    // is not accepted, --demo together with --fixes-json, an unknown fault, a non-numeric seed, a
    // missing link path and an unknown option.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"--model"},
        {"--model", "ZIV3000"},
        {"--model", "ZI-770", "--demo", "--fixes-json", "x.json"},
        {"--model", "ZI-770", "--fault", "static"},
        {"--model", "ZI-770", "--seed", "ten"},
        {"--model", "ZI-770", "--link"},
        {"--model", "ZI-770", "--gpx", "trip.gpx"},
    };
    for (const auto& args : cases) {
        const EmulatorArgs a = Parse(args);
        EXPECT_FALSE(a.options) << (args.empty() ? "" : args.back());
        EXPECT_FALSE(a.error.empty());
    }
    // --help alone is enough to set help.
    EXPECT_TRUE(Parse({"--help"}).help);
}

TEST(EmulatorCliTest, LeavesUnknownOptionsToTheCallerWhenAsked) {
    // Unknown words are collected in order, and the known options between them still parse;
    // "trip.gpx" is kept as well, as it follows the model's value.
    const EmulatorArgs a = Parse({"--gpx", "--model", "DIV3000", "trip.gpx"}, true);
    ASSERT_TRUE(a.options) << a.error;
    EXPECT_EQ(a.options->model, LoggerModel::Div3000);
    EXPECT_EQ(a.unrecognised, (std::vector<std::string>{"--gpx", "trip.gpx"}));
}

TEST(FixesJsonTest, ReadsFixesWithEitherTimeForm) {
    std::string error;
    // Times may be seconds since the epoch or ISO UTC text; the second fix is 5 seconds after
    // 1715555400. A missing height reads as 0 and a missing button as false, and a bare empty
    // array gives no fixes.
    const auto fixes = ParseFixesJson(R"({"fixes": [
        {"time": 1715555400, "lat": 37.5663, "lon": 126.9779, "height": 28.5, "speed": 0},
        {"time": "2024-05-12T23:10:05Z", "lat": 37.5664, "lon": 126.978, "speed": 12.3,
         "button": true}]})",
                                      error);
    ASSERT_TRUE(fixes) << error;
    ASSERT_EQ(fixes->size(), 2u);
    EXPECT_EQ((*fixes)[0], (Fix{1715555400, 37.5663, 126.9779, 28.5, 0.0, false}));
    EXPECT_EQ((*fixes)[1], (Fix{1715555405, 37.5664, 126.978, 0.0, 12.3, true}));
    EXPECT_TRUE(ParseFixesJson("[]", error)->empty());
}

TEST(FixesJsonTest, ExplainsWhatIsWrong) {
    // Each text must fail with an error containing the fragment; fixes are numbered from 1.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "not valid JSON"},
        {R"({"points": []})", "expected an array"},
        {R"([{"lat": 1, "lon": 2}])", "fix 1: \"time\""},
        {R"([{"time": "yesterday", "lat": 1, "lon": 2}])", "fix 1: time \"yesterday\""},
        {R"([{"time": 1, "lat": 1, "lon": 2}, {"time": 2, "lat": "N", "lon": 2}])", "fix 2:"},
        {R"([{"time": 1, "lat": 91, "lon": 2}])", "out of range"},
        {R"([{"time": 1, "lat": 1, "lon": 2, "speed": "fast"}])", "\"speed\""},
        {R"([{"time": 1, "lat": 1, "lon": 2, "button": 1}])", "\"button\""},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(ParseFixesJson(text, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    std::string error;
    // A file that cannot be read gives an error naming its path.
    EXPECT_FALSE(ReadFixesJsonFile("/nonexistent/drive.json", error));
    EXPECT_NE(error.find("/nonexistent/drive.json"), std::string::npos);
}

// Flat approximation for short hops: degree differences scaled to metres, longitude shrunk by the
// cosine of the first point's latitude.
double Metres(const Fix& a, const Fix& b) {
    const double dy = (b.lat - a.lat) * 111320.0;
    const double dx = (b.lon - a.lon) * 111320.0 * std::cos(a.lat * 3.14159265358979 / 180.0);
    return std::hypot(dx, dy);
}

TEST(DemoDriveTest, SameSeedSameDriveOtherSeedOtherDrive) {
    DemoDriveOptions one;
    one.seed = 3;
    DemoDriveOptions other;
    other.seed = 4;
    EXPECT_EQ(MakeDemoDrive(one), MakeDemoDrive(one));
    // The seed alone decides the drive.
    EXPECT_NE(MakeDemoDrive(one), MakeDemoDrive(other));
}

TEST(DemoDriveTest, TripsAroundSeoulThatMakeSense) {
    // Twenty seeds, each giving four trips inside a box around Seoul with plausible speeds and
    // heights.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        DemoDriveOptions options;
        options.seed = seed;
        const FixList fixes = MakeDemoDrive(options);
        const auto trips = SplitTrips(fixes);
        ASSERT_EQ(trips.size(), 4u);
        for (const Trip& trip : trips) {
            int buttons = 0;
            int stopped = 0;
            double length = 0;
            for (std::size_t i = trip.first; i < trip.last; ++i) {
                const Fix& f = fixes[i];
                EXPECT_TRUE(f.lat > 37.42 && f.lat < 37.65 && f.lon > 126.80 && f.lon < 127.17)
                    << f.lat << "," << f.lon;
                EXPECT_TRUE(f.speedKmh >= 0 && f.speedKmh < 80) << f.speedKmh;
                EXPECT_TRUE(f.heightM > -5 && f.heightM < 70) << f.heightM;
                buttons += f.button;
                stopped += f.speedKmh == 0;
                if (i > trip.first) {
                    const Fix& p = fixes[i - 1];
                    EXPECT_EQ(f.utc - p.utc, 5);
                    // The car covers what its speeds say (a little slack for the
                    // crawl off a standstill and the corners of the route).
                    const double moved = Metres(p, f);
                    // Bound is the faster of the two speeds in metres per second over the 5 s step
                    // plus 3 m; e.g. 36 km/h gives 10 m/s, so at most 53 m.
                    EXPECT_LE(moved, std::max(f.speedKmh, p.speedKmh) / 3.6 * 5 + 3) << i;
                    length += moved;
                }
            }
            EXPECT_EQ(buttons, 1);
            EXPECT_GT(stopped, 2) << "stops at the start, the end and at lights";
            EXPECT_GT(length, 1500);
            EXPECT_LT(length, 40000);
        }
        for (std::size_t t = 1; t < trips.size(); ++t) {
            // At least an hour between one trip's last fix and the next trip's first.
            EXPECT_GE(fixes[trips[t].first].utc - fixes[trips[t - 1].last - 1].utc, 3600);
            // Each trip starts where the last one ended.
            EXPECT_LT(Metres(fixes[trips[t - 1].last - 1], fixes[trips[t].first]), 1.0);
        }
    }
}

}  // namespace
}  // namespace movra::emulator
