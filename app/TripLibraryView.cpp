/*
 * Turns the trip library's answers into what the 보관함 dialog shows, and carries the dialog's
 * commands back to the library. The free functions format rows, totals and odometer readings and
 * parse a typed reading. TripLibraryView asks the keeper's Library() anew in every method; that is
 * null while the library is off or refused. It turns each failure into a message string, so the
 * dialog shows whatever non-empty text it gets.
 */
#include "app/TripLibraryView.h"

#include <cctype>
#include <cstdio>

#include "base/LocalTime.h"
#include "tracks/VehicleLog.h"

namespace movra {

namespace {

// Formats a stored instant as zero-padded local date and time; an instant that LocalCalendar
// cannot place shows as "-".
std::string LocalText(std::int64_t instant) {
    const std::optional<std::tm> tm = LocalCalendar(instant);
    if (!tm) {
        return "-";
    }
    char text[80];
    // tm counts years from 1900 and months from 0, hence the +1900 and +1.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm->tm_year + 1900,
                  tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
    return text;
}

}  // namespace

// Each kind maps to one LogPeriod factory; only the business year needs the settings' starting
// month value.
std::optional<LogPeriod> PeriodOf(const PeriodChoice& choice, int businessYearStart) {
    switch (choice.kind) {
        case PeriodKind::CalendarYear:
            return LogPeriod::CalendarYear(choice.year);
        case PeriodKind::BusinessYear:
            return LogPeriod::BusinessYear(choice.year, businessYearStart);
        case PeriodKind::Month:
            return LogPeriod::Month(choice.year, choice.month);
        case PeriodKind::Dates:
            return LogPeriod::Dates(choice.from, choice.to);
    }
    // Reached only when kind holds a value that none of the cases names.
    return std::nullopt;
}

std::string PeriodText(const LogPeriod& period) {
    return DateText(period.first) + " ~ " + DateText(period.last);
}

// Builds one row per trip, in list order: times become local text, and metres become tenths of a
// km as the log counts them. A trip with a deletion time is marked deleted.
std::vector<TripRow> TripRows(const TripList& list) {
    std::vector<TripRow> rows;
    rows.reserve(list.trips.size());
    for (const StoredTrip& trip : list.trips) {
        TripRow row;
        row.id = trip.id;
        row.start = LocalText(trip.startTime);
        row.end = LocalText(trip.endTime);
        row.distance = TenthsText(MetresToTenths(trip.distanceMetres));
        row.usage = trip.usage;
        row.purpose = trip.purpose;
        row.startAddress = trip.startAddress;
        row.endAddress = trip.endAddress;
        row.edited = trip.edited;
        row.deleted = trip.deletedAt.has_value();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string TotalsText(const TripList& list) {
    std::string text;
    // The trip count is summed from the per-usage totals, not from list.trips; e.g. usages with 2
    // and 1 trips give "합계 3건". The kilometres come from the list's own totals.
    int trips = 0;
    for (const UsageTotal& total : list.byUsage) {
        if (!text.empty()) {
            text += " · ";
        }
        // An empty usage is shown as 용도 없음, so trips without a usage still get a labelled entry.
        text += (total.usage.empty() ? std::string("용도 없음") : total.usage) + " " +
                std::to_string(total.trips) + "건 " + TenthsText(total.tenths) + " km";
        trips += total.trips;
    }
    // The newline goes in only when there is a usage line; an empty list gives the sum line alone.
    if (!text.empty()) {
        text += "\n";
    }
    text += "합계 " + std::to_string(trips) + "건 " + TenthsText(list.totalTenths) +
            " km · 업무용 " + TenthsText(list.businessTenths) + " km · 업무사용비율 " +
            RatioText(list.businessRatio) + (list.businessRatio ? "%" : "");
    return text;
}

// Reads the text in one pass. Commas are skipped anywhere and spaces only before the point; the
// first '.' starts the decimal part, and any later '.' fails as a non-digit. E.g. "12,345.6" gives
// whole 12345 and tenth 6, answering 123456.
std::optional<std::int64_t> ParseOdometerText(std::string_view text) {
    std::int64_t whole = 0;
    int digits = 0;
    std::optional<int> tenth;
    bool point = false;
    for (const char c : text) {
        if (c == ',' || (c == ' ' && !point)) {
            continue;
        }
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        if (point) {
            if (tenth) {
                return std::nullopt;  // a second decimal
            }
            // Only one decimal digit is accepted, because the result is in tenths.
            tenth = c - '0';
        } else {
            if (++digits > 9) {
                return std::nullopt;  // a billion km is no odometer
            }
            whole = whole * 10 + (c - '0');
        }
    }
    // At least one digit before the point is required, so ".5" and "" give nothing.
    if (digits == 0) {
        return std::nullopt;
    }
    // A point with no digit after it, as in "12.", counts as tenth 0, answering 120.
    return whole * 10 + tenth.value_or(0);
}

std::string ReadingsText(const std::vector<OdometerReading>& readings) {
    if (readings.empty()) {
        return "입력한 계기판 거리가 없습니다";
    }
    std::string text = "입력한 값: ";
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += DateText(readings[i].day) + " " + TenthsText(readings[i].tenths) + " km";
    }
    return text;
}

bool TripLibraryView::Available() {
    return keeper_.Library() != nullptr;
}

TripLibraryView::Vehicles TripLibraryView::ListVehicles() {
    Vehicles answer;
    TripLibrary* library = keeper_.Library();
    if (library == nullptr) {
        return answer;
    }
    const std::optional<Vehicle> current = keeper_.CurrentVehicle();  // made on first use
    answer.current = current ? current->number : std::string();
    auto vehicles = library->Vehicles();
    // A failed vehicle query leaves the list empty, while current is still filled.
    if (vehicles.ok()) {
        answer.vehicles = std::move(vehicles).value();
    }
    return answer;
}

TripLibraryView::Listing TripLibraryView::Trips(VehicleId vehicle, const LogPeriod& period,
                                                bool includeDeleted) {
    Listing listing;
    TripLibrary* library = keeper_.Library();
    if (library != nullptr) {
        TripQuery query;
        query.vehicle = vehicle;
        // A period without instants leaves the query's from and to at their defaults.
        if (const auto instants = period.Instants()) {
            query.from = instants->first;
            query.to = instants->second;
        }
        query.includeDeleted = includeDeleted;
        auto list = library->ListTrips(query);
        if (!list) {
            listing.problem = list.error().message;
        } else {
            listing.list = std::move(list).value();
        }
    }
    // Rows and totals are built even without a library or after a failed query, from the empty
    // default list.
    listing.rows = TripRows(listing.list);
    listing.totals = TotalsText(listing.list);
    // Readings are asked for only when there is a library; a failed read leaves the text empty.
    if (library != nullptr) {
        auto readings = library->OdometerReadings(vehicle);
        if (readings.ok()) {
            listing.readings = ReadingsText(*readings);
        }
    }
    return listing;
}

TripLibraryView::Log TripLibraryView::MakeLog(VehicleId vehicle, const LogPeriod& period,
                                              const LogHeader& header) {
    Log answer;
    TripLibrary* library = keeper_.Library();
    if (library == nullptr) {
        return answer;
    }
    auto log = library->MakeVehicleLog(vehicle, period, header);
    if (!log) {
        answer.problem = log.error().message;
        return answer;
    }
    // Only each warning's text reaches the dialog; the log itself is moved out of the result.
    for (const OdometerWarning& warning : log->warnings) {
        answer.warnings.push_back(warning.text);
    }
    answer.log = std::move(log->log);
    return answer;
}

std::string TripLibraryView::EnterReading(VehicleId vehicle, const CalendarDate& day,
                                          std::string_view typed) {
    // The text is parsed before the library is asked, so a malformed entry is reported even when
    // there is no library.
    const std::optional<std::int64_t> tenths = ParseOdometerText(typed);
    if (!tenths) {
        return "계기판 거리 \"" + std::string(typed) +
               "\"를 읽을 수 없습니다. 숫자로 입력해주세요 (소수점 아래 "
               "한 자리까지, 예: 12,345.6).";
    }
    TripLibrary* library = keeper_.Library();
    // Without a library the command answers empty, the same as success.
    if (library == nullptr) {
        return {};
    }
    auto done = library->SetOdometerReading(vehicle, day, *tenths);
    return done ? std::string() : done.error().message;
}

std::string TripLibraryView::Delete(const std::vector<TripId>& trips) {
    return ChangeTrips(&TripLibrary::DeleteTrips, trips);
}

std::string TripLibraryView::Restore(const std::vector<TripId>& trips) {
    return ChangeTrips(&TripLibrary::RestoreTrips, trips);
}

std::string TripLibraryView::ChangeTrips(
    LibraryResult<int> (TripLibrary::*change)(const std::vector<TripId>&),
    const std::vector<TripId>& trips) {
    TripLibrary* library = keeper_.Library();
    // An empty selection makes no library call and answers empty.
    if (library == nullptr || trips.empty()) {
        return {};
    }
    // Calls whichever member was passed, DeleteTrips or RestoreTrips; the int it answers on
    // success is not used.
    auto changed = (library->*change)(trips);
    return changed ? std::string() : changed.error().message;
}

}  // namespace movra
