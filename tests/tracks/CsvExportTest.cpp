/*
 * Checks the two CSV exports of a track list. FileListCsv gives one row per track with its text
 * fields, and its output is compared after conversion between CP949 and UTF-8. PathCsv gives one
 * row per point, with UTC and Korean dates and times, position, altitude and speed. Both take a
 * flag that keeps only tracks whose selected field is nonzero. CsvField's quoting is checked on
 * its own and inside a row, and the two Write functions must store exactly the built text and
 * report fixed messages and captions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Cp949.h"
#include "base/UtcTime.h"
#include "tests/support/FileTestSupport.h"
#include "tracks/CsvExport.h"

namespace movra {
namespace {

using testing_support::ReadBytes;
using testing_support::ScopedTimeZone;
using testing_support::ScratchDir;

// Held as UTF-8 text; the tests compare it with Utf8ToCp949 or against Cp949ToUtf8 of the output,
// because the file list itself is produced in CP949.
const std::string kFileListHeader =
    "NO,트랙이름,사용용도,운행목적,트랙시간,이동거리,시작시각,종료시각,시작위치(주소),종료위치("
    "주소),"
    "시작위치(위경도),종료위치(위경도)\r\n";
// Compared as is against PathCsv output, and its column order fixes the order of every expected
// row below.
const std::string kPathHeader =
    "INDEX,TRACK NUMBER,UTC DATE,UTC TIME,LOCAL DATE,LOCAL "
    "TIME,LATITUDE,N/S,LONGITUDE,E/W,ALTITUDE,SPEED\r\n";

// Sets only the fields the path rows print; speed and altitude default to zero, so those columns
// read 0.000000 unless given.
TrackPoint Point(std::int32_t time, float lat, float lon, float speed = 0, float altitude = 0) {
    TrackPoint p;
    p.time = time;
    p.lat = lat;
    p.lon = lon;
    p.speed = speed;
    p.altitude = altitude;
    return p;
}

// Fills every text column with the same values, so that file-list rows differ only in NO and name;
// selected defaults to 1, which keeps the track when the flag asks for ticked tracks only.
Track NamedTrack(const std::string& name, std::vector<TrackPoint> points, int selected = 1) {
    Track t;
    t.name = name;
    t.usage = "출퇴근용";
    t.purpose = "거래처 방문";
    t.duration = "00시간 10분 00초";
    t.distance = "3.200 KM";
    t.startTime = "2024-05-01 09:00:00";
    t.endTime = "2024-05-01 09:10:00";
    t.startPosition = "위도:37.566502 경도:126.977997";
    t.endPosition = "위도:37.500000 경도:127.000000";
    t.startAddress = "서울 중구";
    t.endAddress = "서울 서초구";
    t.points = std::move(points);
    t.selected = selected;
    return t;
}

// With no tracks each export is just its header, whichever way the flag is set.
TEST(CsvExportTest, WithoutTracksEachFileIsItsHeaderEndingInCrLf) {
    EXPECT_EQ(FileListCsv({}, false), Utf8ToCp949(kFileListHeader));
    EXPECT_EQ(PathCsv({}, true), kPathHeader);
    // CP949 on disk: "트랙이름" as the Korean code page spells it.
    EXPECT_NE(FileListCsv({}, false).find("\xC6\xAE\xB7\xA2\xC0\xCC\xB8\xA7"), std::string::npos);
}

TEST(CsvExportTest, PathRowsPrintTheStoredFloatsAndTimesInUtcAndKoreanTime) {
    // The computer's own zone must not matter: both columns are fixed offsets.
    ScopedTimeZone zone("America/New_York");
    // Both instants sit across a date change from Korean time: 00:30 UTC is 09:30 in Korea on the
    // same day, while 20:00 UTC on April 30 is already 05:00 on May 1 in Korea.
    const std::int32_t may1At0030Utc = 1714523400;
    const std::int32_t apr30At2000Utc = 1714507200;
    const std::vector<Track> tracks = {NamedTrack(
        "t",
        {Point(0, 37.5665f, 126.978f, 123.0f), Point(may1At0030Utc, 37.5f, 127.0f, 0.0f, 38.5f),
         Point(apr30At2000Utc, 35.1f, 129.04f, 1005.0f, -2.25f)})};
    // The speed column is the stored value divided by ten, so 123 prints 12.300000 and 1005 prints
    // 100.500000. Floats print six decimals of their stored value, so 37.5665f shows 37.566502 and
    // 129.04f shows 129.039993.
    EXPECT_EQ(PathCsv(tracks, false),
              kPathHeader +
                  // a .dat point has time 0: the epoch in UTC and 09:00 in Korea
                  "0,1,1970-01-01,00:00:00,1970-01-01,09:00:00,37.566502,N,126.977997,E,0.000000,"
                  "12.300000\r\n"
                  "1,1,2024-05-01,00:30:00,2024-05-01,09:30:00,37.500000,N,127.000000,E,38.500000,"
                  "0.000000\r\n"
                  "2,1,2024-04-30,20:00:00,2024-05-01,05:00:00,35.099998,N,129.039993,E,-2.250000,"
                  "100.500000\r\n");
}

TEST(CsvExportTest, TimesBeforeTheEpochAndAtTheEndOfThe32BitRangeBreakDown) {
    // -1 is one second before the epoch: 23:59:59 UTC and 08:59:59 Korean time. INT32_MAX is
    // 2038-01-19 03:14:07 UTC, which plus nine hours is 12:14:07 on the same day.
    const std::vector<Track> tracks = {NamedTrack("t", {Point(-1, 1, 2), Point(INT32_MAX, 1, 2)})};
    const std::string csv = PathCsv(tracks, false);
    EXPECT_NE(csv.find("0,1,1969-12-31,23:59:59,1970-01-01,08:59:59,"), std::string::npos);
    EXPECT_NE(csv.find("1,1,2038-01-19,03:14:07,2038-01-19,12:14:07,"), std::string::npos);
}

// Rows are formatted without printf, with the date kept while the day stays
// the same: points that cross midnight, go back in time or jump across the
// 32-bit range must still show their own date and time.
TEST(CsvExportTest, DateAndTimeColumnsFollowEveryPointAcrossDaysAndBackwards) {
    std::vector<TrackPoint> points;
    std::mt19937 random(17);
    std::int64_t t = 1714521000;  // 2024-04-30 23:50 UTC
    for (int i = 0; i < 3000; ++i) {
        points.push_back(Point(static_cast<std::int32_t>(t), 1, 2));
        // Most steps add 7 seconds, so long runs share a date, and the first run crosses midnight
        // after ten minutes. Every 500th step jumps back by up to 199999 seconds, which lands on
        // earlier days.
        t += i % 500 == 499 ? -static_cast<std::int64_t>(random() % 200000) : 7;
    }
    // The ends of the 32-bit range and the seconds around one day before the epoch, where a
    // negative time must still map to the right day and second.
    for (std::int64_t edge : {std::int64_t{INT32_MIN}, std::int64_t{-86401}, std::int64_t{-86400},
                              std::int64_t{-1}, std::int64_t{0}, std::int64_t{INT32_MAX}}) {
        points.push_back(Point(static_cast<std::int32_t>(edge), 1, 2));
    }
    const std::string csv = PathCsv({NamedTrack("t", points)}, false);
    std::size_t at = kPathHeader.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
        char expected[128];
        // The expected text comes from BreakDownUtc and snprintf, not from PathCsv, so each row is
        // checked against a separate formatting of its own time.
        const CivilTime u = BreakDownUtc(points[i].time);
        // Widened to 64 bits before adding nine hours, so INT32_MAX cannot overflow when turned
        // into Korean time.
        const CivilTime k = BreakDownUtc(std::int64_t{points[i].time} + 9 * 3600);
        std::snprintf(expected, sizeof expected,
                      "%zu,1,%04lld-%02d-%02d,%02d:%02d:%02d,%04lld-%02d-%02d,%02d:%02d:%02d,", i,
                      static_cast<long long>(u.year), u.month, u.day, u.hour, u.minute, u.second,
                      static_cast<long long>(k.year), k.month, k.day, k.hour, k.minute, k.second);
        // Only the index, the track number and the four date and time columns are compared, up to
        // the comma after the Korean time.
        ASSERT_EQ(csv.compare(at, std::strlen(expected), expected), 0)
            << "row " << i << ": " << csv.substr(at, 60) << " instead of " << expected;
        // Steps to the next row by finding this row's CRLF and skipping its two bytes.
        at = csv.find("\r\n", at) + 2;
    }
}

// A column's text is copied from the row before while its float repeats:
// every row must still read as printf writes its own values. Runs of one
// value, the two zeros (which print differently), the widest floats, and
// values that differ in the last bit only.
TEST(CsvExportTest, RepeatedValuesReadAsTheirOwnTexts) {
    // The largest float prints as a long run of integer digits with %.6f, so this tests the widest
    // text a column can hold.
    const float widest = std::numeric_limits<float>::max();
    // Only the lowest bit differs from 37.5f, so any repeat check coarser than the exact value
    // would reuse the wrong text.
    const float nextTo37 = std::nextafter(37.5f, 38.0f);
    // 0.0f and -0.0f compare equal as floats but print as 0.000000 and -0.000000, so a repeat
    // check must also tell them apart by sign.
    const std::vector<float> values = {37.5f,   37.5f,  nextTo37, nextTo37, 37.5f,  0.0f,
                                       -0.0f,   -0.0f,  0.0f,     widest,   widest, -widest,
                                       -widest, 123.0f, 123.0f,   1e-7f,    -1e-7f, 42.0f};
    std::vector<TrackPoint> points;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each column repeats on its own rhythm: the latitude as listed, the
        // others shifted, so that hits and misses mix across columns.
        const float v = values[i];
        // Longitude and speed read the list shifted by 3 and 7 places, wrapping around its 18
        // entries; the altitude repeats the latitude.
        const float w = values[(i + 3) % values.size()];
        points.push_back(Point(0, v, w, values[(i + 7) % values.size()], v));
    }
    const std::string csv = PathCsv({NamedTrack("t", points)}, false);
    std::string expected = kPathHeader;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        char row[512];
        std::snprintf(row, sizeof row,
                      "%zu,1,1970-01-01,00:00:00,1970-01-01,09:00:00,%.6f,N,%.6f,E,%.6f,%.6f\r\n",
                      i, static_cast<double>(p.lat), static_cast<double>(p.lon),
                      static_cast<double>(p.altitude), static_cast<double>(p.speed) / 10.0);
        expected += row;
    }
    EXPECT_EQ(csv, expected);
}

TEST(CsvExportTest, OnlyTickedTracksKeepTheirIndicesSoTheNumberingHasGaps) {
    const std::vector<Track> tracks = {NamedTrack("a", {Point(0, 1, 1), Point(0, 1, 2)}),
                                       NamedTrack("b", {Point(0, 2, 1)}, 0),
                                       NamedTrack("c", {Point(0, 3, 1)}, 1)};
    const std::string list = Cp949ToUtf8(FileListCsv(tracks, true));
    const std::string rest =
        ",출퇴근용,거래처 방문,00시간 10분 00초,3.200 KM,2024-05-01 09:00:00,2024-05-01 "
        "09:10:00,서울 중구,서울 "
        "서초구,위도:37.566502 경도:126.977997,위도:37.500000 경도:127.000000\r\n";
    // With the flag set, the unticked track b is dropped, yet c keeps NO 2: the number is the
    // track's position in the input, not a count of rows written.
    EXPECT_EQ(list, kFileListHeader + "0,a" + rest + "2,c" + rest);
    EXPECT_EQ(Cp949ToUtf8(FileListCsv(tracks, false)),
              kFileListHeader + "0,a" + rest + "1,b" + rest + "2,c" + rest);

    const std::string path = PathCsv(tracks, true);
    // In the path file INDEX counts the written points across all tracks (0, 1, 2), while TRACK
    // NUMBER is one plus the track's input position, so c's point is track 3.
    EXPECT_EQ(path, kPathHeader +
                        "0,1,1970-01-01,00:00:00,1970-01-01,09:00:00,1.000000,N,1.000000,E,0."
                        "000000,0.000000\r\n"
                        "1,1,1970-01-01,00:00:00,1970-01-01,09:00:00,1.000000,N,2.000000,E,0."
                        "000000,0.000000\r\n"
                        "2,3,1970-01-01,00:00:00,1970-01-01,09:00:00,3.000000,N,1.000000,E,0."
                        "000000,0.000000\r\n");
}

TEST(CsvExportTest, FieldsWithCommasQuotesOrLineBreaksAreQuoted) {
    // Fields with a comma, a double quote, CR or LF are wrapped in quotes, and inner quotes are
    // doubled. Plain and empty texts pass unchanged, and Korean text is treated like any other.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"서울, 중구", "\"서울, 중구\""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(CsvField(text), field) << text;
    }

    Track t = NamedTrack("n", {Point(0, 1, 1)});
    // A purpose with both a comma and quotes checks that FileListCsv quotes a track's text fields
    // the same way.
    t.purpose = "회의, \"A\"";
    const std::string list = Cp949ToUtf8(FileListCsv({t}, false));
    EXPECT_NE(list.find("0,n,출퇴근용,\"회의, \"\"A\"\"\",00시간"), std::string::npos);
}

TEST(CsvExportTest, SavesReportTheirOwnMessages) {
    ScratchDir dir;
    const std::vector<Track> tracks = {NamedTrack("a", {Point(0, 1, 1)})};
    const SaveResult list = WriteFileListCsv(dir.File("list.csv"), tracks, false);
    EXPECT_TRUE(list.ok);
    EXPECT_EQ(list.message, "파일리스트 저장을 완료하였습니다");
    EXPECT_EQ(list.caption, "파일리스트 저장하기");
    // The file must equal the built string byte for byte, so the list stays in CP949 on disk.
    EXPECT_EQ(ReadBytes(dir.File("list.csv")), FileListCsv(tracks, false));

    const SaveResult path = WritePathCsv(dir.File("path.csv"), tracks, false);
    EXPECT_TRUE(path.ok);
    EXPECT_EQ(path.message, "경로추출 파일 저장을 완료하였습니다");
    EXPECT_EQ(path.caption, "경로추출 파일 저장하기");
    EXPECT_EQ(ReadBytes(dir.File("path.csv")), PathCsv(tracks, false));

    // A path inside a folder that does not exist cannot be written. Both saves then fail with
    // their own texts, and the path save keeps its caption.
    const SaveResult listFailed = WriteFileListCsv(dir.File("missing/list.csv"), tracks, false);
    EXPECT_FALSE(listFailed.ok);
    EXPECT_EQ(listFailed.message, "파일리스트를 저장할 수 없습니다");
    const SaveResult pathFailed = WritePathCsv(dir.File("missing/path.csv"), tracks, false);
    EXPECT_FALSE(pathFailed.ok);
    EXPECT_EQ(pathFailed.message, "경로추출 파일을 저장할 수 없습니다");
    EXPECT_EQ(pathFailed.caption, "경로추출 파일 저장하기");
}

}  // namespace
}  // namespace movra
