// `movra` with the later settings, as a user runs it: a ZI-770 memory image
// decoded with the stop rule, usage and purpose filled in from the remembered
// places, and the business-vehicle log written as a workbook (read back with
// openpyxl); then the same tracks converted from GPX into the log.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/PlaceMemory.h"
#include "emulator/Fix.h"
#include "emulator/MtkImage.h"
#include "support/Process.h"
#include "support/RunMovra.h"
#include "tests/support/ScratchDir.h"
#include "tests/tracks/XlsxReadBack.h"
#include "base/Cp949.h"

namespace movra {
namespace {

using testing::JsonLines;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunMovra;
using testing::RunProcess;
using testing::ScratchDir;

constexpr std::int64_t kStart = 1715555400;  // 2024-05-13 08:10 KST

constexpr double kOfficeLat = 37.50 + 0.0005 * 59;

// To the office (north for five minutes at 40 km/h), parked there for six,
// then on to a customer (east for five): one track by time, two by stops. The
// stop begins at the last fix within 100 m of the parking place (55 m before
// it), and the car is away again 100 m from there (the second fix east).
emulator::FixList MorningDrive() {
    emulator::FixList fixes;
    std::int64_t t = kStart;
    for (int i = 0; i < 60; ++i, t += 5) {
        fixes.push_back({t, 37.50 + 0.0005 * i, 127.00, 30.0, 40.0, false});
    }
    const double officeLat = kOfficeLat;
    for (int i = 0; i < 72; ++i, t += 5) {
        fixes.push_back({t, officeLat + 0.00001 * (i % 3), 127.00, 30.0, 0.0, false});
    }
    for (int i = 1; i <= 60; ++i, t += 5) {
        fixes.push_back({t, officeLat, 127.00 + 0.0005 * i, 30.0, 40.0, false});
    }
    return fixes;
}

class VehicleLogEndToEnd : public ::testing::Test {
protected:
    ProcessResult Movra(std::vector<std::string> args) { return RunMovra(dir_, std::move(args)); }

    ScratchDir dir_;
};

TEST_F(VehicleLogEndToEnd, DecodeSplitsAtTheStopFillsInThePlacesAndWritesTheLog) {
    emulator::MtkImageOptions image;
    image.layout = emulator::MtkLayout::Zi770;
    const emulator::MtkImage memory = emulator::BuildMtkImage(MorningDrive(), image);
    testing::WriteFile(dir_ / "zi770.bin", std::string(memory.bytes.begin(), memory.bytes.end()));

    std::filesystem::create_directories(dir_ / "config");
    testing::WriteFile(dir_ / "config/Setting.ini",
                       "[]\r\nEMPOLYEE_NAME=" + Utf8ToCp949("김철수") + "\r\nCORP_NAME=" +
                           Utf8ToCp949("(주)모브라") + "\r\nCAR_NUMBER=12" + Utf8ToCp949("가") +
                           "3456\r\nODOMETER_START=5000\r\nTRACK_SPLIT=stop\r\nAUTO_USAGE=1\r\n");
    // The commute was labelled the other way round some day before.
    PlaceMemory places;
    Track labelled;
    labelled.points = {TrackPoint{0, static_cast<float>(kOfficeLat), 127.0f},
                       TrackPoint{0, 37.50f, 127.0f}};
    labelled.usage = "출퇴근용";
    labelled.purpose = "본사, \"A동\" 출근";
    places.Remember(labelled);
    ASSERT_TRUE(places.Save(dir_ / "config/UsagePlaces.txt"));

    const ProcessResult decode =
        Movra({"decode", dir_ / "zi770.bin", "--model", "ZI-770", "--no-geocode", "--vehicle-log",
               dir_ / "log.xlsx", "--gpx", dir_ / "log.gpx", "--json"});
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_NE(decode.err.find("업무용승용차 운행기록부 저장을 완료하였습니다"), std::string::npos)
        << decode.err;
    const auto tracks = JsonLines(decode.out);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["points"].size(), 59u);
    EXPECT_EQ(tracks[1]["points"].size(), 59u);
    EXPECT_EQ(tracks[0]["usage"], "출퇴근용");
    EXPECT_EQ(tracks[0]["purpose"], "본사, \"A동\" 출근");
    EXPECT_EQ(tracks[1]["usage"], "");
    EXPECT_EQ(tracks[1]["points"][0]["time"], kStart + 5 * 133);

    const testing::XlsxSheet sheet = testing::ReadXlsx(dir_ / "log.xlsx");
    ASSERT_TRUE(sheet.read) << sheet.output;
    EXPECT_EQ(sheet.Text("E2"), "(주)모브라");
    EXPECT_EQ(sheet.Text("E3"), "12가3456");
    EXPECT_EQ(sheet.Text("A7"), "2024-05-13(월)");
    EXPECT_EQ(sheet.Text("C7"), "김철수");
    EXPECT_DOUBLE_EQ(sheet.Number("D7"), 5000.0);
    EXPECT_GT(sheet.Number("F7"), 1.0);
    EXPECT_DOUBLE_EQ(sheet.Number("G7"), sheet.Number("F7"));
    EXPECT_EQ(sheet.Text("I7"), "본사, \"A동\" 출근");
    EXPECT_DOUBLE_EQ(sheet.Number("D8"), sheet.Number("E7"));
    EXPECT_TRUE(sheet.Empty("G8"));
    EXPECT_TRUE(sheet.Empty("H8"));
    EXPECT_EQ(sheet.Text("A9"), "합계");

    // `convert` writes the log too, --selected-only as for every output. A
    // GPX file is one track, and a file load gets no remembered usage.
    const ProcessResult convert = Movra({"convert", dir_ / "log.gpx", "--no-geocode",
                                         "--selected-only", "--vehicle-log", dir_ / "again.xlsx"});
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    const testing::XlsxSheet again = testing::ReadXlsx(dir_ / "again.xlsx");
    ASSERT_TRUE(again.read) << again.output;
    EXPECT_EQ(again.Text("A7"), "2024-05-13(월)") << again.output;
    EXPECT_GT(again.Number("F7"), 1.0);  // measured along its fixes
    EXPECT_TRUE(again.Empty("G7"));
    EXPECT_EQ(again.Text("A8"), "합계");

    // A folder that is not there: the program's message and status 1.
    const ProcessResult failed = Movra(
        {"convert", dir_ / "log.gpx", "--no-geocode", "--vehicle-log", dir_ / "missing/log.xlsx"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("업무용승용차 운행기록부를 저장할 수 없습니다"), std::string::npos)
        << failed.err;
}

}  // namespace
}  // namespace movra
