// A generic MediaTek logger played by the emulator, read by the real `movra`
// over a pseudo-terminal and decoded from its dump: each variant of its log
// (a format register with satellites, a format change, the Holux family in its
// three restart spellings, a record cut by a power-off, dates 1024 weeks early)
// comes back as the emulator's trips, fix for fix.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Messages.h"
#include "emulator/DemoDrive.h"
#include "emulator/Fix.h"
#include "emulator/LoggerEmulator.h"
#include "support/Process.h"
#include "support/RunMovra.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ServedLogger.h"

namespace movra {
namespace {

using testing::JsonLines;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ScratchDir;

emulator::EmulatorConfig GenericConfig(emulator::GenericMtkOptions options,
                                       emulator::FaultPlan faults, bool chatter) {
    emulator::EmulatorConfig config;
    config.model = emulator::LoggerModel::GenericMtk;
    config.generic = options;
    config.faults = faults;
    config.chatter = chatter;
    return config;
}

// A generic MediaTek logger at `link`, served until the object goes.
class GenericLogger : public testing::ServedLogger {
public:
    GenericLogger(const std::string& link, emulator::GenericMtkOptions options,
                  emulator::FaultPlan faults = {}, bool chatter = false)
        : ServedLogger(GenericConfig(options, faults, chatter), emulator::MakeDemoDrive({}), link) {
        EXPECT_TRUE(opened()) << error();
    }
};

class MtkEndToEnd : public ::testing::Test {
protected:
    ProcessResult Movra(std::vector<std::string> args, ProcessOptions options = {}) {
        return testing::RunMovra(dir_, std::move(args), std::move(options));
    }
    std::string Link() const { return dir_ / "logger"; }
    ScratchDir dir_;
};

struct Expectation {
    bool holux = false;
    std::size_t cutAt = emulator::GenericMtkOptions::kNone;
    std::size_t formatChangeAt = emulator::GenericMtkOptions::kNone;
};

// The tracks are the emulator's trips without the cut fix; times, positions,
// heights and speeds as logged, and the details the format register holds.
void ExpectTracks(const std::vector<nlohmann::json>& tracks, const emulator::FixList& drive,
                  const Expectation& e) {
    const std::vector<emulator::Trip> trips = emulator::SplitTrips(drive);
    ASSERT_EQ(tracks.size(), trips.size());
    for (std::size_t t = 0; t < trips.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const nlohmann::json& points = tracks[t]["points"];
        std::size_t k = 0;
        for (std::size_t i = trips[t].first; i < trips[t].last; ++i) {
            if (i == e.cutAt) {
                continue;
            }
            ASSERT_LT(k, points.size());
            const nlohmann::json& point = points[k++];
            const emulator::Fix& fix = drive[i];
            ASSERT_EQ(point["time"].get<std::int64_t>(), fix.utc) << i;
            ASSERT_EQ(point["lat"].get<float>(), static_cast<float>(fix.lat)) << i;
            ASSERT_EQ(point["lon"].get<float>(), static_cast<float>(fix.lon)) << i;
            const bool changed = i >= e.formatChangeAt;  // time, position and speed only
            if (!changed) {
                ASSERT_EQ(point["altitude"].get<float>(), emulator::HeightMetres(fix)) << i;
            }
            ASSERT_NEAR(point["speed"].get<float>(), emulator::SpeedTenths(fix), 1.0f) << i;
            if (e.holux || changed) {
                ASSERT_FALSE(point.contains("ms")) << i;
                ASSERT_FALSE(point.contains("hdop")) << i;
            } else {
                ASSERT_EQ(point["ms"], emulator::GenericMillisecond(i)) << i;
                ASSERT_NEAR(point["hdop"].get<double>(), emulator::GenericHdop(i) / 100.0, 1e-9)
                    << i;
                ASSERT_EQ(point["satView"], emulator::GenericSatellitesInView(i)) << i;
                ASSERT_NEAR(point["course"].get<double>(), emulator::GenericHeading(i), 0.05) << i;
            }
        }
        ASSERT_EQ(k, points.size());
    }
}

struct Variant {
    const char* name;
    emulator::GenericMtkOptions options;
    Expectation expect;
};

std::vector<Variant> Variants() {
    using emulator::GenericMtkOptions;
    const std::uint32_t holux = emulator::kGenericUtc | emulator::kGenericValid |
                                emulator::kGenericLat | emulator::kGenericLon |
                                emulator::kGenericHeight | emulator::kGenericSpeed |
                                emulator::kGenericRcr | emulator::kGenericHolux;
    std::vector<Variant> variants;
    variants.push_back({"Satellites", GenericMtkOptions{}, {}});
    GenericMtkOptions change;
    change.formatChangeAt = 100;
    variants.push_back({"FormatChange", change, {.formatChangeAt = 100}});
    GenericMtkOptions cut;
    cut.cutAt = 30;
    variants.push_back({"CutByPowerOff", cut, {.cutAt = 30}});
    for (const auto& [name, text, format] :
         {std::tuple{"Holux241", emulator::HoluxRestartText::Gr241Spaced, holux},
          std::tuple{"Holux241Bare", emulator::HoluxRestartText::Gr241Bare, holux},
          std::tuple{"GpSport245", emulator::HoluxRestartText::Gr245Spaced,
                     holux | emulator::kGenericGr245}}) {
        GenericMtkOptions options;
        options.format = format;
        options.restartText = text;
        options.cutAt = 12;
        variants.push_back({name, options, {.holux = true, .cutAt = 12}});
    }
    return variants;
}

// Emulate, read (keeping the dump), decode the dump: both give the trips.
TEST_F(MtkEndToEnd, EachVariantRoundTrips) {
    for (const Variant& v : Variants()) {
        SCOPED_TRACE(v.name);
        GenericLogger logger(Link(), v.options);
        const ProcessResult read = Movra({"read", "--port", Link(), "--no-geocode", "--json",
                                          "--dump", dir_ / "dump.bin", "--gpx", dir_ / "out.gpx"});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        ExpectTracks(JsonLines(read.out), logger.drive(), v.expect);
        const std::string gpx = testing::ReadFile(dir_ / "out.gpx");
        EXPECT_NE(gpx.find("<ele>"), std::string::npos);
        EXPECT_NE(gpx.find("<fix>"), std::string::npos);
        EXPECT_NE(gpx.find("<gpxtpx:speed>"), std::string::npos);

        const ProcessResult decode =
            Movra({"decode", dir_ / "dump.bin", "--model", "MTK", "--no-geocode", "--json"});
        ASSERT_EQ(decode.exitCode, 0) << decode.err;
        ExpectTracks(JsonLines(decode.out), logger.drive(), v.expect);
        logger.Stop();
        // Found by its firmware release; then asked for the format register,
        // the used memory and the memory in chunks.
        const std::vector<std::string>& heard = logger.state().HostSentences();
        const auto first = std::find(heard.begin(), heard.end(), "PMTK605");
        ASSERT_NE(first, heard.end());
        ASSERT_GE(heard.end() - first, 4);
        EXPECT_EQ(first[1], "PMTK182,2,2");
        EXPECT_EQ(first[2], "PMTK182,2,8");
        EXPECT_EQ(first[3], "PMTK182,7,0,4000");
    }
}

// A logger that answers neither $PHLX nor $PTSI is found by the search on its
// $PMTK705 answer, shown with its release text; with MTK_SEARCH=0 it is not.
// A real one also sends position sentences every second from the moment its
// port is opened, garbled at 38400 bit/s: the $PHLX and $PTSI passes pass it
// over, the $PMTK605 pass finds it, and the read goes through the talk.
TEST_F(MtkEndToEnd, TheSearchFindsAGenericLoggerUnlessSwitchedOff) {
    ProcessOptions options;
    options.set["MOVRA_EXTRA_PORTS"] = Link();
    for (const bool chatter : {false, true}) {
        SCOPED_TRACE(chatter ? "talking" : "quiet");
        GenericLogger logger(Link(), emulator::GenericMtkOptions{}, {}, chatter);
        const ProcessResult found = Movra({"read", "--no-geocode", "--json", "--trace"}, options);
        ASSERT_EQ(found.exitCode, 0) << found.err;
        EXPECT_EQ(JsonLines(found.out).size(), emulator::SplitTrips(logger.drive()).size());
        EXPECT_NE(found.err.find("firmware release \"AXN_1.30\""), std::string::npos);
    }

    GenericLogger logger(Link(), emulator::GenericMtkOptions{});
    std::filesystem::create_directories(dir_ / "config");
    testing::WriteFile(dir_ / "config/Setting.ini", "[]\r\nMTK_SEARCH=0\r\n");
    const ProcessResult off = Movra({"read", "--no-geocode", "--json"}, options);
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_NE(off.err.find(kNoDeviceText), std::string::npos) << off.err;
}

TEST_F(MtkEndToEnd, EraseAfterConfirmationEmptiesTheLogger) {
    GenericLogger logger(Link(), emulator::GenericMtkOptions{});
    const ProcessResult unconfirmed = Movra({"erase", "--port", Link()});
    EXPECT_EQ(unconfirmed.exitCode, 1);
    EXPECT_FALSE(logger.state().Erased());
    const ProcessResult erase = Movra({"erase", "--port", Link(), "--yes"});
    ASSERT_EQ(erase.exitCode, 0) << erase.err;
    EXPECT_NE(erase.err.find(kEraseDoneText), std::string::npos) << erase.err;
    const ProcessResult read = Movra({"read", "--port", Link(), "--no-geocode", "--json"});
    EXPECT_EQ(read.exitCode, 1) << read.err;
    EXPECT_NE(read.err.find(kNoLogText), std::string::npos) << read.err;
    logger.Stop();
    EXPECT_TRUE(logger.state().Erased());
}

// Dates written 1024 weeks early come back right against the reference day;
// GPS_WEEK_ROLLOVER=0 leaves them as logged.
TEST_F(MtkEndToEnd, RolledDatesAreCorrected) {
    emulator::GenericMtkOptions options;
    options.rolledDates = true;
    GenericLogger logger(Link(), options);
    const ProcessResult read =
        Movra({"read", "--port", Link(), "--no-geocode", "--json", "--dump", dir_ / "dump.bin",
               "--reference-date", "2026-05-13", "--trace"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    ExpectTracks(JsonLines(read.out), logger.drive(), {});
    EXPECT_NE(read.err.find("GPS week rollover: " + std::to_string(logger.drive().size()) + " of " +
                            std::to_string(logger.drive().size()) + " fixes moved"),
              std::string::npos);

    std::filesystem::create_directories(dir_ / "config");
    testing::WriteFile(dir_ / "config/Setting.ini", "[]\r\nGPS_WEEK_ROLLOVER=0\r\n");
    const ProcessResult off = Movra({"decode", dir_ / "dump.bin", "--model", "MTK", "--no-geocode",
                                     "--json", "--reference-date", "2026-05-13"});
    ASSERT_EQ(off.exitCode, 0) << off.err;
    const auto tracks = JsonLines(off.out);
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(tracks[0]["points"][0]["time"].get<std::int64_t>(),
              logger.drive()[0].utc - emulator::kGpsWeekRollover);
}

}  // namespace
}  // namespace movra
