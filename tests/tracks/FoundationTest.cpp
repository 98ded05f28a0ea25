/*
 * Checks the fixed binary layout of SettingsRecord, the exact texts of the calls sent to the map
 * page, and CopyTracks. Write stores CP949 text fields at fixed offsets with zero padding and a
 * little-endian number, and Read must give back an equal record. DrawTracksCalls must put
 * polylines, points and markers before update(), and every showRawPath after it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Cp949.h"
#include "tracks/MapCalls.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra {
namespace {

TEST(SettingsRecordTest, FieldsAreCp949AtTheirOffsetsAndTheRestIsZero) {
    SettingsRecord s;
    s.employeeName = "홍길동";
    s.employeeNumber = "A-17";
    s.oilBill = "1600";
    s.carMileage = "12.5";
    s.trackCutTime = 3600;

    std::array<std::uint8_t, SettingsRecord::kSize> bytes;
    // Filling with 0xEE first shows that Write zeroes every unused byte instead of leaving what
    // was there.
    bytes.fill(0xEE);
    s.Write(bytes.data());
    const std::string name = Utf8ToCp949("홍길동");
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), name);
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[127], 0);
    EXPECT_EQ(std::string(bytes.begin() + 128, bytes.begin() + 132), "A-17");
    EXPECT_EQ(std::string(bytes.begin() + 896, bytes.begin() + 900), "1600");
    EXPECT_EQ(std::string(bytes.begin() + 1280, bytes.begin() + 1284), "12.5");
    // trackCutTime 3600 is 0x0E10, stored low byte first at offset 1540.
    EXPECT_EQ(bytes[1540], 0x10);
    EXPECT_EQ(bytes[1541], 0x0E);
    for (std::size_t i = 1544; i < SettingsRecord::kSize; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(SettingsRecord::Read(bytes.data()), s);
}

TEST(SettingsRecordTest, LongNameIsCutAtACharacterBoundaryInsideItsField) {
    SettingsRecord s;
    for (int i = 0; i < 70; ++i) {
        s.employeeName += "가";  // 140 bytes in CP949
    }
    std::array<std::uint8_t, SettingsRecord::kSize> bytes{};
    s.Write(bytes.data());
    // The name field ends at 128, where the employee number starts. With a byte kept for the
    // terminator, 63 two-byte characters fit in 126 bytes; a 64th would leave no room for the
    // zero.
    EXPECT_EQ(bytes[126], 0);  // 63 whole characters, then the terminator
    // Read back as UTF-8, each of these characters takes three bytes, so 63 characters are 189
    // bytes.
    EXPECT_EQ(SettingsRecord::Read(bytes.data()).employeeName.size(), 63u * 3);
}

TEST(MapCallsTest, CallTextsAreFormattedExactly) {
    // The colour's low byte prints first, so 0x563412 becomes #123456.
    EXPECT_EQ(AddLogPolyLineCall(0x563412), "addLogPolyLine('#123456')");
    // Coordinates print nine decimals of the float widened to double, so 127.1f shows
    // 127.099998474.
    EXPECT_EQ(PushRawPosCall(2, 37.5f, 127.1f), "pushRawPos('2','37.500000000','127.099998474')");
    EXPECT_EQ(PushPoiCall(0, 37.5f, 127.0f), "pushPOI('0','37.500000000','127.000000000')");
    EXPECT_EQ(ShowRawPathCall(2, 0), "showRawPath('2','0')");
    EXPECT_EQ(SetBoundsCall(4), "setBounds('4')");
}

TEST(MapCallsTest, DrawingSequenceNumbersFromBaseAndPutsMarkersBeforeUpdate) {
    Track a;
    a.color = 0x010203;
    a.points = {{0, 1.0f, 2.0f}, {0, 3.0f, 4.0f}};
    Track empty;
    const std::vector<TrackPoint> marks = {{0, 5.0f, 6.0f}};

    const auto calls =
        DrawTracksCalls({a, empty}, {.base = 3, .markers = &marks, .clearFirst = true});
    const std::vector<std::string> expected = {
        "clear()",
        "addLogPolyLine('#030201')",
        "pushRawPos('3','1.000000000','2.000000000')",
        "pushRawPos('3','3.000000000','4.000000000')",
        "addLogPolyLine('#000000')",
        "pushPOI('0','5.000000000','6.000000000')",
        "update()",
        "showRawPath('3','1')",
        "showRawPath('4','1')",
    };
    EXPECT_EQ(calls, expected);
    // With no tracks and default options there is no clear(), and only update() remains.
    EXPECT_EQ(DrawTracksCalls({}, {}), std::vector<std::string>{"update()"});
}

TEST(TrackTest, CopyTracksCopiesEveryField) {
    Track a;
    a.name = "Track2024/05/01_09:30";
    a.usage = "출퇴근용";
    a.purpose = "거래처";
    a.duration = "00시간 10분 00초";
    a.distance = "3.200 KM";
    a.startTime = "2024-05-01 09:30:00";
    a.endTime = "2024-05-01 09:40:00";
    a.startPosition = "위도:37.500000 경도:127.000000";
    a.endPosition = "위도:37.600000 경도:127.100000";
    a.startAddress = "서울 중구";
    a.endAddress = "서울 서초구";
    a.color = 0x123456;
    a.selected = 1;
    for (int i = 0; i < 300000; ++i) {  // several megabytes of points
        TrackPoint p;
        p.time = i;
        p.lat = 37.5f + static_cast<float>(i) * 1e-6f;
        p.lon = 127.0f;
        p.speed = 1.5f;
        p.altitude = 12.0f;
        p.extra = 3.0f;
        a.points.push_back(p);
    }
    Track b;
    b.name = "empty";
    const std::vector<Track> tracks = {a, b};
    // The large point list checks that every point is copied, and the nearly empty second track
    // that fields left at their defaults compare equal too.
    EXPECT_EQ(CopyTracks(tracks), tracks);
    EXPECT_TRUE(CopyTracks({}).empty());
}

}  // namespace
}  // namespace movra
