#include "library/Schema.h"

#include <string>

namespace movra {
namespace {

// Times are seconds since 1970 UTC; distances and odometer readings are whole
// numbers (metres, tenths of a km) so that sums are exact; days are local
// 'YYYY-MM-DD' texts. Texts are UTF-8.
constexpr SchemaStep kSteps[] = {
    {1,
     // The vehicles, where each trip came from, the trips and their points.
     "CREATE TABLE vehicle ("
     " id INTEGER PRIMARY KEY,"
     " number TEXT NOT NULL UNIQUE,"
     " model TEXT NOT NULL DEFAULT '',"
     " department TEXT NOT NULL DEFAULT '',"
     " driver TEXT NOT NULL DEFAULT '',"
     " odometer_start INTEGER NOT NULL DEFAULT 0);"
     "CREATE TABLE source ("
     " id INTEGER PRIMARY KEY,"
     " kind TEXT NOT NULL,"
     " name TEXT NOT NULL,"
     " read_at INTEGER NOT NULL,"
     " imported_at INTEGER NOT NULL);"
     "CREATE TABLE trip ("
     " id INTEGER PRIMARY KEY,"
     " vehicle_id INTEGER NOT NULL REFERENCES vehicle(id),"
     " source_id INTEGER NOT NULL REFERENCES source(id),"
     " start_time INTEGER NOT NULL,"
     " end_time INTEGER NOT NULL,"
     " distance_m INTEGER NOT NULL,"
     " usage TEXT NOT NULL DEFAULT '',"
     " purpose TEXT NOT NULL DEFAULT '',"
     " start_address TEXT NOT NULL DEFAULT '',"
     " end_address TEXT NOT NULL DEFAULT '',"
     " name TEXT NOT NULL DEFAULT '',"
     " duration_text TEXT NOT NULL DEFAULT '',"
     " distance_text TEXT NOT NULL DEFAULT '',"
     " start_text TEXT NOT NULL DEFAULT '',"
     " end_text TEXT NOT NULL DEFAULT '',"
     " start_position TEXT NOT NULL DEFAULT '',"
     " end_position TEXT NOT NULL DEFAULT '',"
     " point_count INTEGER NOT NULL,"
     " deleted_at INTEGER,"
     " CHECK (start_time <= end_time));"
     // The same trip is stored once among those that count; a deleted one
     // may share its times with a later one.
     "CREATE UNIQUE INDEX trip_once ON trip(vehicle_id, start_time, end_time)"
     " WHERE deleted_at IS NULL;"
     "CREATE INDEX trip_by_time ON trip(vehicle_id, start_time, end_time);"
     "CREATE TABLE trip_points ("
     " trip_id INTEGER PRIMARY KEY REFERENCES trip(id),"
     " points BLOB NOT NULL);"},
    {2,
     // Every change of a usage or purpose, and the merge that replaced a trip.
     "CREATE TABLE label_change ("
     " id INTEGER PRIMARY KEY,"
     " trip_id INTEGER NOT NULL REFERENCES trip(id),"
     " changed_at INTEGER NOT NULL,"
     " field TEXT NOT NULL CHECK (field IN ('usage', 'purpose')),"
     " old_value TEXT NOT NULL,"
     " new_value TEXT NOT NULL,"
     " origin TEXT NOT NULL);"
     "CREATE INDEX label_change_by_trip ON label_change(trip_id);"
     "ALTER TABLE trip ADD COLUMN merged_into INTEGER REFERENCES trip(id);"},
    {3,
     // Dated odometer readings: the reading at the end of that local day.
     "CREATE TABLE odometer_reading ("
     " vehicle_id INTEGER NOT NULL REFERENCES vehicle(id),"
     " day TEXT NOT NULL,"
     " reading INTEGER NOT NULL CHECK (reading >= 0),"
     " entered_at INTEGER NOT NULL,"
     " PRIMARY KEY (vehicle_id, day));"},
};

}  // namespace

const SchemaStep* SchemaSteps(std::size_t* count) {
    *count = sizeof kSteps / sizeof kSteps[0];
    return kSteps;
}

int CurrentSchemaVersion() {
    std::size_t count = 0;
    return SchemaSteps(&count)[count - 1].version;
}

int ApplySchemaSteps(sqlite::Connection& db, int fromVersion, int toVersion) {
    std::size_t count = 0;
    const SchemaStep* steps = SchemaSteps(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const SchemaStep& step = steps[i];
        if (step.version <= fromVersion || step.version > toVersion) {
            continue;
        }
        if (const int code = db.Execute(step.sql); code != SQLITE_OK) {
            return code;
        }
        // PRAGMA takes no bound value; the number is the program's own.
        const std::string version = "PRAGMA user_version = " + std::to_string(step.version);
        if (const int code = db.Execute(version.c_str()); code != SQLITE_OK) {
            return code;
        }
    }
    const std::string id = "PRAGMA application_id = " + std::to_string(kLibraryApplicationId);
    return db.Execute(id.c_str());
}

}  // namespace movra
