// Every step of the schema, run on a file of the version before it with data
// in it: nothing is lost and the file then works as a new one.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "LibraryTestSupport.h"
#include "library/Schema.h"
#include "library/Sqlite.h"

namespace movra {
namespace {

// What a program of each version would have stored; each version's rows come
// on top of the ones before.
const char* const kRowsOfVersion[] = {
    /* 0 */ "",
    /* 1 */
    "INSERT INTO vehicle(id, number, model, department, driver, odometer_start)"
    " VALUES (1, '12가3456', '쏘나타', '영업부', '김철수', 500000);"
    "INSERT INTO source(id, kind, name, read_at, imported_at)"
    " VALUES (1, 'dat', 'may.dat', 1715600000, 1715600100);"
    "INSERT INTO trip(id, vehicle_id, source_id, start_time, end_time, distance_m, usage, purpose,"
    " name, start_text, end_text, point_count)"
    " VALUES (1, 1, 1, 1715555400, 1715557200, 12350, '출퇴근용', '출근',"
    " 'Track2024/05/13_08:10', '2024-05-13 08:10:00', '2024-05-13 08:40:00', 2),"
    " (2, 1, 1, 1715590800, 1715593200, 13000, '', '', 'Track2024/05/13_18:00',"
    " '2024-05-13 18:00:00', '2024-05-13 18:40:00', 1);"
    "INSERT INTO trip_points(trip_id, points) VALUES"
    " (1, zeroblob(10)), (2, zeroblob(5));",
    /* 2 */
    "INSERT INTO label_change(trip_id, changed_at, field, old_value, new_value, origin)"
    " VALUES (1, 1715600200, 'usage', '일반업무용', '출퇴근용', 'edit');",
    /* 3 */
    "INSERT INTO odometer_reading(vehicle_id, day, reading, entered_at)"
    " VALUES (1, '2024-05-31', 501000, 1717200000);",
};

// Each test gets its own library file at Path(); this fixture adds a way to write such a file at
// an older schema version directly through SQLite.
class SchemaTest : public testing::LibraryFixture {
protected:
    // A file of `version` with the rows of every version up to it.
    void MakeFileOfVersion(int version) {
        sqlite::Connection db;
        std::string error;
        ASSERT_TRUE(db.Open(Path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error)) << error;
        // The schema steps and all the rows are committed together, so the file takes on the
        // chosen version as a whole.
        ASSERT_EQ(db.Execute("BEGIN"), SQLITE_OK);
        // All steps up to `version` run before any rows go in, so the rows of version 1 land in
        // tables already shaped for `version`; they must therefore still fit every later step.
        ASSERT_EQ(ApplySchemaSteps(db, 0, version), SQLITE_OK) << db.ErrorText();
        // The loop starts at 1 because index 0 stands for a file with no schema and has no rows.
        for (int v = 1; v <= version; ++v) {
            ASSERT_EQ(db.Execute(kRowsOfVersion[v]), SQLITE_OK) << v << ": " << db.ErrorText();
        }
        ASSERT_EQ(db.Execute("COMMIT"), SQLITE_OK);
    }
};

TEST_F(SchemaTest, TheStepsAreInOrderAndTheLastIsTheProgramsVersion) {
    std::size_t count = 0;
    const SchemaStep* steps = SchemaSteps(&count);
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        // Step i must carry version i + 1, so the versions run 1, 2, 3 with no gap or repeat.
        EXPECT_EQ(steps[i].version, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(CurrentSchemaVersion(), steps[count - 1].version);
    // The rows table has one entry per version plus index 0; with three steps it must hold four
    // entries.
    EXPECT_EQ(static_cast<int>(std::size(kRowsOfVersion)), CurrentSchemaVersion() + 1)
        << "every new step needs its rows here";
}

TEST_F(SchemaTest, EveryOlderFileIsBroughtForwardWithItsData) {
    // The current version itself is left out because a file of that version needs no step to run.
    for (int version = 1; version < CurrentSchemaVersion(); ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        Close();
        // The file is closed and deleted so each starting version is built from nothing rather
        // than on top of the previous pass.
        std::filesystem::remove(Path());
        MakeFileOfVersion(version);
        // Opening the library must have run the remaining steps, so the version it reports is the
        // program's own.
        ASSERT_EQ(Library().schemaVersion(), CurrentSchemaVersion());
        EXPECT_TRUE(Library().Check().ok()) << Library().Check().error().english;

        // The data of the old file.
        const auto vehicle = Library().FindVehicle("12가3456");
        ASSERT_TRUE(vehicle.ok() && vehicle.value());
        EXPECT_EQ(vehicle.value()->odometerStart, 500000);
        const VehicleId car = vehicle.value()->id;
        const TripList list = List(car);
        ASSERT_EQ(list.trips.size(), 2u);
        EXPECT_EQ(list.trips[0].usage, "출퇴근용");
        EXPECT_EQ(list.trips[0].sourceName, "may.dat");
        // The first trip counts as edited only from version 2 on, where its label_change row
        // exists.
        EXPECT_EQ(list.trips[0].edited, version >= 2);
        const auto readings = Library().OdometerReadings(car);
        ASSERT_TRUE(readings.ok());
        // The reading on 2024-05-31 only exists in files made at version 3 or later.
        EXPECT_EQ(readings->size(), version >= 3 ? 1u : 0u);
        // Trip 1's points are zeroblob(10), ten zero bytes, which decode as two points of five
        // one-byte zero differences, matching its point_count of 2.
        EXPECT_EQ(Library().LoadTracks({1, 2})->at(0).points.size(), 2u);

        // And it works as a new one: labels, readings, merges, the log.
        EXPECT_TRUE(Library().SetLabels(2, "일반업무용", "방문").ok());
        EXPECT_TRUE(Library().SetOdometerReading(car, {2024, 6, 30}, 502000).ok());
        // The imported trip starts 100200 seconds after the first stored one, still in May, so the
        // May log has the two old trips plus this one.
        EXPECT_EQ(Import(car, {testing::Trip(1715655600, 600, 3.0)}).added, 1);
        const auto log = Library().MakeVehicleLog(car, LogPeriod::Month(2024, 5), LogHeader{});
        ASSERT_TRUE(log.ok()) << log.error().english;
        EXPECT_EQ(log->log.rows.size(), 3u);
        // The log's first row starts from the vehicle's odometer_start of 500000 inserted with the
        // version 1 rows.
        EXPECT_EQ(log->log.rows[0].odometerBefore, 500000);
        EXPECT_TRUE(Library().Check().ok());
    }
}

TEST_F(SchemaTest, ANewerFileIsRefusedByThisProgram) {
    MakeFileOfVersion(CurrentSchemaVersion());
    Close();
    {
        sqlite::Connection db;
        std::string error;
        ASSERT_TRUE(db.Open(Path(), SQLITE_OPEN_READWRITE, &error));
        // Only user_version is raised; the tables stay those of the current version, so the
        // refusal comes from the version number alone.
        const std::string newer =
            "PRAGMA user_version = " + std::to_string(CurrentSchemaVersion() + 1);
        ASSERT_EQ(db.Execute(newer.c_str()), SQLITE_OK);
    }
    auto library = TripLibrary::Open(Path(), Options());
    ASSERT_FALSE(library.ok());
    EXPECT_EQ(library.error().kind, LibraryErrorKind::NewerVersion);
    // The refusal carries both a Korean message and an English one, and each is checked for its
    // own wording.
    EXPECT_NE(library.error().message.find("새로운 버전"), std::string::npos);
    EXPECT_NE(library.error().english.find("newer"), std::string::npos);
}

}  // namespace
}  // namespace movra
