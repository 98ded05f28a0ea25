// Cutting a download where the car stopped: the gap rule and the stop rule on
// small fix lists, their exact boundaries, what belongs to no track, and the
// time rule left exactly as it was when it is the one chosen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/FileTestSupport.h"
#include "tracks/Conversion.h"
#include "tracks/Geodesy.h"
#include "tracks/LogFile.h"
#include "tracks/StopSplit.h"
#include "tracks/TrackModel.h"

namespace movra {
namespace {

// Record times are stored as offsets from this base: At adds it and TrackTimes takes it off again,
// so each case reads in plain seconds.
constexpr std::int64_t kT0 = 1715555400;  // 2024-05-13 08:10 KST
// The stop time in seconds. The cases show it also bounds the gap between fixes: 300 s apart keeps
// one track, 301 s starts another.
constexpr std::int32_t kStop = 300;

// One converter from WGS84 geographic coordinates to the UTM-K grid. The lambda builds it on the
// first call, and every later distance the tests measure shares it.
const CoordinateConverter& Grid() {
    static const CoordinateConverter converter = [] {
        CoordinateConverter c;
        c.SetSource(CoordinateConverter::kWgs84, CoordinateConverter::kGeographic);
        c.SetTarget(CoordinateConverter::kWgs84, CoordinateConverter::kUtmK);
        return c;
    }();
    return converter;
}

struct Place {
    float lat = 0.0f;
    float lon = 0.0f;
};

double Metres(Place a, Place b) {
    return GridDistance(Grid(), a.lon, a.lat, b.lon, b.lat);
}

// The first place (as positions are kept, in single precision) at least
// `metres` east of `from` on the grid.
Place East(Place from, double metres) {
    // Steps the longitude one float at a time, so the result is the first representable place at
    // or beyond the distance. Near 127° one step is 2^-17 degrees, about 0.67 m at this latitude,
    // which is why the check below allows 0.7 m.
    Place p = from;
    while (Metres(from, p) < metres) {
        p.lon = std::nextafter(p.lon, 180.0f);
    }
    return p;
}

// The road the test car drives: 200 m north between stations.
Place Station(int i) {
    // 0.0018 degrees of latitude is about 200 m at 111 km per degree. Stations differ only in
    // latitude.
    return Place{37.5f + static_cast<float>(i) * 0.0018f, 127.0f};
}

// A default Place gives a fix at 0,0, which the cases use as a fix without a position. A nonzero
// mark becomes a button press.
DecodedRecord At(std::int64_t dt, Place p, std::uint8_t mark = 0) {
    DecodedRecord r;
    r.time = static_cast<std::uint32_t>(kT0 + dt);
    r.lat = p.lat;
    r.lon = p.lon;
    r.buttonMark = mark;
    return r;
}

// One list per track, in the order of the tracks and their points. Each time is relative to the
// base, so results compare directly with SplitCase::tracks.
std::vector<std::vector<std::int64_t>> TrackTimes(const std::vector<Track>& tracks) {
    std::vector<std::vector<std::int64_t>> times;
    for (const Track& t : tracks) {
        times.emplace_back();
        for (const TrackPoint& p : t.points) {
            times.back().push_back(static_cast<std::int64_t>(p.time) - kT0);
        }
    }
    return times;
}

TEST(StopSplitTest, TheTestPlacesAreWhereTheyShouldBe) {
    EXPECT_GT(Metres(Station(0), Station(1)), 190.0);
    EXPECT_NEAR(Metres(Station(1), East(Station(1), 99.0)), 99.0, 0.7);
    EXPECT_NEAR(Metres(Station(1), East(Station(1), 101.0)), 101.0, 0.7);
}

struct SplitCase {
    const char* what;
    std::vector<DecodedRecord> records;
    std::vector<std::vector<std::int64_t>> tracks;  // point times (from kT0) per track
};

TEST(StopSplitTest, CutsAtGapsAndStops) {
    const Place s0 = Station(0), s1 = Station(1), s2 = Station(2), s3 = Station(3);
    // near1 and far1 sit just inside and just outside the distance a run may wander from its first
    // fix. jitter1 is well within it.
    const Place near1 = East(s1, 99.0), far1 = East(s1, 101.0), jitter1 = East(s1, 10.0);
    // In case three, the run starts at the fix at 60, and its fixes up to 360 stay near s1 for 300
    // s in all, so it is a stop. The track ends at 60, the next begins at 420, and the stop's
    // fixes belong to neither.
    const SplitCase cases[] = {
        {"moving fixes exactly the stop time apart stay one track",
         {At(0, s0), At(300, s1), At(600, s2)},
         {{0, 300, 600}}},
        {"one second over starts a new track",
         {At(0, s0), At(301, s1), At(400, s2)},
         {{0}, {301, 400}}},
        {"a stop of exactly the stop time ends the track at its first fix",
         {At(0, s0), At(60, s1), At(120, jitter1), At(240, jitter1), At(360, s1), At(420, s2),
          At(480, s3)},
         {{0, 60}, {420, 480}}},
        {"one second short of the stop time is no stop",
         {At(0, s0), At(60, s1), At(120, jitter1), At(240, jitter1), At(359, s1), At(420, s2),
          At(480, s3)},
         {{0, 60, 120, 240, 359, 420, 480}}},
        {"fixes wandering 99 m from the run's first fix are still the stop",
         {At(0, s0), At(60, s1), At(120, near1), At(240, near1), At(360, near1), At(420, s2)},
         {{0, 60}, {420}}},
        {"a fix 101 m away ends the run: no stop",
         {At(0, s0), At(60, s1), At(120, far1), At(180, s1), At(240, far1), At(300, s1),
          At(360, far1), At(420, s2)},
         {{0, 60, 120, 180, 240, 300, 360, 420}}},
        {"a stop at the very start: the track starts where the car left",
         {At(0, s0), At(100, s0), At(200, s0), At(300, s0), At(360, s1), At(420, s2)},
         {{360, 420}}},
        {"a stop at the very end: nothing after its first fix",
         {At(0, s0), At(60, s1), At(120, s2), At(200, s2), At(420, s2)},
         {{0, 60, 120}}},
        {"a run does not reach across a gap; after the gap the car stood first",
         {At(0, s0), At(60, s1), At(200, s1), At(601, s1), At(700, s1), At(901, s1), At(960, s2),
          At(1020, s3)},
         {{0, 60, 200}, {960, 1020}}},
        {"fixes without a position neither count nor break a run",
         {At(0, s0), At(60, s1), At(100, Place{}), At(200, jitter1), At(360, s1), At(420, s2)},
         {{0, 60}, {420}}},
    };
    const testing_support::ScopedTimeZone utc("UTC");
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, since SplitAtStops fills it with the marked fixes it finds.
        // None are marked here.
        std::vector<TrackPoint> poi;
        EXPECT_EQ(TrackTimes(SplitAtStops(c.records, kStop, poi)), c.tracks);
    }
}

TEST(StopSplitTest, TracksMeasureTheirOwnStepsAndKeepTheUsualTexts) {
    const testing_support::ScopedTimeZone utc("UTC");
    const Place s0 = Station(0), s1 = Station(1), s2 = Station(2), s3 = Station(3);
    // The button is pressed while parked: a point of interest in no track.
    const std::vector<DecodedRecord> records = {
        At(0, s0), At(60, s1), At(120, East(s1, 30.0), 1), At(400, s1), At(460, s2), At(520, s3)};
    std::vector<TrackPoint> poi;
    // Seeds the C generator so that anything drawn from it during the split is the same on every
    // run.
    std::srand(7);
    // The run from 60 s to 400 s stays within 30 m of s1 for 340 s, so it is a stop. The first
    // track holds the fixes at 0 and 60 and the second those at 460 and 520; the fix at 400
    // belongs to no track.
    const std::vector<Track> tracks = SplitAtStops(records, kStop, poi);
    ASSERT_EQ(tracks.size(), 2u);
    // Each distance covers only its own track's step, not the drive from s1 to s2 out of the stop.
    const double step01 = Metres(s0, s1);
    const double step23 = Metres(s2, s3);
    EXPECT_EQ(tracks[0].distance, KilometresText(step01 / 1000.0));
    EXPECT_EQ(tracks[1].distance, KilometresText(step23 / 1000.0));
    EXPECT_EQ(tracks[0].name, "Track2024/05/12_23:10");
    EXPECT_EQ(tracks[0].startTime, "2024-05-12 23:10:00");
    EXPECT_EQ(tracks[0].endTime, "2024-05-12 23:11:00");
    EXPECT_EQ(tracks[1].duration, "00시간 01분 00초");
    EXPECT_EQ(tracks[1].selected, 1);
    EXPECT_TRUE(tracks[1].usage.empty());
    // The marked fix lay inside the stop, yet it is still kept as a point of interest.
    ASSERT_EQ(poi.size(), 1u);
    EXPECT_EQ(poi[0].time, kT0 + 120);
}

TEST(StopSplitTest, TheSettingChoosesTheRuleAndTimeIsTodaysConversionByteForByte) {
    const testing_support::ScopedTimeZone utc("UTC");
    const Place s0 = Station(0), s1 = Station(1), s2 = Station(2);
    std::vector<DecodedRecord> records = {At(-30, Place{}), At(0, s0), At(60, s1, 1)};
    // i % 7 places each fix 0 to 30 m east of s1, one every 5 s up to 460 s. Counting from the fix
    // at 60, that is a 400 s stop.
    for (int i = 0; i < 80; ++i) {  // parked for 400 s, then on along the road
        records.push_back(At(65 + 5 * i, East(s1, (i % 7) * 5.0)));
    }
    // Fixes every 5 s from 500 to 4995 s, each about 22 m further north. 4495 s of driving exceeds
    // the 3600 s given to the time rule, and fix 400 carries a mark.
    for (int i = 0; i < 900; ++i) {  // more than an hour of driving: the time rule cuts it
        records.push_back(At(500 + 5 * i, Place{s2.lat + static_cast<float>(i) * 0.0002f, s2.lon},
                             i == 400 ? 1 : 0));
    }

    TrackModel today;
    // The same seed goes before each conversion, so any random draw inside them matches and the
    // two results can be compared whole.
    std::srand(11);
    const ConversionResult a = ConvertLogToTracks(today, records, 3600);
    TrackModel chosen;
    std::srand(11);
    const ConversionResult b = ConvertLogToTracks(chosen, records, 3600, TrackSplit{});
    EXPECT_EQ(a.tracksAdded, b.tracksAdded);
    EXPECT_EQ(a.addressIndex, b.addressIndex);
    EXPECT_EQ(today.tracks, chosen.tracks);
    EXPECT_EQ(today.pointsOfInterest, chosen.pointsOfInterest);
    SettingsRecord settings;
    EXPECT_EQ(EncodeLogFile(today.tracks, settings, false),
              EncodeLogFile(chosen.tracks, settings, false));
    ASSERT_EQ(TrackTimes(today.tracks).size(), 2u);

    TrackModel stops;
    // Under the stop rule the park from 60 to 460 s cuts the drive, and the long drive after it
    // stays one track of all 900 fixes.
    const ConversionResult c =
        ConvertLogToTracks(stops, records, 3600, TrackSplit{TrackSplitMode::Stop, kStop});
    ASSERT_EQ(c.tracksAdded, 2);
    EXPECT_EQ(TrackTimes(stops.tracks)[0], (std::vector<std::int64_t>{0, 60}));
    EXPECT_EQ(TrackTimes(stops.tracks)[1].front(), 500);
    EXPECT_EQ(TrackTimes(stops.tracks)[1].size(), 900u);
    EXPECT_EQ(stops.pointsOfInterest, today.pointsOfInterest);
    EXPECT_EQ(c.addressIndex, 0);
    EXPECT_EQ(stops.tracks[static_cast<std::size_t>(c.addressIndex)].points.front().lat, s0.lat);
}

}  // namespace
}  // namespace movra
