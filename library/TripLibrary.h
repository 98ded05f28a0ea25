#pragma once

// The trip library: every trip read from a logger or loaded from a file,
// kept per vehicle in one SQLite file on the driver's PC with its points,
// usage, purpose, addresses and where it came from, so that the log of a
// business year can be made from it however many reads and files the trips
// came in. The window and `movra library` use the same file at once: each
// change is one transaction, and a program that finds the other one writing
// waits (Options::busyTimeoutMs) before it gives up with Busy. Nothing is
// thrown; every call answers a LibraryResult the caller must look at.
//
// The same trip is kept once: a trip is the same when its vehicle, start and
// end agree to the second. Importing it again adds nothing and never
// overwrites a usage, purpose or address that is set (an empty one is filled
// in from the import). A trip that overlaps a stored trip of the same vehicle
// without being the same (another cut time, another split rule) is not
// stored; the import says so per track. Among the trips that count (not
// deleted), no two of a vehicle overlap.
//
// Nothing is ever removed: a deleted trip is marked so (and listed on
// request), the trips a merge replaced are marked as merged into it, and every
// change of a usage or purpose is kept with its time. A trip whose usage or
// purpose was changed after it had been set counts as edited, which the log
// shows.
//
// One object is one connection, for one thread at a time; a worker opens its
// own. Closing is destroying the object.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/LibraryResult.h"
#include "library/LogPeriod.h"
#include "tracks/Track.h"
#include "tracks/VehicleLog.h"

namespace movra {

namespace sqlite {
class Connection;
}

using TripId = std::int64_t;
using VehicleId = std::int64_t;

struct Vehicle {
    VehicleId id = 0;                // 0 until stored
    std::string number;              // 자동차등록번호: the vehicle's key
    std::string model;               // 차종
    std::string department;          // the usual driver's 부서
    std::string driver;              // the usual driver's 성명
    std::int64_t odometerStart = 0;  // tenths of a km before its first stored trip; 0 not known

    bool operator==(const Vehicle&) const = default;
};

// Where a batch of tracks came from.
enum class SourceKind { Logger, LogFile, Gpx, Drive, MemoryImage, Merge };
const char* SourceKindText(SourceKind kind);  // "logger", "dat", "gpx", "drive", "image", "merge"

struct TripSource {
    SourceKind kind = SourceKind::Logger;
    std::string name;         // the logger's model, or the file's or folder's name
    std::int64_t readAt = 0;  // when it was read, seconds since 1970; 0: now
};

// What became of one track of an import.
enum class ImportOutcome {
    Added,
    AlreadyStored,  // the same trip is stored: nothing added (empty labels filled in)
    Deleted,        // the same trip is stored and was deleted: it stays deleted
    Overlaps,       // it overlaps a stored trip of the vehicle without being the same
    NoTime,         // neither its points nor its texts say when it was driven
};

struct TrackImport {
    ImportOutcome outcome = ImportOutcome::NoTime;
    // The trip added or found the same; for Overlaps the stored trip it
    // overlaps; 0 for NoTime.
    TripId trip = 0;
    bool filledIn = false;  // AlreadyStored: an empty usage, purpose or address was filled in
};

struct ImportReport {
    int added = 0;
    int alreadyStored = 0;
    int deleted = 0;
    int overlapping = 0;
    int noTime = 0;
    std::vector<TrackImport> tracks;  // one per track given, in order

    int skipped() const { return alreadyStored + deleted + overlapping + noTime; }
};

// Tracks to import with where they came from. The tracks are only read.
struct ImportBatch {
    TripSource source;
    std::span<const Track> tracks;
};

struct StoredTrip {
    TripId id = 0;
    VehicleId vehicleId = 0;
    std::string vehicle;         // its number
    std::int64_t startTime = 0;  // seconds since 1970 UTC
    std::int64_t endTime = 0;
    std::int64_t distanceMetres = 0;  // as the log counts it (tracks/VehicleLog.h)
    std::string usage;
    std::string purpose;
    std::string startAddress;
    std::string endAddress;
    std::string name;
    std::int64_t pointCount = 0;
    bool edited = false;  // a usage or purpose changed after it had been set
    std::optional<std::int64_t> deletedAt;
    std::optional<TripId> mergedInto;  // deleted because a merge replaced it
    SourceKind sourceKind = SourceKind::Logger;
    std::string sourceName;
    std::int64_t importedAt = 0;

    bool operator==(const StoredTrip&) const = default;
};

struct TripQuery {
    VehicleId vehicle = 0;
    // By start time, [from, to) in seconds since 1970; open when absent.
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    bool includeDeleted = false;
};

struct UsageTotal {
    std::string usage;  // as stored; "" for trips without a usage
    int trips = 0;
    std::int64_t tenths = 0;  // their GPS distances, each rounded to tenths as in the log
};

// The trips of a query in time order, with the totals of those that count.
struct TripList {
    std::vector<StoredTrip> trips;
    std::vector<UsageTotal> byUsage;  // in the order the usages first appear
    std::int64_t totalTenths = 0;
    std::int64_t businessTenths = 0;            // "출퇴근용" and "일반업무용"
    std::optional<std::int64_t> businessRatio;  // tenths of a percent, as the log
};

struct LabelChange {
    TripId trip = 0;
    std::int64_t changedAt = 0;
    std::string field;  // "usage" or "purpose"
    std::string oldValue;
    std::string newValue;
    std::string origin;  // "edit" (by hand), "import" (an empty label filled in), "merge"

    bool operator==(const LabelChange&) const = default;
};

struct OdometerReading {
    CalendarDate day;         // the reading at the end of this local day
    std::int64_t tenths = 0;  // the odometer, tenths of a km

    bool operator==(const OdometerReading&) const = default;
};

enum class Taxpayer { Corporation, Individual };

// The header of a log that is not the vehicle's: the taxpayer's data.
struct LogHeader {
    std::string corpName;   // CORP_NAME: 법인명 or 상호
    std::string bizRegNum;  // BIZ_REG_NUM
    Taxpayer taxpayer = Taxpayer::Corporation;
};

// A stretch of the odometer chain beyond 5 %, for the window and movra.
struct OdometerWarning {
    std::optional<CalendarDate> from;  // the reading it starts from; nothing: ODOMETER_START
    CalendarDate to;                   // the reading it ends at
    std::int64_t gpsTenths = 0;
    std::int64_t meterTenths = 0;
    std::int64_t percent = 0;
    std::string text;  // "GPS 거리와 계기판 거리가 n% 다릅니다 - 기록이 빠졌을 수 있습니다"

    bool operator==(const OdometerWarning&) const = default;
};

struct PeriodLog {
    VehicleLog log;
    std::vector<TripId> trips;              // the rows' trips
    std::vector<OdometerWarning> warnings;  // the stretches that reach into the period
};

// How many of a read's tracks the library holds: what the erase question says.
struct StoredCheck {
    int tracks = 0;       // tracks asked about that have a time
    int stored = 0;       // kept as the same trip (deleted ones too)
    int overlapping = 0;  // not kept, but overlapping a stored trip
    int noTime = 0;

    bool AllStored() const { return stored == tracks && noTime == 0; }
};

std::string OdometerWarningText(std::int64_t percent);

// The instants a track was driven: its first and last point with a time, or
// its start and end time texts (local time) when its points have none (a
// .dat file keeps no times). Nothing when neither says.
std::optional<std::pair<std::int64_t, std::int64_t>> TrackTimes(const Track& track);

class TripLibrary {
public:
    struct Options {
        // How long to wait for the other program's write to end.
        int busyTimeoutMs = 10000;
        // Now, in seconds since 1970; the system's clock when empty.
        std::function<std::int64_t()> clock;
        // Pages the file may grow to; 0 leaves SQLite's limit. A full disk
        // for the tests.
        std::int64_t maxPageCount = 0;
        // Called during an import after each track (done, of how many), on the
        // importing thread: a progress bar for a year's .dat file.
        std::function<void(std::size_t done, std::size_t total)> progress;
    };

    // Opens the library at `path`, making it (and its folder) when there is no
    // file, and brings an older file forward. A file that is not a library,
    // is damaged or was made by a newer program is refused and left exactly
    // as it was.
    static LibraryResult<std::unique_ptr<TripLibrary>> Open(const std::string& path);
    static LibraryResult<std::unique_ptr<TripLibrary>> Open(const std::string& path,
                                                            Options options);
    ~TripLibrary();
    TripLibrary(const TripLibrary&) = delete;
    TripLibrary& operator=(const TripLibrary&) = delete;

    const std::string& path() const { return path_; }
    int schemaVersion() const { return schemaVersion_; }

    // ---- Vehicles ----
    LibraryResult<std::vector<Vehicle>> Vehicles();
    LibraryResult<std::optional<Vehicle>> FindVehicle(const std::string& number);
    // The vehicle with `vehicle.number`, made from `vehicle` when there is
    // none yet (a stored one is answered as it is).
    LibraryResult<Vehicle> EnsureVehicle(const Vehicle& vehicle);
    // Sets model, department, driver and ODOMETER_START of the vehicle with
    // that number.
    LibraryResult<Vehicle> UpdateVehicle(const Vehicle& vehicle);

    // ---- Trips in ----
    // One transaction for all batches: the library holds all of it or none.
    LibraryResult<ImportReport> Import(VehicleId vehicle, std::span<const ImportBatch> batches);
    LibraryResult<ImportReport> Import(VehicleId vehicle, std::span<const Track> tracks,
                                       const TripSource& source);
    // Whether the tracks of a read are stored (changes nothing).
    LibraryResult<StoredCheck> CheckStored(VehicleId vehicle, std::span<const Track> tracks);

    // ---- Changes ----
    // Sets the usage and/or the purpose; each change is kept with its time.
    // Answers whether anything changed.
    LibraryResult<bool> SetLabels(TripId trip, const std::optional<std::string>& usage,
                                  const std::optional<std::string>& purpose);
    // Fills in the addresses of a trip where they are empty (a lookup that
    // ended after the import).
    LibraryResult<bool> FillAddresses(TripId trip, const std::string& startAddress,
                                      const std::string& endAddress);
    LibraryResult<std::vector<LabelChange>> LabelHistory(TripId trip);
    // Replaces `parts` (two or more trips of one vehicle that count) by
    // `merged`, their merge (tracks/Merge.h): it is stored as a new trip and
    // the parts are marked as merged into it. Refused when the merge would
    // overlap another trip.
    LibraryResult<TripId> ReplaceByMerge(const std::vector<TripId>& parts, const Track& merged);
    // Marks trips deleted (the caller has asked the user). Answers how many
    // were not deleted before.
    LibraryResult<int> DeleteTrips(const std::vector<TripId>& trips);
    // Takes deleted trips back; refused when one would overlap a trip that counts.
    LibraryResult<int> RestoreTrips(const std::vector<TripId>& trips);

    // ---- Trips out ----
    LibraryResult<TripList> ListTrips(const TripQuery& query);
    LibraryResult<std::optional<StoredTrip>> FindTrip(TripId trip);
    // The trips as tracks (with their points), in the order asked, to open in
    // the panel: ticked, with the colour left 0 for the caller to draw.
    LibraryResult<std::vector<Track>> LoadTracks(const std::vector<TripId>& trips);

    // ---- Odometer ----
    // The reading at the end of `day` (replacing one of the same day).
    // Refused when it is below a reading of an earlier day or above one of a
    // later day.
    LibraryResult<Done> SetOdometerReading(VehicleId vehicle, const CalendarDate& day,
                                           std::int64_t tenths);
    LibraryResult<bool> RemoveOdometerReading(VehicleId vehicle, const CalendarDate& day);
    LibraryResult<std::vector<OdometerReading>> OdometerReadings(VehicleId vehicle);

    // ---- The log ----
    // The business-vehicle log of `period` for the vehicle: every stored trip
    // that counts and starts in the period, in time order, the odometer chain
    // running through every earlier trip of the vehicle and stretched to its
    // readings.
    LibraryResult<PeriodLog> MakeVehicleLog(VehicleId vehicle, const LogPeriod& period,
                                            const LogHeader& header);

    // ---- Upkeep ----
    // SQLite's integrity and foreign key checks and the library's own rules
    // (point blobs, no overlapping trips). Damaged with the first problem.
    LibraryResult<Done> Check();
    // A copy of the library as it is now (SQLite's online backup), written
    // beside `target` and renamed over it when complete.
    LibraryResult<Done> Backup(const std::string& target);

private:
    TripLibrary(std::string path, Options options);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    Options options_;
    int schemaVersion_ = 0;
};

}  // namespace movra
