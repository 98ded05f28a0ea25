/*
 * Checks reading a GPX file into one track and writing tracks as GPX 1.1. For every input,
 * including files cut short, ParseGpx and ParseGpxDocument must give equal tracks apart from the
 * colour. LoadGpxFile adds progress events, an address lookup, and the message and caption shown
 * to the user, while EncodeGpx and WriteGpx produce the export. Times come from ParseGpxTime,
 * which accepts ISO 8601 instants and nothing around them, and the track's texts are formatted in
 * the local zone that ScopedTimeZone sets.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tests/support/FileTestSupport.h"
#include "tracks/GpxFile.h"

namespace movra {
namespace {

using testing_support::ReadBytes;
using testing_support::ScopedTimeZone;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

constexpr std::int32_t kMay1At0030Utc = 1714523400;  // 2024-05-01 09:30 in Korea

// Colours are drawn anew for every track read.
Track WithoutColour(Track track) {
    // Zeroing the colour on both sides lets the two readers' tracks be compared field by field.
    track.color = 0;
    return track;
}

// Every document here is read twice: as the program reads it (the streaming
// scanner first) and by the complete XML reader alone. Both give one track.
Track Parsed(const std::string& gpx) {
    Track track;
    // Parses a string directly, with no file or callbacks involved; both readers must report Ok,
    // so this helper is only for documents that are complete.
    EXPECT_EQ(ParseGpx(gpx, track), LoadStatus::Ok) << gpx;
    Track document;
    EXPECT_EQ(ParseGpxDocument(gpx, document), LoadStatus::Ok) << gpx;
    EXPECT_EQ(WithoutColour(track), WithoutColour(document)) << gpx;
    return track;
}

// Altitude comes before speed in this helper's parameters.
TrackPoint Point(std::int32_t time, float lat, float lon, float altitude, float speed) {
    TrackPoint p;
    p.time = time;
    p.lat = lat;
    p.lon = lon;
    p.altitude = altitude;
    p.speed = speed;
    return p;
}

// Wraps point elements in a GPX 1.0 document with one trk and one trkseg and no namespace, so the
// elements count as GPX's own.
std::string InGpx(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.0\" "
           "creator=\"logger\">\n<trk><trkseg>\n" +
           body + "\n</trkseg></trk>\n</gpx>\n";
}

TEST(GpxFileTest, TimesAreIso8601InstantsConvertedToUtcDirectly) {
    // The computer's zone plays no part.
    ScopedTimeZone zone("America/New_York");
    // Offsets in the +hh:mm, +hhmm and +hh forms are subtracted to reach UTC. Fractions of a
    // second are dropped, lowercase t and z and a space in place of T are accepted, and
    // surrounding whitespace is ignored. Trailing text, impossible dates or hours, an offset of 24
    // hours and instants outside the 32-bit range give no time.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"2024-05-01T00:30:00Z", kMay1At0030Utc},
        {"  2024-05-01T00:30:00Z\n", kMay1At0030Utc},
        {"2024-05-01T09:30:00+09:00", kMay1At0030Utc},
        {"2024-05-01T09:30:00+0900", kMay1At0030Utc},
        {"2024-05-01T09:30:00+09", kMay1At0030Utc},
        {"2024-04-30T19:30:00-05:00", kMay1At0030Utc},
        {"2024-05-01T00:30:00.987Z", kMay1At0030Utc},
        {"2024-05-01t00:30:00z", kMay1At0030Utc},
        {"2024-05-01 00:30:00", kMay1At0030Utc},  // no designator: GPX times are UTC
        {"2024-02-29T00:00:00Z", 1709164800},
        {"1970-01-01T00:00:00Z", 0},
        {"2038-01-19T03:14:07Z", INT32_MAX},
        {"1901-12-13T20:45:52Z", INT32_MIN},
        {"2038-01-19T03:14:08Z", std::nullopt},  // beyond a 32-bit time
        {"1900-01-01T00:00:00Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-04-31T00:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T00:60:00Z", std::nullopt},
        {"2024-05-01T00:30:00+24:00", std::nullopt},
        {"2024-05-01T00:30:00Zjunk", std::nullopt},
        {"2024-05-01T00:30:00.Z", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"<time>2024-05-01T00:30:00Z</time>", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // std::nullopt means the text is not a time; the readers then leave the point's time at 0,
        // as the unreadable-values test shows.
        EXPECT_EQ(ParseGpxTime(text), expected) << text;
    }
}

TEST(GpxFileTest, TrackPointAttributesAndElementsAreReadByName) {
    // All three layouts must give the same point, so attribute order, quote style, line breaks and
    // whitespace around a number make no difference.
    const std::vector<std::string> layouts = {
        // one element per line, as the loggers write it
        "<trkpt lat=\"37.5\" lon=\"127.0\">\n<ele>12.5</ele>\n<time>2024-05-01T00:30:00Z</time>\n"
        "<speed>12.5</speed>\n</trkpt>",
        // lon before lat, indentation, single quotes, everything on one line
        "    <trkpt lon='127.0' lat='37.5'><time>2024-05-01T00:30:00Z</time><ele> 12.5 </ele>"
        "<speed>12.5</speed></trkpt>",
        // GPX 1.1 with the speed in the program's own extension
        "<trkpt lat=\"37.5\" lon=\"127.0\"><ele>12.5</ele><time>2024-05-01T09:30:00+09:00</time>"
        "<extensions><movra:speed "
        "xmlns:movra=\"urn:movraworks:movraviewer:gpx:1\">12.5</movra:speed>"
        "</extensions></trkpt>",
    };
    // The +09:00 time in the third layout is the same instant as the Z times, so one expected
    // point covers all three layouts.
    TrackPoint expected;
    expected.lat = 37.5f;
    expected.lon = 127.0f;
    expected.altitude = 12.5f;
    expected.speed = 12.5f;
    expected.time = kMay1At0030Utc;
    for (const std::string& layout : layouts) {
        const Track t = Parsed(InGpx(layout));
        EXPECT_THAT(t.points, ::testing::ElementsAre(expected)) << layout;
    }
}

TEST(GpxFileTest, ElementsOutsideATrackPointDoNotChangeAnyPoint) {
    // The metadata and waypoint times, and the ele and speed placed between points, belong to no
    // trkpt and must be ignored.
    const Track t = Parsed(
        "<gpx><metadata><time>2020-01-01T00:00:00Z</time></metadata><trk><trkseg>"
        "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T00:30:00Z</time></trkpt>"
        "<ele>99</ele><speed>5</speed>"
        "<trkpt lat=\"3\" lon=\"4\"/>"
        "</trkseg></trk><wpt lat=\"9\" lon=\"9\"><time>2021-01-01T00:00:00Z</time></wpt></gpx>");
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_EQ(t.points[0].time, kMay1At0030Utc);
    EXPECT_EQ(t.points[1].lat, 3.0f);
    // A self-closing trkpt with no children leaves its time, altitude and speed at zero.
    EXPECT_EQ(t.points[1].time, 0);
    EXPECT_EQ(t.points[1].altitude, 0.0f);
    EXPECT_EQ(t.points[1].speed, 0.0f);
}

TEST(GpxFileTest, UnreadableValuesBecomeZeroAndLoadingGoesOn) {
    // lat="north", an empty lon, an impossible time and a speed of 1e99, beyond float range, all
    // become 0. lon="-2.5xyz" reads as -2.5, so a number followed by other text keeps its leading
    // number.
    const Track t = Parsed(
        InGpx("<trkpt lat=\"north\" lon=\"\"><time>13 "
              "o'clock</time><ele>high</ele><speed>1e99</speed></trkpt>"
              "<trkpt lat=\"+1.5\" lon=\"-2.5xyz\"><time>2024-05-01T00:30:00Z</time></trkpt>"));
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_EQ(t.points[0], TrackPoint{});
    EXPECT_EQ(t.points[1].lat, 1.5f);
    EXPECT_EQ(t.points[1].lon, -2.5f);
    EXPECT_EQ(t.points[1].time, kMay1At0030Utc);
}

TEST(GpxFileTest, LoggerFileGivesOneTrackWithItsTextsFromTheRightPlaces) {
    // The name and the start and end texts are in local time, here Korea's, so 00:30 UTC shows as
    // 09:30.
    ScopedTimeZone zone("Asia/Seoul");
    const Track t = Parsed(
        "<?xml version=\"1.0\"?>\n<gpx>\n<trk>\n<start>2024-05-01T00:30:00Z</start>\n"
        "<stop>2024-05-01T02:01:05Z</stop>\n<tripdist>12345.6</tripdist>\n<trkseg>\n"
        "<trkpt lat=\"37.5665\" lon=\"126.978\">\n<time>2024-05-01T00:30:00Z</time>\n</trkpt>\n"
        // a gap of hours: a GPX track is never cut
        "<trkpt lat=\"37.4\" lon=\"127.1\">\n<time>2024-05-01T05:31:01Z</time>\n</trkpt>\n"
        "</trkseg>\n</trk>\n</gpx>\n");
    ASSERT_EQ(t.points.size(), 2u);
    // tripdist is in metres and is shown as kilometres with three decimals: 12345.6 gives 12.346
    // KM. The duration comes from the first and last point times, 05:31:01 minus 00:30:00, which
    // is 5 h 1 min 1 s. Positions print six decimals of the float, so 37.4f shows 37.400002.
    EXPECT_EQ(t.name, "Track2024/05/01_09:30");
    EXPECT_EQ(t.startTime, "2024-05-01 09:30:00");
    EXPECT_EQ(t.endTime, "2024-05-01 11:01:05");
    EXPECT_EQ(t.distance, "12.346 KM");
    EXPECT_EQ(t.duration, "05시간 01분 01초");
    EXPECT_EQ(t.startPosition, "위도:37.566502 경도:126.977997");
    EXPECT_EQ(t.endPosition, "위도:37.400002 경도:127.099998");
    EXPECT_EQ(t.selected, 1);
    // Whatever colour is drawn, its top byte stays zero.
    EXPECT_EQ(t.color >> 24, 0u);
    // Usage, purpose and addresses stay empty; only the loader's lookup callback fills the
    // addresses.
    EXPECT_TRUE(t.usage.empty() && t.purpose.empty() && t.startAddress.empty() &&
                t.endAddress.empty());
}

TEST(GpxFileTest, TripDistanceAndTimesComeOnlyFromTheirElements) {
    ScopedTimeZone zone("Asia/Seoul");
    const std::string point =
        "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T00:30:00Z</time></trkpt>";
    // An empty tripdist, written open-and-closed or self-closing, gives 0.000 KM, while no
    // tripdist at all leaves the distance empty. An unreadable start likewise leaves startTime
    // empty.
    EXPECT_EQ(Parsed("<gpx><tripdist></tripdist>" + point + "</gpx>").distance, "0.000 KM");
    EXPECT_EQ(Parsed("<gpx><tripdist/>" + point + "</gpx>").distance, "0.000 KM");
    const Track none = Parsed("<gpx>" + point + "</gpx>");
    EXPECT_EQ(none.distance, "");
    EXPECT_EQ(none.startTime, "");
    EXPECT_EQ(none.endTime, "");
    EXPECT_EQ(Parsed("<gpx><start>soon</start>" + point + "</gpx>").startTime, "");
}

TEST(GpxFileTest, BackwardsTimesGiveTheDurationAsComputed) {
    const Track t =
        Parsed(InGpx("<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T01:31:01Z</time></trkpt>"
                     "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T00:30:00Z</time></trkpt>"));
    // Going from 01:31:01 to 00:30:00 is -3661 seconds, and each part keeps the sign: -1 hour, -1
    // minute and -1 second.
    EXPECT_EQ(t.duration, "-1시간 -1분 -1초");
}

TEST(GpxFileTest, LoaderReportsProgressAndLooksUpAddresses) {
    ScopedTimeZone zone("Asia/Seoul");
    ScratchDir dir;
    std::string body;
    // Latitudes run from 37.1000 to 37.2499, so the first and last points are easy to tell apart
    // in the lookup request.
    for (int i = 0; i < 1500; ++i) {  // well over one read step
        body += "<trkpt lat=\"37." + std::to_string(1000 + i) +
                "\" lon=\"127.0\">"
                "<time>2024-05-01T00:30:00Z</time><ele>10</ele><speed>1</speed></trkpt>\n";
    }
    const std::string gpx = InGpx(body);
    // Over 128 KiB, so the loader must report at least two positions while it reads.
    ASSERT_GT(gpx.size(), 2u * 64 * 1024);
    const std::string path = dir.File("drive.gpx");
    WriteBytes(path, gpx);

    std::vector<std::pair<FileLoadEvent, std::int64_t>> events;
    std::vector<std::pair<TrackPoint, TrackPoint>> requests;  // the ends asked about
    LoadCallbacks callbacks;
    callbacks.onEvent = [&](FileLoadEvent e, std::int64_t v) { events.emplace_back(e, v); };
    // The lookup gets the finished track and writes the addresses into it. Its first and last
    // points are recorded to check that they are the file's ends.
    callbacks.lookUpAddresses = [&](Track& r) {
        requests.emplace_back(r.points.front(), r.points.back());
        r.startAddress = "서울 중구";
        r.endAddress = "No Data";
    };
    const LoadResult r = LoadGpxFile(path, callbacks);
    ASSERT_EQ(r.status, LoadStatus::Ok);
    EXPECT_TRUE(r.message.empty());
    ASSERT_EQ(r.tracks.size(), 1u);
    const Track& t = r.tracks[0];
    ASSERT_EQ(t.points.size(), 1500u);
    EXPECT_EQ(t.startAddress, "서울 중구");
    EXPECT_EQ(t.endAddress, "No Data");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first.lat, 37.1f);
    EXPECT_EQ(requests[0].second.lat, 37.2499f);
    EXPECT_EQ(requests[0].second.lon, 127.0f);

    // Opened with 0 and Length with the file size come first. After them come only Position
    // events, each larger than the one before, and the last equals the file size.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], (std::pair{FileLoadEvent::Opened, std::int64_t{0}}));
    EXPECT_EQ(events[1], (std::pair{FileLoadEvent::Length, static_cast<std::int64_t>(gpx.size())}));
    std::int64_t last = 0;
    for (std::size_t i = 2; i < events.size(); ++i) {
        EXPECT_EQ(events[i].first, FileLoadEvent::Position);
        EXPECT_GT(events[i].second, last);
        last = events[i].second;
    }
    EXPECT_EQ(last, static_cast<std::int64_t>(gpx.size()));
}

TEST(GpxFileTest, FilesThatGiveNoTrackTellTheUserWhy) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::optional<std::string> contents;  // none: no file at all
        LoadStatus status;
        std::string message;
        bool events;
    };
    // Events show whether the file was opened: a missing file sends none, while a file that exists
    // sends some even when it yields no track. Content that is not XML, is empty or stops before
    // the root's start tag gives OpenFailed; a root with no trkpt gives NoTrackPoints.
    const std::vector<Case> cases = {
        {"missing file", std::nullopt, LoadStatus::OpenFailed, "로그파일을 열 수 없습니다", false},
        {"not XML", std::string("lat,lon\n37.5,127.0\n"), LoadStatus::OpenFailed,
         "로그파일을 열 수 없습니다", true},
        {"cut-off XML", InGpx("<trkpt lat=\"1\" lon=\"2\">").substr(0, 80),
         LoadStatus::NoTrackPoints, "파일에 트랙 포인트가 없습니다", true},
        {"cut before its root element", InGpx("").substr(0, 40), LoadStatus::OpenFailed,
         "로그파일을 열 수 없습니다", true},
        {"empty file", std::string(), LoadStatus::OpenFailed, "로그파일을 열 수 없습니다", true},
        {"no track point", InGpx("<wpt lat=\"1\" lon=\"2\"/>"), LoadStatus::NoTrackPoints,
         "파일에 트랙 포인트가 없습니다", true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.what) + ".gpx");
        if (c.contents) {
            WriteBytes(path, *c.contents);
        }
        int events = 0;
        bool lookedUp = false;
        LoadCallbacks callbacks;
        callbacks.onEvent = [&](FileLoadEvent, std::int64_t) { ++events; };
        callbacks.lookUpAddresses = [&](Track&) { lookedUp = true; };
        const LoadResult r = LoadGpxFile(path, callbacks);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(r.caption, "로그파일 불러오기") << c.what;
        // A failed load returns no track and never calls the lookup.
        EXPECT_TRUE(r.tracks.empty()) << c.what;
        EXPECT_FALSE(lookedUp) << c.what;
        EXPECT_EQ(events > 0, c.events) << c.what;
    }
    // A folder is no file to read either.
    EXPECT_EQ(LoadGpxFile(dir.path().string(), {}).status, LoadStatus::OpenFailed);
}

// Only GPX's own elements count (no namespace, or GPX 1.0 or 1.1), and for the
// speed also the program's own extension, which its export writes. Another
// vocabulary's element of the same name is another quantity: gpxtpx:speed is
// metres per second.
TEST(GpxFileTest, ElementsCountOnlyInTheGpxNamespacesAndOurSpeedExtension) {
    struct Case {
        const char* name;
        std::string gpx;
        std::vector<TrackPoint> points;
    };
    // The GPX 1.1 namespace; GPX 1.0's appears in the second case.
    const std::string gpx11 = "http://www.topografix.com/GPX/1/1";
    // A gpxtpx:speed is dropped rather than converted, so the speed stays 0. Elements in a foreign
    // default namespace or under an undeclared prefix count for nothing, and a prefix bound on an
    // element goes back to its outer meaning once that element closes.
    const std::vector<Case> cases = {
        {"GPX 1.1 as the default namespace",
         "<gpx xmlns=\"" + gpx11 +
             "\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>3</ele><speed>4</speed></trkpt>"
             "</trkseg></trk></gpx>",
         {Point(0, 1, 2, 3, 4)}},
        {"GPX 1.0 with a prefix",
         "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/0\"><g:trk><g:trkseg>"
         "<g:trkpt lat=\"1\" lon=\"2\"><g:ele>3</g:ele><g:speed>4</g:speed></g:trkpt>"
         "</g:trkseg></g:trk></g:gpx>",
         {Point(0, 1, 2, 3, 4)}},
        {"our speed extension",
         "<gpx xmlns=\"" + gpx11 +
             "\" xmlns:movra=\"urn:movraworks:movraviewer:gpx:1\"><trk><trkseg>"
             "<trkpt lat=\"1\" lon=\"2\"><extensions><movra:speed>4</movra:speed></extensions>"
             "</trkpt></trkseg></trk></gpx>",
         {Point(0, 1, 2, 0, 4)}},
        {"a Garmin speed is not ours",
         "<gpx xmlns=\"" + gpx11 +
             "\" xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">"
             "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>3</ele><extensions>"
             "<gpxtpx:TrackPointExtension><gpxtpx:speed>9</gpxtpx:speed>"
             "</gpxtpx:TrackPointExtension></extensions></trkpt></trkseg></trk></gpx>",
         {Point(0, 1, 2, 3, 0)}},
        {"a foreign default namespace inside an extension",
         "<gpx xmlns=\"" + gpx11 +
             "\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><extensions><ext xmlns=\"urn:other\">"
             "<speed>9</speed><ele>8</ele></ext></extensions></trkpt></trkseg></trk></gpx>",
         {Point(0, 1, 2, 0, 0)}},
        {"foreign track points and times",
         "<gpx><trkpt lat=\"1\" lon=\"2\"><x:time xmlns:x=\"urn:other\">2024-05-01T00:30:00Z"
         "</x:time></trkpt><x:trkpt xmlns:x=\"urn:other\" lat=\"5\" lon=\"6\"/></gpx>",
         {Point(0, 1, 2, 0, 0)}},
        {"an undeclared prefix",
         "<gpx><trkpt lat=\"1\" lon=\"2\"><q:ele>3</q:ele></trkpt></gpx>",
         {Point(0, 1, 2, 0, 0)}},
        {"xmlns=\"\" leaves a foreign default namespace",
         "<gpx xmlns=\"urn:other\"><trkpt lat=\"1\" lon=\"2\"/><trkpt xmlns=\"\" lat=\"3\" "
         "lon=\"4\"/></gpx>",
         {Point(0, 3, 4, 0, 0)}},
        {"a declaration holds only inside its element",
         "<gpx xmlns:p=\"urn:other\"><trkpt lat=\"1\" lon=\"2\"><a xmlns:p=\"" + gpx11 +
             "\"><p:ele>3</p:ele></a><p:speed>9</p:speed></trkpt></gpx>",
         {Point(0, 1, 2, 3, 0)}},
    };
    for (const Case& c : cases) {
        // Each document goes through both readers in Parsed, so the namespace rules must agree
        // between the streaming scanner and the XML reader.
        EXPECT_EQ(Parsed(c.gpx).points, c.points) << c.name;
    }
}

// A logger unplugged or switched off while writing leaves its file cut
// anywhere. Every trkpt closed before the cut is kept; the point being written
// is lost, also when the cut falls inside one of its numbers.
TEST(GpxFileTest, AFileCutShortKeepsEveryCompletePointBeforeTheCut) {
    ScopedTimeZone zone("UTC");
    const std::string full =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<trk>\n<start>2024-05-01T00:30:00Z</start>\n<trkseg>\n"
        "<trkpt lat=\"37.5\" lon=\"127.0\">\n<ele>12.5</ele>\n"
        "<time>2024-05-01T00:30:00Z</time>\n<speed>30.5</speed>\n</trkpt>\n"
        "<trkpt lat=\"37.625\" lon=\"127.125\"><time>2024-05-01T00:31:00Z</time></trkpt>\n"
        "<trkpt lat=\"37.75\" lon=\"127.25\"/>\n"
        "</trkseg>\n<tripdist>1234.0</tripdist>\n</trk>\n</gpx>\n";
    // The complete file fixes what every prefix is compared against: three points, and 1234.0
    // metres shown as 1.234 KM.
    const Track whole = Parsed(full);
    ASSERT_EQ(whole.points.size(), 3u);
    ASSERT_EQ(whole.distance, "1.234 KM");

    // Where each point's element ends, where the root's start tag ends and
    // where the document is complete.
    const std::size_t first = full.find("</trkpt>") + 8;
    const std::size_t ends[] = {first, full.find("</trkpt>", first) + 8,
                                full.find("127.25\"/>") + 9};
    const std::size_t rootOpen = full.find('>', full.find("<gpx")) + 1;
    const std::size_t complete = full.find("</gpx>") + 6;

    // Cuts fall before every < and after every >, so every tag boundary is tried.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (full[i] == '<') {
            cuts.push_back(i);
        } else if (full[i] == '>') {
            cuts.push_back(i + 1);
        }
    }
    for (const char* number : {"37.5", "12.5", "30.5", "00:31", "127.125", "37.75", "1234.0"}) {
        // Two characters in splits each value after its first characters, for example 37.5 into 37
        // and 00:31 into 00, so the cut lands inside a number.
        cuts.push_back(full.find(number) + 2);
    }
    for (const std::size_t cut : cuts) {
        const std::string prefix = full.substr(0, cut);
        std::size_t kept = 0;
        // kept counts the points whose element ends at or before the cut; exactly those points
        // must survive.
        while (kept < 3 && ends[kept] <= cut) {
            ++kept;
        }
        Track t;
        const LoadStatus status = ParseGpx(prefix, t);
        const std::string where = "cut at " + std::to_string(cut) + ": ..." +
                                  prefix.substr(prefix.size() - std::min<std::size_t>(cut, 24));
        Track document;
        EXPECT_EQ(ParseGpxDocument(prefix, document), status) << where;
        EXPECT_EQ(WithoutColour(document), WithoutColour(t)) << where;
        // The whole document gives Ok, and a prefix that kept points gives Damaged. A prefix
        // without points gives NoTrackPoints once the root's start tag is complete, and OpenFailed
        // before that.
        if (cut >= complete) {
            EXPECT_EQ(status, LoadStatus::Ok) << where;
        } else if (kept > 0) {
            EXPECT_EQ(status, LoadStatus::Damaged) << where;
        } else {
            EXPECT_EQ(status, cut >= rootOpen ? LoadStatus::NoTrackPoints : LoadStatus::OpenFailed)
                << where;
        }
        EXPECT_EQ(t.points, std::vector<TrackPoint>(whole.points.begin(),
                                                    whole.points.begin() + std::ptrdiff_t(kept)))
            << where;
        if (kept > 0) {
            EXPECT_EQ(t.name, whole.name) << where;
            // A distance cut inside its number is no distance.
            EXPECT_EQ(t.distance, prefix.find("</tripdist>") != std::string::npos ? "1.234 KM" : "")
                << where;
        }
    }

    // With a byte order mark the same points are kept; in another encoding
    // the point that may still be open at the cut is given up.
    Track marked;
    // With a UTF-8 byte order mark, the prefix cut right after the second point still keeps both
    // points.
    EXPECT_EQ(ParseGpx("\xEF\xBB\xBF" + full.substr(0, ends[1]), marked), LoadStatus::Damaged);
    EXPECT_EQ(marked.points.size(), 2u);
    // The same prefix as UTF-16 with a byte order mark: each ASCII character followed by a zero
    // byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : full.substr(0, ends[1])) {
        utf16 += c;
        utf16 += '\0';
    }
    Track wide;
    EXPECT_EQ(ParseGpx(utf16, wide), LoadStatus::Damaged);
    // Only one point is kept: the second ends exactly at the cut and is treated as possibly still
    // open.
    EXPECT_EQ(wide.points.size(), 1u);
}

TEST(GpxFileTest, LoaderKeepsADamagedFilesPointsAndSaysHowMany) {
    ScratchDir dir;
    const std::string path = dir.File("cut.gpx");
    // Two complete points, and a third that the cut below ends inside its ele value.
    const std::string gpx = InGpx(
        "<trkpt lat=\"37.5\" lon=\"127.0\"/><trkpt lat=\"37.6\" lon=\"127.1\"></trkpt>"
        "<trkpt lat=\"37.7\" lon=\"127.2\"><ele>12.5</ele>");
    // Adding 7 keeps "<ele>12" and drops the rest of the number and everything after it.
    WriteBytes(path, gpx.substr(0, gpx.find("<ele>12") + 7));  // cut inside the number
    int lookups = 0;
    LoadCallbacks callbacks;
    callbacks.lookUpAddresses = [&](Track& r) {
        ++lookups;
        r.startAddress = "start";
        r.endAddress = "end";
    };
    const LoadResult r = LoadGpxFile(path, callbacks);
    EXPECT_EQ(r.status, LoadStatus::Damaged);
    // The Damaged message states how many points were kept.
    EXPECT_EQ(r.message, "로그파일이 손상되어 트랙 포인트 2개만 불러왔습니다.");
    EXPECT_EQ(r.caption, "로그파일 불러오기");
    ASSERT_EQ(r.tracks.size(), 1u);
    EXPECT_EQ(r.tracks[0].points.size(), 2u);
    EXPECT_EQ(r.tracks[0].endAddress, "end");
    // A damaged file still has its addresses looked up, exactly once.
    EXPECT_EQ(lookups, 1);
}

TEST(GpxFileTest, DeeplyNestedElementsDoNotExhaustTheStack) {
    // 200000 levels of unknown elements inside a trkpt; the time at the bottom must still belong
    // to the point.
    std::string gpx = "<gpx><trkpt lat=\"1\" lon=\"2\">";
    for (int i = 0; i < 200000; ++i) {
        gpx += "<a>";
    }
    gpx += "<time>2024-05-01T00:30:00Z</time>";
    for (int i = 0; i < 200000; ++i) {
        gpx += "</a>";
    }
    gpx += "</trkpt></gpx>";
    const Track t = Parsed(gpx);
    ASSERT_EQ(t.points.size(), 1u);
    EXPECT_EQ(t.points[0].time, kMay1At0030Utc);
}

// --- Export -------------------------------------------------------------------

std::vector<Track> ExportTracks() {
    Track a;
    // The name holds <, >, & and quotes, which the export must escape and the import give back
    // unchanged.
    a.name = "Track2024/05/01_09:30 <출퇴근> & \"A\"";
    a.selected = 1;
    a.points = {Point(kMay1At0030Utc, 37.5665f, 126.978f, 38.5f, 123.0f),
                Point(kMay1At0030Utc + 61, 37.56651f, 126.97801f, -0.25f, 0.0f),
                Point(-86400, -33.8688f, -151.2093f, 0.0f, 7.5f)};
    Track b;  // as loaded from a .dat file: positions only
    b.name = "Track2024/05/02_08:00";
    // Unticked, so an export that keeps ticked tracks only leaves this track out.
    b.selected = 0;
    b.points = {Point(0, 35.1f, 129.04f, 0, 0), Point(0, 1e-6f, -1e-6f, 0, 0)};
    return {a, b};
}

// Joins the tracks' points in order, the way importing several exported trk elements returns them.
std::vector<TrackPoint> AllPoints(const std::vector<Track>& tracks) {
    std::vector<TrackPoint> points;
    for (const Track& t : tracks) {
        points.insert(points.end(), t.points.begin(), t.points.end());
    }
    return points;
}

TEST(GpxFileTest, ExportedPointsImportAsTheSamePoints) {
    const std::vector<Track> tracks = ExportTracks();
    for (const Track& one : tracks) {
        // Each track must come back exactly on its own, including the time-0 points that carry no
        // time element.
        EXPECT_EQ(Parsed(EncodeGpx({one}, false)).points, one.points) << one.name;
    }
    // The import makes one track of a file, so several export tracks come back
    // as their points in order.
    EXPECT_EQ(Parsed(EncodeGpx(tracks, false)).points, AllPoints(tracks));
    // With the flag only ticked tracks are written, so b's points are absent.
    EXPECT_EQ(Parsed(EncodeGpx(tracks, true)).points, tracks[0].points);
}

TEST(GpxFileTest, ExportIsGpx11WithOneTrkPerTrackInSchemaOrder) {
    const std::string gpx = EncodeGpx(ExportTracks(), false);
    pugi::xml_document doc;
    // If load_string succeeds, the export is well-formed XML.
    ASSERT_TRUE(doc.load_string(gpx.c_str()));
    const pugi::xml_node root = doc.child("gpx");
    EXPECT_STREQ(root.attribute("version").value(), "1.1");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.topografix.com/GPX/1/1");
    EXPECT_STRNE(root.attribute("creator").value(), "");
    std::vector<std::string> names;
    for (pugi::xml_node trk : root.children("trk")) {
        names.push_back(trk.child_value("name"));
        // Each track is written as a trk with its name and exactly one trkseg.
        EXPECT_EQ(std::distance(trk.children("trkseg").begin(), trk.children("trkseg").end()), 1);
    }
    EXPECT_EQ(names, (std::vector<std::string>{ExportTracks()[0].name, ExportTracks()[1].name}));

    const pugi::xml_node first = root.child("trk").child("trkseg").child("trkpt");
    std::vector<std::string> order;
    for (pugi::xml_node child : first.children()) {
        order.push_back(child.name());
    }
    // ele, time and extensions must appear in this order inside a trkpt; the speed is written in
    // the program's extension.
    EXPECT_EQ(order, (std::vector<std::string>{"ele", "time", "extensions"}));
    EXPECT_STREQ(first.child_value("time"), "2024-05-01T00:30:00Z");
    // 37.5665f is written as 37.5665, not with the digits of its widened double.
    EXPECT_STREQ(first.attribute("lat").value(), "37.5665");
    // No exponent anywhere: lat, lon and ele are xsd:decimal.
    EXPECT_EQ(gpx.find("e-"), std::string::npos);
    // Points without time (from a .dat file) carry no made-up 1970 time.
    EXPECT_EQ(gpx.find("1970-01-01"), std::string::npos);
}

TEST(GpxFileTest, WriteGpxSavesWithItsOwnMessages) {
    ScratchDir dir;
    // A path without the extension gets .gpx appended; trip.gpx.old is expected to stay as it is.
    EXPECT_EQ(AddGpxExtension(dir.File("trip")), dir.File("trip.gpx"));
    EXPECT_EQ(AddGpxExtension(dir.File("trip.gpx.old")), dir.File("trip.gpx.old"));
    const SaveResult ok = WriteGpx(dir.File("trip.gpx"), ExportTracks(), false);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.message, "GPX 파일 저장을 완료하였습니다");
    EXPECT_EQ(ok.caption, "GPX 파일 저장하기");
    // The file must hold exactly the text EncodeGpx builds.
    EXPECT_EQ(ReadBytes(dir.File("trip.gpx")), EncodeGpx(ExportTracks(), false));
    // A missing parent folder makes the save fail with its own message.
    const SaveResult failed = WriteGpx(dir.File("none/trip.gpx"), ExportTracks(), false);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "GPX 파일을 저장할 수 없습니다");
}

}  // namespace
}  // namespace movra
