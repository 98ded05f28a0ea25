// The controller with the later settings: the save command's fifth filter
// writing the business-vehicle log, the print command handing the log to the
// report window, the stop rule chosen in Setting.ini or the settings dialog,
// and usage and purpose remembered by place and filled into new tracks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ExtendedSettings.h"
#include "app/Messages.h"
#include "app/PlaceMemory.h"
#include "tests/app/ControllerFakes.h"
#include "tests/tracks/XlsxReadBack.h"
#include "tracks/VehicleLogXlsx.h"

namespace movra::testing {
namespace {

constexpr std::int64_t kT0 = 1715555400;  // 2024-05-12 23:10 UTC

DecodedRecord At(std::int64_t dt, float lat, float lon) {
    DecodedRecord r;
    r.time = static_cast<std::uint32_t>(kT0 + dt);
    r.lat = lat;
    r.lon = lon;
    return r;
}

// From City Hall south-east for ten minutes, parked there for five minutes,
// then on to Gangnam for ten: one track by time, two by stops.
std::vector<DecodedRecord> Errands() {
    std::vector<DecodedRecord> records;
    for (int i = 0; i <= 10; ++i) {
        records.push_back(At(60 * i, 37.5665f - 0.002f * static_cast<float>(i), 126.978f));
    }
    for (int i = 1; i <= 5; ++i) {
        records.push_back(At(600 + 60 * i, 37.5465f, 126.978f + 0.0001f * static_cast<float>(i)));
    }
    for (int i = 1; i <= 10; ++i) {
        records.push_back(At(900 + 60 * i, 37.5465f - 0.002f * static_cast<float>(i), 126.985f));
    }
    return records;
}

// The drive back the other way an hour later: both places within a few metres.
std::vector<DecodedRecord> WayBack(float startOffset) {
    return {At(4000, 37.5265f + startOffset, 126.985f), At(4060, 37.54f, 126.98f),
            At(4120, 37.5665f, 126.978f)};
}

class ControllerLogSplitPlacesTest : public ::testing::Test {
protected:
    void SetUp() override { rig.Create(); }

    void WriteSettings(const std::string& lines) {
        std::ofstream(rig.scratch.File("Setting.ini"), std::ios::binary) << "[]\r\n" << lines;
        rig.Create();  // the settings file is read at set-up
    }

    void Convert(std::vector<DecodedRecord> records) {
        if (!rig.controller->tracks().empty()) {
            rig.ui.answers.push_back(MessageAnswer::No);  // keep what is there
        }
        rig.controller->ConvertDownloadedRecords(std::move(records));
        rig.workers.RunAll();
    }

    std::string MemoryFile() const {
        std::ifstream in(rig.scratch.File(std::string(kPlaceMemoryFileName)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ControllerRig rig;
};

TEST_F(ControllerLogSplitPlacesTest, TheSaveDialogsFifthFilterWritesTheVehicleLog) {
    WriteSettings("EMPOLYEE_NAME=Kim\r\nCORP_NAME=Movra\r\nODOMETER_START=1000\r\n");
    Convert(Errands());
    ASSERT_EQ(rig.controller->tracks().size(), 1u);
    rig.controller->OnTrackUsageEdited(0, "일반업무용");

    rig.ui.answers.push_back(MessageAnswer::Yes);  // the ticked tracks only
    rig.ui.fileChoice = FileChoice{rig.scratch.File("log"), 4};
    rig.Take();
    rig.controller->SaveLogFileCommand();
    ASSERT_EQ(rig.ui.saveFilters.size(), 5u);
    EXPECT_EQ(rig.ui.saveFilters[3].label, "All Files (*.*)");
    EXPECT_EQ(rig.ui.saveFilters[4].label, "업무용승용차 운행기록부 (*.xlsx)");
    EXPECT_EQ(rig.ui.saveFilters[4].pattern, "*.xlsx");
    EXPECT_EQ(rig.controller->lastFilePath(), rig.scratch.File("log.xlsx"));
    const Journal journal = rig.Take();
    EXPECT_EQ(journal.back(),
              MessageEntry(std::string(kVehicleLogSaved), std::string(kVehicleLogSaveCaption),
                           MessageIcon::None, MessageButtons::Ok));
    const XlsxSheet sheet = ReadXlsx(rig.scratch.File("log.xlsx"));
    ASSERT_TRUE(sheet.read) << sheet.output;
    EXPECT_EQ(sheet.Text("E2"), "Movra");
    EXPECT_EQ(sheet.Text("C7"), "Kim");
    EXPECT_DOUBLE_EQ(sheet.Number("D7"), 1000.0);
    EXPECT_DOUBLE_EQ(sheet.Number("H7"), sheet.Number("F7"));
    EXPECT_GT(sheet.Number("F7"), 4.0);

    // The first four filters keep what they always did: "All Files" writes nothing.
    rig.ui.answers.push_back(MessageAnswer::Yes);
    rig.ui.fileChoice = FileChoice{rig.scratch.File("all"), 3};
    rig.controller->SaveLogFileCommand();
    EXPECT_FALSE(std::filesystem::exists(rig.scratch.File("all")));
    EXPECT_FALSE(std::filesystem::exists(rig.scratch.File("all.xlsx")));

    const struct {
        int index;
        SaveFormat format;
    } filters[] = {{0, SaveFormat::LogFile},    {1, SaveFormat::FileListCsv},
                   {2, SaveFormat::PathCsv},    {3, SaveFormat::AllFiles},
                   {4, SaveFormat::VehicleLog}, {5, SaveFormat::AllFiles},
                   {-1, SaveFormat::AllFiles}};
    for (const auto& f : filters) {
        EXPECT_EQ(SaveFormatOfFilter(f.index), f.format) << f.index;
    }
}

// The report window gets the log of every track with the driving record.
class ReportUi : public RecordingUi {
public:
    using RecordingUi::RecordingUi;
    void ShowReports(const std::vector<Track>& tracks, const SettingsRecord& settings,
                     const VehicleLog& log) override {
        shownLog = log;
        RecordingUi::ShowReports(tracks, settings, log);
    }
    std::optional<VehicleLog> shownLog;
};

TEST_F(ControllerLogSplitPlacesTest, ThePrintCommandShowsBothRecords) {
    Journal journal;
    ReportUi ui(journal);
    MovraViewerController controller(RecordedServices(rig.link, rig.timers, rig.workers, ui,
                                                      rig.ports, rig.drives, rig.profile, nullptr,
                                                      nullptr));
    std::ofstream(rig.scratch.File("Setting.ini"), std::ios::binary)
        << "[]\r\nCAR_NUMBER=12AB\r\nODOMETER_START=10\r\n";
    controller.SetUp();
    controller.ConvertDownloadedRecords(Errands());
    ui.answers.push_back(MessageAnswer::No);  // keep the first track
    controller.ConvertDownloadedRecords(WayBack(0.0f));
    rig.workers.RunAll();
    controller.OnTrackVisibilityChanged(0, false);
    controller.PrintCommand();
    EXPECT_EQ(journal.back(), "report 2");  // the driving record gets every track, as ever
    ASSERT_TRUE(ui.shownLog);
    EXPECT_EQ(ui.shownLog->carNumber, "12AB");
    // The tax log lists every trip, ticked or not (a tick is for the map and
    // the driving record): an unticked trip once dropped out of it silently.
    ASSERT_EQ(ui.shownLog->rows.size(), 2u);
    EXPECT_EQ(ui.shownLog->rows[0].odometerBefore, 100);
    EXPECT_EQ(ui.shownLog->rows[1].odometerBefore, ui.shownLog->rows[0].odometerAfter);
}

TEST_F(ControllerLogSplitPlacesTest, TheStopRuleIsChosenInTheSettings) {
    Convert(Errands());
    EXPECT_EQ(rig.controller->tracks().size(), 1u);  // by time, as always

    WriteSettings("TRACK_SPLIT=stop\r\nTRACK_STOP_TIME=240\r\n");
    EXPECT_EQ(rig.controller->extendedSettings().split, (TrackSplit{TrackSplitMode::Stop, 240}));
    Convert(Errands());
    ASSERT_EQ(rig.controller->tracks().size(), 2u);
    EXPECT_EQ(rig.controller->tracks()[0].points.size(), 11u);
    EXPECT_EQ(rig.controller->tracks()[1].points.front().time, kT0 + 960);

    // The dialog's choice applies to the next conversion.
    SettingsChoice choice;
    choice.settings = rig.controller->settings();
    choice.extended.split = TrackSplit{TrackSplitMode::Stop, 600};
    rig.controller->ApplySettings(choice);
    Convert(Errands());
    EXPECT_EQ(rig.controller->tracks().size(), 3u);  // a five-minute stop is no stop now
}

TEST_F(ControllerLogSplitPlacesTest, UsageAndPurposeAreRememberedAndFilledInWhenAsked) {
    Convert(Errands());
    rig.controller->OnTrackUsageEdited(0, "출퇴근용");
    rig.controller->OnTrackPurposeEdited(0, "본사, \"A동\"");
    const auto memory = ParsePlaceMemory(MemoryFile());
    ASSERT_TRUE(memory);
    ASSERT_EQ(memory->size(), 1u);
    EXPECT_EQ((*memory)[0].usage, "출퇴근용");
    EXPECT_EQ((*memory)[0].purpose, "본사, \"A동\"");

    // AUTO_USAGE 0 (the default): new tracks stay empty.
    Convert(WayBack(0.0f));
    ASSERT_EQ(rig.controller->tracks().size(), 2u);
    EXPECT_EQ(rig.controller->tracks()[1].usage, "");
    EXPECT_EQ(rig.controller->tracks()[1].purpose, "");

    // AUTO_USAGE 1: the way back between the same places is filled in; a
    // trip that starts elsewhere (about 220 m off) is not.
    WriteSettings("AUTO_USAGE=1\r\n");
    Convert(WayBack(0.0002f));
    Convert(WayBack(0.002f));
    const std::vector<Track>& tracks = rig.controller->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].usage, "출퇴근용");
    EXPECT_EQ(tracks[0].purpose, "본사, \"A동\"");
    EXPECT_EQ(tracks[1].usage, "");
    EXPECT_EQ(rig.ui.panel.size(), 2u);
    EXPECT_EQ(rig.ui.panel[0].usage, "출퇴근용");  // the panel shows it like any value
}

TEST_F(ControllerLogSplitPlacesTest, ADamagedMemoryFileIsIgnoredAndWrittenAnew) {
    std::ofstream(rig.scratch.File(std::string(kPlaceMemoryFileName)), std::ios::binary)
        << "not the memory\x01\xFF";
    WriteSettings("AUTO_USAGE=1\r\n");
    Convert(Errands());
    ASSERT_EQ(rig.controller->tracks().size(), 1u);
    EXPECT_EQ(rig.controller->tracks()[0].usage, "");
    rig.controller->OnTrackUsageEdited(0, "일반업무용");
    const auto memory = ParsePlaceMemory(MemoryFile());
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->size(), 1u);
}

TEST_F(ControllerLogSplitPlacesTest, TracksFromALoggersDriveAreFilledInToo) {
    rig.controller->OnTrackUsageEdited(-1, "x");  // no track: nothing remembered
    EXPECT_EQ(MemoryFile(), "");
    Convert(Errands());
    rig.controller->OnTrackPurposeEdited(0, "거래처");
    WriteSettings("AUTO_USAGE=1\r\n");

    const std::string root = rig.scratch.File("E");
    std::filesystem::create_directories(root + "/track");
    std::ofstream(root + "/track/a.gpx")
        << "<gpx><trk><trkseg>"
           "<trkpt lat=\"37.5265\" lon=\"126.985\"><time>2024-05-13T03:00:00Z</time></trkpt>"
           "<trkpt lat=\"37.5665\" lon=\"126.978\"><time>2024-05-13T03:20:00Z</time></trkpt>"
           "</trkseg></trk></gpx>";
    rig.drives.roots = {root};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(300);
    ASSERT_EQ(rig.ui.shownDriveFiles.size(), 1u);
    rig.controller->OnSelectionMade(LogListMode::DriveFiles, {0});
    rig.workers.RunAll();
    ASSERT_EQ(rig.controller->tracks().size(), 1u);
    EXPECT_EQ(rig.controller->tracks()[0].purpose, "거래처");
    EXPECT_EQ(rig.ui.panel[0].purpose, "거래처");
}

}  // namespace
}  // namespace movra::testing
