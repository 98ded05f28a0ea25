// The trip library as the window keeps it, on its own: imports with their
// source and the document's identities, labels, addresses and merges that
// follow, a refused file said once and left alone, the library off, and the
// line the erase question gets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/TripKeeper.h"
#include "app/TripLibraryView.h"
#include "tests/app/ControllerFakes.h"
#include "tests/library/LibraryTestSupport.h"

namespace movra::testing {
namespace {

class TripKeeperTest : public ::testing::Test {
protected:
    // Clears MOVRA_LIBRARY before any keeper is made, so every case starts from the same
    // environment whatever the runner's shell holds.
    TripKeeperTest() {
        ::unsetenv("MOVRA_LIBRARY");
        // A relative name: LibraryFile shows it is found beside the settings file handed to
        // Configure, in the scratch folder.
        settings.libraryPath = "trips.sqlite";
        settings.vehicle.carNumber = "12AB3456";
        settings.vehicle.carModel = "Sonata";
        record.employeeName = "Kim";
    }

    std::string SettingsFile() const { return scratch.File("Setting.ini"); }
    std::string LibraryFile() const { return scratch.File("trips.sqlite"); }

    // Made once, on first use, with a clock that reads `now`, so a test moves time by changing
    // `now`; Configure runs at every access, so a change to settings or record is taken up at the
    // next Keeper() call.
    TripKeeper& Keeper() {
        if (!keeper) {
            keeper = std::make_unique<TripKeeper>(
                ui, TripKeeper::Options{.busyTimeoutMs = 2000, .clock = [this] { return now; }});
        }
        keeper->Configure(settings, record, SettingsFile());
        return *keeper;
    }

    // A second connection, as `movra library` would look.
    std::unique_ptr<TripLibrary> Look() {
        auto opened = TripLibrary::Open(LibraryFile());
        EXPECT_TRUE(opened.ok()) << opened.error().english;
        // A failed open is reported as a test failure and yields null, which callers check before
        // use.
        return opened.ok() ? std::move(opened).value() : nullptr;
    }

    // With `deleted` true the listing also holds trips marked deleted, such as merged parts.
    std::vector<StoredTrip> Stored(TripLibrary& library, bool deleted = false) {
        const auto vehicle = library.FindVehicle("12AB3456");
        EXPECT_TRUE(vehicle.ok() && vehicle->has_value());
        if (!vehicle.ok() || !vehicle->has_value()) {
            return {};
        }
        auto list = library.ListTrips(TripQuery{(*vehicle)->id, {}, {}, deleted});
        EXPECT_TRUE(list.ok());
        return list.ok() ? list->trips : std::vector<StoredTrip>{};
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const std::string& entry : journal) {
            // rfind from position 0 is a prefix test: only journal entries starting with "message
            // " count.
            if (entry.rfind("message ", 0) == 0) {
                messages.push_back(entry);
            }
        }
        return messages;
    }

    // The trip times built with At are read in one fixed zone, so the stored trips do not depend
    // on the machine's zone.
    ScopedTimeZone zone{"Asia/Seoul"};
    ScratchDir scratch;
    Journal journal;
    RecordingUi ui{journal};
    ExtendedSettings settings;
    SettingsRecord record;
    std::int64_t now = 1'720'000'000;
    std::unique_ptr<TripKeeper> keeper;
};

TEST_F(TripKeeperTest, ImportsKeepTheSourceTheVehicleAndTheDocumentsIdentities) {
    const std::vector<Track> read = {Trip(At(2024, 5, 13, 8), 1200, 12.3, "출퇴근용"),
                                     Trip(At(2024, 5, 13, 18), 1500, 14.0)};
    const std::vector<std::uint64_t> ids = {7, 9};
    // The document's identities 7 and 9 are tied to the two stored trips, which TripOf later turns
    // back into library ids.
    const auto report =
        Keeper().Import(read, ids, TripSource{SourceKind::Logger, "ZIV3000Erev", now - 60});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->added, 2);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));  // the library alone is made
    ASSERT_TRUE(Keeper().TripOf(7));
    ASSERT_TRUE(Keeper().TripOf(9));
    EXPECT_FALSE(Keeper().TripOf(8));
    EXPECT_EQ(ui.statuses, std::vector<std::string>{"운행기록 보관함: 2개 추가"});

    auto library = Look();
    ASSERT_TRUE(library);
    const std::vector<StoredTrip> stored = Stored(*library);
    ASSERT_EQ(stored.size(), 2u);
    // The first stored trip is the one imported under identity 7 and keeps its usage label.
    EXPECT_EQ(stored[0].id, *Keeper().TripOf(7));
    EXPECT_EQ(stored[0].usage, "출퇴근용");
    EXPECT_EQ(stored[0].sourceKind, SourceKind::Logger);
    EXPECT_EQ(stored[0].sourceName, "ZIV3000Erev");
    EXPECT_EQ(stored[0].vehicle, "12AB3456");
    const auto vehicle = library->FindVehicle("12AB3456");
    ASSERT_TRUE(vehicle.ok() && vehicle->has_value());
    EXPECT_EQ((*vehicle)->model, "Sonata");
    EXPECT_EQ((*vehicle)->driver, "Kim");

    // The same read again (a logger not erased) plus a trip cut otherwise:
    // nothing twice, and the status line says why.
    std::vector<Track> again = read;
    // This trip begins inside the first stored one, so it can be neither added nor counted as
    // already stored.
    again.push_back(Trip(At(2024, 5, 13, 8, 10), 1200, 9.0));
    // New identities for the same trips: the duplicates are tied to the trips already stored, as
    // the checks below show.
    const auto second = Keeper().Import(again, std::vector<std::uint64_t>{20, 21, 22},
                                        TripSource{SourceKind::Logger, "ZIV3000Erev", 0});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->added, 0);
    EXPECT_EQ(ui.statuses.back(),
              "운행기록 보관함: 0개 추가, 3개 건너뜀 (이미 저장됨 2개, 저장된 운행과 겹침 1개)");
    EXPECT_EQ(Keeper().TripOf(20), Keeper().TripOf(7));  // the stored trip it is
    EXPECT_FALSE(Keeper().TripOf(22));                   // an overlap is no stored trip
    EXPECT_EQ(Stored(*library).size(), 2u);
    // Skipped trips are reported in the status line only, never as a message dialog.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TripKeeperTest, LabelsAddressesAndMergesFollowTheDocument) {
    const std::vector<Track> read = {Trip(At(2024, 5, 13, 8), 600, 5.0),
                                     Trip(At(2024, 5, 13, 8, 20), 600, 6.0, "일반업무용")};
    ASSERT_TRUE(Keeper().Import(read, std::vector<std::uint64_t>{1, 2},
                                TripSource{SourceKind::Logger, "RA260", 0}));
    auto library = Look();
    ASSERT_TRUE(library);

    // The first choice is no edit; a change of a set label is.
    Keeper().LabelsEdited(1, std::string("일반업무용"), std::nullopt);
    // Each change gets its own time, so the two history entries are kept apart.
    now += 60;
    Keeper().LabelsEdited(2, std::nullopt, std::string("거래처"));
    now += 60;
    Keeper().LabelsEdited(2, std::string(""), std::nullopt);           // cleared
    Keeper().LabelsEdited(99, std::string("출퇴근용"), std::nullopt);  // no stored trip: nothing
    std::vector<StoredTrip> stored = Stored(*library);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].usage, "일반업무용");
    EXPECT_FALSE(stored[0].edited);
    EXPECT_EQ(stored[1].usage, "");
    EXPECT_EQ(stored[1].purpose, "거래처");
    EXPECT_TRUE(stored[1].edited);
    const auto history = library->LabelHistory(stored[1].id);
    ASSERT_TRUE(history.ok());
    // Two entries: the purpose set and the usage cleared on trip 2.
    EXPECT_EQ(history->size(), 2u);

    // Addresses that arrive after the import; "No Data" is not one.
    Track addressed = read[0];
    addressed.startAddress = "서울 중구";
    // "No Data" is a lookup that found nothing, so the end address stays empty.
    addressed.endAddress = "No Data";
    Keeper().AddressesKnown(1, addressed);
    Track later = read[0];
    later.startAddress = "다른 곳";
    // The first known address is kept; a later one for the same trip is not written.
    Keeper().AddressesKnown(1, later);  // once in: not asked again
    stored = Stored(*library);
    EXPECT_EQ(stored[0].startAddress, "서울 중구");
    EXPECT_EQ(stored[0].endAddress, "");

    // The merge replaces both parts.
    Track merged = read[0];
    merged.points.insert(merged.points.end(), read[1].points.begin(), read[1].points.end());
    SummarizeTrack(merged, 11000.0);
    // Identities 1 and 2 leave the keeper and 3 points at the one new stored trip.
    Keeper().Merged({1, 2}, 3, merged);
    ASSERT_TRUE(Keeper().TripOf(3));
    EXPECT_FALSE(Keeper().TripOf(1));
    stored = Stored(*library);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, *Keeper().TripOf(3));
    // Counting deleted rows too: the merged trip and its two parts.
    EXPECT_EQ(Stored(*library, true).size(), 3u);  // the parts, marked merged
}

TEST_F(TripKeeperTest, ARefusedFileIsNamedOnceAndLeftAsItWas) {
    const std::string garbage = "This is no SQLite file, just a user's notes.\n";
    std::ofstream(LibraryFile(), std::ios::binary) << garbage;
    const std::vector<Track> read = {Trip(At(2024, 5, 13, 8), 600, 5.0)};
    // Each attempt fails and leaves no library open, yet the user is told only once, below.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Keeper().Import(read, std::vector<std::uint64_t>{1},
                                     TripSource{SourceKind::LogFile, "a.dat", 0}));
        EXPECT_EQ(Keeper().Library(), nullptr);
    }
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(LibraryFile()), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("|운행기록 보관함|warning|ok"), std::string::npos);
    std::ifstream in(LibraryFile(), std::ios::binary);
    // The refused file is never overwritten or repaired.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
    EXPECT_EQ(Keeper().EraseNote(), kEraseLibraryUnavailableText);

    // Another file in the settings is tried afresh.
    settings.libraryPath = "other.sqlite";
    EXPECT_TRUE(Keeper().Import(read, std::vector<std::uint64_t>{1},
                                TripSource{SourceKind::LogFile, "a.dat", 0}));
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(TripKeeperTest, OffMeansNoFileAndNoImport) {
    settings.libraryEnabled = false;
    const std::vector<Track> read = {Trip(At(2024, 5, 13, 8), 600, 5.0)};
    EXPECT_FALSE(Keeper().Import(read, std::vector<std::uint64_t>{1},
                                 TripSource{SourceKind::Logger, "RA260", 0}));
    EXPECT_FALSE(Keeper().CurrentVehicle());
    EXPECT_FALSE(std::filesystem::exists(LibraryFile()));
    EXPECT_EQ(Keeper().EraseNote(), kEraseLibraryOffText);
    // Turned off, the keeper shows no status, no message and nothing else.
    EXPECT_TRUE(journal.empty());
}

TEST_F(TripKeeperTest, TheEraseNoteSaysWhetherTheLastReadIsStored) {
    // Before any logger read the note says so, whatever the library holds.
    EXPECT_EQ(Keeper().EraseNote(), kEraseNeverReadText);

    const std::vector<Track> first = {Trip(At(2024, 5, 13, 8), 600, 5.0),
                                      Trip(At(2024, 5, 13, 9), 600, 5.0)};
    const bool kept = Keeper()
                          .Import(first, std::vector<std::uint64_t>{1, 2},
                                  TripSource{SourceKind::Logger, "RA260", 0})
                          .has_value();
    // The keeper remembers the last read and whether its import went through, which is all the
    // erase note is built from.
    Keeper().NoteLoggerRead(first, kept);
    EXPECT_EQ(Keeper().EraseNote(),
              "이 기기에서 마지막으로 읽은 트랙 2개는 모두 운행기록 보관함에 저장되어 있습니다.");

    // A read of which one trip overlaps a stored one and one has no time.
    std::vector<Track> second = {Trip(At(2024, 5, 13, 8, 5), 600, 5.0),
                                 Trip(At(2024, 5, 14, 9), 600, 5.0), Track{}};
    // A single point at time 0: this track has no time, so it cannot be stored.
    second[2].points = {TrackPoint{0, 37.5f, 127.0f}};
    Keeper().NoteLoggerRead(second, Keeper()
                                        .Import(second, std::vector<std::uint64_t>{3, 4, 5},
                                                TripSource{SourceKind::Logger, "RA260", 0})
                                        .has_value());
    EXPECT_EQ(Keeper().EraseNote(),
              "이 기기에서 마지막으로 읽은 트랙 3개 중 2개는 운행기록 보관함에 저장되어 있지 "
              "않습니다.\n삭제하면 그 트랙은 되찾을 수 없습니다.");

    // A failed import wins over what the library holds, so the note warns the read may be lost.
    Keeper().NoteLoggerRead(first, false);  // the import failed
    EXPECT_EQ(Keeper().EraseNote(), kEraseImportFailedText);
}

// The 보관함 asks the library only through the view, and gets values back:
// the vehicles with the current one, the rows and texts of a period, and each
// command's failure as the message to show.
TEST_F(TripKeeperTest, TheLibraryViewAnswersTheDialogInValues) {
    const std::vector<Track> read = {Trip(At(2024, 5, 13, 8), 1200, 12.3, "출퇴근용"),
                                     Trip(At(2024, 5, 14, 8), 1500, 14.0)};
    ASSERT_TRUE(Keeper().Import(read, std::vector<std::uint64_t>{1, 2},
                                TripSource{SourceKind::Logger, "ZIV3000Erev", now - 60}));
    TripLibraryView view(Keeper());
    ASSERT_TRUE(view.Available());
    const TripLibraryView::Vehicles vehicles = view.ListVehicles();
    ASSERT_EQ(vehicles.vehicles.size(), 1u);
    EXPECT_EQ(vehicles.current, "12AB3456");
    const VehicleId car = vehicles.vehicles[0].id;
    const LogPeriod may = LogPeriod::Month(2024, 5);

    TripLibraryView::Listing listing = view.Trips(car, may, false);
    EXPECT_EQ(listing.problem, "");
    ASSERT_EQ(listing.rows.size(), 2u);
    EXPECT_EQ(listing.totals, TotalsText(listing.list));
    EXPECT_EQ(listing.readings, "입력한 계기판 거리가 없습니다");

    // Two digits after the point are refused; the message names the value and shows an accepted
    // form.
    EXPECT_EQ(view.EnterReading(car, CalendarDate{2024, 5, 31}, "12.34"),
              "계기판 거리 \"12.34\"를 읽을 수 없습니다. 숫자로 입력해주세요 (소수점 아래 한 "
              "자리까지, 예: 12,345.6).");
    EXPECT_EQ(view.EnterReading(car, CalendarDate{2024, 5, 31}, "12,345.6"), "");
    // The thousands separator is dropped and the value shown with one decimal.
    EXPECT_EQ(view.Trips(car, may, false).readings, "입력한 값: 2024-05-31 12345.6 km");

    EXPECT_EQ(view.Delete({listing.rows[1].id}), "");
    EXPECT_EQ(view.Trips(car, may, false).rows.size(), 1u);
    // Asking with deleted trips included shows the deleted row again, marked as such.
    listing = view.Trips(car, may, true);
    ASSERT_EQ(listing.rows.size(), 2u);
    EXPECT_TRUE(listing.rows[1].deleted);
    EXPECT_EQ(view.Restore({listing.rows[1].id}), "");
    EXPECT_EQ(view.Trips(car, may, false).rows.size(), 2u);

    const TripLibraryView::Log log = view.MakeLog(car, may, LogHeader{});
    EXPECT_EQ(log.problem, "");
    ASSERT_TRUE(log.log.has_value());

    settings.libraryEnabled = false;
    // Keeper() reconfigures with the library off; the view asks the keeper at each call, so it
    // sees the change at once.
    Keeper();  // the settings changed
    EXPECT_FALSE(view.Available());
    EXPECT_TRUE(view.ListVehicles().vehicles.empty());
}

}  // namespace
}  // namespace movra::testing
