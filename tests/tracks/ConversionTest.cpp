#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/DecimalCommaLocale.h"
#include "tests/support/TimeZone.h"
#include "tracks/Conversion.h"
#include "tracks/Geodesy.h"
#include "tracks/MapCalls.h"
#include "tracks/Merge.h"
#include "tracks/TrackModel.h"

namespace movra {
namespace {

// 2024-03-14 23:30:00 UTC: 08:30 the next morning in Seoul, 19:30 (EDT) in New York.
constexpr std::int32_t kT0 = 1710459000;

struct Zone {
    const char* tz;
    // The two drives of the realistic log, as the user reads them in this zone.
    const char* name0;
    const char* start0;
    const char* end0;
    const char* name1;
    const char* start1;
    const char* end1;
};

const Zone kZones[] = {
    {"Asia/Seoul", "Track2024/03/15_08:30", "2024-03-15 08:30:00", "2024-03-15 08:35:00",
     "Track2024/03/15_10:30", "2024-03-15 10:30:00", "2024-03-15 10:34:00"},
    {"America/New_York", "Track2024/03/14_19:30", "2024-03-14 19:30:00", "2024-03-14 19:35:00",
     "Track2024/03/14_21:30", "2024-03-14 21:30:00", "2024-03-14 21:34:00"},
};

void PrintTo(const Zone& zone, std::ostream* out) {
    *out << zone.tz;
}

DecodedRecord Fix(std::int64_t time, float lat, float lon, std::uint8_t mark = 0) {
    DecodedRecord r;
    r.time = static_cast<std::uint32_t>(time);
    r.lat = lat;
    r.lon = lon;
    r.buttonMark = mark;
    return r;
}

// A kept fix dt seconds after kT0, and one without a position.
DecodedRecord At(std::int64_t dt) {
    return Fix(kT0 + dt, 37.5f + static_cast<float>(dt) * 1e-6f, 127.0f);
}
DecodedRecord NoFix(std::int64_t dt) {
    return Fix(kT0 + dt, 0.0f, 0.0f);
}

std::vector<std::vector<std::int64_t>> TrackTimes(const TrackModel& model) {
    std::vector<std::vector<std::int64_t>> times;
    for (const Track& t : model.tracks) {
        times.emplace_back();
        for (const TrackPoint& p : t.points) {
            times.back().push_back(static_cast<std::int64_t>(p.time) - kT0);
        }
    }
    return times;
}

class ConversionTest : public ::testing::TestWithParam<Zone> {
protected:
    ConversionTest() : zone_(GetParam().tz) {}

    // Names and times follow the computer's zone; every conversion test runs in two.
    testing::ScopedTimeZone zone_;
    TrackModel model;
};

struct CutCase {
    const char* what;
    std::int32_t cutTime;
    std::vector<DecodedRecord> records;
    std::vector<std::vector<std::int64_t>> tracks;  // point times (from kT0) per track
};

TEST_P(ConversionTest, CutsByTimeFromTheEarliestFixOfEachTrack) {
    const CutCase cases[] = {
        {"a gap equal to the cut time does not cut", 3600, {At(0), At(3600)}, {{0, 3600}}},
        {"one second over cuts", 3600, {At(0), At(3601)}, {{0}, {3601}}},
        {"the reference is the earliest fix, not the previous one",
         3600,
         {At(0), At(3000), At(3601)},
         {{0, 3000}, {3601}}},
        {"a new track measures from its own first fix",
         3600,
         {At(0), At(4000), At(7600), At(7601)},
         {{0}, {4000, 7600}, {7601}}},
        {"time going backwards becomes the reference and never cuts",
         3600,
         {At(0), At(-5000), At(-1400), At(-1399)},
         {{0, -5000, -1400}, {-1399}}},
        {"a first record without position still sets the reference",
         3600,
         {NoFix(-100), At(0), At(3550)},
         {{0}, {3550}}},
        {"a first record without position long before cuts nothing away",
         3600,
         {NoFix(-10000), At(0), At(3600)},
         {{0, 3600}}},
        {"a later fix without position is never tested",
         3600,
         {At(0), NoFix(9000), At(3600)},
         {{0, 3600}}},
        {"latitude 0 or longitude 0 alone drops the fix",
         3600,
         {At(0), Fix(kT0 + 1, 37.5f, 0.0f), Fix(kT0 + 2, 0.0f, 127.0f)},
         {{0}}},
        {"a shorter cut time", 60, {At(0), At(60), At(61)}, {{0, 60}, {61}}},
        {"cut time 0 cuts at every later second",
         0,
         {At(0), At(0), At(1), At(1)},
         {{0, 0}, {1, 1}}},
        {"no fix with a position gives no track", 3600, {NoFix(0), NoFix(10)}, {}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        TrackModel m;
        const ConversionResult result = ConvertLogToTracks(m, c.records, c.cutTime);
        EXPECT_EQ(TrackTimes(m), c.tracks);
        EXPECT_EQ(result.tracksAdded, static_cast<int>(c.tracks.size()));
    }
}

TEST_P(ConversionTest, TheStepIntoANewTrackCountsInTheTrackThatEnds) {
    // Three fixes 0.001° of latitude apart (about 111 m each), the third after a
    // cut; the fourth repeats the third.
    const std::vector<DecodedRecord> records = {
        Fix(kT0, 38.000f, 127.5f), Fix(kT0 + 10, 38.001f, 127.5f), Fix(kT0 + 4000, 38.002f, 127.5f),
        Fix(kT0 + 4010, 38.002f, 127.5f)};
    ConvertLogToTracks(model, records, 3600);
    ASSERT_EQ(model.tracks.size(), 2u);
    EXPECT_EQ(model.tracks[0].distance, "0.222 KM");
    EXPECT_EQ(model.tracks[1].distance, "0.000 KM");
}

TEST_P(ConversionTest, OneFixTrackHasEqualStartAndEndAndZeroDuration) {
    ConvertLogToTracks(model, {NoFix(-30), Fix(kT0, 37.5665f, 126.978f)}, 3600);
    ASSERT_EQ(model.tracks.size(), 1u);
    const Track& t = model.tracks[0];
    EXPECT_EQ(t.name, GetParam().name0);
    EXPECT_EQ(t.startTime, GetParam().start0);
    EXPECT_EQ(t.endTime, t.startTime);
    EXPECT_EQ(t.duration, "00시간 00분 00초");
    EXPECT_EQ(t.distance, "0.000 KM");
    EXPECT_EQ(t.startPosition, "위도:37.566502 경도:126.977997");
    EXPECT_EQ(t.endPosition, t.startPosition);
    EXPECT_EQ(t.selected, 1);
    EXPECT_TRUE(t.usage.empty() && t.purpose.empty() && t.startAddress.empty() &&
                t.endAddress.empty());
}

TEST_P(ConversionTest, LastFixEarlierThanTheFirstGivesADash) {
    ConvertLogToTracks(model, {At(0), At(-100)}, 3600);
    ASSERT_EQ(model.tracks.size(), 1u);
    EXPECT_EQ(model.tracks[0].duration, "-");
    EXPECT_EQ(model.tracks[0].startTime, GetParam().start0);
}

TEST_P(ConversionTest, ButtonMarkedFixesWithAPositionBecomePointsOfInterest) {
    model.pointsOfInterest.push_back({1, 1.0f, 2.0f});  // from an earlier conversion: stays
    ConvertLogToTracks(model,
                       {Fix(kT0, 37.5f, 127.0f, 1), Fix(kT0 + 5, 0.0f, 127.0f, 1),
                        Fix(kT0 + 10, 37.6f, 127.1f, 2), Fix(kT0 + 9999, 37.7f, 127.2f, 1)},
                       3600);
    ASSERT_EQ(model.pointsOfInterest.size(), 3u);
    EXPECT_EQ(model.pointsOfInterest[0], (TrackPoint{1, 1.0f, 2.0f}));
    EXPECT_EQ(model.pointsOfInterest[1], model.tracks[0].points[0]);
    EXPECT_EQ(model.pointsOfInterest[2], model.tracks[1].points[0]);
}

TEST_P(ConversionTest, PointsCarryTheRecordsValues) {
    DecodedRecord r = Fix(kT0, 37.5f, 127.0f);
    r.speed = 655;
    r.height = -12;
    r.extra = 4000000000u;
    ConvertLogToTracks(model, {r}, 3600);
    ASSERT_EQ(model.tracks.size(), 1u);
    EXPECT_EQ(model.tracks[0].points[0],
              (TrackPoint{kT0, 37.5f, 127.0f, 655.0f, -12.0f, 4000000000.0f}));
}

TEST_P(ConversionTest, ASecondConversionAppendsAndTheLookupStartsAgainAtTrackZero) {
    const ConversionResult first =
        ConvertLogToTracks(model, {Fix(kT0, 37.5f, 127.0f), Fix(kT0 + 60, 37.6f, 127.1f)}, 3600);
    EXPECT_EQ(first.tracksAdded, 1);
    const ConversionResult second = ConvertLogToTracks(model, {At(20000), At(30000)}, 3600);
    EXPECT_EQ(second.tracksAdded, 2);
    ASSERT_EQ(model.tracks.size(), 3u);
    EXPECT_EQ(second.addressIndex, 0);
    const Track& looked = model.tracks[static_cast<std::size_t>(second.addressIndex)];
    EXPECT_EQ(looked.points.front().lat, 37.5f);
    EXPECT_EQ(looked.points.back().lon, 127.1f);
}

TEST_P(ConversionTest, NothingToConvertChangesNothing) {
    model.tracks.resize(1);
    model.tracks[0].name = "kept";
    for (const auto& records :
         {std::vector<DecodedRecord>{}, std::vector<DecodedRecord>{NoFix(0), NoFix(1)}}) {
        const ConversionResult result = ConvertLogToTracks(model, records, 3600);
        EXPECT_EQ(result.tracksAdded, 0);
        ASSERT_EQ(model.tracks.size(), 1u);
        EXPECT_EQ(model.tracks[0].name, "kept");
        EXPECT_TRUE(model.pointsOfInterest.empty());
    }
}

// A logger log with two drives in Seoul two hours apart: from City Hall east
// along Euljiro, and later through Gangnam. Expected values were computed from
// the projection formulas on the float positions (python3, with tm() as in
// GeodesyTest.cpp and f32 = lambda v: struct.unpack('f', struct.pack('f', v))[0]):
//
//   recs = [(t0 - 30, 0.0, 0.0, 0)] + drive 1 (60 s apart, the 4th marked)
//          + drive 2 from t0 + 7200 (60 s apart, a marked fix without position after the 3rd)
//   for (t, la, lo, m) in recs:
//       la, lo = f32(la), f32(lo)
//       if la == 0 or lo == 0: continue
//       ref = min(ref, t); x, y = tm(lo, la)
//       if prev is not None: dist += math.hypot(x - prev[0], y - prev[1])
//       prev = (x, y)
//       if t - ref > 3600:
//           if seg: tracks.append((seg, dist))
//           seg = []; dist = 0.0; ref = t
//       seg.append((t, la, lo, m))
//
// gives 10131.560758 m for the first track (it includes the step over to
// Gangnam) and 3239.125687 m for the second; the position texts are
// '%.9f' % f32(v).
TEST_P(ConversionTest, TwoDrivesAroundSeoulBecomeTwoTracksWithTheirTextsAndMapCalls) {
    const std::int64_t t1 = kT0 + 7200;
    const std::vector<DecodedRecord> records = {
        NoFix(-30),  // the logger's cold start: a time but no position yet
        Fix(kT0, 37.5665f, 126.9780f),
        Fix(kT0 + 60, 37.5651f, 126.9895f),
        Fix(kT0 + 120, 37.5636f, 126.9975f),
        Fix(kT0 + 180, 37.5600f, 127.0050f, 1),
        Fix(kT0 + 240, 37.5547f, 127.0108f),
        Fix(kT0 + 300, 37.5512f, 127.0196f),
        Fix(t1, 37.4979f, 127.0276f),
        Fix(t1 + 60, 37.5008f, 127.0369f),
        Fix(t1 + 120, 37.5045f, 127.0490f),
        Fix(t1 + 150, 0.0f, 37.0f, 1),  // marked while the position was lost: no marker
        Fix(t1 + 180, 37.5088f, 127.0555f),
        Fix(t1 + 240, 37.5116f, 127.0594f),
    };
    std::srand(2024);
    std::uint32_t colours[2];
    char colourTexts[2][8];
    for (int i = 0; i < 2; ++i) {
        const unsigned blue = static_cast<unsigned>(std::rand() % 255);
        const unsigned green = static_cast<unsigned>(std::rand() % 255);
        const unsigned red = static_cast<unsigned>(std::rand() % 255);
        colours[i] = red | (green << 8) | (blue << 16);
        std::snprintf(colourTexts[i], sizeof colourTexts[i], "#%02X%02X%02X", red, green, blue);
    }
    std::srand(2024);

    const ConversionResult result = ConvertLogToTracks(model, records, 3600);

    const Zone& zone = GetParam();
    ASSERT_EQ(result.tracksAdded, 2);
    ASSERT_EQ(model.tracks.size(), 2u);
    const Track& a = model.tracks[0];
    EXPECT_EQ(a.name, zone.name0);
    EXPECT_EQ(a.startTime, zone.start0);
    EXPECT_EQ(a.endTime, zone.end0);
    EXPECT_EQ(a.duration, "00시간 05분 00초");
    EXPECT_EQ(a.distance, "10.132 KM");
    EXPECT_EQ(a.startPosition, "위도:37.566502 경도:126.977997");
    EXPECT_EQ(a.endPosition, "위도:37.551201 경도:127.019600");
    EXPECT_EQ(a.color, colours[0]);
    EXPECT_EQ(a.selected, 1);
    const Track& b = model.tracks[1];
    EXPECT_EQ(b.name, zone.name1);
    EXPECT_EQ(b.startTime, zone.start1);
    EXPECT_EQ(b.endTime, zone.end1);
    EXPECT_EQ(b.duration, "00시간 04분 00초");
    EXPECT_EQ(b.distance, "3.239 KM");
    EXPECT_EQ(b.startPosition, "위도:37.497898 경도:127.027603");
    EXPECT_EQ(b.endPosition, "위도:37.511600 경도:127.059402");
    EXPECT_EQ(b.color, colours[1]);

    EXPECT_EQ(result.addressIndex, 0);
    const Track& looked = model.tracks[static_cast<std::size_t>(result.addressIndex)];
    EXPECT_EQ(looked.points.front().lat, 37.5665f);
    EXPECT_EQ(looked.points.front().lon, 126.9780f);
    EXPECT_EQ(looked.points.back().lat, 37.5512f);
    EXPECT_EQ(looked.points.back().lon, 127.0196f);

    const std::vector<std::string> expected = {
        std::string("addLogPolyLine('") + colourTexts[0] + "')",
        "pushRawPos('0','37.566501617','126.977996826')",
        "pushRawPos('0','37.565101624','126.989501953')",
        "pushRawPos('0','37.563598633','126.997497559')",
        "pushRawPos('0','37.560001373','127.004997253')",
        "pushRawPos('0','37.554698944','127.010803223')",
        "pushRawPos('0','37.551200867','127.019599915')",
        std::string("addLogPolyLine('") + colourTexts[1] + "')",
        "pushRawPos('1','37.497898102','127.027603149')",
        "pushRawPos('1','37.500801086','127.036903381')",
        "pushRawPos('1','37.504501343','127.049003601')",
        "pushRawPos('1','37.508800507','127.055496216')",
        "pushRawPos('1','37.511600494','127.059402466')",
        "pushPOI('0','37.560001373','127.004997253')",
        "update()",
        "showRawPath('0','1')",
        "showRawPath('1','1')",
    };
    EXPECT_EQ(AddressLookupDoneCalls(model.tracks, model.pointsOfInterest), expected);
}

INSTANTIATE_TEST_SUITE_P(Zones, ConversionTest, ::testing::ValuesIn(kZones),
                         [](const ::testing::TestParamInfo<Zone>& zoneInfo) {
                             std::string name = zoneInfo.param.tz;
                             for (char& c : name) {
                                 if (c == '/') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// A large download's tracks are measured apart (on two threads where there
// are two cores): each must still be the sum of its own steps, fix by fix in
// order, the step into the next track's first fix included, fixes without a
// position stepped over, also right before a cut.
TEST(ConversionLengthTest, ALargeDownloadsTracksMeasureFixByFix) {
    std::vector<DecodedRecord> records;
    constexpr int kTracks = 41;
    constexpr int kFixesPerTrack = 1500;
    std::int64_t time = kT0;
    for (int track = 0; track < kTracks; ++track) {
        for (int i = 0; i < kFixesPerTrack; ++i) {
            const int n = track * kFixesPerTrack + i;
            // A diagonal drive that stands still now and then (the same
            // position a few fixes long) and goes due east for a while.
            const int moving = n - n % (n % 5 == 0 ? 3 : 1);
            const float lat = 37.0f + static_cast<float>((moving / 7) % 9000) * 1e-4f;
            const float lon = 126.5f + static_cast<float>(moving % 13000) * 1e-4f;
            if (n % 97 == 0 || i == kFixesPerTrack - 1) {
                records.push_back(Fix(time, 0.0f, 0.0f));  // no position
            } else {
                records.push_back(Fix(time, lat, lon));
            }
            time += 1;
        }
        time += 5000;  // a cut before the next track
    }
    TrackModel model;
    ConvertLogToTracks(model, records, 3600);
    ASSERT_EQ(model.tracks.size(), static_cast<std::size_t>(kTracks));

    // The track of each fix with a position, in order.
    std::vector<std::size_t> trackOf;
    for (std::size_t k = 0; k < model.tracks.size(); ++k) {
        trackOf.insert(trackOf.end(), model.tracks[k].points.size(), k);
    }
    std::vector<double> expected(kTracks, 0.0);
    const DecodedRecord* previous = nullptr;
    std::size_t n = 0;
    for (const DecodedRecord& record : records) {
        if (record.lat == 0.0f) {
            continue;
        }
        if (previous != nullptr) {
            // The step into a fix belongs to the track of the fix before.
            expected[trackOf.at(n - 1)] +=
                GridDistance(UtmKGrid(), previous->lon, previous->lat, record.lon, record.lat);
        }
        previous = &record;
        ++n;
    }
    ASSERT_EQ(n, trackOf.size());
    for (std::size_t k = 0; k < model.tracks.size(); ++k) {
        EXPECT_EQ(model.tracks[k].distance, KilometresText(expected[k] / 1000.0)) << "track " << k;
    }
}

TEST(SummaryTest, ColoursAreThreeDrawsBlueFirstAndNeverReach255) {
    std::srand(99);
    const unsigned blue = static_cast<unsigned>(std::rand() % 255);
    const unsigned green = static_cast<unsigned>(std::rand() % 255);
    const unsigned red = static_cast<unsigned>(std::rand() % 255);
    std::srand(99);
    EXPECT_EQ(DrawTrackColor(), red | (green << 8) | (blue << 16));

    std::uint32_t highest[3] = {0, 0, 0};
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t c = DrawTrackColor();
        ASSERT_EQ(c >> 24, 0u);
        for (int byte = 0; byte < 3; ++byte) {
            const std::uint32_t component = (c >> (8 * byte)) & 0xFF;
            ASSERT_NE(component, 0xFFu) << byte;
            highest[byte] = std::max(highest[byte], component);
        }
    }
    for (const std::uint32_t h : highest) {
        EXPECT_EQ(h, 254u);  // the range does reach 254
    }
}

TEST(SummaryTest, DurationArithmetic) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00시간 00분 00초"},
        {59, "00시간 00분 59초"},
        {3661, "01시간 01분 01초"},
        {90061, "25시간 01분 01초"},  // hours are not wrapped into days
        {360000, "100시간 00분 00초"},
        {4294967295.0, "1193046시간 28분 15초"},  // the widest gap two 32-bit times can have
        {-3725, "-1시간 -2분 -5초"},              // as computed; the conversion shows "-" instead
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
    }
}

// The desktop toolkit switches the C library to the user's locale; a decimal
// comma there must not leak into texts that are saved and parsed back or sent
// to the map.
TEST(SummaryTest, ADesktopLocaleDoesNotChangeTheDecimalPoint) {
    testing::DecimalCommaLocale comma(LC_NUMERIC);
    MOVRA_NEED_DECIMAL_COMMA(comma);
    const std::string position = PositionText(37.5f, 127.25f);
    const std::string distance = KilometresText(12.3456);
    const double back = DistanceKilometres(distance);
    const std::string call = PushRawPosCall(0, 37.5f, 127.0f);
    comma.Restore();
    EXPECT_EQ(position, "위도:37.500000 경도:127.250000");
    EXPECT_EQ(distance, "12.346 KM");
    EXPECT_EQ(back, 12.346);
    EXPECT_EQ(call, "pushRawPos('0','37.500000000','127.000000000')");
}

TEST(SummaryTest, ATrackWithoutPointsIsLeftAsItIs) {
    Track t;
    t.name = "as loaded";
    SummarizeTrack(t, 1234.0);
    Track expected;
    expected.name = "as loaded";
    EXPECT_EQ(t, expected);
}

TEST(AddressChainTest, TracksWithoutPointsAreSkipped) {
    TrackModel model;
    model.tracks.resize(1);  // a damaged file's track: no points
    const ConversionResult result = ConvertLogToTracks(model, {At(0), At(10)}, 3600);
    EXPECT_EQ(result.tracksAdded, 1);
    EXPECT_EQ(result.addressIndex, 1);
    EXPECT_FALSE(model.tracks[1].points.empty());

    std::vector<Track> tracks(4);
    tracks[2].points.push_back({0, 1.0f, 2.0f});
    EXPECT_EQ(NextAddressIndex(tracks, 0), 2);
    EXPECT_EQ(NextAddressIndex(tracks, 2), 2);
    EXPECT_EQ(NextAddressIndex(tracks, 3), 4);
    EXPECT_EQ(NextAddressIndex(tracks, 9), 4);
}

TEST(TrackModelTest, ClearTracksDropsTracksAndMarkersButNotDriveFiles) {
    TrackModel model;
    ConvertLogToTracks(model, {Fix(kT0, 37.5f, 127.0f, 1), At(10)}, 3600);
    model.driveFiles.push_back({"/media/logger/track/a.dat", 512});
    ASSERT_FALSE(model.tracks.empty());
    ASSERT_FALSE(model.pointsOfInterest.empty());
    model.ClearTracks();
    EXPECT_TRUE(model.tracks.empty());
    EXPECT_TRUE(model.pointsOfInterest.empty());
    EXPECT_EQ(model.driveFiles.size(), 1u);
}

}  // namespace
}  // namespace movra
