// The trip library through its interface: what an import keeps, labels and
// their history, merges, deletes, listings, vehicles and odometer readings.
// The logs of periods are in VehicleLogFromLibraryTest.cpp, the files and
// processes in LibraryFileTest.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "tracks/Merge.h"

namespace movra {
namespace {

using testing::At;
using testing::DatTrip;
using testing::Trip;

class TripLibraryTest : public testing::LibraryFixture {};

// The morning drive to the office and two other cuts of it, and the drive home.
struct Drives {
    // Trip takes a start, a length in seconds and a distance in kilometres; the morning runs from
    // 08:10 for 1800 seconds, so its last fix is at 08:40:00.
    Track morning = Trip(At(2024, 5, 13, 8, 10), 1800, 12.35, "출퇴근용", "출근");
    Track home = Trip(At(2024, 5, 13, 18, 0), 2400, 13.0);
    Track shorterCut = Trip(At(2024, 5, 13, 8, 10), 1200, 8.0);    // same start, other end
    Track inside = Trip(At(2024, 5, 13, 8, 20), 600, 4.0);         // within the morning
    // Starting at 08:40:00 shares the morning's last second, which counts as an overlap;
    // rightAfter at 08:40:01 does not.
    Track touching = Trip(At(2024, 5, 13, 8, 40), 600, 4.0);       // starts at its last fix
    Track rightAfter = Trip(At(2024, 5, 13, 8, 40, 1), 600, 4.0);  // a second later
    Track noTime;

    Drives() {
        // Both points have time 0, which the import reports as NoTime.
        noTime.points = {TrackPoint{0, 37.5f, 127.0f}, TrackPoint{0, 37.6f, 127.0f}};
        noTime.name = "no time";
    }
};

TEST_F(TripLibraryTest, ImportsKeepEachTripOnce) {
    const Drives d;
    using O = ImportOutcome;
    struct Case {
        const char* what;
        std::vector<Track> stored;
        std::vector<Track> imported;
        std::vector<O> outcomes;
        std::size_t tripsAfter;
    };
    const Case cases[] = {
        {"a first read adds every trip", {}, {d.morning, d.home}, {O::Added, O::Added}, 2},
        {"the same read again adds nothing",
         {d.morning, d.home},
         {d.morning, d.home},
         {O::AlreadyStored, O::AlreadyStored},
         2},
        {"a read without erasing adds only its new trips",
         {d.morning},
         {d.morning, d.home},
         {O::AlreadyStored, O::Added},
         2},
        {"the trip from a .dat file is the same trip",
         {d.morning},
         {DatTrip(d.morning)},
         {O::AlreadyStored},
         1},
        {"another cut time overlaps: not stored", {d.morning}, {d.shorterCut}, {O::Overlaps}, 1},
        {"a trip within a stored one overlaps", {d.morning}, {d.inside}, {O::Overlaps}, 1},
        {"sharing the last fix's second overlaps", {d.morning}, {d.touching}, {O::Overlaps}, 1},
        {"a second later is a trip of its own", {d.morning}, {d.rightAfter}, {O::Added}, 2},
        {"a stored trip within the new one", {d.inside}, {d.morning}, {O::Overlaps}, 1},
        {"a track without any time is not stored",
         {},
         {d.noTime, d.home},
         {O::NoTime, O::Added},
         1},
        {"the same track twice in one read is one trip",
         {},
         {d.home, d.home},
         {O::Added, O::AlreadyStored},
         1},
        {"overlapping tracks in one read: the first is kept",
         {},
         {d.morning, d.inside},
         {O::Added, O::Overlaps},
         1},
    };
    // Each case closes and removes the file and starts again with a fresh vehicle, so no case sees
    // another's trips.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Close();
        std::filesystem::remove(Path());
        const VehicleId car = Car();
        Import(car, c.stored);
        const ImportReport report = Import(car, c.imported);
        ASSERT_EQ(report.tracks.size(), c.outcomes.size());
        int added = 0;
        for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
            EXPECT_EQ(report.tracks[i].outcome, c.outcomes[i]) << i;
            // Only an untimed track has trip id 0; every other outcome names a trip, either the
            // one added or the stored one it matched or overlapped.
            EXPECT_EQ(report.tracks[i].trip == 0, c.outcomes[i] == O::NoTime) << i;
            added += c.outcomes[i] == O::Added ? 1 : 0;
        }
        EXPECT_EQ(report.added, added);
        // Skipped is every track that was not added, whatever the reason.
        EXPECT_EQ(report.skipped(), static_cast<int>(c.outcomes.size()) - added);
        EXPECT_EQ(List(car).trips.size(), c.tripsAfter);
        EXPECT_TRUE(Library().Check().ok());
    }
}

TEST_F(TripLibraryTest, TheReportSaysWhyTracksWereSkipped) {
    const Drives d;
    const VehicleId car = Car();
    Import(car, {d.morning, d.home});
    // The trips are listed by start time, so back() is the drive home, which is then deleted.
    ASSERT_TRUE(Library().DeleteTrips({List(car).trips.back().id}).ok());
    // Traced: the morning is already stored, home matches the deleted trip, inside overlaps the
    // morning, noTime has no time and rightAfter is new, giving one added and four skipped.
    const ImportReport report = Import(car, {d.morning, d.home, d.inside, d.noTime, d.rightAfter});
    EXPECT_EQ(report.added, 1);
    EXPECT_EQ(report.alreadyStored, 1);
    EXPECT_EQ(report.deleted, 1);  // the drive home stays deleted
    EXPECT_EQ(report.overlapping, 1);
    EXPECT_EQ(report.noTime, 1);
    EXPECT_EQ(report.skipped(), 4);
    EXPECT_EQ(report.tracks[2].trip, report.tracks[0].trip);  // the trip it overlaps
    EXPECT_EQ(List(car).trips.size(), 2u);
    // The live list holds the morning and rightAfter; asking for deleted ones adds the drive home.
    EXPECT_EQ(List(car, true).trips.size(), 3u);
}

TEST_F(TripLibraryTest, AnotherVehiclesTripAtTheSameTimeIsItsOwn) {
    const Drives d;
    const VehicleId car = Car("12가3456");
    const VehicleId van = Car("34나7890");
    EXPECT_NE(car, van);
    EXPECT_EQ(Import(car, {d.morning}).added, 1);
    // Matches and overlaps are judged only against the same vehicle: the van takes the morning
    // despite the car's identical trip, but its own morning still blocks inside.
    EXPECT_EQ(Import(van, {d.morning, d.inside}).added, 1);
    EXPECT_EQ(List(car).trips.size(), 1u);
    EXPECT_EQ(List(van).trips.size(), 1u);
    EXPECT_EQ(List(van).trips[0].vehicle, "34나7890");
}

TEST_F(TripLibraryTest, ImportingAgainFillsInOnlyWhatIsEmpty) {
    const Drives d;
    const VehicleId car = Car();
    Track bare = d.home;
    // "No Data" as an address is treated as empty, so a later read with a real address can fill it
    // in.
    bare.startAddress = "No Data";
    Import(car, {bare, d.morning});

    Track labelled = d.home;
    labelled.usage = "일반업무용";
    labelled.purpose = "거래처 방문";
    labelled.startAddress = "서울특별시 중구 세종대로 110";
    labelled.endAddress = "경기도 성남시 분당구 판교역로 235";
    Track relabelled = d.morning;
    relabelled.usage = "일반업무용";  // the morning is already 출퇴근용
    relabelled.purpose = "";
    // Labelled fills the drive home's empty usage, purpose and addresses; relabelled brings
    // another usage and no purpose for the morning, so nothing on it changes and filledIn stays
    // false.
    const ImportReport report = Import(car, {labelled, relabelled});
    EXPECT_TRUE(report.tracks[0].filledIn);
    EXPECT_FALSE(report.tracks[1].filledIn);

    const TripList list = List(car);
    ASSERT_EQ(list.trips.size(), 2u);
    // A stored usage is never overwritten by an import, even when the new read says otherwise.
    EXPECT_EQ(list.trips[0].usage, "출퇴근용");
    EXPECT_EQ(list.trips[0].purpose, "출근");
    EXPECT_EQ(list.trips[1].usage, "일반업무용");
    EXPECT_EQ(list.trips[1].purpose, "거래처 방문");
    EXPECT_EQ(list.trips[1].startAddress, "서울특별시 중구 세종대로 110");
    EXPECT_EQ(list.trips[1].endAddress, "경기도 성남시 분당구 판교역로 235");
    // Filling in a label is its first setting, not an edit; it is kept all the same.
    EXPECT_FALSE(list.trips[1].edited);
    const auto history = Library().LabelHistory(list.trips[1].id);
    ASSERT_TRUE(history.ok());
    // The fill-in records two label changes with origin "import"; the addresses filled with them
    // add no entries.
    ASSERT_EQ(history->size(), 2u);
    EXPECT_EQ((*history)[0],
              (LabelChange{list.trips[1].id, now_, "usage", "", "일반업무용", "import"}));
}

TEST_F(TripLibraryTest, ATripComesBackAsItWentIn) {
    const Drives d;
    const VehicleId car = Car();
    Track read = d.morning;
    read.startAddress = "서울특별시 중구 세종대로 110";
    read.points[1].speed = 512.5f;
    read.points[1].altitude = -3.25f;
    // The source is recorded with every trip of this import and read back below as sourceKind and
    // sourceName.
    Import(car, {read, DatTrip(d.home)}, TripSource{SourceKind::MemoryImage, "ZI-770", 1715600000});
    const TripList list = List(car);
    ASSERT_EQ(list.trips.size(), 2u);
    // Tracks come back in the order the ids were asked for, not in listing order, so index 1 here
    // is the morning.
    auto loaded = Library().LoadTracks({list.trips[1].id, list.trips[0].id});
    ASSERT_TRUE(loaded.ok()) << loaded.error().english;
    ASSERT_EQ(loaded->size(), 2u);
    Track expected = read;
    // A loaded track comes back with color 0, and the memory-image track also with selected 1; the
    // expectations are adjusted to match.
    expected.color = 0;
    expected.selected = 1;
    EXPECT_EQ((*loaded)[1], expected);
    Track dat = DatTrip(d.home);
    dat.color = 0;
    EXPECT_EQ((*loaded)[0], dat);

    const StoredTrip& trip = list.trips[0];
    EXPECT_EQ(trip.startTime, read.points.front().time);
    EXPECT_EQ(trip.endTime, read.points.back().time);
    // The 12.35 km given to Trip is stored as 12350 metres.
    EXPECT_EQ(trip.distanceMetres, 12350);
    EXPECT_EQ(trip.pointCount, static_cast<std::int64_t>(read.points.size()));
    EXPECT_EQ(trip.sourceKind, SourceKind::MemoryImage);
    EXPECT_EQ(trip.sourceName, "ZI-770");
    EXPECT_EQ(trip.importedAt, now_);
    // A .dat trip is timed by its texts.
    EXPECT_EQ(list.trips[1].startTime, At(2024, 5, 13, 18, 0));
    EXPECT_EQ(list.trips[1].endTime, At(2024, 5, 13, 18, 40));

    EXPECT_EQ(Library().LoadTracks({999}).error().kind, LibraryErrorKind::NotFound);
}

TEST_F(TripLibraryTest, TheListingsTotalsAndRatio) {
    const VehicleId car = Car();
    // Distances round to tenths of a kilometre: 10.04 gives 100, 5.0 gives 50 and 4.96 gives 50,
    // while the 20.0 km trip is deleted next.
    Import(car, {Trip(At(2024, 5, 13, 8, 0), 600, 10.04, "출퇴근용"),
                 Trip(At(2024, 5, 13, 9, 0), 600, 5.0, "일반업무용"),
                 Trip(At(2024, 5, 14, 9, 0), 600, 4.96, ""),
                 Trip(At(2024, 5, 15, 9, 0), 600, 20.0, "일반업무용")});
    TripList all = List(car);
    ASSERT_TRUE(Library().DeleteTrips({all.trips[3].id}).ok());
    const TripList list = List(car);
    EXPECT_EQ(list.totalTenths, 100 + 50 + 50);
    // Both 출퇴근용 and 일반업무용 count as business, 100 + 50 = 150, while the unlabelled 50 does not; the
    // ratio is in thousandths, 150 / 200 = 750.
    EXPECT_EQ(list.businessTenths, 150);
    EXPECT_EQ(list.businessRatio, 750);
    ASSERT_EQ(list.byUsage.size(), 3u);
    EXPECT_EQ(list.byUsage[0].usage, "출퇴근용");
    EXPECT_EQ(list.byUsage[1].usage, "일반업무용");
    EXPECT_EQ(list.byUsage[1].trips, 1);  // the deleted one does not count
    EXPECT_EQ(list.byUsage[2].usage, "");

    // A period by start time, [from, to); deleted trips on request.
    TripQuery query;
    query.vehicle = car;
    query.from = At(2024, 5, 13, 9, 0);
    // With [from, to) the trip starting exactly at `from` is in, and the one starting at `to`, on
    // the 15th, is out.
    query.to = At(2024, 5, 15, 9, 0);
    auto some = Library().ListTrips(query);
    ASSERT_TRUE(some.ok());
    ASSERT_EQ(some->trips.size(), 2u);
    EXPECT_EQ(some->trips[0].startTime, At(2024, 5, 13, 9, 0));
    query.to.reset();
    query.includeDeleted = true;
    some = Library().ListTrips(query);
    ASSERT_EQ(some->trips.size(), 3u);
    EXPECT_EQ(some->trips[2].deletedAt, now_);
    // Of the three trips from 09:00 on the 13th, the deleted 200 is left out of the total, leaving
    // 50 + 50.
    EXPECT_EQ(some->totalTenths, 100);  // totals leave deleted trips out
}

TEST_F(TripLibraryTest, LabelChangesAreKeptWithTheirTime) {
    const VehicleId car = Car();
    Import(car, {Trip(At(2024, 5, 13, 8, 0), 600, 10.0)});
    const TripId trip = List(car).trips[0].id;
    struct Step {
        std::optional<std::string> usage;
        std::optional<std::string> purpose;
        bool changes;
        bool editedAfter;
    };
    const Step steps[] = {
        {"출퇴근용", std::nullopt, true, false},   // the first choice is no edit
        {"출퇴근용", "출근", true, false},         // nor is the first purpose
        {"출퇴근용", "출근", false, false},        // the same again changes nothing
        {"일반업무용", std::nullopt, true, true},  // a choice changed later is
        {"", std::nullopt, true, true},            // and so is a usage cleared
    };
    for (const Step& step : steps) {
        // The clock advances 60 seconds per step, so each stored change carries its own time;
        // after five steps the first change sits at now_ - 240.
        now_ += 60;
        // An absent optional leaves that label untouched, so a step setting only usage records at
        // most one change.
        const auto changed = Library().SetLabels(trip, step.usage, step.purpose);
        ASSERT_TRUE(changed.ok()) << changed.error().english;
        EXPECT_EQ(changed.value(), step.changes);
        EXPECT_EQ(List(car).trips[0].edited, step.editedAfter);
    }
    const auto history = Library().LabelHistory(trip);
    ASSERT_TRUE(history.ok());
    // The unchanged third step records nothing, which is why no entry has time now_ - 120.
    const std::vector<LabelChange> expected = {
        {trip, now_ - 240, "usage", "", "출퇴근용", "edit"},
        {trip, now_ - 180, "purpose", "", "출근", "edit"},
        {trip, now_ - 60, "usage", "출퇴근용", "일반업무용", "edit"},
        {trip, now_, "usage", "일반업무용", "", "edit"},
    };
    EXPECT_EQ(*history, expected);
    EXPECT_EQ(List(car).trips[0].usage, "");
    EXPECT_EQ(Library().SetLabels(4242, "출퇴근용", std::nullopt).error().kind,
              LibraryErrorKind::NotFound);
}

TEST_F(TripLibraryTest, AMergeReplacesItsParts) {
    const VehicleId car = Car();
    std::vector<Track> parts = {Trip(At(2024, 5, 13, 8, 0), 600, 5.0, "일반업무용", "방문"),
                                Trip(At(2024, 5, 13, 8, 15), 600, 6.0),
                                Trip(At(2024, 5, 13, 9, 0), 600, 7.0)};
    Import(car, parts);
    const TripList before = List(car);
    // Setting a usage and then changing it makes the second part edited, which the merge must
    // carry over.
    ASSERT_TRUE(Library().SetLabels(before.trips[1].id, "출퇴근용", std::nullopt).ok());
    ASSERT_TRUE(Library().SetLabels(before.trips[1].id, "일반업무용", std::nullopt).ok());

    std::vector<Track> panel = parts;
    // MergeTracks appends the merged track to the panel, so back() is the merge of parts 0 and 1.
    ASSERT_TRUE(MergeTracks(panel, {0, 1}));
    const Track& merged = panel.back();
    const auto id = Library().ReplaceByMerge({before.trips[0].id, before.trips[1].id}, merged);
    ASSERT_TRUE(id.ok()) << id.error().english;

    const TripList after = List(car);
    ASSERT_EQ(after.trips.size(), 2u);
    EXPECT_EQ(after.trips[0].id, id.value());
    // The merged distance is the sum of the parts, 5 km + 6 km = 11000 metres, and the usage comes
    // from the labelled parts.
    EXPECT_EQ(after.trips[0].distanceMetres, 11000);
    EXPECT_EQ(after.trips[0].usage, "일반업무용");
    EXPECT_EQ(after.trips[0].sourceKind, SourceKind::Merge);
    EXPECT_TRUE(after.trips[0].edited);  // a part was edited
    const TripList all = List(car, true);
    ASSERT_EQ(all.trips.size(), 4u);
    // Merged parts are kept as deleted trips pointing at the merge through mergedInto.
    for (const StoredTrip& trip : all.trips) {
        if (trip.id == before.trips[0].id || trip.id == before.trips[1].id) {
            EXPECT_EQ(trip.mergedInto, id.value());
            EXPECT_TRUE(trip.deletedAt.has_value());
        }
    }
    // Reading the parts again brings nothing back; the merge is stored once.
    const ImportReport again = Import(car, {parts[0], parts[1], merged});
    EXPECT_EQ(again.deleted, 2);
    EXPECT_EQ(again.alreadyStored, 1);
    EXPECT_EQ(again.added, 0);
    EXPECT_TRUE(Library().Check().ok());
}

TEST_F(TripLibraryTest, MergesThatCannotBe) {
    const VehicleId car = Car();
    const VehicleId van = Car("34나7890");
    Import(car, {Trip(At(2024, 5, 13, 8, 0), 600, 5.0), Trip(At(2024, 5, 13, 8, 15), 600, 6.0),
                 Trip(At(2024, 5, 13, 9, 0), 600, 7.0)});
    Import(van, {Trip(At(2024, 5, 13, 10, 0), 600, 5.0)});
    const TripList cars = List(car);
    const TripId a = cars.trips[0].id, b = cars.trips[1].id, c = cars.trips[2].id;
    const TripId v = List(van).trips[0].id;
    // The merge of the first two, laid over the third by a wrong merged track.
    std::vector<Track> panel = *Library().LoadTracks({a, c});
    ASSERT_TRUE(MergeTracks(panel, {0, 1}));
    struct Case {
        const char* what;
        std::vector<TripId> parts;
        LibraryErrorKind kind;
    };
    const Case cases[] = {
        {"one part", {a}, LibraryErrorKind::Refused},
        {"a part twice", {a, a}, LibraryErrorKind::Refused},
        {"an unknown trip", {a, 999}, LibraryErrorKind::NotFound},
        {"two vehicles", {a, v}, LibraryErrorKind::Refused},
        {"overlapping a trip left out", {a, b}, LibraryErrorKind::Refused},
    };
    for (const Case& k : cases) {
        // Every case uses the same wrong merged track; each must be refused with its kind and a
        // message before anything is written.
        const auto result = Library().ReplaceByMerge(k.parts, panel.back());
        ASSERT_FALSE(result.ok()) << k.what;
        EXPECT_EQ(result.error().kind, k.kind) << k.what;
        EXPECT_FALSE(result.error().message.empty());
    }
    // Nothing changed on the way.
    EXPECT_EQ(List(car).trips.size(), 3u);
    EXPECT_EQ(List(car, true).trips.size(), 3u);
    // Once b is deleted, a merge naming it is refused as well.
    ASSERT_TRUE(Library().DeleteTrips({b}).ok());
    EXPECT_EQ(Library().ReplaceByMerge({a, b}, panel.back()).error().kind,
              LibraryErrorKind::Refused);  // a deleted part
}

TEST_F(TripLibraryTest, DeletedTripsAreKeptAndCanComeBack) {
    const Drives d;
    const VehicleId car = Car();
    Import(car, {d.morning});
    const TripId morning = List(car).trips[0].id;
    // DeleteTrips answers how many trips it newly deleted, so deleting the same trip again gives
    // 0.
    EXPECT_EQ(Library().DeleteTrips({morning}).value(), 1);
    EXPECT_EQ(Library().DeleteTrips({morning}).value(), 0);  // already
    // An unknown id makes the whole call fail with NotFound.
    EXPECT_EQ(Library().DeleteTrips({morning, 77}).error().kind, LibraryErrorKind::NotFound);
    EXPECT_TRUE(List(car).trips.empty());
    // A deleted trip does not stand in the way of another cut of the drive...
    EXPECT_EQ(Import(car, {d.inside}).added, 1);
    // ...which then stands in the way of taking the deleted one back.
    EXPECT_EQ(Library().RestoreTrips({morning}).error().kind, LibraryErrorKind::Refused);
    ASSERT_TRUE(Library().DeleteTrips({List(car).trips[0].id}).ok());
    EXPECT_EQ(Library().RestoreTrips({morning}).value(), 1);
    // A restored trip keeps its original id.
    EXPECT_EQ(List(car).trips[0].id, morning);
    EXPECT_TRUE(Library().Check().ok());
}

TEST_F(TripLibraryTest, WhetherAReadIsStored) {
    const Drives d;
    const VehicleId car = Car();
    auto check = Library().CheckStored(car, std::vector<Track>{d.morning, d.home});
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check->tracks, 2);
    EXPECT_EQ(check->stored, 0);
    EXPECT_FALSE(check->AllStored());
    Import(car, {d.morning, d.home});
    check = Library().CheckStored(car, std::vector<Track>{d.morning, d.home});
    EXPECT_TRUE(check->AllStored());
    check = Library().CheckStored(car, std::vector<Track>{d.morning, d.inside, d.noTime});
    EXPECT_EQ(check->stored, 1);
    EXPECT_EQ(check->overlapping, 1);
    EXPECT_EQ(check->noTime, 1);
    EXPECT_FALSE(check->AllStored());
    // With no tracks there is nothing unstored, so an empty read counts as all stored.
    EXPECT_TRUE(Library().CheckStored(car, std::vector<Track>{})->AllStored());
}

TEST_F(TripLibraryTest, VehiclesAreKeptByTheirNumber) {
    Vehicle car;
    car.number = "12가3456";
    car.model = "쏘나타";
    car.odometerStart = 123456;
    const auto made = Library().EnsureVehicle(car);
    ASSERT_TRUE(made.ok());
    EXPECT_GT(made->id, 0);
    // Made once: a second EnsureVehicle answers the stored one unchanged.
    Vehicle other = car;
    other.model = "그랜저";
    // EnsureVehicle looks the vehicle up by number and returns the stored one when it exists,
    // ignoring the differing model.
    EXPECT_EQ(Library().EnsureVehicle(other)->model, "쏘나타");
    other.driver = "이영희";
    // UpdateVehicle finds the vehicle by number, overwrites its fields and keeps its id.
    const auto updated = Library().UpdateVehicle(other);
    ASSERT_TRUE(updated.ok());
    EXPECT_EQ(updated->model, "그랜저");
    EXPECT_EQ(updated->id, made->id);
    Vehicle unnamed;  // a program without settings has a vehicle without a number
    EXPECT_TRUE(Library().EnsureVehicle(unnamed).ok());
    const auto all = Library().Vehicles();
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 2u);
    // The vehicle with the empty number is listed first although it was made second, so the
    // listing is not in order of creation.
    EXPECT_EQ((*all)[0].number, "");
    EXPECT_EQ((*all)[1].driver, "이영희");
    // An unknown number is not an error: the lookup succeeds with an empty optional.
    EXPECT_FALSE(Library().FindVehicle("99하9999")->has_value());
    Vehicle missing;
    missing.number = "99하9999";
    EXPECT_EQ(Library().UpdateVehicle(missing).error().kind, LibraryErrorKind::NotFound);
    // An import for an unknown vehicle fails with NotFound even when it brings no tracks.
    EXPECT_EQ(Library().Import(424242, std::vector<Track>{}, TripSource{}).error().kind,
              LibraryErrorKind::NotFound);
}

TEST_F(TripLibraryTest, ReadingsMayNotRunBackwards) {
    // The vehicle's starting odometer is 10000, the floor for every reading.
    const VehicleId car = Car("12가3456", 10000);
    struct Step {
        CalendarDate day;
        std::int64_t tenths;
        bool stored;
    };
    // Each reading must lie between its dated neighbours: April's 19999 is under March's 20000 and
    // 30001 is over June's 30000, while 25000 fits and 26000 on the same day replaces it.
    const Step steps[] = {
        {{2024, 3, 31}, 20000, true},
        {{2024, 6, 30}, 30000, true},
        {{2024, 4, 30}, 19999, false},  // below March's
        {{2024, 4, 30}, 30001, false},  // above June's
        {{2024, 4, 30}, 25000, true},
        {{2024, 4, 30}, 26000, true},  // the same day again replaces it
        {{2024, 1, 31}, 9999, false},  // below ODOMETER_START
        {{2024, 1, 31}, -1, false},
    };
    for (const Step& step : steps) {
        const auto stored = Library().SetOdometerReading(car, step.day, step.tenths);
        EXPECT_EQ(stored.ok(), step.stored) << DateText(step.day) << " " << step.tenths;
        if (!stored.ok()) {
            EXPECT_EQ(stored.error().kind, LibraryErrorKind::Refused);
        }
    }
    const auto readings = Library().OdometerReadings(car);
    ASSERT_TRUE(readings.ok());
    const std::vector<OdometerReading> expected = {
        {{2024, 3, 31}, 20000}, {{2024, 4, 30}, 26000}, {{2024, 6, 30}, 30000}};
    EXPECT_EQ(*readings, expected);
    // Removing answers whether a reading was there, so the second removal of the same day gives
    // false.
    EXPECT_TRUE(Library().RemoveOdometerReading(car, {2024, 4, 30}).value());
    EXPECT_FALSE(Library().RemoveOdometerReading(car, {2024, 4, 30}).value());
    EXPECT_EQ(Library().OdometerReadings(car)->size(), 2u);
    EXPECT_EQ(Library().SetOdometerReading(999, {2024, 1, 1}, 5).error().kind,
              LibraryErrorKind::NotFound);
}

TEST_F(TripLibraryTest, AddressesLookedUpLaterAreFilledIn) {
    const Drives d;
    const VehicleId car = Car();
    Import(car, {d.home});
    const TripId trip = List(car).trips[0].id;
    EXPECT_TRUE(Library().FillAddresses(trip, "서울 중구", "No Data").value());
    // The start is already set and the end is given empty, so nothing changes and the answer is
    // false.
    EXPECT_FALSE(Library().FillAddresses(trip, "부산 해운대구", "").value());
    const StoredTrip stored = *Library().FindTrip(trip).value();
    EXPECT_EQ(stored.startAddress, "서울 중구");
    EXPECT_EQ(stored.endAddress, "");
    // An unknown trip id is not an error: FindTrip succeeds with an empty optional.
    EXPECT_FALSE(Library().FindTrip(999).value().has_value());
}

}  // namespace
}  // namespace movra
