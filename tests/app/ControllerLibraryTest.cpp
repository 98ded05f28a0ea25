// The controller with the window's trip library: what a read, a load, a
// logger's drive, an edit, the addresses and a merge put into it; the erase
// and clear questions that say what is kept; stored trips opened again; the
// current vehicle switched; and the business-vehicle log that lists every
// track whatever is ticked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Messages.h"
#include "app/TripKeeper.h"
#include "tests/app/ControllerFakes.h"
#include "tracks/LogFile.h"

namespace movra::testing {
namespace {

constexpr std::int64_t kT0 = 1715555400;  // 2024-05-12 23:10 UTC

// A drive of `minutes` minutes from `start` seconds after kT0, north-east.
std::vector<DecodedRecord> Drive(std::int64_t start, int minutes, float lat = 37.5f) {
    std::vector<DecodedRecord> records;
    for (int i = 0; i <= minutes; ++i) {
        DecodedRecord r;
        r.time = static_cast<std::uint32_t>(kT0 + start + 60 * i);
        r.lat = lat + 0.002f * static_cast<float>(i);
        r.lon = 127.0f + 0.001f * static_cast<float>(i);
        r.speed = 400;
        records.push_back(r);
    }
    return records;
}

// Two drives an hour apart: two tracks with the usual cut time.
std::vector<DecodedRecord> TwoDrives() {
    std::vector<DecodedRecord> records = Drive(0, 10);
    const std::vector<DecodedRecord> later = Drive(7200, 15, 37.6f);
    records.insert(records.end(), later.begin(), later.end());
    return records;
}

class ControllerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("MOVRA_LIBRARY");
        Settings("");
    }

    // The settings file (the library beside it), then a controller that reads it.
    void Settings(const std::string& lines, const std::string& vehicle = "12AB3456") {
        std::ofstream(rig.scratch.File("Setting.ini"), std::ios::binary)
            << "[]\r\nLIBRARY_PATH=trips.sqlite\r\nCAR_NUMBER=" << vehicle << "\r\n"
            << lines;
        rig.controller.reset();
        keeper = std::make_unique<TripKeeper>(
            rig.ui, TripKeeper::Options{.busyTimeoutMs = 2000, .clock = {}});
        MovraViewerController::Services services =
            RecordedServices(rig.link, rig.timers, rig.workers, rig.ui, rig.ports, rig.drives,
                             rig.profile, &rig.addresses, &rig.observer);
        services.trips = keeper.get();
        rig.controller = std::make_unique<MovraViewerController>(services);
        rig.controller->SetUp();
        rig.journal.clear();
    }

    MovraViewerController& controller() { return *rig.controller; }

    void Read(std::vector<DecodedRecord> records) {
        controller().ConvertDownloadedRecords(std::move(records));
        rig.workers.RunAll();
    }

    std::unique_ptr<TripLibrary> Look() {
        auto opened = TripLibrary::Open(rig.scratch.File("trips.sqlite"));
        EXPECT_TRUE(opened.ok()) << opened.error().english;
        return opened.ok() ? std::move(opened).value() : nullptr;
    }

    std::vector<StoredTrip> Stored(const std::string& vehicle = "12AB3456", bool deleted = false) {
        auto library = Look();
        if (!library) {
            return {};
        }
        const auto found = library->FindVehicle(vehicle);
        if (!found.ok() || !found->has_value()) {
            return {};
        }
        auto list = library->ListTrips(TripQuery{(*found)->id, {}, {}, deleted});
        return list.ok() ? list->trips : std::vector<StoredTrip>{};
    }

    std::string LastMessage() const {
        for (auto it = rig.journal.rbegin(); it != rig.journal.rend(); ++it) {
            if (it->rfind("message ", 0) == 0) {
                return *it;
            }
        }
        return {};
    }

    ControllerRig rig;
    std::unique_ptr<TripKeeper> keeper;
};

TEST_F(ControllerLibraryTest, ALoggerReadGoesInWithItsAddressesEditsAndMerges) {
    Read(TwoDrives());
    ASSERT_EQ(controller().tracks().size(), 2u);
    std::vector<StoredTrip> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].sourceKind, SourceKind::Logger);
    EXPECT_EQ(stored[0].sourceName, "logger");
    // The addresses came after the import and followed it.
    EXPECT_EQ(stored[0].startAddress, TableAddresses::Text(37.5, 127.0));
    EXPECT_EQ(stored[1].endAddress, controller().tracks()[1].endAddress);
    EXPECT_EQ(rig.ui.statuses, std::vector<std::string>{"운행기록 보관함: 2개 추가"});

    controller().OnTrackUsageEdited(1, "일반업무용");
    controller().OnTrackPurposeEdited(1, "거래처 방문");
    controller().OnTrackUsageEdited(1, "");  // cleared again: an edit
    stored = Stored();
    EXPECT_EQ(stored[1].usage, "");
    EXPECT_EQ(stored[1].purpose, "거래처 방문");
    EXPECT_TRUE(stored[1].edited);

    controller().OnMergeConfirmed({0, 1});
    ASSERT_EQ(controller().tracks().size(), 1u);
    stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].sourceKind, SourceKind::Merge);
    EXPECT_EQ(Stored("12AB3456", true).size(), 3u);

    // The logger read again without an erase: nothing twice.
    rig.ui.answers = {MessageAnswer::Yes};
    Read(TwoDrives());
    EXPECT_EQ(Stored().size(), 1u);
    EXPECT_EQ(rig.ui.statuses.back(), "운행기록 보관함: 0개 추가, 2개 건너뜀 (삭제된 운행 2개)");
}

TEST_F(ControllerLibraryTest, LoadedFilesAndDriveFilesGoInWithTheirNames) {
    Read(TwoDrives());
    const std::string dat = rig.scratch.File("week.dat");
    ASSERT_TRUE(SaveLogFile(dat, controller().tracks(), controller().settings(), false).ok);
    // Another vehicle: the same trips are its own.
    Settings("CAR_MODEL=Morning\r\n", "99ZZ0001");
    controller().LoadFile(dat, LoadFilter::LogFile);
    rig.workers.RunAll();
    std::vector<StoredTrip> stored = Stored("99ZZ0001");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].sourceKind, SourceKind::LogFile);
    EXPECT_EQ(stored[0].sourceName, "week.dat");

    const std::string root = rig.scratch.File("E");
    std::filesystem::create_directories(root + "/track");
    std::ofstream(root + "/track/a.gpx")
        << "<gpx><trk><trkseg>"
           "<trkpt lat=\"37.5265\" lon=\"126.985\"><time>2024-05-20T03:00:00Z</time></trkpt>"
           "<trkpt lat=\"37.5665\" lon=\"126.978\"><time>2024-05-20T03:20:00Z</time></trkpt>"
           "</trkseg></trk></gpx>";
    rig.drives.roots = {root};
    controller().ReadLogCommand();
    rig.timers.Advance(300);
    rig.ui.answers = {MessageAnswer::No};
    controller().OnSelectionMade(LogListMode::DriveFiles, {0});
    rig.workers.RunAll();
    stored = Stored("99ZZ0001");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].sourceKind, SourceKind::Drive);
    EXPECT_EQ(stored[2].sourceName, root);

    const std::string gpx = rig.scratch.File("walk.gpx");
    std::ofstream(gpx)
        << "<gpx><trk><trkseg>"
           "<trkpt lat=\"37.5\" lon=\"127\"><time>2024-05-21T03:00:00Z</time></trkpt>"
           "<trkpt lat=\"37.6\" lon=\"127\"><time>2024-05-21T03:30:00Z</time></trkpt>"
           "</trkseg></trk></gpx>";
    rig.ui.answers = {MessageAnswer::No};
    controller().LoadFile(gpx, LoadFilter::Gpx);
    rig.workers.RunAll();
    stored = Stored("99ZZ0001");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[3].sourceKind, SourceKind::Gpx);
    EXPECT_EQ(stored[3].sourceName, "walk.gpx");
    EXPECT_EQ(Stored("12AB3456").size(), 2u);
}

TEST_F(ControllerLibraryTest, TheEraseQuestionSaysWhetherTheLastReadIsStored) {
    const std::string head = MessageEntry(kEraseQuestionText, kApplicationName, MessageIcon::None,
                                          MessageButtons::YesNo);
    auto asked = [&] {
        rig.ui.answers = {MessageAnswer::No};  // nothing is erased here
        controller().EraseLogCommand();
        return LastMessage();
    };
    auto withNote = [&](const std::string& note) {
        return MessageEntry(std::string(kEraseQuestionText) + "\n\n" + note, kApplicationName,
                            MessageIcon::None, MessageButtons::YesNo);
    };
    EXPECT_EQ(asked(), withNote(kEraseNeverReadText));
    Read(TwoDrives());
    EXPECT_EQ(asked(),
              withNote("이 기기에서 마지막으로 읽은 트랙 2개는 모두 운행기록 보관함에 저장되어 "
                       "있습니다."));
    Settings("LIBRARY=0\r\n");
    EXPECT_EQ(asked(), withNote(kEraseLibraryOffText));
    // Without a keeper (`movra`) the question is as it always was.
    rig.CreateWith(&rig.addresses);
    rig.ui.answers = {MessageAnswer::No};
    rig.controller->EraseLogCommand();
    EXPECT_EQ(LastMessage(), head);
}

TEST_F(ControllerLibraryTest, AFailedImportIsSaidBeforeTheErase) {
    std::ofstream(rig.scratch.File("trips.sqlite"), std::ios::binary) << "not a library";
    Settings("");
    Read(TwoDrives());
    ASSERT_EQ(controller().tracks().size(), 2u);  // the window works on
    rig.ui.answers = {MessageAnswer::No};
    controller().EraseLogCommand();
    EXPECT_EQ(LastMessage(),
              MessageEntry(std::string(kEraseQuestionText) + "\n\n" + kEraseLibraryUnavailableText,
                           kApplicationName, MessageIcon::None, MessageButtons::YesNo));
}

TEST_F(ControllerLibraryTest, TheClearQuestionSaysWhenUnsavedWorkWouldBeLost) {
    const std::string plain =
        MessageEntry(kConfirmClearText, kApplicationName, MessageIcon::None, MessageButtons::YesNo);
    const std::string warned =
        MessageEntry(std::string(kConfirmClearText) + "\n\n" + kClearLosesChangesText,
                     kApplicationName, MessageIcon::None, MessageButtons::YesNo);
    // Library on: every track read is kept, so the answer loses nothing.
    Read(TwoDrives());
    controller().OnTrackUsageEdited(0, "출퇴근용");
    rig.ui.answers = {MessageAnswer::No};
    Read(Drive(20000, 5));
    EXPECT_EQ(LastMessage(), plain);

    // Library off: the same question says what Yes loses.
    Settings("LIBRARY=0\r\n");
    Read(TwoDrives());
    rig.ui.answers = {MessageAnswer::No};
    Read(Drive(20000, 5));
    EXPECT_EQ(LastMessage(), warned);
}

TEST_F(ControllerLibraryTest, StoredTripsOpenAgainAndTheirEditsGoBack) {
    Read(TwoDrives());
    const std::vector<StoredTrip> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    rig.ui.answers = {MessageAnswer::Yes};
    controller().OpenStoredTrips({stored[1].id});
    ASSERT_EQ(controller().tracks().size(), 1u);
    EXPECT_EQ(controller().tracks()[0].startTime, rig.ui.panel[0].startTime);
    EXPECT_FALSE(controller().HasUnsavedChanges());  // kept in the library
    controller().OnTrackPurposeEdited(0, "현장");
    EXPECT_EQ(Stored()[1].purpose, "현장");
}

TEST_F(ControllerLibraryTest, TheCurrentVehicleIsSwitchedThroughTheSettings) {
    Vehicle other;
    other.number = "34CD5678";
    other.model = "Ray";
    other.department = "Sales";
    other.driver = "Lee";
    other.odometerStart = 123456;
    ASSERT_TRUE(controller().SwitchVehicle(other));
    EXPECT_EQ(controller().extendedSettings().vehicle.carNumber, "34CD5678");
    EXPECT_EQ(controller().extendedSettings().vehicle.odometerStart, "12345.6");
    EXPECT_EQ(controller().settings().employeeName, "Lee");
    std::ifstream in(rig.scratch.File("Setting.ini"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(file.find("CAR_NUMBER=34CD5678"), std::string::npos) << file;
    Read(TwoDrives());
    EXPECT_EQ(Stored("34CD5678").size(), 2u);
    EXPECT_TRUE(Stored("12AB3456").empty());
}

// Unticking a track once took it out of the log, joined the odometer chain
// over the gap and raised the business-use ratio without a word.
TEST_F(ControllerLibraryTest, ALogOfOnlyTheTickedTracksSaysWhatIsLeftOut) {
    Read(TwoDrives());
    controller().OnTrackUsageEdited(0, "일반업무용");
    controller().OnTrackVisibilityChanged(1, false);
    const std::string path = rig.scratch.File("log.xlsx");

    rig.ui.fileChoice = FileChoice{path, 4};
    rig.ui.answers = {MessageAnswer::Yes, MessageAnswer::No};  // only the ticked ones; then no
    controller().SaveLogFileCommand();
    EXPECT_EQ(LastMessage(),
              MessageEntry(FormatCount(kVehicleLogLeavesOutFormat, 1), kSaveLogCaption,
                           MessageIcon::Warning, MessageButtons::YesNo));
    EXPECT_FALSE(std::filesystem::exists(path));

    rig.ui.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    controller().SaveLogFileCommand();
    EXPECT_TRUE(std::filesystem::exists(path));

    const std::string done = LastMessage();
    EXPECT_NE(done.find("저장을 완료"), std::string::npos) << done;

    // Every track: no question.
    rig.journal.clear();
    rig.ui.answers = {MessageAnswer::No};
    controller().SaveLogFileCommand();
    EXPECT_EQ(LastMessage(), done);
}

// The tax log lists every trip of its period: with the library, the window's
// log is of every stored trip on the days its tracks cover, also those no
// longer open; a log of only the ticked tracks, and the log without the
// library, are of the open tracks.
TEST_F(ControllerLibraryTest, TheWindowsTaxLogListsEveryStoredTripOfItsDays) {
    ScopedTimeZone zone{"Asia/Seoul"};  // both drives on 2024-05-13
    Read(TwoDrives());
    rig.ui.answers = {MessageAnswer::Yes};  // delete the loaded data
    Read(Drive(7200, 15, 37.6f));           // the second alone: stored already
    ASSERT_EQ(controller().tracks().size(), 1u);
    const VehicleLog log = controller().TaxLog(false);
    ASSERT_EQ(log.rows.size(), 2u);
    EXPECT_EQ(log.periodFrom, "2024-05-13");
    EXPECT_EQ(controller().TaxLog(true).rows.size(), 1u);

    Settings("LIBRARY=0\r\n");
    Read(Drive(7200, 15, 37.6f));
    EXPECT_EQ(controller().TaxLog(false).rows.size(), 1u);
}

}  // namespace
}  // namespace movra::testing
