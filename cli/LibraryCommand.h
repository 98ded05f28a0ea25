#pragma once

// `movra library`: the trip library for scripts, and for tests from outside.
//
//   movra library import [--vehicle NUMBER] [--model MODEL] [--no-geocode] SOURCE...
//   movra library trips [--vehicle NUMBER] [--from DATE] [--to DATE] [--deleted] [--json]
//   movra library label ID [--usage TEXT] [--purpose TEXT]
//   movra library odometer [--vehicle NUMBER] DATE KM
//   movra library vehicle-log [--vehicle NUMBER]
//                 (--year Y | --business-year Y | --month YYYY-MM | --from DATE --to DATE) FILE
//   movra library check
//   movra library backup FILE
//   movra library delete ID... [--yes]      movra library restore ID...
//   movra library vehicles                   movra library vehicle [NUMBER] [--model ...]
//   movra library readings [--vehicle NUMBER]
//
// The library is the file of library/LibraryPath.h; --vehicle defaults to the
// settings' CAR_NUMBER, whose vehicle is made from the settings' CAR_* values
// on first use. Dates are YYYY-MM-DD in local time. Exit status 0 done, 1 the
// library or a file failed (its Korean message and an English line under it
// on stderr), 2 a wrong command line (naming the bad argument).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Movra.h"
#include "library/LogPeriod.h"

namespace movra::cli {

enum class LibraryAction {
    Help,
    Import,
    Trips,
    Label,
    Odometer,
    VehicleLog,
    Check,
    Backup,
    Delete,
    Restore,
    Vehicles,
    Vehicle,
    Readings,
};

enum class LogPeriodKind { None, Year, BusinessYear, Month, Dates };

struct LibraryCommandLine {
    LibraryAction action = LibraryAction::Help;
    bool trace = false;
    std::string vehicle;  // --vehicle NUMBER; empty: the settings' CAR_NUMBER
    // import
    std::string model;  // --model, for a memory image
    bool noGeocode = false;
    std::vector<std::string> sources;
    // trips, vehicle-log
    std::optional<CalendarDate> from;
    std::optional<CalendarDate> to;
    bool json = false;
    bool deleted = false;
    // label, delete, restore
    std::vector<std::int64_t> trips;
    std::optional<std::string> usage;
    std::optional<std::string> purpose;
    bool yes = false;
    // odometer
    CalendarDate day;
    std::int64_t tenths = 0;
    // vehicle-log
    LogPeriodKind period = LogPeriodKind::None;
    int year = 0;
    int month = 0;
    std::string output;  // vehicle-log FILE, backup FILE
    // vehicle
    std::optional<std::string> vehicleModel;
    std::optional<std::string> department;
    std::optional<std::string> driver;
    std::optional<std::int64_t> odometerStart;  // tenths
};

struct LibraryParse {
    std::optional<LibraryCommandLine> command;
    std::string error;  // what is wrong, naming the argument
};

LibraryParse ParseLibraryCommandLine(const std::vector<std::string>& arguments);

// A distance in km as typed: digits with at most one decimal ("12345",
// "12345.6"), in tenths; nothing for anything else.
std::optional<std::int64_t> ParseKilometres(std::string_view text);

const char* LibraryUsageText();

// Runs `movra library ...` (a QCoreApplication must exist for import).
int RunLibraryCommand(const std::vector<std::string>& arguments);

// Runs `movra stats [--library] [--vehicle NUMBER] [--from DATE] [--to DATE]
// [--json] [FILE...]`: the statistics table (library/TripStatistics.h) of the
// .dat and GPX files named and, with --library or without any file, of the
// vehicle's stored trips that count. --from and --to choose the months (their
// days are read as dates in those months); one JSON object a month, then the
// total ("month":"total"), or a text table.
int RunStatsCommand(const std::vector<std::string>& arguments);

// The handler of `read/decode/convert --library`: stores what was read.
TracksHandler StoreInLibraryAfterRead(const Command& command);

}  // namespace movra::cli
