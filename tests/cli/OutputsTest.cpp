/*
 * Tests for the command-line output writers. TrackJson turns one Track into a single JSON line:
 * first the stored fields, then motion figures (moving and stopped seconds, top speed) and a list
 * of stops. The JSON tests pin the stored part byte for byte and parse the rest with
 * nlohmann::json. They also check that NaN, infinity and bytes that are not UTF-8 still give
 * parseable output. WriteOutputs writes every requested file and reports through TerminalUi. The
 * fixture points that UI at a temporary file so the tests can read back everything it showed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Messages.h"
#include "cli/Outputs.h"
#include "cli/TerminalUi.h"
#include "support/Process.h"
#include "tests/support/ScratchDir.h"

namespace movra::cli {
namespace {

// The quote, comma and newline in purpose exercise JSON escaping, and the Korean text checks that
// UTF-8 passes through unchanged. The tiny and negative floats in the second point exercise the
// nine-significant-digit number format.
Track SampleTrack() {
    Track track;
    track.name = "Track2024/05/13_08:18";
    track.usage = "출퇴근용";
    track.purpose = "거래처 \"A\", 방문\n2층";
    track.duration = "00시간 36분 15초";
    track.distance = "13.509 KM";
    track.startTime = "2024-05-13 08:18:59";
    track.endTime = "2024-05-13 08:55:14";
    track.startPosition = "위도:37.575932 경도:126.976883";
    track.endPosition = "위도:37.512589 경도:127.058998";
    track.startAddress = "서울 종로구 세종로 1";
    track.endAddress = "No Data";
    // The expected JSON colour "#123456" shows that the writer emits red, green and blue in that
    // order, the reverse of the stored byte order.
    track.color = 0x563412;  // red 0x12, green 0x34, blue 0x56
    track.selected = 1;
    // The values map to time, lat, lon, speed and altitude in the expected JSON; the sixth value
    // does not appear in the JSON line.
    track.points = {{1715555939, 37.5759315f, 126.976883f, 120.0f, 42.0f, 0.0f},
                    {1715555944, 0.1f, -0.000012345f, 0.0f, -3.5f, 0.0f}};
    return track;
}

TEST(OutputsTest, JsonLineHasTheTrackFieldsByNameAndFloatsInNineDigits) {
    // The fields of old stay byte for byte; how the track moved follows them.
    const std::string line = TrackJson(SampleTrack(), 3);
    const std::string motion = ",\"movingSeconds\":5,\"stoppedSeconds\":0,\"maxSpeedKmh\":12.0,";
    // Cutting the line at the motion fields lets the stored fields be compared exactly, while the
    // motion part is checked on its own below.
    const std::size_t cut = line.find(motion);
    ASSERT_NE(cut, std::string::npos) << line;
    // The appended "}" closes the cut prefix so it reads as a whole object. 0.1f prints as
    // 0.100000001 at nine digits, and 120.0f prints as 120 with no fraction.
    EXPECT_EQ(line.substr(0, cut) + "}",
              "{\"index\":3,\"name\":\"Track2024/05/13_08:18\",\"usage\":\"출퇴근용\","
              "\"purpose\":\"거래처 \\\"A\\\", 방문\\n2층\",\"duration\":\"00시간 36분 15초\","
              "\"distance\":\"13.509 KM\",\"startTime\":\"2024-05-13 08:18:59\","
              "\"endTime\":\"2024-05-13 08:55:14\",\"startPosition\":\"위도:37.575932 "
              "경도:126.976883\",\"endPosition\":\"위도:37.512589 경도:127.058998\","
              "\"startAddress\":\"서울 종로구 세종로 1\",\"endAddress\":\"No Data\","
              "\"color\":\"#123456\",\"selected\":true,\"points\":["
              "{\"time\":1715555939,\"lat\":37.5759315,\"lon\":126.976883,\"speed\":120,"
              "\"altitude\":42},"
              "{\"time\":1715555944,\"lat\":0.100000001,\"lon\":-1.2345e-05,\"speed\":0,"
              "\"altitude\":-3.5}]}");
    // Two fixes 5 s and about 4,200 km apart: no stop, the average as measured.
    EXPECT_TRUE(line.ends_with(",\"stops\":[]}")) << line;
}

// Nineteen fixes 10 s apart, with every other one jittered by 0.00002 degrees (about 2 m), form
// one 180 s stop. The last fix is 0.009 degrees north (about 1 km) 60 s later, giving 60 km/h.
// That top speed comes from distance over time, not from the recorded speed of 600.
TEST(OutputsTest, JsonLineListsTheStops) {
    Track track;
    track.name = "Track";
    // 3 min standing with a few metres of jitter, then away 1 km in a minute.
    for (int t = 0; t <= 180; t += 10) {
        track.points.push_back(TrackPoint{1715555400 + t, 37.5f + (t % 20 == 0 ? 0.00002f : 0.0f),
                                          127.0f, 0.0f, 10.0f, 0.0f});
    }
    track.points.push_back(TrackPoint{1715555640, 37.509f, 127.0f, 600.0f, 10.0f, 0.0f});
    const nlohmann::json parsed = nlohmann::json::parse(TrackJson(track, 0));
    EXPECT_EQ(parsed["movingSeconds"], 60);
    EXPECT_EQ(parsed["stoppedSeconds"], 180);
    EXPECT_EQ(parsed["maxSpeedKmh"], 60.0);
    ASSERT_EQ(parsed["stops"].size(), 1u);
    EXPECT_EQ(parsed["stops"][0]["start"], 1715555400);
    EXPECT_EQ(parsed["stops"][0]["end"], 1715555580);
    // Ten of the nineteen fixes carry the jitter, so the stop's mean latitude is about 37.5 +
    // 0.0000105.
    EXPECT_NEAR(parsed["stops"][0]["lat"].get<double>(), 37.50001, 0.00002);
    EXPECT_NEAR(parsed["stops"][0]["lon"].get<double>(), 127.0, 1e-6);
    // A longer mark leaves it out; the time is then all moving.
    const nlohmann::json longer = nlohmann::json::parse(TrackJson(track, 0, 600));
    EXPECT_TRUE(longer["stops"].empty());
    EXPECT_EQ(longer["movingSeconds"], 240);
}

TEST(OutputsTest, JsonStaysValidForDamagedTextsAndNonNumbers) {
    Track track = SampleTrack();
    track.name = "Track\xB0\xA1";  // CP949 bytes that never became UTF-8
    track.points[0].lat = std::numeric_limits<float>::quiet_NaN();
    track.points[0].speed = std::numeric_limits<float>::infinity();
    // parse throws on a bare NaN or on invalid UTF-8 in a string, so reaching the checks below
    // already proves the line is valid JSON.
    const nlohmann::json parsed = nlohmann::json::parse(TrackJson(track, 0));
    EXPECT_TRUE(parsed["points"][0]["lat"].is_null());
    EXPECT_TRUE(parsed["points"][0]["speed"].is_null());
    EXPECT_EQ(parsed["points"][1]["lat"].get<float>(), 0.1f);  // nine digits read back exactly
    // Only the readable prefix is compared; how the stray bytes are replaced is left open.
    EXPECT_EQ(parsed["name"].get<std::string>().substr(0, 5), "Track");
}

// The destructor resets ui_ before closing its stream, so the UI is gone before the file it writes
// to is closed.
class OutputsFiles : public ::testing::Test {
protected:
    OutputsFiles() {
        options_.out = std::tmpfile();
        ui_ = std::make_unique<TerminalUi>(options_);
    }
    ~OutputsFiles() override {
        ui_.reset();
        std::fclose(options_.out);
    }
    // Flushes and rewinds so the read starts at the first byte the UI wrote. Reading in 512-byte
    // pieces still joins lines longer than the buffer.
    std::string Shown() {
        std::fflush(options_.out);
        std::rewind(options_.out);
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, options_.out) != nullptr) {
            text += buffer;
        }
        return text;
    }

    testing::ScratchDir dir_;
    TerminalUi::Options options_;
    std::unique_ptr<TerminalUi> ui_;
};

// With selectedOnly set, the JSON line keeps each track's position in the full list, so the only
// ticked track reports index 1, not 0.
TEST_F(OutputsFiles, EveryFileIsWrittenWhereAskedAndSelectedOnlyKeepsIndices) {
    Track unticked = SampleTrack();
    unticked.selected = 0;
    const std::vector<Track> tracks = {unticked, SampleTrack()};
    Outputs outputs;
    outputs.dat = dir_ / "trips";  // no extension added
    outputs.listCsv = dir_ / "list.csv";
    outputs.pathCsv = dir_ / "path.csv";
    outputs.gpx = dir_ / "trips.gpx";
    outputs.json = true;
    outputs.selectedOnly = true;
    std::FILE* json = std::tmpfile();
    ASSERT_TRUE(WriteOutputs(outputs, tracks, SettingsRecord{}, *ui_, json));

    EXPECT_GT(testing::ReadFile(dir_ / "trips").size(), 1548u);
    EXPECT_FALSE(testing::ReadFile(dir_ / "list.csv").empty());
    EXPECT_FALSE(testing::ReadFile(dir_ / "path.csv").empty());
    EXPECT_NE(testing::ReadFile(dir_ / "trips.gpx").find("<trk>"), std::string::npos);
    std::rewind(json);
    char line[4096];
    ASSERT_NE(std::fgets(line, sizeof line, json), nullptr);
    EXPECT_EQ(nlohmann::json::parse(line)["index"], 1);  // the unticked track 0 is left out
    // A second read that fails proves only one JSON line was written.
    EXPECT_EQ(std::fgets(line, sizeof line, json), nullptr);
    std::fclose(json);

    const std::string shown = Shown();
    EXPECT_NE(shown.find(kSaveDoneText), std::string::npos) << shown;
    EXPECT_NE(shown.find("the GPX file has been saved"), std::string::npos) << shown;
}

// The .dat path names a folder that does not exist. WriteOutputs returns false, shows the Korean
// message together with its "movra:" English line, and still writes the GPX file that follows.
TEST_F(OutputsFiles, AFileThatCannotBeWrittenFailsWithTheProgramsMessageAndTheOthersAreWritten) {
    Outputs outputs;
    outputs.dat = dir_ / "no-such-folder/trips.dat";
    outputs.gpx = dir_ / "trips.gpx";
    EXPECT_FALSE(WriteOutputs(outputs, {SampleTrack()}, SettingsRecord{}, *ui_, stdout));
    const std::string shown = Shown();
    EXPECT_NE(shown.find(kCannotSaveLogText), std::string::npos) << shown;
    EXPECT_NE(shown.find("movra: the log file cannot be saved"), std::string::npos) << shown;
    EXPECT_FALSE(testing::ReadFile(dir_ / "trips.gpx").empty());
}

}  // namespace
}  // namespace movra::cli
