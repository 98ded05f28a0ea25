#pragma once

// What the "운행기록 보관함" dialog shows, without a widget: the period the
// user picked (a calendar year, a business year from BUSINESS_YEAR_START, a
// month or two dates), the rows of the trips in it, the totals per usage with
// the business-use ratio, and the reading the user typed for the odometer.
// The dialog only lays these out and hands the user's choices back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/TripKeeper.h"
#include "library/LogPeriod.h"
#include "library/TripLibrary.h"

namespace movra {

enum class PeriodKind { CalendarYear = 0, BusinessYear = 1, Month = 2, Dates = 3 };

struct PeriodChoice {
    PeriodKind kind = PeriodKind::CalendarYear;
    int year = 2024;
    int month = 1;  // for Month
    CalendarDate from;
    CalendarDate to;
};

// The days of the choice; nothing for two dates the wrong way round.
std::optional<LogPeriod> PeriodOf(const PeriodChoice& choice, int businessYearStart);

// "2024-01-01 ~ 2024-12-31"
std::string PeriodText(const LogPeriod& period);

struct TripRow {
    TripId id = 0;
    std::string start;  // "2024-05-13 08:00:00", local time
    std::string end;
    std::string distance;  // km with one decimal, as the log counts it
    std::string usage;
    std::string purpose;
    std::string startAddress;
    std::string endAddress;
    bool edited = false;
    bool deleted = false;

    bool operator==(const TripRow&) const = default;
};

std::vector<TripRow> TripRows(const TripList& list);

// "출퇴근용 2건 24.6 km · 일반업무용 1건 10.0 km · 용도 없음 1건 3.0 km\n
//  합계 4건 37.6 km · 업무용 34.6 km · 업무사용비율 92.0%"
std::string TotalsText(const TripList& list);

// An odometer reading as typed, in tenths of a km: digits with at most one
// decimal, thousands separators allowed ("12,345.6"). Nothing otherwise.
std::optional<std::int64_t> ParseOdometerText(std::string_view text);

// "입력한 값: 2024-06-30 12345.6 km, ..." or that there is none.
std::string ReadingsText(const std::vector<OdometerReading>& readings);

// The 보관함's questions and commands for the dialog and the vehicle menu:
// the keeper's library (as the settings name it) asked on their behalf, every
// answer a value, every failure the message to show. No widget reaches the
// library itself.
class TripLibraryView {
public:
    explicit TripLibraryView(TripKeeper& keeper) : keeper_(keeper) {}

    // False when there is no library to show: switched off, or its file was
    // refused (said once, when it was opened).
    bool Available();

    // The stored vehicles, the settings' vehicle among them (stored the
    // first time it is asked for).
    struct Vehicles {
        std::vector<Vehicle> vehicles;
        std::string current;  // the settings' vehicle's number
    };
    Vehicles ListVehicles();

    // The trips of `vehicle` in `period` as the dialog lists them.
    struct Listing {
        TripList list;
        std::vector<TripRow> rows;
        std::string totals;    // TotalsText
        std::string readings;  // ReadingsText; empty when they could not be read
        std::string problem;   // the message when the trips could not be read
    };
    Listing Trips(VehicleId vehicle, const LogPeriod& period, bool includeDeleted);

    // The log of `period`, its warnings as texts; the message when it cannot
    // be made.
    struct Log {
        std::optional<VehicleLog> log;
        std::vector<std::string> warnings;
        std::string problem;
    };
    Log MakeLog(VehicleId vehicle, const LogPeriod& period, const LogHeader& header);

    // The commands; each answers the message to show when it failed (empty
    // when done). A reading is as typed (ParseOdometerText).
    std::string EnterReading(VehicleId vehicle, const CalendarDate& day, std::string_view typed);
    std::string Delete(const std::vector<TripId>& trips);
    std::string Restore(const std::vector<TripId>& trips);

private:
    // Delete or Restore.
    std::string ChangeTrips(LibraryResult<int> (TripLibrary::*change)(const std::vector<TripId>&),
                            const std::vector<TripId>& trips);

    TripKeeper& keeper_;
};

}  // namespace movra
