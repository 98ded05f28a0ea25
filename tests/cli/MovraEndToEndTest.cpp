// `movra` against the logger emulator over pseudo-terminals: the real serial
// adapter, the real controller and supervisor, a logger that answers as the
// devices do. The emulator runs in a thread of this test (so its state can be
// checked afterwards); `movra` runs as its own process, as a user runs it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/Messages.h"
#include "cli/PhlxDump.h"
#include "emulator/DemoDrive.h"
#include "emulator/Fix.h"
#include "emulator/LoggerEmulator.h"
#include "support/Process.h"
#include "support/RunMovra.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ServedLogger.h"

namespace movra {
namespace {

using emulator::LoggerModel;
using testing::JsonLines;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunMovra;
using testing::RunProcess;
using testing::ScratchDir;

// Fills in only the model and fault plan, leaving every other setting at its default.
emulator::EmulatorConfig ConfigOf(LoggerModel model, emulator::FaultPlan faults) {
    emulator::EmulatorConfig config;
    config.model = model;
    config.faults = faults;
    return config;
}

// A logger of `model` at `link`, served until the object goes.
class EmulatedLogger : public testing::ServedLogger {
public:
    // By default the logger serves the demo drive. A link that fails to open is reported as a test
    // failure, but the test goes on.
    EmulatedLogger(LoggerModel model, const std::string& link, emulator::FaultPlan faults = {},
                   emulator::FixList drive = emulator::MakeDemoDrive({}))
        : ServedLogger(ConfigOf(model, faults), std::move(drive), link) {
        EXPECT_TRUE(opened()) << error();
    }
};

class MovraEndToEnd : public ::testing::Test {
protected:
    ProcessResult Movra(std::vector<std::string> args, ProcessOptions options = {}) {
        return RunMovra(dir_, std::move(args), std::move(options));
    }

    std::string Link() const { return dir_ / "logger"; }

    ScratchDir dir_;
};

// The tracks `movra` wrote must be the emulator's trips, fix for fix.
void ExpectTracksOfDrive(const std::vector<nlohmann::json>& tracks, const emulator::FixList& drive,
                         LoggerModel model) {
    // SplitTrips gives each trip as a half-open range of fix indexes, so a track must have exactly
    // last − first points. Each point is compared with the fix at the same offset.
    const std::vector<emulator::Trip> trips = emulator::SplitTrips(drive);
    ASSERT_EQ(tracks.size(), trips.size());
    for (std::size_t t = 0; t < trips.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const nlohmann::json& track = tracks[t];
        EXPECT_EQ(track["index"], t);
        EXPECT_EQ(track["selected"], true);
        const nlohmann::json& points = track["points"];
        ASSERT_EQ(points.size(), trips[t].last - trips[t].first);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const emulator::Fix& fix = drive[trips[t].first + i];
            const nlohmann::json& point = points[i];
            // Times must match exactly. Latitude and longitude are compared after narrowing the
            // fix to float, the precision the output carries.
            ASSERT_EQ(point["time"].get<std::int64_t>(), fix.utc) << i;
            ASSERT_EQ(point["lat"].get<float>(), static_cast<float>(fix.lat)) << i;
            ASSERT_EQ(point["lon"].get<float>(), static_cast<float>(fix.lon)) << i;
            ASSERT_EQ(point["altitude"].get<float>(), emulator::HeightMetres(fix)) << i;
            // The ZI-770 keeps km/h as a single; tenths come back truncated.
            const float tenths = emulator::SpeedTenths(fix);
            if (model == LoggerModel::Zi770) {
                // For the ZI-770, a truncated tenth can come back up to 1 unit short of the fix's
                // value.
                ASSERT_NEAR(point["speed"].get<float>(), tenths, 1.0f) << i;
            } else {
                ASSERT_EQ(point["speed"].get<float>(), tenths) << i;
            }
        }
    }
}

struct ModelCase {
    LoggerModel model;
    const char* name;
};

class ReadEachModel : public MovraEndToEnd, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ReadEachModel, ReadGivesTheTracksOfTheLoggersDrive) {
    EmulatedLogger logger(GetParam().model, Link());
    const ProcessResult result = Movra({"read", "--port", Link(), "--no-geocode", "--json", "--dat",
                                        dir_ / "out.dat", "--gpx", dir_ / "out.gpx"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ExpectTracksOfDrive(JsonLines(result.out), logger.drive(), GetParam().model);
    EXPECT_NE(result.err.find(kSaveDoneText), std::string::npos) << result.err;
    EXPECT_GT(testing::ReadFile(dir_ / "out.dat").size(), 1548u);
    EXPECT_NE(testing::ReadFile(dir_ / "out.gpx").find("<trkpt"), std::string::npos);
    // Stopping the emulator first lets the test read its state once serving has ended.
    logger.Stop();
    if (GetParam().model == LoggerModel::Ra260) {
        // An RA260 only hears the host at 921600 bit/s once it has asked for it.
        EXPECT_EQ(logger.state().LineSpeed(), emulator::kFastLinkBaud);
    }
}

// Each instance's test name comes from the case's name field.
INSTANTIATE_TEST_SUITE_P(Models, ReadEachModel,
                         ::testing::Values(ModelCase{LoggerModel::Ziv3000Erev, "ZIV3000Erev"},
                                           ModelCase{LoggerModel::Ra260, "RA260"},
                                           ModelCase{LoggerModel::Div3000, "DIV3000"},
                                           ModelCase{LoggerModel::Zi770, "ZI770"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class EraseEachModel : public MovraEndToEnd, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(EraseEachModel, EraseEmptiesTheLoggerAndAReadThenFindsNothing) {
    EmulatedLogger logger(GetParam().model, Link());
    const ProcessResult erase = Movra({"erase", "--port", Link(), "--yes"});
    ASSERT_EQ(erase.exitCode, 0) << erase.err;
    EXPECT_NE(erase.err.find(kEraseDoneText), std::string::npos) << erase.err;
    EXPECT_NE(erase.err.find("the logger's log has been erased"), std::string::npos);

    const ProcessResult read = Movra({"read", "--port", Link(), "--no-geocode", "--json"});
    EXPECT_EQ(read.exitCode, 1) << read.err;
    EXPECT_NE(read.err.find(kNoLogText), std::string::npos) << read.err;
    EXPECT_EQ(read.out, "");
    logger.Stop();
    EXPECT_TRUE(logger.state().Erased());
}

// Erase is tested against three of the four models read above, with RA260 left out.
INSTANTIATE_TEST_SUITE_P(Models, EraseEachModel,
                         ::testing::Values(ModelCase{LoggerModel::Ziv3000Erev, "ZIV3000Erev"},
                                           ModelCase{LoggerModel::Div3000, "DIV3000"},
                                           ModelCase{LoggerModel::Zi770, "ZI770"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MovraEndToEnd, EraseIsNotStartedWithoutConfirmation) {
    EmulatedLogger logger(LoggerModel::Ziv3000Erev, Link());
    // No --yes and no terminal to ask on: the cautious answer is No.
    const ProcessResult result = Movra({"erase", "--port", Link()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(kEraseQuestionText), std::string::npos) << result.err;
    logger.Stop();
    EXPECT_FALSE(logger.state().Erased());
    // No sentence from the host reached the logger, so the question is settled before movra talks
    // to the device at all.
    EXPECT_TRUE(logger.state().HostSentences().empty());
}

TEST_F(MovraEndToEnd, ALoggerUnpluggedMidDownloadEndsWithTheMessageAndKeepsThePartialDump) {
    emulator::FaultPlan faults;
    // The emulator drops the link partway through sending its data.
    faults.unplugMidTransfer = true;
    EmulatedLogger logger(LoggerModel::Ziv3000Erev, Link(), faults);
    const ProcessResult result = Movra({"read", "--port", Link(), "--no-geocode", "--json", "--dat",
                                        dir_ / "out.dat", "--dump", dir_ / "dump.bin"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(kLinkLostText), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the connection to the logger was lost"), std::string::npos);
    EXPECT_EQ(result.out, "");
    // A failed read writes no .dat file and nothing on stdout.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.dat"));
    // What had arrived is kept for a bug report: the history list at least.
    const auto dump = cli::DecodePhlxDump(testing::ReadFile(dir_ / "dump.bin"));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->model, "ZIV3000Erev");
    ASSERT_FALSE(dump->packages.empty());
    // The kept dump still decodes, names the model, and begins with the history list package.
    EXPECT_EQ(dump->packages.front().kind, PhlxPackage::HistoryList);
}

TEST_F(MovraEndToEnd, MediaTekLoggerUnpluggedMidReadEndsWithTheMessage) {
    emulator::FaultPlan faults;
    faults.unplugMidTransfer = true;
    EmulatedLogger logger(LoggerModel::Div3000, Link(), faults);
    const ProcessResult result = Movra({"read", "--port", Link(), "--no-geocode", "--json"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(kLinkLostText), std::string::npos) << result.err;
}

TEST_F(MovraEndToEnd, DumpsDecodeToTheSameTracksAsTheRead) {
    const struct {
        LoggerModel model;
        std::vector<std::string> decodeArgs;
    } cases[] = {
        {LoggerModel::Ziv3000Erev, {}},
        {LoggerModel::Zi770, {"--model", "ZI-770"}},
    };
    for (const auto& c : cases) {
        // Each model's dump is decoded again and must give the same track JSON as the read that
        // wrote it.
        SCOPED_TRACE(std::string(emulator::TraitsOf(c.model).name));
        EmulatedLogger logger(c.model, Link());
        const ProcessResult read = Movra(
            {"read", "--port", Link(), "--no-geocode", "--json", "--dump", dir_ / "dump.bin"});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        std::vector<std::string> args = {"decode", dir_ / "dump.bin", "--no-geocode", "--json"};
        args.insert(args.end(), c.decodeArgs.begin(), c.decodeArgs.end());
        const ProcessResult decode = Movra(args);
        ASSERT_EQ(decode.exitCode, 0) << decode.err;
        const auto readTracks = JsonLines(read.out);
        const auto decodedTracks = JsonLines(decode.out);
        ASSERT_EQ(decodedTracks.size(), readTracks.size());
        for (std::size_t i = 0; i < readTracks.size(); ++i) {
            nlohmann::json a = readTracks[i];
            nlohmann::json b = decodedTracks[i];
            a.erase("color");  // a fresh colour per conversion
            b.erase("color");
            EXPECT_EQ(a, b) << i;
        }
    }
}

TEST_F(MovraEndToEnd, PickChoosesTheHistoriesAndAWrongPickIsACommandLineError) {
    EmulatedLogger logger(LoggerModel::Ziv3000Erev, Link());
    // --pick takes zero-based indexes: "1,3" gives two tracks, whose first points match the first
    // fixes of trips[1] and trips[3].
    const ProcessResult picked =
        Movra({"read", "--port", Link(), "--no-geocode", "--json", "--pick", "1,3"});
    ASSERT_EQ(picked.exitCode, 0) << picked.err;
    const auto tracks = JsonLines(picked.out);
    const auto trips = emulator::SplitTrips(logger.drive());
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["points"][0]["time"], logger.drive()[trips[1].first].utc);
    EXPECT_EQ(tracks[1]["points"][0]["time"], logger.drive()[trips[3].first].utc);

    const ProcessResult wrong = Movra({"read", "--port", Link(), "--no-geocode", "--pick", "9"});
    // An index beyond the logger's histories is a command-line error with status 2, and the
    // message quotes "--pick 9".
    EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
    EXPECT_NE(wrong.err.find("--pick 9"), std::string::npos) << wrong.err;
}

TEST_F(MovraEndToEnd, AutomaticSearchFindsTheLoggerAmongTheCandidates) {
    EmulatedLogger logger(LoggerModel::Ziv3000Erev, Link());
    ProcessOptions options;
    // A port that does not exist comes first: it costs one 100 ms step.
    options.set["MOVRA_EXTRA_PORTS"] = dir_ / "nothing-here" + ":" + Link();
    // With no --port, the colon-separated MOVRA_EXTRA_PORTS candidates are tried in order until
    // the logger at Link() answers.
    const ProcessResult result = Movra({"read", "--no-geocode", "--json"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(JsonLines(result.out).size(), emulator::SplitTrips(logger.drive()).size());
}

TEST_F(MovraEndToEnd, NoPortAndNoDriveEndsWithTheNoDeviceMessage) {
    // With no port given and no drive found, the read ends with status 1 and the no-device message
    // in both languages.
    const ProcessResult result = Movra({"read", "--no-geocode", "--json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(kNoDeviceText), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no logger answered"), std::string::npos);
    EXPECT_EQ(result.out, "");
}

TEST_F(MovraEndToEnd, ALoggerDriveIsReadWhenNoPortAnswers) {
    // The file sits under track/ in the drive root. MOVRA_DRIVE_ROOTS points the search at "stick"
    // once no port answers.
    std::filesystem::create_directories(dir_ / "stick/track");
    testing::WriteFile(
        dir_ / "stick/track/trip.gpx",
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
        "<trkpt lat=\"37.5\" lon=\"127.0\"><time>2024-05-13T00:00:00Z</time></trkpt>\n"
        "<trkpt lat=\"37.51\" lon=\"127.02\"><time>2024-05-13T00:10:00Z</time></trkpt>\n"
        "</trkseg></trk></gpx>\n");
    ProcessOptions options;
    options.set["MOVRA_DRIVE_ROOTS"] = dir_ / "stick";
    const ProcessResult result = Movra({"read", "--no-geocode", "--json"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto tracks = JsonLines(result.out);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]["points"].size(), 2u);
    EXPECT_EQ(tracks[0]["points"][1]["lon"].get<float>(), 127.02f);
}

// A logger file written up to the third point, in the shape the loggers write.
std::string LoggerGpx() {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"logger\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
           "<trkpt lat=\"37.5\" lon=\"127.0\"><time>2024-05-13T00:00:00Z</time></trkpt>\n"
           "<trkpt lat=\"37.51\" lon=\"127.02\"><time>2024-05-13T00:10:00Z</time></trkpt>\n"
           "<trkpt lat=\"37.52\" lon=\"127.04\"><time>2024-05-13T00:20:00Z</time></trkpt>\n"
           "</trkseg></trk></gpx>\n";
}

// The logger file cut `before` the n-th occurrence (from 1) of `mark`, or
// `inside` it by that many bytes.
std::string CutAt(const std::string& mark, int n, std::size_t inside = 0) {
    // Each search starts one byte past the previous find. So n = 2 with "<trkpt" stops at the
    // second point's tag, and the file keeps exactly one complete point.
    const std::string gpx = LoggerGpx();
    std::size_t at = std::string::npos;
    for (int i = 0; i < n; ++i) {
        at = gpx.find(mark, at == std::string::npos ? 0 : at + 1);
    }
    // `inside` keeps that many bytes of the mark. CutAt("127.04", 1, 3) ends with "127" inside the
    // third point's longitude.
    return gpx.substr(0, at + inside);
}

// A logger's drive with good, damaged and unreadable files: every file is
// tried, what could be read is written, the files not read in full are named
// on stderr, and the status is 1.
TEST_F(MovraEndToEnd, ADriveWithDamagedFilesGivesWhatWasReadAndExitsOne) {
    const std::string track = dir_ / "stick/track";
    std::filesystem::create_directories(track);
    testing::WriteFile(track + "/a.gpx", LoggerGpx());
    // b.gpx keeps one point, c.gpx two complete points, d.gpx is not GPX at all, and a.gpx and
    // e.gpx are whole.
    testing::WriteFile(track + "/b.gpx", CutAt("<trkpt", 2));
    testing::WriteFile(track + "/c.gpx", CutAt("127.04", 1, 3));  // inside a number
    testing::WriteFile(track + "/d.gpx", "not a logger file");
    testing::WriteFile(track + "/e.gpx", LoggerGpx());
    ProcessOptions options;
    options.set["MOVRA_DRIVE_ROOTS"] = dir_ / "stick";
    const ProcessResult result = Movra({"read", "--no-geocode", "--json"}, options);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const auto tracks = JsonLines(result.out);
    // d.gpx gives no track, so four tracks come back from a, b, c and e with 3, 1, 2 and 3 points.
    ASSERT_EQ(tracks.size(), 4u);
    const std::size_t points[] = {3, 1, 2, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tracks[i]["points"].size(), points[i]) << i;
    }
    for (const std::string& line :
         {track + "/b.gpx: 로그파일이 손상되어 트랙 포인트 1개만 불러왔습니다.",
          track + "/c.gpx: 로그파일이 손상되어 트랙 포인트 2개만 불러왔습니다.",
          track + "/d.gpx: 로그파일을 열 수 없습니다",
          "movra: " + track + "/b.gpx: the log file is damaged; only 1 track points were read",
          "movra: " + track + "/d.gpx: the log file cannot be opened"}) {
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
    }
    // A file read in full is never named on stderr.
    EXPECT_EQ(result.err.find(track + "/a.gpx:"), std::string::npos);
}

// Convert reads the complete points of a damaged logger file and still writes
// its outputs, with status 1; a file that gives no point stops it with nothing
// written.
TEST_F(MovraEndToEnd, ConvertKeepsTheCompletePointsOfADamagedFile) {
    struct Case {
        const char* name;
        std::string contents;
        int exitCode;
        std::size_t points;  // of the damaged file's track; 0: nothing written
        std::string message;
    };
    // CutAt("<trkpt", 3) stops before the third point and CutAt("00:20", 1, 2) cuts inside its
    // time, so both keep two points. CutAt("<trkpt", 1) leaves no point. Cutting inside "version"
    // breaks the XML declaration, so the file cannot be opened.
    const std::vector<Case> cases = {
        {"cut after two points", CutAt("<trkpt", 3), 1, 2,
         "로그파일이 손상되어 트랙 포인트 2개만 불러왔습니다."},
        {"cut inside the third time", CutAt("00:20", 1, 2), 1, 2,
         "로그파일이 손상되어 트랙 포인트 2개만 불러왔습니다."},
        {"cut before the first point", CutAt("<trkpt", 1), 1, 0, "파일에 트랙 포인트가 없습니다"},
        {"cut inside the declaration", CutAt("version", 1, 3), 1, 0, "로그파일을 열 수 없습니다"},
        {"whole", LoggerGpx(), 0, 3, ""},
    };
    testing::WriteFile(dir_ / "good.gpx", LoggerGpx());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFile(dir_ / "cut.gpx", c.contents);
        const ProcessResult result =
            Movra({"convert", dir_ / "cut.gpx", dir_ / "good.gpx", "--no-geocode", "--json"});
        // A damaged file always gives status 1. Only the whole file gives 0.
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (!c.message.empty()) {
            EXPECT_NE(result.err.find("[로그파일 불러오기] " + c.message), std::string::npos)
                << result.err;
        }
        // When the damaged file gives no point, nothing is written at all, not even the good
        // file's track.
        if (c.points == 0) {
            EXPECT_EQ(result.out, "");
            continue;
        }
        const auto tracks = JsonLines(result.out);
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0]["points"].size(), c.points);
        EXPECT_EQ(tracks[1]["points"].size(), 3u);
    }
}

// One track of two points an hour apart, for the conversions below.
constexpr const char* kTwoPointTrip =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
    "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
    "<trkpt lat=\"37.5\" lon=\"127.0\"><time>2024-05-13T00:00:00Z</time></trkpt>\n"
    "<trkpt lat=\"37.6\" lon=\"127.1\"><time>2024-05-13T01:00:00Z</time></trkpt>\n"
    "</trkseg></trk></gpx>\n";

TEST_F(MovraEndToEnd, ConvertLoadsTheFilesInOrderIntoOneList) {
    testing::WriteFile(dir_ / "trip.gpx", kTwoPointTrip);
    const ProcessResult toDat =
        Movra({"convert", dir_ / "trip.gpx", "--no-geocode", "--dat", dir_ / "trip.dat"});
    ASSERT_EQ(toDat.exitCode, 0) << toDat.err;

    const ProcessResult both =
        Movra({"convert", dir_ / "trip.dat", dir_ / "trip.gpx", "--no-geocode", "--json"});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    const auto tracks = JsonLines(both.out);
    ASSERT_EQ(tracks.size(), 2u);
    // A track read back from .dat keeps its name, but time 0: the .dat stores positions only.
    EXPECT_EQ(tracks[0]["name"], tracks[1]["name"]);
    EXPECT_EQ(tracks[0]["points"][1]["time"], 0);  // a .dat file keeps positions only
    // 1715562000 is the GPX's 2024-05-13T01:00:00Z, kept exactly from the second file.
    EXPECT_EQ(tracks[1]["points"][1]["time"], 1715562000);
    EXPECT_EQ(tracks[0]["points"][1]["lon"].get<float>(), 127.1f);

    const ProcessResult missing =
        Movra({"convert", dir_ / "trip.gpx", dir_ / "gone.dat", "--no-geocode", "--json"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(kCannotOpenLogText), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");  // nothing is written when an input fails
}

// Files from a logger drive made on Windows are often named in capitals
// ("TRIP.DAT", "TRACK.GPX"): a file named on the command line is read as it
// is named, without an extension appended.
TEST_F(MovraEndToEnd, ConvertReadsFilesNamedInCapitals) {
    // Both names are in capitals, and the .dat output is written at exactly the path given.
    testing::WriteFile(dir_ / "TRACK.GPX", kTwoPointTrip);
    const ProcessResult toDat =
        Movra({"convert", dir_ / "TRACK.GPX", "--no-geocode", "--dat", dir_ / "TRIP.DAT"});
    ASSERT_EQ(toDat.exitCode, 0) << toDat.err;
    ASSERT_TRUE(std::filesystem::exists(dir_ / "TRIP.DAT"));

    const ProcessResult both =
        Movra({"convert", dir_ / "TRIP.DAT", dir_ / "TRACK.GPX", "--no-geocode", "--json"});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    const auto tracks = JsonLines(both.out);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["points"].size(), 2u);
    EXPECT_EQ(tracks[1]["points"].size(), 2u);
}

// `movra emulate` itself, as a user starts it: a GPX track becomes the
// logger's memory, and reading the logger gives the track back.
TEST_F(MovraEndToEnd, EmulateServesAGpxTrackThatReadGivesBack) {
    testing::WriteFile(dir_ / "trip.gpx",
                       "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
                       "<trkpt lat=\"37.5665\" lon=\"126.978\"><ele>38</ele>"
                       "<time>2024-05-13T00:00:00Z</time></trkpt>\n"
                       "<trkpt lat=\"37.5651\" lon=\"126.9895\"><ele>41</ele>"
                       "<time>2024-05-13T00:05:00Z</time></trkpt>\n"
                       "<trkpt lat=\"37.5704\" lon=\"126.9921\"><ele>44</ele>"
                       "<time>2024-05-13T00:10:00Z</time></trkpt>\n"
                       "</trkseg></trk></gpx>\n");
    testing::ProcessOptions options;
    options.set["TZ"] = "Asia/Seoul";
    // The emulator here is a separate movra process, started as a user would start it, with
    // TZ=Asia/Seoul. The test waits for its link before reading.
    testing::BackgroundProcess emulate({MOVRA_BINARY, "emulate", "--model", "DIV3000", "--gpx",
                                        dir_ / "trip.gpx", "--link", Link()},
                                       options);
    ASSERT_TRUE(testing::WaitForPath(Link()));
    const ProcessResult result = Movra({"read", "--port", Link(), "--no-geocode", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto tracks = JsonLines(result.out);
    ASSERT_EQ(tracks.size(), 1u);
    const nlohmann::json& points = tracks[0]["points"];
    ASSERT_EQ(points.size(), 3u);
    // 1715558400 is the GPX's first time, 2024-05-13T00:00:00Z, as seconds since the epoch.
    EXPECT_EQ(points[0]["time"], 1715558400);
    EXPECT_EQ(points[2]["lat"].get<float>(), 37.5704f);
    EXPECT_EQ(points[2]["lon"].get<float>(), 126.9921f);
    // The <ele> of the second point comes back as its altitude.
    EXPECT_EQ(points[1]["altitude"].get<float>(), 41.0f);
    // The emulator exits with status 0 when stopped and removes its link.
    EXPECT_EQ(emulate.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(Link()));  // the emulator takes its link away
}

// A loopback stand-in for the geocoding service: every answer names the point
// it was asked about, so the test sees which end went where.
class LoopbackGeocoder {
public:
    LoopbackGeocoder() {
        // The listener binds to loopback with port 0, so the kernel picks a free port. getsockname
        // reads that port back into port_.
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 16), 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The serving thread starts only after port_ is set, so port() is valid as soon as the
        // constructor returns.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackGeocoder() {
        // Shutting down the listener makes the blocked accept fail, so Serve returns and join can
        // finish.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    int requests() const { return requests_; }

private:
    void Serve() {
        while (true) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string request;
            char buffer[2048];
            // Reading stops at the end of the request headers or when the peer closes or errors.
            // Any request body is ignored.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Every accepted connection counts as a request, even one that sent nothing.
            ++requests_;
            // Finds "key=" anywhere in the request text and returns what follows up to the next
            // '&' or space, or "?" if absent. In "GET /?x=127.0&y=37.5 HTTP/1.1", value("y") gives
            // "37.5".
            const auto value = [&](const std::string& key) {
                const std::size_t at = request.find(key + "=");
                if (at == std::string::npos) {
                    return std::string("?");
                }
                const std::size_t end = request.find_first_of("& ", at);
                return request.substr(at + key.size() + 1, end - at - key.size() - 1);
            };
            // The single document's address_name carries "서울 y,x" with the coordinates asked for,
            // so each stored address shows which point was looked up.
            const std::string body =
                "{\"meta\":{\"total_count\":1},\"documents\":[{\"address\":"
                "{\"address_name\":\"서울 " +
                value("y") + "," + value("x") + "\"}}]}";
            // Content-Length and Connection: close let the client read the whole body. Each
            // connection gets one response and is then closed.
            const std::string response =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            const ssize_t written = write(client, response.data(), response.size());
            (void)written;
            close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    // Atomic because the serving thread increments it while the test thread reads it.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

TEST_F(MovraEndToEnd, AddressesComeFromTheConfiguredService) {
    LoopbackGeocoder geocoder;
    std::filesystem::create_directories(dir_ / "config");
    testing::WriteFile(dir_ / "config/Setting.ini",
                       "[]\r\nGEOCODE_URL=http://127.0.0.1:" + std::to_string(geocoder.port()) +
                           "\r\nGEOCODE_KEY=test-key\r\n");
    EmulatedLogger logger(LoggerModel::Ziv3000Erev, Link());
    // No --no-geocode here, so each trip's start and end are looked up at the loopback service.
    const ProcessResult result = Movra({"read", "--port", Link(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto tracks = JsonLines(result.out);
    const auto trips = emulator::SplitTrips(logger.drive());
    ASSERT_EQ(tracks.size(), trips.size());
    // Two requests per trip, one for its start and one for its end.
    EXPECT_EQ(geocoder.requests(), static_cast<int>(2 * trips.size()));
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const emulator::Fix& first = logger.drive()[trips[t].first];
        const emulator::Fix& last = logger.drive()[trips[t].last - 1];
        char start[64], end[64];
        // Each coordinate is formatted as the float the logger holds, with six decimals. A match
        // therefore means the query carried those same values.
        std::snprintf(start, sizeof start, "서울 %.6f,%.6f",
                      static_cast<double>(static_cast<float>(first.lat)),
                      static_cast<double>(static_cast<float>(first.lon)));
        std::snprintf(end, sizeof end, "서울 %.6f,%.6f",
                      static_cast<double>(static_cast<float>(last.lat)),
                      static_cast<double>(static_cast<float>(last.lon)));
        EXPECT_EQ(tracks[t]["startAddress"], start) << t;
        EXPECT_EQ(tracks[t]["endAddress"], end) << t;
    }
}

}  // namespace
}  // namespace movra
