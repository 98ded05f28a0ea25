/*
 * Keeps a trip library for vehicles in one SQLite file. TripLibrary::Open checks the file, sets it
 * up and brings it forward, and every later call works on the connection held in Impl. Writes run
 * inside a WriteTransaction and multi-read calls inside a plain BEGIN/COMMIT snapshot; each SQLite
 * failure goes through SqlError, which picks a LibraryErrorKind from the primary code and traces
 * the English text. The Importer holds the prepared statements that find the same or an
 * overlapping trip, add a trip with its encoded points and log label changes; import, merge,
 * restore, label edits and address fill-in all reuse it. MakeVehicleLog runs the odometer chain
 * over every live trip of a vehicle, then keeps the rows whose trips start in the period.
 */
#include "library/TripLibrary.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <thread>

#include "base/LocalTime.h"
#include "base/Trace.h"
#include "library/OdometerChain.h"
#include "library/PointBlob.h"
#include "library/Schema.h"
#include "library/Sqlite.h"
#include "tracks/Conversion.h"

namespace movra {
namespace fs = std::filesystem;

namespace {

// These stand for the open ends of a ListTrips range: with no `from` the bound is the smallest
// int64, and with no `to` it is the largest.
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

// This note goes under every log made from the library; kEditedNote is added after it only when at
// least one row carries an edit mark.
constexpr const char* kLibraryLogNote =
    "※ 주행거리는 로거에 기록된 GPS 위치 사이의 거리입니다. 계기판 거리는 차량의 주행 전 계기판 "
    "거리(ODOMETER_START)에서 보관함에 저장된 이 차량의 모든 운행을 이어 계산하며, 입력한 계기판 "
    "기록이 있으면 두 기록 사이의 주행거리를 계기판 기록에 맞추어 비례 조정합니다.";
constexpr const char* kEditedNote =
    " \"※ 수정\" 표시가 있는 운행은 사용용도 또는 운행목적을 나중에 고친 운행입니다(날짜는 마지막 "
    "수정일).";

// ---- Messages ----

LibraryError Error(LibraryErrorKind kind, std::string message, std::string english) {
    // Every error is traced with its English text and then returned, so the caller shows the user
    // message and the trace keeps the detail.
    trace("trip library: " + english + "\r\n");
    return LibraryError{kind, std::move(message), std::move(english)};
}

LibraryError SqlError(const std::string& path, sqlite3* db, int code, const std::string& doing) {
    const std::string detail = sqlite::CodeText(db, code);
    // An extended code carries its primary code in the low byte, so SQLITE_BUSY_SNAPSHOT (517)
    // masks to SQLITE_BUSY (5) and is reported as Busy.
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Error(LibraryErrorKind::Busy,
                         "다른 프로그램이 운행기록 보관함을 사용하고 있어 기다렸지만 끝나지 "
                         "않았습니다. 잠시 후 다시 해 주세요: " +
                             path,
                         path +
                             ": the trip library stayed busy (another program is writing to "
                             "it); nothing was changed (" +
                             doing + ")");
        case SQLITE_FULL:
            return Error(LibraryErrorKind::Full,
                         "디스크에 빈 공간이 없어 운행기록 보관함에 저장하지 못했습니다: " + path,
                         path + ": the disk is full; nothing was changed (" + doing + ")");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return Error(LibraryErrorKind::Damaged,
                         "운행기록 보관함 파일이 손상되었습니다: " + path,
                         path + " is damaged (" + doing + ": " + detail + ")");
        case SQLITE_CANTOPEN:
            return Error(LibraryErrorKind::CannotOpen,
                         "운행기록 보관함 파일을 열 수 없습니다: " + path,
                         "cannot open " + path + ": " + detail);
        default:
            return Error(LibraryErrorKind::Failed, "운행기록 보관함을 사용할 수 없습니다: " + path,
                         path + ": " + doing + ": " + detail);
    }
}

LibraryError NotFound(const std::string& what, TripId id) {
    // The English text names a trip only when `what` is the exact word the trip callers pass; any
    // other word is named as a vehicle.
    return Error(LibraryErrorKind::NotFound,
                 "운행기록 보관함에 " + std::to_string(id) + "번 " + what + "이(가) 없습니다",
                 "no " + std::string(what == "운행" ? "trip" : "vehicle") + " " +
                     std::to_string(id) + " in the trip library");
}

LibraryError Refused(std::string message, std::string english) {
    return Error(LibraryErrorKind::Refused, std::move(message), std::move(english));
}

std::string Km(std::int64_t tenths) {
    return TenthsText(tenths);
}

// ---- Texts and times ----

bool Digits(std::string_view text) {
    // An empty field does not count as digits, so a date text with a missing field fails
    // LocalTextInstant.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        // Only fields of at most four digits, already checked by Digits, reach here, so the int
        // cannot overflow.
        value = value * 10 + (c - '0');
    }
    return value;
}

// "YYYY-MM-DD hh:mm:ss" (what the program writes) as an instant in local time.
std::optional<std::int64_t> LocalTextInstant(std::string_view text) {
    // Only the first 19 characters are checked and read, and anything after the seconds is
    // ignored. A shorter text, or one with another separator, gives nothing.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const std::string_view fields[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                       text.substr(11, 2), text.substr(14, 2), text.substr(17, 2)};
    for (std::string_view field : fields) {
        if (!Digits(field)) {
            return std::nullopt;
        }
    }
    // LocalInstant decides what happens to a local time that does not exist or that occurs twice;
    // when it gives nothing, this gives nothing too.
    return LocalInstant(Number(fields[0]), Number(fields[1]), Number(fields[2]), Number(fields[3]),
                        Number(fields[4]), Number(fields[5]));
}

std::string LocalDayText(std::int64_t instant) {
    const std::optional<CalendarDate> date = LocalDateOf(instant);
    // An instant with no local date gives an empty text, so an edit mark in the log then ends
    // without a day.
    return date ? DateText(*date) : std::string();
}

bool KnownAddress(const std::string& address) {
    // "No Data" counts as no address, so FillIn may replace it with a real address but never
    // writes it over a real one.
    return !address.empty() && address != "No Data";
}

bool Business(const std::string& usage) {
    // Both commute and business usage count toward the business distance and ratio, in ListTrips
    // and in the log alike.
    return usage == kUsageCommute || usage == kUsageBusiness;
}

// ---- Transactions ----

// BEGIN IMMEDIATE takes the write lock at once (waiting for another writer up
// to the busy time-out), so a transaction never fails half-way for a lock.
// Whatever is not committed is rolled back when the object goes.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite::Connection& db) : db_(db) {}
    ~WriteTransaction() {
        // sqlite3_get_autocommit is nonzero once SQLite has ended the transaction itself, as it
        // does after some errors, so ROLLBACK is sent only while a transaction is still open.
        if (begun_ && !committed_ && sqlite3_get_autocommit(db_.get()) == 0) {
            db_.Execute("ROLLBACK");
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    int Begin() {
        const int code = db_.Execute("BEGIN IMMEDIATE");
        // Only a successful BEGIN arms the rollback, because a failed one leaves nothing to undo.
        begun_ = code == SQLITE_OK;
        return code;
    }
    int Commit() {
        const int code = db_.Execute("COMMIT");
        // A failed COMMIT leaves committed_ false, so the destructor rolls back whatever is still
        // open.
        committed_ = code == SQLITE_OK;
        return code;
    }

private:
    sqlite::Connection& db_;
    bool begun_ = false;
    bool committed_ = false;
};

// The first value of a statement with one row (a PRAGMA), or nothing.
std::optional<std::int64_t> SingleInt(sqlite::Connection& db, const char* sql, int* code) {
    sqlite::Statement statement(db.get(), sql);
    *code = statement.Step();
    if (*code != SQLITE_ROW) {
        return std::nullopt;
    }
    *code = SQLITE_OK;
    return statement.Int(0);
}

Vehicle VehicleOf(const sqlite::Statement& row) {
    Vehicle vehicle;
    // The positions follow kVehicleColumns, so a change to one needs the same change to the other.
    vehicle.id = row.Int(0);
    vehicle.number = row.Text(1);
    vehicle.model = row.Text(2);
    vehicle.department = row.Text(3);
    vehicle.driver = row.Text(4);
    vehicle.odometerStart = row.Int(5);
    return vehicle;
}

constexpr const char* kVehicleColumns =
    "SELECT id, number, model, department, driver, odometer_start FROM vehicle ";

SourceKind SourceKindOf(const std::string& text) {
    // These texts must match SourceKindText's; a stored kind that is not in this table reads back
    // as Logger.
    static const std::pair<const char*, SourceKind> kKinds[] = {
        {"logger", SourceKind::Logger},     {"dat", SourceKind::LogFile},
        {"gpx", SourceKind::Gpx},           {"drive", SourceKind::Drive},
        {"image", SourceKind::MemoryImage}, {"merge", SourceKind::Merge}};
    for (const auto& [name, kind] : kKinds) {
        if (text == name) {
            return kind;
        }
    }
    return SourceKind::Logger;
}

// A trip's columns as listed (ListTrips, FindTrip).
constexpr const char* kTripSelect =
    "SELECT t.id, t.vehicle_id, v.number, t.start_time, t.end_time, t.distance_m, t.usage,"
    " t.purpose, t.start_address, t.end_address, t.name, t.point_count,"
    " EXISTS (SELECT 1 FROM label_change c WHERE c.trip_id = t.id AND c.old_value <> ''),"
    " t.deleted_at, t.merged_into, s.kind, s.name, s.imported_at"
    " FROM trip t JOIN vehicle v ON v.id = t.vehicle_id JOIN source s ON s.id = t.source_id ";

// The columns are read by position in kTripSelect's order. Column 12 is true only when some label
// change replaced a non-empty value, so a trip whose empty usage was just filled in by an import
// is not shown as edited.
StoredTrip TripOf(const sqlite::Statement& row) {
    StoredTrip trip;
    trip.id = row.Int(0);
    trip.vehicleId = row.Int(1);
    trip.vehicle = row.Text(2);
    trip.startTime = row.Int(3);
    trip.endTime = row.Int(4);
    trip.distanceMetres = row.Int(5);
    trip.usage = row.Text(6);
    trip.purpose = row.Text(7);
    trip.startAddress = row.Text(8);
    trip.endAddress = row.Text(9);
    trip.name = row.Text(10);
    trip.pointCount = row.Int(11);
    trip.edited = row.Int(12) != 0;
    // A live, unmerged trip has NULL in both columns, and its optionals then stay empty.
    if (!row.IsNull(13)) {
        trip.deletedAt = row.Int(13);
    }
    if (!row.IsNull(14)) {
        trip.mergedInto = row.Int(14);
    }
    trip.sourceKind = SourceKindOf(row.Text(15));
    trip.sourceName = row.Text(16);
    trip.importedAt = row.Int(17);
    return trip;
}

}  // namespace

// ---- Free functions ----

const char* SourceKindText(SourceKind kind) {
    // These are the texts stored in source.kind, and SourceKindOf reads them back.
    switch (kind) {
        case SourceKind::Logger:
            return "logger";
        case SourceKind::LogFile:
            return "dat";
        case SourceKind::Gpx:
            return "gpx";
        case SourceKind::Drive:
            return "drive";
        case SourceKind::MemoryImage:
            return "image";
        case SourceKind::Merge:
            return "merge";
    }
    // This is reached only for a value outside the enumerators.
    return "logger";
}

std::string OdometerWarningText(std::int64_t percent) {
    return "GPS 거리와 계기판 거리가 " + std::to_string(percent) +
           "% 다릅니다 - 기록이 빠졌을 수 있습니다";
}

std::optional<std::pair<std::int64_t, std::int64_t>> TrackTimes(const Track& track) {
    // Points with time 0 had no time in their source and are skipped; the first and the last
    // stamped points give the span.
    const auto first = std::find_if(track.points.begin(), track.points.end(),
                                    [](const TrackPoint& p) { return p.time != 0; });
    if (first != track.points.end()) {
        const auto last = std::find_if(track.points.rbegin(), track.points.rend(),
                                       [](const TrackPoint& p) { return p.time != 0; });
        const std::int64_t a = first->time;
        const std::int64_t b = last->time;
        // The pair is ordered even when the last stamped point is earlier than the first, so start
        // <= end holds as the trip table's CHECK requires.
        return std::make_pair(std::min(a, b), std::max(a, b));
    }
    // A track with no stamped point falls back to its start and end texts. If either is missing or
    // malformed, the track has no times and Import reports it as NoTime.
    const std::optional<std::int64_t> start = LocalTextInstant(track.startTime);
    const std::optional<std::int64_t> end = LocalTextInstant(track.endTime);
    if (!start || !end) {
        return std::nullopt;
    }
    return std::make_pair(std::min(*start, *end), std::max(*start, *end));
}

// ---- The library ----

struct TripLibrary::Impl {
    // The connection is the Impl's only state; the path and the options are kept in TripLibrary
    // itself.
    sqlite::Connection db;

    LibraryError Fail(const std::string& path, int code, const std::string& doing) {
        // Passing the open connection lets the error detail be its own message when its last error
        // is this code.
        return SqlError(path, db.get(), code, doing);
    }
};

TripLibrary::TripLibrary(std::string path, Options options)
    : impl_(std::make_unique<Impl>()), path_(std::move(path)), options_(std::move(options)) {
    if (!options_.clock) {
        // A caller may pass its own clock; otherwise wall time in seconds stamps every time the
        // library writes.
        options_.clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
}

TripLibrary::~TripLibrary() = default;

LibraryResult<std::unique_ptr<TripLibrary>> TripLibrary::Open(const std::string& path) {
    return Open(path, Options{});
}

LibraryResult<std::unique_ptr<TripLibrary>> TripLibrary::Open(const std::string& path,
                                                              Options options) {
    std::unique_ptr<TripLibrary> library(new TripLibrary(path, std::move(options)));
    sqlite::Connection& db = library->impl_->db;

    std::error_code ec;
    // An error while looking counts as no file, and SQLite's open below then reports the actual
    // problem.
    const bool exists = fs::exists(path, ec);
    if (exists && fs::is_directory(path, ec)) {
        return Error(LibraryErrorKind::CannotOpen, "운행기록 보관함 파일을 열 수 없습니다: " + path,
                     "cannot open " + path + ": it is a folder");
    }
    if (!exists) {
        const fs::path folder = fs::path(path).parent_path();
        if (!folder.empty()) {
            // Only the folder is made here; SQLite creates the file itself when it opens with
            // SQLITE_OPEN_CREATE.
            fs::create_directories(folder, ec);
            if (ec) {
                return Error(LibraryErrorKind::CannotOpen,
                             "운행기록 보관함 파일을 만들 수 없습니다: " + path,
                             "cannot make the folder " + folder.string() + ": " + ec.message());
            }
        }
    }
    std::string why;
    // A file that was there is opened without SQLITE_OPEN_CREATE, so if it is gone by now the open
    // fails instead of making an empty file.
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (!db.Open(path, flags, &why)) {
        return Error(LibraryErrorKind::CannotOpen, "운행기록 보관함 파일을 열 수 없습니다: " + path,
                     "cannot open " + path + ": " + why);
    }
    // From here on, each statement waits up to busyTimeoutMs for another connection's lock before
    // it answers SQLITE_BUSY.
    sqlite3_busy_timeout(db.get(), library->options_.busyTimeoutMs);

    // Looks that write nothing come first: a file that is not ours, or that
    // a newer program made, is left exactly as it is.
    int code = SQLITE_OK;
    const std::optional<std::int64_t> applicationId = SingleInt(db, "PRAGMA application_id", &code);
    if (!applicationId) {
        // A file whose first bytes are not an SQLite header answers SQLITE_NOTADB to this first
        // read.
        if ((code & 0xFF) == SQLITE_NOTADB) {
            return Error(LibraryErrorKind::NotALibrary,
                         "운행기록 보관함 파일이 아니거나 손상되었습니다: " + path,
                         path +
                             " is not a MovraViewer trip library (not an SQLite file, or "
                             "damaged at its start)");
        }
        return library->impl_->Fail(path, code, "reading its header");
    }
    const std::optional<std::int64_t> version = SingleInt(db, "PRAGMA user_version", &code);
    const std::optional<std::int64_t> objects =
        SingleInt(db, "SELECT count(*) FROM sqlite_schema", &code);
    if (!version || !objects) {
        return library->impl_->Fail(path, code, "reading its header");
    }
    // A fresh file has no id, no version and no schema objects, which is how SQLite shows an empty
    // or just-made file; only such a file may lack the application id.
    const bool fresh = *applicationId == 0 && *version == 0 && *objects == 0;
    // ApplySchemaSteps writes the id in the same transaction as the first tables, so a library
    // made here never has objects without it. Any other file is refused before anything is
    // written.
    if (!fresh && *applicationId != kLibraryApplicationId) {
        return Error(LibraryErrorKind::NotALibrary, "운행기록 보관함 파일이 아닙니다: " + path,
                     path + " is not a MovraViewer trip library (another program's database)");
    }
    const int current = CurrentSchemaVersion();
    // With the three steps of Schema.cpp, current is 3, so a file at user_version 4 stops here
    // untouched.
    if (*version > current) {
        return Error(LibraryErrorKind::NewerVersion,
                     "운행기록 보관함 파일이 이 프로그램보다 새로운 버전에서 만들어졌습니다. "
                     "프로그램을 새 버전으로 바꿔 주세요: " +
                         path,
                     path + " was made by a newer MovraViewer (library version " +
                         std::to_string(*version) + "; this program knows up to " +
                         std::to_string(current) + "); it is left as it is");
    }
    if (!fresh) {
        // Damage found now leaves the file as it is; found in the middle of a
        // change, it would stop the change half-way (rolled back, but late).
        sqlite::Statement check(db.get(), "PRAGMA quick_check(1)");
        // quick_check(1) answers one row: "ok" or the first problem it finds.
        code = check.Step();
        if (code != SQLITE_ROW) {
            return library->impl_->Fail(path, code, "checking it");
        }
        if (const std::string answer = check.Text(0); answer != "ok") {
            return Error(LibraryErrorKind::Damaged,
                         "운행기록 보관함 파일이 손상되었습니다: " + path,
                         path + " is damaged: " + answer);
        }
    }

    if (fresh) {
        // A trip's points are kilobytes: larger pages mean fewer pages to
        // write and to log. Only a file with nothing in it yet takes a page size.
        db.Execute("PRAGMA page_size = 16384");
    }
    // max_page_count caps the file's size; a write past the cap answers SQLITE_FULL and is
    // reported as a full disk.
    if (library->options_.maxPageCount > 0) {
        const std::string limit =
            "PRAGMA max_page_count = " + std::to_string(library->options_.maxPageCount);
        db.Execute(limit.c_str());
    }
    // WAL: the window and movra read while the other writes, and a write that
    // is cut off (a kill, a full disk) leaves the file as it was before it.
    {
        // SQLite gives up on a busy file at once for this one, without the
        // busy handler: a second program that opens a library the first is
        // just making waits here as long as it would for a write.
        sqlite::Statement wal(db.get(), "PRAGMA journal_mode = WAL");
        const auto giveUp = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(library->options_.busyTimeoutMs);
        // The loop tries again every 10 ms until the busy time-out runs out; the last code, busy
        // or not, is judged below.
        while (((code = wal.Step()) & 0xFF) == SQLITE_BUSY &&
               std::chrono::steady_clock::now() < giveUp) {
            wal.Reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (code != SQLITE_ROW) {
            return library->impl_->Fail(path, code, "switching to WAL");
        }
        // journal_mode answers the mode now in force, so any answer other than "wal" means the
        // switch did not take and the library is not used.
        if (wal.Text(0) != "wal") {
            return Error(LibraryErrorKind::Failed, "운행기록 보관함을 사용할 수 없습니다: " + path,
                         path + ": the file cannot use a write-ahead log (" + wal.Text(0) + ")");
        }
    }
    // foreign_keys is off by default and set per connection, so it is turned on at every open.
    // synchronous FULL syncs the log at each commit.
    if ((code = db.Execute("PRAGMA foreign_keys = ON")) != SQLITE_OK ||
        (code = db.Execute("PRAGMA synchronous = FULL")) != SQLITE_OK) {
        return library->impl_->Fail(path, code, "setting it up");
    }

    // This is recorded before any upgrade, so a file that is already current keeps the version it
    // has.
    library->schemaVersion_ = static_cast<int>(*version);
    if (*version < current) {
        WriteTransaction transaction(db);
        if ((code = transaction.Begin()) != SQLITE_OK) {
            return library->impl_->Fail(path, code, "bringing it up to date");
        }
        // Another program may have brought it forward meanwhile.
        const std::optional<std::int64_t> now = SingleInt(db, "PRAGMA user_version", &code);
        if (!now) {
            return library->impl_->Fail(path, code, "bringing it up to date");
        }
        // Between the first look and the write lock, another program may have taken the file past
        // this one; returning here rolls back and leaves the file to it.
        if (*now > current) {
            return Error(LibraryErrorKind::NewerVersion,
                         "운행기록 보관함 파일이 이 프로그램보다 새로운 버전에서 만들어졌습니다. "
                         "프로그램을 새 버전으로 바꿔 주세요: " +
                             path,
                         path + " was made by a newer MovraViewer meanwhile");
        }
        if (*now < current) {
            // From version 0 every step runs and the application id is written, which is how a
            // fresh file becomes a library.
            code = ApplySchemaSteps(db, static_cast<int>(*now), current);
            if (code != SQLITE_OK) {
                return library->impl_->Fail(path, code, "bringing it up to date");
            }
        }
        if ((code = transaction.Commit()) != SQLITE_OK) {
            return library->impl_->Fail(path, code, "bringing it up to date");
        }
        tracef("trip library %s: version %lld -> %d\r\n", path.c_str(),
               static_cast<long long>(*now), current);
        // The version is raised only after the commit succeeded; on any earlier return the
        // transaction is rolled back and the file keeps its old version.
        library->schemaVersion_ = current;
    }
    return library;
}

// ---- Vehicles ----

LibraryResult<std::vector<Vehicle>> TripLibrary::Vehicles() {
    sqlite::Connection& db = impl_->db;
    // Vehicles come in text order of their numbers.
    sqlite::Statement rows(db.get(), std::string(kVehicleColumns) + "ORDER BY number");
    std::vector<Vehicle> vehicles;
    int code;
    while ((code = rows.Step()) == SQLITE_ROW) {
        vehicles.push_back(VehicleOf(rows));
    }
    if (code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "listing the vehicles");
    }
    return vehicles;
}

LibraryResult<std::optional<Vehicle>> TripLibrary::FindVehicle(const std::string& number) {
    // number is UNIQUE, so at most one row comes back.
    sqlite::Statement row(impl_->db.get(), std::string(kVehicleColumns) + "WHERE number = ?1");
    row.Bind(1, number);
    const int code = row.Step();
    if (code == SQLITE_ROW) {
        return std::optional<Vehicle>(VehicleOf(row));
    }
    if (code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "reading a vehicle");
    }
    // A vehicle that is not there is not an error: the answer is an empty optional.
    return std::optional<Vehicle>();
}

LibraryResult<Vehicle> TripLibrary::EnsureVehicle(const Vehicle& vehicle) {
    // This first look runs outside any transaction. A vehicle found here is returned as stored,
    // and the other fields of `vehicle` are ignored.
    LibraryResult<std::optional<Vehicle>> found = FindVehicle(vehicle.number);
    if (!found.ok()) {
        return found.error();
    }
    if (found.value()) {
        return *found.value();
    }
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code == SQLITE_OK) {
        // INSERT OR IGNORE: another program may have made it since the look.
        sqlite::Statement insert(db.get(),
                                 "INSERT OR IGNORE INTO vehicle(number, model, department, driver,"
                                 " odometer_start) VALUES (?1, ?2, ?3, ?4, ?5)");
        // A negative ODOMETER_START is stored as 0, which the odometer chain reads as not known.
        insert.Bind(1, vehicle.number)
            .Bind(2, vehicle.model)
            .Bind(3, vehicle.department)
            .Bind(4, vehicle.driver)
            .Bind(5, std::max<std::int64_t>(vehicle.odometerStart, 0));
        // If another program inserted the same number meanwhile, UNIQUE makes this insert do
        // nothing with SQLITE_DONE, and the row read back below is that program's.
        code = insert.Step();
        if (code == SQLITE_DONE) {
            code = transaction.Commit();
        }
    }
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "storing a vehicle");
    }
    found = FindVehicle(vehicle.number);
    if (!found.ok()) {
        return found.error();
    }
    if (!found.value()) {
        // After a commit the row must exist, so its absence is reported as an internal SQLite
        // error.
        return impl_->Fail(path_, SQLITE_INTERNAL, "storing a vehicle");
    }
    return *found.value();
}

LibraryResult<Vehicle> TripLibrary::UpdateVehicle(const Vehicle& vehicle) {
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code == SQLITE_OK) {
        sqlite::Statement update(db.get(),
                                 "UPDATE vehicle SET model = ?2, department = ?3, driver = ?4,"
                                 " odometer_start = ?5 WHERE number = ?1");
        // The number is the key and never changes. The other four columns are all overwritten,
        // empty texts included, and a negative start is stored as 0.
        update.Bind(1, vehicle.number)
            .Bind(2, vehicle.model)
            .Bind(3, vehicle.department)
            .Bind(4, vehicle.driver)
            .Bind(5, std::max<std::int64_t>(vehicle.odometerStart, 0));
        code = update.Step();
        if (code == SQLITE_DONE) {
            // sqlite3_changes counts the rows the WHERE matched even when their values did not
            // change, so 0 only means that no vehicle has this number. Returning here rolls the
            // empty transaction back.
            if (sqlite3_changes(db.get()) == 0) {
                return Error(LibraryErrorKind::NotFound,
                             "운행기록 보관함에 차량 " + vehicle.number + "이(가) 없습니다",
                             "no vehicle " + vehicle.number + " in the trip library");
            }
            code = transaction.Commit();
        }
    }
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "changing a vehicle");
    }
    LibraryResult<std::optional<Vehicle>> found = FindVehicle(vehicle.number);
    if (!found.ok()) {
        return found.error();
    }
    return *found.value();
}

// ---- Import ----

namespace {

// The statements of one import, prepared once for all its tracks.
class Importer {
public:
    // The constructor prepares all six statements at once. A failure shows in Prepared(), and a
    // statement that did not prepare answers its error from Step, so it also reaches code()
    // through Check. Callers that only log labels pass vehicle 0, which Label never binds.
    Importer(sqlite::Connection& db, VehicleId vehicle, std::int64_t now)
        : db_(db),
          vehicle_(vehicle),
          now_(now),
          same_(db.get(),
                "SELECT id, deleted_at IS NOT NULL, usage, purpose, start_address, end_address"
                " FROM trip WHERE vehicle_id = ?1 AND start_time = ?2 AND end_time = ?3"
                " ORDER BY deleted_at IS NOT NULL, id LIMIT 1"),
          // The trips that count never overlap, so they end in the order they
          // start: the last one to start before this trip ends is the only
          // one that can reach into it.
          overlap_(db.get(),
                   "SELECT id, end_time FROM trip WHERE vehicle_id = ?1 AND deleted_at IS NULL"
                   " AND start_time <= ?2 ORDER BY start_time DESC, end_time DESC LIMIT 1"),
          source_(db.get(),
                  "INSERT INTO source(kind, name, read_at, imported_at) VALUES (?1, ?2, ?3, ?4)"),
          trip_(db.get(),
                "INSERT INTO trip(vehicle_id, source_id, start_time, end_time, distance_m, usage,"
                " purpose, start_address, end_address, name, duration_text, distance_text,"
                " start_text, end_text, start_position, end_position, point_count)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
                " ?17)"),
          points_(db.get(), "INSERT INTO trip_points(trip_id, points) VALUES (?1, ?2)"),
          label_(db.get(),
                 "INSERT INTO label_change(trip_id, changed_at, field, old_value, new_value,"
                 " origin) VALUES (?1, ?2, ?3, ?4, ?5, ?6)") {}

    // SQLite's code of the first failure; SQLITE_OK while all is well.
    int code() const { return code_; }

    int Prepared() const {
        // This reports the first statement that failed to prepare, in declaration order.
        for (const sqlite::Statement* s :
             {&same_, &overlap_, &source_, &trip_, &points_, &label_}) {
            if (!s->ok()) {
                return s->prepareCode();
            }
        }
        return SQLITE_OK;
    }

    void NewSource(const TripSource& source) {
        source_.Reset();
        // This only binds the source. The row is written by the first Insert, and clearing
        // sourceId_ makes that Insert write this source instead of reusing the previous batch's
        // id. A source with no read time takes the import time.
        source_.Bind(1, SourceKindText(source.kind))
            .Bind(2, source.name)
            .Bind(3, source.readAt != 0 ? source.readAt : now_)
            .Bind(4, now_);
        sourceId_.reset();
    }

    // The same trip among the stored ones: (id, deleted, usage, purpose,
    // start address, end address).
    struct Same {
        TripId id;
        bool deleted;
        std::string usage, purpose, startAddress, endAddress;
    };
    // The match is on exact start and end times. A live trip wins over deleted ones with the same
    // times, because deleted_at IS NOT NULL sorts 0 first; among deleted ones the lowest id wins.
    // No row gives nothing, and so does an error, which is also kept in code_.
    std::optional<Same> FindSame(std::int64_t start, std::int64_t end) {
        same_.Reset();
        same_.Bind(1, vehicle_).Bind(2, start).Bind(3, end);
        const int step = same_.Step();
        if (step == SQLITE_ROW) {
            return Same{same_.Int(0),  same_.Int(1) != 0, same_.Text(2),
                        same_.Text(3), same_.Text(4),     same_.Text(5)};
        }
        Check(step, SQLITE_DONE);
        return std::nullopt;
    }

    // A trip that counts and overlaps [start, end].
    std::optional<TripId> FindOverlap(std::int64_t start, std::int64_t end) {
        overlap_.Reset();
        // Only the end is bound: the query picks the live trip that starts last at or before
        // `end`, and the test below checks whether that trip reaches `start`.
        overlap_.Bind(1, vehicle_).Bind(2, end);
        const int step = overlap_.Step();
        if (step == SQLITE_ROW) {
            // Both ends are inclusive, so a stored trip ending at 200 overlaps a new one starting
            // at 200, and trips that merely touch are refused too.
            if (overlap_.Int(1) >= start) {
                return overlap_.Int(0);
            }
            return std::nullopt;
        }
        Check(step, SQLITE_DONE);
        return std::nullopt;
    }

    TripId Insert(const Track& track, std::int64_t start, std::int64_t end) {
        if (!sourceId_) {
            // A source is kept only when something came from it.
            if (!Check(source_.Step(), SQLITE_DONE)) {
                // A failed insert returns 0 and code_ holds why, so callers check ok() before they
                // use the id.
                return 0;
            }
            // last_insert_rowid is the connection's latest insert, read right after the step so
            // that no other insert comes between.
            sourceId_ = sqlite3_last_insert_rowid(db_.get());
        }
        trip_.Reset();
        // distance_m is computed from the points, while distance_text keeps the track's own text.
        trip_.Bind(1, vehicle_)
            .Bind(2, *sourceId_)
            .Bind(3, start)
            .Bind(4, end)
            .Bind(5, TrackDistanceMetres(track))
            .Bind(6, track.usage)
            .Bind(7, track.purpose)
            .Bind(8, track.startAddress)
            .Bind(9, track.endAddress)
            .Bind(10, track.name)
            .Bind(11, track.duration)
            .Bind(12, track.distance)
            .Bind(13, track.startTime)
            .Bind(14, track.endTime)
            .Bind(15, track.startPosition)
            .Bind(16, track.endPosition)
            .Bind(17, static_cast<std::int64_t>(track.points.size()));
        if (!Check(trip_.Step(), SQLITE_DONE)) {
            return 0;
        }
        const TripId id = sqlite3_last_insert_rowid(db_.get());
        // Each trip's points go into their own table, one row keyed by the trip's id, so listing
        // trips never reads the blobs.
        const std::string blob = EncodePoints(track.points);
        points_.Reset();
        // BindBlob does not copy, so `blob` must outlive the step just below.
        points_.Bind(1, id).BindBlob(2, blob);
        const int step = points_.Step();
        points_.Reset();  // the blob is not SQLite's copy: let go of it now
        if (!Check(step, SQLITE_DONE)) {
            return 0;
        }
        return id;
    }

    void Label(TripId trip, const char* field, const std::string& before, const std::string& after,
               const char* origin) {
        label_.Reset();
        label_.Bind(1, trip).Bind(2, now_).Bind(3, field).Bind(4, before).Bind(5, after).Bind(
            6, origin);
        // A label failure is recorded like any other and stops later work through ok().
        Check(label_.Step(), SQLITE_DONE);
    }

    // Fills in what is empty in the stored trip from the track.
    bool FillIn(const Same& stored, const Track& track) {
        bool filled = false;
        const auto fill = [&](const char* column, const std::string& had, const std::string& now,
                              bool labelled) {
            // After an earlier failure nothing is done, and unchanged values are skipped before
            // any test.
            if (!ok() || had == now) {
                return;
            }
            // Usage and purpose count as missing only when empty, addresses also when "No Data". A
            // stored "No Data" start address gives way to the track's real one, while a stored
            // real address is never overwritten, not even by another real one.
            const bool empty = labelled ? had.empty() : !KnownAddress(had);
            const bool given = labelled ? !now.empty() : KnownAddress(now);
            if (!empty || !given) {
                return;
            }
            // The column name is one of the four below, never outside text.
            sqlite::Statement update(
                db_.get(), std::string("UPDATE trip SET ") + column + " = ?2 WHERE id = ?1");
            update.Bind(1, stored.id).Bind(2, now);
            if (!Check(update.Step(), SQLITE_DONE)) {
                return;
            }
            if (labelled) {
                // Only the two labels are logged, so address fill-ins leave no history. The old
                // value logged is empty, so the change does not mark the trip as edited in
                // listings or in the log.
                Label(stored.id, column, had, now, "import");
            }
            filled = true;
        };
        fill("usage", stored.usage, track.usage, true);
        fill("purpose", stored.purpose, track.purpose, true);
        fill("start_address", stored.startAddress, track.startAddress, false);
        fill("end_address", stored.endAddress, track.endAddress, false);
        // The answer is true when at least one column was written.
        return filled;
    }

    bool ok() const { return code_ == SQLITE_OK; }

private:
    bool Check(int step, int expected) {
        // Only the first unexpected code is kept, so code() tells what went wrong first.
        if (step != expected && code_ == SQLITE_OK) {
            code_ = step;
        }
        return step == expected;
    }

    sqlite::Connection& db_;
    VehicleId vehicle_;
    std::int64_t now_;
    // The six statements live as long as the Importer and are Reset before each use, so each one
    // is prepared once however many tracks go through.
    sqlite::Statement same_, overlap_, source_, trip_, points_, label_;
    // This stays empty until the current source's row is written; the first Insert after NewSource
    // sets it.
    std::optional<std::int64_t> sourceId_;
    int code_ = SQLITE_OK;
};

}  // namespace

LibraryResult<ImportReport> TripLibrary::Import(VehicleId vehicle, std::span<const Track> tracks,
                                                const TripSource& source) {
    // A single batch takes the same path as several.
    const ImportBatch batch{source, tracks};
    return Import(vehicle, std::span<const ImportBatch>(&batch, 1));
}

LibraryResult<ImportReport> TripLibrary::Import(VehicleId vehicle,
                                                std::span<const ImportBatch> batches) {
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "importing");
    }
    {
        // The vehicle is checked after BEGIN IMMEDIATE, under the same write lock as the inserts
        // that refer to it.
        sqlite::Statement known(db.get(), "SELECT 1 FROM vehicle WHERE id = ?1");
        known.Bind(1, vehicle);
        code = known.Step();
        if (code == SQLITE_DONE) {
            return NotFound("차량", vehicle);
        }
        if (code != SQLITE_ROW) {
            return impl_->Fail(path_, code, "importing");
        }
    }
    Importer importer(db, vehicle, options_.clock());
    if ((code = importer.Prepared()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "importing");
    }
    ImportReport report;
    // The total over all batches is known before the first track, so progress runs from 1 to total
    // across batches.
    std::size_t total = 0;
    for (const ImportBatch& batch : batches) {
        total += batch.tracks.size();
    }
    for (const ImportBatch& batch : batches) {
        importer.NewSource(batch.source);
        for (const Track& track : batch.tracks) {
            TrackImport result;
            const auto times = TrackTimes(track);
            // The exact-times look comes before the overlap look because an identical live trip
            // would also count as an overlap. Checked first, it is reported as already stored and
            // can fill in its empty fields.
            if (!times) {
                result.outcome = ImportOutcome::NoTime;
                ++report.noTime;
            } else if (const auto same = importer.FindSame(times->first, times->second)) {
                result.trip = same->id;
                // A deleted trip is not brought back by importing it again; it is reported with
                // its id and nothing is written.
                if (same->deleted) {
                    result.outcome = ImportOutcome::Deleted;
                    ++report.deleted;
                } else {
                    result.outcome = ImportOutcome::AlreadyStored;
                    result.filledIn = importer.FillIn(*same, track);
                    ++report.alreadyStored;
                }
            } else if (const auto other = importer.FindOverlap(times->first, times->second)) {
                // The track is not stored; the report names the live trip that blocks it.
                result.outcome = ImportOutcome::Overlaps;
                result.trip = *other;
                ++report.overlapping;
            } else if (importer.ok()) {
                // Trips added earlier in this transaction are visible to later looks, so the same
                // track given twice in one import is added once and then reported as already
                // stored. A failure in either look leaves ok() false and skips this branch.
                result.trip = importer.Insert(track, times->first, times->second);
                result.outcome = ImportOutcome::Added;
                ++report.added;
            }
            if (!importer.ok()) {
                // Returning rolls back the whole import, every batch included, even though
                // progress was already reported for earlier tracks.
                return impl_->Fail(path_, importer.code(), "importing");
            }
            report.tracks.push_back(result);
            if (options_.progress) {
                options_.progress(report.tracks.size(), total);
            }
        }
    }
    if ((code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "importing");
    }
    return report;
}

LibraryResult<StoredCheck> TripLibrary::CheckStored(VehicleId vehicle,
                                                    std::span<const Track> tracks) {
    sqlite::Connection& db = impl_->db;
    // A read transaction: one snapshot for every look.
    if (const int code = db.Execute("BEGIN"); code != SQLITE_OK) {
        return impl_->Fail(path_, code, "looking up trips");
    }
    // With clock 0, this Importer only reads. Its statements are not checked here, but one that
    // did not prepare reports its error through Step and so through code().
    Importer importer(db, vehicle, 0);
    StoredCheck check;
    for (const Track& track : tracks) {
        const auto times = TrackTimes(track);
        if (!times) {
            ++check.noTime;
            continue;
        }
        // Only timed tracks are counted. A timed track that is neither stored nor overlapping is
        // one that an import would add.
        ++check.tracks;
        if (importer.FindSame(times->first, times->second)) {
            ++check.stored;
        } else if (importer.FindOverlap(times->first, times->second)) {
            ++check.overlapping;
        }
    }
    // The read ends even after a failed look, so the connection is never left inside a
    // transaction.
    db.Execute("COMMIT");
    if (!importer.ok()) {
        return impl_->Fail(path_, importer.code(), "looking up trips");
    }
    return check;
}

// ---- Changes ----

LibraryResult<bool> TripLibrary::SetLabels(TripId trip, const std::optional<std::string>& usage,
                                           const std::optional<std::string>& purpose) {
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "changing a label");
    }
    // The old values are read inside the write transaction, so the values logged are the ones
    // actually replaced.
    sqlite::Statement row(db.get(), "SELECT usage, purpose FROM trip WHERE id = ?1");
    row.Bind(1, trip);
    code = row.Step();
    if (code == SQLITE_DONE) {
        return NotFound("운행", trip);
    }
    if (code != SQLITE_ROW) {
        return impl_->Fail(path_, code, "changing a label");
    }
    const std::string oldUsage = row.Text(0);
    const std::string oldPurpose = row.Text(1);
    // Reset releases the read before the updates run.
    row.Reset();
    // Only this Importer's label statement is used, so vehicle 0 is never bound.
    Importer importer(db, 0, options_.clock());
    bool changed = false;
    const auto set = [&](const char* column, const std::string& before,
                         const std::optional<std::string>& after) {
        // An empty optional leaves a field alone, an equal value is no change, and after a failure
        // the second field is skipped.
        if (!after || *after == before || code != SQLITE_OK || !importer.ok()) {
            return;
        }
        // The column is one of the two below, never outside text.
        sqlite::Statement update(db.get(),
                                 std::string("UPDATE trip SET ") + column + " = ?2 WHERE id = ?1");
        update.Bind(1, trip).Bind(2, *after);
        if (const int step = update.Step(); step != SQLITE_DONE) {
            code = step;
            return;
        }
        // Each change is logged with origin "edit", an empty old value included; listings and the
        // log mark a trip edited only for changes from a non-empty value.
        importer.Label(trip, column, before, *after, "edit");
        changed = true;
    };
    // Both calls below start with code at SQLITE_OK and stop at the first failure.
    code = SQLITE_OK;
    set("usage", oldUsage, usage);
    set("purpose", oldPurpose, purpose);
    if (code == SQLITE_OK && !importer.ok()) {
        code = importer.code();
    }
    // On a failure the return leaves the destructor to roll back both updates and their log
    // entries.
    if (code != SQLITE_OK || (code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "changing a label");
    }
    // The answer is false when nothing differed; the transaction then commits with nothing in it.
    return changed;
}

LibraryResult<bool> TripLibrary::FillAddresses(TripId trip, const std::string& startAddress,
                                               const std::string& endAddress) {
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "storing addresses");
    }
    sqlite::Statement row(db.get(),
                          "SELECT id, deleted_at IS NOT NULL, usage, purpose, start_address,"
                          " end_address FROM trip WHERE id = ?1");
    row.Bind(1, trip);
    code = row.Step();
    if (code == SQLITE_DONE) {
        return NotFound("운행", trip);
    }
    if (code != SQLITE_ROW) {
        return impl_->Fail(path_, code, "storing addresses");
    }
    // The row is laid out like FindSame's, so FillIn can be reused for a trip named by its id.
    const Importer::Same stored{row.Int(0),  row.Int(1) != 0, row.Text(2),
                                row.Text(3), row.Text(4),     row.Text(5)};
    row.Reset();
    Importer importer(db, 0, options_.clock());
    Track addresses;
    // Usage and purpose are copied from the stored trip, so FillIn finds them equal and changes
    // only the addresses.
    addresses.usage = stored.usage;
    addresses.purpose = stored.purpose;
    addresses.startAddress = startAddress;
    addresses.endAddress = endAddress;
    // FillIn does not look at `deleted`, so a deleted trip gets its addresses filled in too.
    const bool filled = importer.FillIn(stored, addresses);
    if (!importer.ok()) {
        return impl_->Fail(path_, importer.code(), "storing addresses");
    }
    if ((code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "storing addresses");
    }
    return filled;
}

LibraryResult<std::vector<LabelChange>> TripLibrary::LabelHistory(TripId trip) {
    // Oldest first; changes made in the same second keep their insert order by id.
    sqlite::Statement rows(impl_->db.get(),
                           "SELECT trip_id, changed_at, field, old_value, new_value, origin"
                           " FROM label_change WHERE trip_id = ?1 ORDER BY changed_at, id");
    rows.Bind(1, trip);
    std::vector<LabelChange> changes;
    int code;
    while ((code = rows.Step()) == SQLITE_ROW) {
        changes.push_back(LabelChange{rows.Int(0), rows.Int(1), rows.Text(2), rows.Text(3),
                                      rows.Text(4), rows.Text(5)});
    }
    if (code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "reading the label history");
    }
    return changes;
}

LibraryResult<TripId> TripLibrary::ReplaceByMerge(const std::vector<TripId>& parts,
                                                  const Track& merged) {
    // This is checked before any transaction, so a refusal here touches nothing.
    if (parts.size() < 2) {
        return Refused("합칠 운행을 두 개 이상 골라 주세요", "a merge needs two or more trips");
    }
    // The merged track's own times decide where the new trip lies, not the parts' times.
    const auto times = TrackTimes(merged);
    if (!times) {
        return Refused("합친 트랙의 운행 시각을 알 수 없습니다", "the merged track has no time");
    }
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "merging trips");
    }
    const std::int64_t now = options_.clock();
    VehicleId vehicle = 0;
    std::string firstUsage, firstPurpose;
    {
        sqlite::Statement part(db.get(),
                               "SELECT vehicle_id, deleted_at IS NOT NULL, usage, purpose"
                               " FROM trip WHERE id = ?1");
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // A repeated id is refused before anything is written.
            if (std::count(parts.begin(), parts.end(), parts[i]) > 1) {
                return Refused("같은 운행을 두 번 합칠 수 없습니다",
                               "trip " + std::to_string(parts[i]) + " is named twice");
            }
            part.Reset();
            part.Bind(1, parts[i]);
            code = part.Step();
            if (code == SQLITE_DONE) {
                return NotFound("운행", parts[i]);
            }
            if (code != SQLITE_ROW) {
                return impl_->Fail(path_, code, "merging trips");
            }
            if (part.Int(1) != 0) {
                return Refused("삭제된 운행은 합칠 수 없습니다: " + std::to_string(parts[i]) + "번",
                               "trip " + std::to_string(parts[i]) + " is deleted");
            }
            // The first part sets the vehicle and the labels that the merged trip is compared
            // against below.
            if (i == 0) {
                vehicle = part.Int(0);
                firstUsage = part.Text(2);
                firstPurpose = part.Text(3);
            } else if (part.Int(0) != vehicle) {
                return Refused("다른 차량의 운행은 합칠 수 없습니다",
                               "the trips belong to different vehicles");
            }
        }
    }
    // The parts are retired before the clash look, so they no longer count and the merged trip may
    // cover their times. A refusal after this point still rolls them back with the transaction.
    sqlite::Statement retire(db.get(), "UPDATE trip SET deleted_at = ?2 WHERE id = ?1");
    for (TripId part : parts) {
        retire.Reset();
        retire.Bind(1, part).Bind(2, now);
        if ((code = retire.Step()) != SQLITE_DONE) {
            return impl_->Fail(path_, code, "merging trips");
        }
    }
    Importer importer(db, vehicle, now);
    if ((code = importer.Prepared()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "merging trips");
    }
    std::optional<TripId> clash;
    // A deleted trip with the same times, such as a part just retired, is no clash; a live one is.
    if (const auto same = importer.FindSame(times->first, times->second); same && !same->deleted) {
        clash = same->id;
    } else {
        clash = importer.FindOverlap(times->first, times->second);
    }
    if (!importer.ok()) {
        return impl_->Fail(path_, importer.code(), "merging trips");
    }
    if (clash) {
        return Refused("합친 운행이 보관함의 다른 운행(" + std::to_string(*clash) +
                           "번)과 겹쳐 합칠 수 없습니다",
                       "the merge would overlap trip " + std::to_string(*clash));
    }
    std::string names;
    for (TripId part : parts) {
        names += (names.empty() ? "" : "+") + std::to_string(part);
    }
    // The source is named by the parts' ids joined with '+', and its read time is the merge time.
    importer.NewSource(TripSource{SourceKind::Merge, names, now});
    // If this fails, id is 0 and ok() is false; the loop below then runs no statements, and the
    // check after the labels reports the failure.
    const TripId id = importer.Insert(merged, times->first, times->second);
    // The parts' history goes with the merge, so a merge of edited trips is
    // edited too; a label that differs from the first part's is a change.
    {
        sqlite::Statement copy(db.get(),
                               "INSERT INTO label_change(trip_id, changed_at, field, old_value,"
                               " new_value, origin) SELECT ?2, changed_at, field, old_value,"
                               " new_value, origin FROM label_change WHERE trip_id = ?1"
                               " ORDER BY changed_at, id");
        // merged_into points each part at the new trip; RestoreTrips clears it again.
        sqlite::Statement link(db.get(), "UPDATE trip SET merged_into = ?2 WHERE id = ?1");
        for (TripId part : parts) {
            copy.Reset();
            copy.Bind(1, part).Bind(2, id);
            link.Reset();
            link.Bind(1, part).Bind(2, id);
            // For each part, its history is copied under the new id, keeping each change's time
            // and origin, before the part is linked.
            if (importer.ok() &&
                ((code = copy.Step()) != SQLITE_DONE || (code = link.Step()) != SQLITE_DONE)) {
                return impl_->Fail(path_, code, "merging trips");
            }
        }
    }
    // The comparison is with the first part's labels only, so a merged usage equal to it adds no
    // merge entry, whatever the later parts had.
    if (importer.ok() && merged.usage != firstUsage) {
        importer.Label(id, "usage", firstUsage, merged.usage, "merge");
    }
    if (importer.ok() && merged.purpose != firstPurpose) {
        importer.Label(id, "purpose", firstPurpose, merged.purpose, "merge");
    }
    if (!importer.ok()) {
        return impl_->Fail(path_, importer.code(), "merging trips");
    }
    if ((code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "merging trips");
    }
    return id;
}

LibraryResult<int> TripLibrary::DeleteTrips(const std::vector<TripId>& trips) {
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "deleting trips");
    }
    // This existence look makes an unknown id fail the whole call, rolled back, instead of
    // counting as zero.
    sqlite::Statement known(db.get(), "SELECT 1 FROM trip WHERE id = ?1");
    sqlite::Statement mark(db.get(),
                           "UPDATE trip SET deleted_at = ?2 WHERE id = ?1 AND deleted_at IS NULL");
    const std::int64_t now = options_.clock();
    int deleted = 0;
    for (TripId trip : trips) {
        known.Reset();
        known.Bind(1, trip);
        code = known.Step();
        if (code == SQLITE_DONE) {
            return NotFound("운행", trip);
        }
        if (code != SQLITE_ROW) {
            return impl_->Fail(path_, code, "deleting trips");
        }
        mark.Reset();
        mark.Bind(1, trip).Bind(2, now);
        if ((code = mark.Step()) != SQLITE_DONE) {
            return impl_->Fail(path_, code, "deleting trips");
        }
        // sqlite3_changes is 0 for a trip that was already deleted and for an id given a second
        // time, so the count is of trips newly deleted, all stamped with the same time.
        deleted += sqlite3_changes(db.get());
    }
    if ((code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "deleting trips");
    }
    return deleted;
}

LibraryResult<int> TripLibrary::RestoreTrips(const std::vector<TripId>& trips) {
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "restoring trips");
    }
    sqlite::Statement row(db.get(),
                          "SELECT vehicle_id, start_time, end_time, deleted_at IS NOT NULL"
                          " FROM trip WHERE id = ?1");
    sqlite::Statement restore(
        db.get(), "UPDATE trip SET deleted_at = NULL, merged_into = NULL WHERE id = ?1");
    int restored = 0;
    for (TripId trip : trips) {
        row.Reset();
        row.Bind(1, trip);
        code = row.Step();
        if (code == SQLITE_DONE) {
            return NotFound("운행", trip);
        }
        if (code != SQLITE_ROW) {
            return impl_->Fail(path_, code, "restoring trips");
        }
        // A trip that is already live is skipped and not counted.
        if (row.Int(3) == 0) {
            continue;
        }
        const VehicleId vehicle = row.Int(0);
        const std::int64_t start = row.Int(1);
        const std::int64_t end = row.Int(2);
        row.Reset();
        // The vehicle can differ from trip to trip, so a new Importer, with its statements
        // prepared again, is made for each deleted trip.
        Importer importer(db, vehicle, 0);
        std::optional<TripId> clash;
        // Trips restored earlier in this call are already live, so two deleted trips that overlap
        // each other cannot both come back.
        if (const auto same = importer.FindSame(start, end); same && !same->deleted) {
            clash = same->id;
        } else {
            clash = importer.FindOverlap(start, end);
        }
        if (!importer.ok()) {
            return impl_->Fail(path_, importer.code(), "restoring trips");
        }
        if (clash) {
            // One clash refuses the whole call, and the trips restored before it are rolled back.
            return Refused(
                std::to_string(trip) + "번 운행이 보관함의 다른 운행(" + std::to_string(*clash) +
                    "번)과 겹쳐 되살릴 수 없습니다",
                "trip " + std::to_string(trip) + " would overlap trip " + std::to_string(*clash));
        }
        // Restoring also clears merged_into. A part of a merge comes back only when no live trip
        // covers its times, since the live merged trip would be the clash above.
        restore.Reset();
        restore.Bind(1, trip);
        if ((code = restore.Step()) != SQLITE_DONE) {
            return impl_->Fail(path_, code, "restoring trips");
        }
        ++restored;
    }
    if ((code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "restoring trips");
    }
    return restored;
}

// ---- Trips out ----

LibraryResult<TripList> TripLibrary::ListTrips(const TripQuery& query) {
    // Rows are ordered by start, then end, then id, the same order the log uses.
    sqlite::Statement rows(
        impl_->db.get(), std::string(kTripSelect) +
                             "WHERE t.vehicle_id = ?1 AND t.start_time >= ?2 AND t.start_time < ?3"
                             " AND (?4 OR t.deleted_at IS NULL)"
                             " ORDER BY t.start_time, t.end_time, t.id");
    // from is inclusive and to exclusive, both on the start time; ?4 set to 1 lets deleted trips
    // through.
    rows.Bind(1, query.vehicle)
        .Bind(2, query.from.value_or(kEarliest))
        .Bind(3, query.to.value_or(kLatest))
        .Bind(4, query.includeDeleted ? 1 : 0);
    TripList list;
    int code;
    while ((code = rows.Step()) == SQLITE_ROW) {
        StoredTrip trip = TripOf(rows);
        // Deleted trips are listed when asked for, but they never count in the totals.
        if (!trip.deletedAt) {
            // Each trip is rounded to tenths before summing, so the totals are sums of the shown
            // per-trip figures.
            const std::int64_t tenths = MetresToTenths(trip.distanceMetres);
            auto total = std::find_if(list.byUsage.begin(), list.byUsage.end(),
                                      [&](const UsageTotal& t) { return t.usage == trip.usage; });
            // Usage groups appear in the order of their first trip, and an empty usage forms a
            // group of its own.
            if (total == list.byUsage.end()) {
                list.byUsage.push_back(UsageTotal{trip.usage, 0, 0});
                total = list.byUsage.end() - 1;
            }
            ++total->trips;
            total->tenths += tenths;
            list.totalTenths += tenths;
            if (Business(trip.usage)) {
                list.businessTenths += tenths;
            }
        }
        list.trips.push_back(std::move(trip));
    }
    if (code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "listing trips");
    }
    list.businessRatio = BusinessRatio(list.businessTenths, list.totalTenths);
    return list;
}

LibraryResult<std::optional<StoredTrip>> TripLibrary::FindTrip(TripId trip) {
    // Deleted and merged trips are found as well.
    sqlite::Statement row(impl_->db.get(), std::string(kTripSelect) + "WHERE t.id = ?1");
    row.Bind(1, trip);
    const int code = row.Step();
    if (code == SQLITE_ROW) {
        return std::optional<StoredTrip>(TripOf(row));
    }
    if (code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "reading a trip");
    }
    return std::optional<StoredTrip>();
}

LibraryResult<std::vector<Track>> TripLibrary::LoadTracks(const std::vector<TripId>& trips) {
    // The inner join needs the points row, so a trip without one is reported as not found. Tracks
    // come back in the order of the ids asked for.
    sqlite::Statement row(impl_->db.get(),
                          "SELECT t.name, t.usage, t.purpose, t.duration_text, t.distance_text,"
                          " t.start_text, t.end_text, t.start_position, t.end_position,"
                          " t.start_address, t.end_address, p.points, t.point_count"
                          " FROM trip t JOIN trip_points p ON p.trip_id = t.id WHERE t.id = ?1");
    std::vector<Track> tracks;
    tracks.reserve(trips.size());
    for (TripId trip : trips) {
        row.Reset();
        row.Bind(1, trip);
        const int code = row.Step();
        if (code == SQLITE_DONE) {
            return NotFound("운행", trip);
        }
        if (code != SQLITE_ROW) {
            return impl_->Fail(path_, code, "reading a trip");
        }
        Track track;
        // The pointers follow the SELECT's first eleven columns in order, so the column list and
        // this table must change together.
        std::string* const texts[] = {&track.name,         &track.usage,         &track.purpose,
                                      &track.duration,     &track.distance,      &track.startTime,
                                      &track.endTime,      &track.startPosition, &track.endPosition,
                                      &track.startAddress, &track.endAddress};
        for (int i = 0; i < 11; ++i) {
            *texts[i] = row.Text(i);
        }
        std::optional<std::vector<TrackPoint>> points = DecodePoints(row.Blob(11));
        // A blob that does not decode, or that decodes to a different number of points than
        // point_count, is treated as damage.
        if (!points || static_cast<std::int64_t>(points->size()) != row.Int(12)) {
            return Error(LibraryErrorKind::Damaged,
                         "운행기록 보관함 파일이 손상되었습니다: " + path_,
                         path_ + " is damaged: the points of trip " + std::to_string(trip) +
                             " do not match their count");
        }
        track.points = std::move(*points);
        // Every loaded track comes back marked as selected.
        track.selected = 1;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// ---- Odometer ----

LibraryResult<Done> TripLibrary::SetOdometerReading(VehicleId vehicle, const CalendarDate& day,
                                                    std::int64_t tenths) {
    if (tenths < 0) {
        return Refused("계기판 거리는 0보다 작을 수 없습니다", "a reading cannot be negative");
    }
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "storing a reading");
    }
    sqlite::Statement start(db.get(), "SELECT odometer_start FROM vehicle WHERE id = ?1");
    start.Bind(1, vehicle);
    code = start.Step();
    if (code == SQLITE_DONE) {
        return NotFound("차량", vehicle);
    }
    if (code != SQLITE_ROW) {
        return impl_->Fail(path_, code, "storing a reading");
    }
    // An ODOMETER_START of 0 lets any reading through; otherwise a reading may equal the start but
    // not be below it.
    if (start.Int(0) > tenths) {
        return Refused("계기판 거리 " + Km(tenths) + " km는 주행 전 계기판 거리 " +
                           Km(start.Int(0)) + " km보다 작을 수 없습니다",
                       "the reading " + Km(tenths) + " km is below the vehicle's ODOMETER_START " +
                           Km(start.Int(0)) + " km");
    }
    const std::string dayText = DateText(day);
    // Days as 'YYYY-MM-DD' texts compare in calendar order.
    sqlite::Statement earlier(db.get(),
                              "SELECT day, reading FROM odometer_reading WHERE vehicle_id = ?1"
                              " AND day < ?2 ORDER BY day DESC LIMIT 1");
    // The neighbours are the nearest readings before and after this day, and equal values are
    // allowed on both sides. Readings of 12000 and 12500 tenths on the days around it allow 12000
    // to 12500 here.
    earlier.Bind(1, vehicle).Bind(2, dayText);
    code = earlier.Step();
    if (code == SQLITE_ROW && earlier.Int(1) > tenths) {
        return Refused("계기판 거리 " + Km(tenths) + " km는 " + earlier.Text(0) +
                           "의 계기판 거리 " + Km(earlier.Int(1)) + " km보다 작을 수 없습니다",
                       "the reading " + Km(tenths) + " km is below the reading of " +
                           earlier.Text(0) + " (" + Km(earlier.Int(1)) + " km)");
    }
    // Both a row that passed the test and SQLITE_DONE, meaning no earlier reading, go on.
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "storing a reading");
    }
    sqlite::Statement later(db.get(),
                            "SELECT day, reading FROM odometer_reading WHERE vehicle_id = ?1"
                            " AND day > ?2 ORDER BY day LIMIT 1");
    later.Bind(1, vehicle).Bind(2, dayText);
    code = later.Step();
    if (code == SQLITE_ROW && later.Int(1) < tenths) {
        return Refused("계기판 거리 " + Km(tenths) + " km는 " + later.Text(0) + "의 계기판 거리 " +
                           Km(later.Int(1)) + " km보다 클 수 없습니다",
                       "the reading " + Km(tenths) + " km is above the reading of " +
                           later.Text(0) + " (" + Km(later.Int(1)) + " km)");
    }
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "storing a reading");
    }
    sqlite::Statement store(db.get(),
                            "INSERT OR REPLACE INTO odometer_reading(vehicle_id, day, reading,"
                            " entered_at) VALUES (?1, ?2, ?3, ?4)");
    // INSERT OR REPLACE overwrites a reading of the same day, since the key is vehicle and day.
    // The neighbour looks use < and >, so the old reading of this day never blocks its own
    // replacement.
    store.Bind(1, vehicle).Bind(2, dayText).Bind(3, tenths).Bind(4, options_.clock());
    if ((code = store.Step()) != SQLITE_DONE || (code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "storing a reading");
    }
    return Done{};
}

LibraryResult<bool> TripLibrary::RemoveOdometerReading(VehicleId vehicle, const CalendarDate& day) {
    sqlite::Connection& db = impl_->db;
    WriteTransaction transaction(db);
    int code = transaction.Begin();
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "removing a reading");
    }
    sqlite::Statement remove(db.get(),
                             "DELETE FROM odometer_reading WHERE vehicle_id = ?1 AND day = ?2");
    remove.Bind(1, vehicle).Bind(2, DateText(day));
    if ((code = remove.Step()) != SQLITE_DONE) {
        return impl_->Fail(path_, code, "removing a reading");
    }
    // The answer is false when there was no reading that day; the empty transaction still commits.
    const bool removed = sqlite3_changes(db.get()) > 0;
    if ((code = transaction.Commit()) != SQLITE_OK) {
        return impl_->Fail(path_, code, "removing a reading");
    }
    return removed;
}

LibraryResult<std::vector<OdometerReading>> TripLibrary::OdometerReadings(VehicleId vehicle) {
    sqlite::Statement rows(impl_->db.get(),
                           "SELECT day, reading FROM odometer_reading WHERE vehicle_id = ?1"
                           " ORDER BY day");
    rows.Bind(1, vehicle);
    std::vector<OdometerReading> readings;
    int code;
    while ((code = rows.Step()) == SQLITE_ROW) {
        // The day texts sort in calendar order. A text that does not parse stops the whole list as
        // damage instead of being skipped.
        const std::optional<CalendarDate> day = ParseDate(rows.Text(0));
        if (!day) {
            return Error(LibraryErrorKind::Damaged,
                         "운행기록 보관함 파일이 손상되었습니다: " + path_,
                         path_ + " is damaged: a reading is dated \"" + rows.Text(0) + "\"");
        }
        readings.push_back(OdometerReading{*day, rows.Int(1)});
    }
    if (code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "reading the odometer readings");
    }
    return readings;
}

// ---- The log ----

LibraryResult<PeriodLog> TripLibrary::MakeVehicleLog(VehicleId vehicleId, const LogPeriod& period,
                                                     const LogHeader& header) {
    // This gives the half-open span of local instants that the rows below must start in.
    const auto instants = period.Instants();
    if (!instants) {
        return Refused("기간을 알 수 없습니다", "the period cannot be converted to local time");
    }
    sqlite::Connection& db = impl_->db;
    // One snapshot for the vehicle, its trips and its readings.
    int code = db.Execute("BEGIN");
    if (code != SQLITE_OK) {
        return impl_->Fail(path_, code, "making the log");
    }
    struct EndRead {
        sqlite::Connection& db;
        // The read ends on every return path, errors included.
        ~EndRead() { db.Execute("COMMIT"); }
    } endRead{db};

    sqlite::Statement vehicleRow(db.get(), std::string(kVehicleColumns) + "WHERE id = ?1");
    vehicleRow.Bind(1, vehicleId);
    code = vehicleRow.Step();
    if (code == SQLITE_DONE) {
        return NotFound("차량", vehicleId);
    }
    if (code != SQLITE_ROW) {
        return impl_->Fail(path_, code, "making the log");
    }
    const Vehicle vehicle = VehicleOf(vehicleRow);

    // This runs inside the same snapshot, so the readings agree with the trips read below.
    LibraryResult<std::vector<OdometerReading>> readings = OdometerReadings(vehicleId);
    if (!readings.ok()) {
        return readings.error();
    }

    struct Row {
        TripId id;
        std::int64_t start;
        std::string usage, purpose, startAddress, endAddress;
        std::optional<std::int64_t> editedAt;
    };
    std::vector<Row> trips;
    std::vector<ChainTrip> chainTrips;
    // All live trips of the vehicle are read, not only the period's, so the chain runs from
    // ODOMETER_START through every earlier trip and the period's first odometer value comes out
    // right.
    sqlite::Statement rows(db.get(),
                           "SELECT t.id, t.start_time, t.distance_m, t.usage, t.purpose,"
                           " t.start_address, t.end_address, (SELECT max(c.changed_at) FROM"
                           " label_change c WHERE c.trip_id = t.id AND c.old_value <> '')"
                           " FROM trip t WHERE t.vehicle_id = ?1 AND t.deleted_at IS NULL"
                           " ORDER BY t.start_time, t.end_time, t.id");
    rows.Bind(1, vehicleId);
    while ((code = rows.Step()) == SQLITE_ROW) {
        Row row{rows.Int(0),  rows.Int(1),  rows.Text(3), rows.Text(4),
                rows.Text(5), rows.Text(6), std::nullopt};
        // The subquery takes the latest change from a non-empty value; it is NULL when there is
        // none, and editedAt then stays empty.
        if (!rows.IsNull(7)) {
            row.editedAt = rows.Int(7);
        }
        const std::optional<CalendarDate> day = LocalDateOf(row.start);
        // The distance enters the chain as tenths from MetresToTenths; a trip with no local date
        // gets day 0.
        chainTrips.push_back(ChainTrip{MetresToTenths(rows.Int(2)), day ? DayNumber(*day) : 0});
        trips.push_back(std::move(row));
    }
    if (code != SQLITE_DONE) {
        return impl_->Fail(path_, code, "making the log");
    }

    std::vector<ChainReading> chainReadings;
    for (const OdometerReading& reading : *readings) {
        chainReadings.push_back(ChainReading{DayNumber(reading.day), reading.tenths});
    }
    // The chain's vectors are indexed like `trips`, so chain.distance[i] and chain.before[i]
    // belong to trips[i].
    const OdometerChain chain =
        BuildOdometerChain(vehicle.odometerStart, chainTrips, chainReadings);

    PeriodLog result;
    VehicleLog& log = result.log;
    log.periodFrom = DateText(period.first);
    log.periodTo = DateText(period.last);
    log.corpName = header.corpName;
    log.bizRegNum = header.bizRegNum;
    log.carModel = vehicle.model;
    log.carNumber = vehicle.number;
    // Only individual taxpayers change the name label and the period word; otherwise the log keeps
    // its own values.
    if (header.taxpayer == Taxpayer::Individual) {
        log.nameLabel = kIndividualNameLabel;
        log.periodWord = kIndividualPeriodWord;
    }
    log.note = kLibraryLogNote;

    // These end as the index span [firstRow, endRow) of the trips shown, which is contiguous
    // because trips are sorted by start. With no rows it stays trips.size() and 0, an empty span.
    std::size_t firstRow = trips.size();
    std::size_t endRow = 0;
    bool anyEdited = false;
    for (std::size_t i = 0; i < trips.size(); ++i) {
        const Row& trip = trips[i];
        // This is the same half-open test on the start as in ListTrips.
        if (trip.start < instants->first || trip.start >= instants->second) {
            continue;
        }
        firstRow = std::min(firstRow, i);
        endRow = i + 1;
        VehicleLogRow row;
        row.date = DateWithWeekday(LocalTimeText(static_cast<std::int32_t>(trip.start)));
        row.department = vehicle.department;
        row.driver = vehicle.driver;
        row.distance = chain.distance[i];
        row.odometerBefore = chain.before[i];
        // after = before + distance, so a row's after is the next row's before unless a reading
        // steps the chain between them.
        row.odometerAfter = chain.before[i] + chain.distance[i];
        // Commute rows fill the commute column and business rows the business column; other usages
        // fill neither but still count in the total.
        if (trip.usage == kUsageCommute) {
            row.commute = row.distance;
            log.commuteDistance += row.distance;
        } else if (trip.usage == kUsageBusiness) {
            row.business = row.distance;
            log.businessOnly += row.distance;
        }
        Track texts;
        texts.purpose = trip.purpose;
        texts.startAddress = trip.startAddress;
        texts.endAddress = trip.endAddress;
        // VehicleLogRemark gets only the purpose and the addresses; the other Track fields stay
        // empty.
        row.remark = VehicleLogRemark(texts);
        if (trip.editedAt) {
            row.edited = true;
            anyEdited = true;
            // The mark ends with the local day of the latest change.
            row.remark += (row.remark.empty() ? "" : " ") + std::string("※ 수정 ") +
                          LocalDayText(*trip.editedAt);
        }
        log.totalDistance += row.distance;
        log.rows.push_back(std::move(row));
        result.trips.push_back(trip.id);
    }
    // The business distance includes commuting, as Business() does in ListTrips.
    log.businessDistance = log.commuteDistance + log.businessOnly;
    log.businessRatio = BusinessRatio(log.businessDistance, log.totalDistance);
    if (anyEdited) {
        log.note += kEditedNote;
    }

    const std::int64_t firstDay = DayNumber(period.first);
    const std::int64_t lastDay = DayNumber(period.last);
    for (const ChainWarning& warning : chain.warnings) {
        // A warning is shown when its trips share an index with the shown rows, or when its
        // closing reading falls in the period. Trips [3, 7) against rows [5, 9) give 3 < 9 and 5 <
        // 7, so it is shown; with no rows only the day test can show one.
        const bool rowsInPeriod = warning.firstTrip < endRow && firstRow < warning.endTrip;
        const bool endsInPeriod = warning.toDay >= firstDay && warning.toDay <= lastDay;
        if (!rowsInPeriod && !endsInPeriod) {
            continue;
        }
        OdometerWarning shown;
        // No fromDay means the stretch started at ODOMETER_START, and `from` then stays empty.
        if (warning.fromDay) {
            shown.from = DateOfDayNumber(*warning.fromDay);
        }
        shown.to = DateOfDayNumber(warning.toDay);
        shown.gpsTenths = warning.gpsTenths;
        shown.meterTenths = warning.meterTenths;
        shown.percent = warning.percent;
        shown.text = OdometerWarningText(warning.percent);
        result.warnings.push_back(std::move(shown));
    }
    return result;
}

// ---- Upkeep ----

LibraryResult<Done> TripLibrary::Check() {
    sqlite::Connection& db = impl_->db;
    const auto damaged = [this](const std::string& problem) {
        return Error(LibraryErrorKind::Damaged, "운행기록 보관함 파일이 손상되었습니다: " + path_,
                     path_ + " is damaged: " + problem);
    };
    {
        // integrity_check is the full test and reports its first problem, unlike the quick_check
        // that Open runs.
        sqlite::Statement integrity(db.get(), "PRAGMA integrity_check(1)");
        const int code = integrity.Step();
        if (code != SQLITE_ROW) {
            return impl_->Fail(path_, code, "checking it");
        }
        if (const std::string answer = integrity.Text(0); answer != "ok") {
            return damaged(answer);
        }
    }
    {
        // Each row of foreign_key_check gives the table, the rowid and the parent table, and only
        // the first row is reported.
        sqlite::Statement keys(db.get(), "PRAGMA foreign_key_check");
        const int code = keys.Step();
        if (code == SQLITE_ROW) {
            return damaged("row " + std::to_string(keys.Int(1)) + " of " + keys.Text(0) +
                           " refers to a missing row of " + keys.Text(2));
        }
        if (code != SQLITE_DONE) {
            return impl_->Fail(path_, code, "checking it");
        }
    }
    {
        // Every trip has its points, and they decode to as many as it says.
        sqlite::Statement points(db.get(),
                                 "SELECT t.id, t.point_count, p.points, typeof(p.points)"
                                 " FROM trip t LEFT JOIN trip_points p ON p.trip_id = t.id");
        int code;
        while ((code = points.Step()) == SQLITE_ROW) {
            // The LEFT JOIN gives NULL points for a trip without a row, and typeof is then not
            // "blob", which counts as missing. An empty blob decodes to no points and must match a
            // point_count of 0.
            const std::optional<std::vector<TrackPoint>> decoded =
                points.Text(3) == "blob" ? DecodePoints(points.Blob(2)) : std::nullopt;
            if (!decoded || static_cast<std::int64_t>(decoded->size()) != points.Int(1)) {
                return damaged("the points of trip " + std::to_string(points.Int(0)) +
                               " are missing or do not match their count");
            }
        }
        if (code != SQLITE_DONE) {
            return impl_->Fail(path_, code, "checking it");
        }
    }
    {
        // lag() gives each live trip the end and id of the one before it for the same vehicle, in
        // start order; a start at or before that end is the same inclusive overlap that
        // FindOverlap refuses.
        sqlite::Statement overlap(
            db.get(),
            "SELECT id, previous FROM (SELECT id, start_time,"
            " lag(end_time) OVER w AS previous_end, lag(id) OVER w AS previous"
            " FROM trip WHERE deleted_at IS NULL WINDOW w AS (PARTITION BY"
            " vehicle_id ORDER BY start_time, end_time, id))"
            " WHERE start_time <= previous_end LIMIT 1");
        const int code = overlap.Step();
        if (code == SQLITE_ROW) {
            return damaged("trips " + std::to_string(overlap.Int(1)) + " and " +
                           std::to_string(overlap.Int(0)) + " overlap");
        }
        if (code != SQLITE_DONE) {
            return impl_->Fail(path_, code, "checking it");
        }
    }
    {
        sqlite::Statement days(db.get(), "SELECT day FROM odometer_reading");
        int code;
        while ((code = days.Step()) == SQLITE_ROW) {
            // Each stored day must parse, as OdometerReadings requires when it reads them.
            if (!ParseDate(days.Text(0))) {
                return damaged("an odometer reading is dated \"" + days.Text(0) + "\"");
            }
        }
        if (code != SQLITE_DONE) {
            return impl_->Fail(path_, code, "checking it");
        }
    }
    return Done{};
}

LibraryResult<Done> TripLibrary::Backup(const std::string& target) {
    std::error_code ec;
    // An error while testing counts as not the same file, and the backup goes ahead.
    if (fs::exists(target, ec) && fs::equivalent(target, path_, ec)) {
        return Refused("보관함을 자기 자신에 백업할 수 없습니다: " + target,
                       target + " is the library itself");
    }
    const fs::path folder = fs::path(target).parent_path();
    // The temporary file sits beside the target, in its folder or in the current one, so the final
    // rename stays on one file system.
    std::string pattern = ((folder.empty() ? fs::path(".") : folder) /
                           (fs::path(target).filename().string() + ".part-XXXXXX"))
                              .string();
    // mkstemp replaces the six X's with a unique name and creates the file, so two backups never
    // share a temporary file.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return Error(LibraryErrorKind::CannotOpen, "백업 파일을 만들 수 없습니다: " + target,
                     "cannot write beside " + target + ": " + std::strerror(errno));
    }
    ::close(fd);
    const std::string temporary = pattern;
    struct Remove {
        std::string path;
        bool keep = false;
        ~Remove() {
            if (!keep) {
                std::error_code ignored;
                fs::remove(path, ignored);
                // The -journal file is removed too, in case SQLite left a rollback journal beside
                // the copy.
                fs::remove(path + "-journal", ignored);
            }
        }
    } cleanup{temporary};

    sqlite::Connection copy;
    std::string why;
    // The file exists but is empty, and SQLite takes an empty file as a new database, so no CREATE
    // flag is needed.
    if (!copy.Open(temporary, SQLITE_OPEN_READWRITE, &why)) {
        return Error(LibraryErrorKind::CannotOpen, "백업 파일을 만들 수 없습니다: " + target,
                     "cannot write " + temporary + ": " + why);
    }
    // This copies the library's main database, as this connection sees it, into the copy's main
    // database.
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", impl_->db.get(), "main");
    if (backup == nullptr) {
        return SqlError(target, copy.get(), copy.ErrorCode(), "backing up");
    }
    int code;
    do {
        // Each step copies 256 pages. Busy or locked answers wait 20 ms and try again, so the loop
        // ends only on SQLITE_DONE or another error.
        code = sqlite3_backup_step(backup, 256);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            sqlite3_sleep(20);
        }
    } while (code == SQLITE_OK || code == SQLITE_BUSY || code == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    // sqlite3_backup_finish has already released the backup, and an error here leaves the
    // temporary file to the cleanup.
    if (code != SQLITE_DONE) {
        return SqlError(target, copy.get(), code, "backing up");
    }
    // The copy stands on its own: no write-ahead log beside it.
    copy.Execute("PRAGMA journal_mode = DELETE");
    // The copy is closed before the sync and the rename, so the whole file has been written by
    // then.
    copy.Close();
    {
        // Data on the disk before the name points at it.
        const int file = ::open(temporary.c_str(), O_RDONLY);
        if (file >= 0) {
            ::fsync(file);
            ::close(file);
        }
    }
    // Within one file system, a POSIX rename replaces an existing target in one step, so a reader
    // sees either the old backup or the new one.
    fs::rename(temporary, target, ec);
    if (ec) {
        return Error(LibraryErrorKind::Failed, "백업 파일을 저장할 수 없습니다: " + target,
                     "cannot rename " + temporary + " to " + target + ": " + ec.message());
    }
    // Only now is the temporary name kept; every earlier return removed the file.
    cleanup.keep = true;
    return Done{};
}

}  // namespace movra
