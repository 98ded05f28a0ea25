/*
 * Builds the business-vehicle log from tracks and supplies the texts it shows. BuildVehicleLog
 * picks the tracks and orders them by the start text from VehicleLogStartText. It measures each
 * track with TrackDistanceMetres, turns the metres into tenths with MetresToTenths and runs the
 * odometer on from OdometerTenths. The totals and the ratio are then sums over the rows.
 * DateWithWeekday, VehicleLogRemark and SuggestedFileName only format text.
 */
#include "tracks/VehicleLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/TextNumbers.h"
#include "tracks/Conversion.h"
#include "tracks/Geodesy.h"

namespace movra {
namespace {

// km to metres, rounded on the decimal digits as written: "12.350 KM" is
// 12350 m, so that it is 12.4 in tenths although 12.35 has no exact binary
// value. Beyond a billion km a number is damage, not a distance; it counts as 0.
std::int64_t KilometresToMetres(double km) {
    // The bound keeps llround within its range; its result is unspecified for values that
    // overflow.
    if (!std::isfinite(km) || std::fabs(km) > 1e9) {
        return 0;
    }
    return std::llround(km * 1000.0);
}

std::int64_t KilometresToTenths(double km) {
    return MetresToTenths(KilometresToMetres(km));
}

// True only for a non-empty text of ASCII digits; a sign or a blank fails.
bool Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so February and its leap day end the year; January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // era is a 400-year cycle, floored for years before 0 so that yoe stays in 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The day within the March-based year: March 1 gives 0, February 28 gives 364.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool KnownAddress(const std::string& address) {
    return !address.empty() && address != "No Data";
}

// DateWithWeekday returns the text unchanged unless it starts with a valid date, so any change
// means a date is there.
bool StartsWithDate(std::string_view text) {
    return DateWithWeekday(text) != text;
}

// A distance text that holds a number ("12.345 KM"; not "" or "KM").
bool HasNumber(std::string_view text) {
    // Skips leading blanks, one sign and one point, then needs a digit: "12.3 KM" and ".5" pass,
    // "KM" and "-" fail.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
    }
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

}  // namespace

std::int64_t MetresToTenths(std::int64_t metres) {
    // Division truncates toward zero, so adding half of 100 first rounds half away from zero:
    // 12350 m gives 124, and -50 m gives -1.
    const std::int64_t half = metres < 0 ? -50 : 50;
    return (metres + half) / 100;
}

std::string VehicleLogStartText(const Track& track) {
    // The start text is kept unless it lacks a date and the first fix has a time; a track with
    // neither keeps its text, even an empty one.
    if (!StartsWithDate(track.startTime) && !track.points.empty() &&
        track.points.front().time != 0) {
        return LocalTimeText(track.points.front().time);
    }
    return track.startTime;
}

std::int64_t TrackDistanceMetres(const Track& track) {
    if (HasNumber(track.distance)) {
        return KilometresToMetres(LeadingDouble(track.distance));
    }
    // Measured on the grid as converted tracks are.
    const CoordinateConverter& grid = UtmKGrid();
    double metres = 0.0;
    // Sums the steps between consecutive fixes; zero or one fix gives 0 m.
    for (std::size_t i = 1; i < track.points.size(); ++i) {
        const TrackPoint& a = track.points[i - 1];
        const TrackPoint& b = track.points[i];
        metres += GridDistance(grid, a.lon, a.lat, b.lon, b.lat);
    }
    return KilometresToMetres(metres / 1000.0);
}

std::optional<std::int64_t> BusinessRatio(std::int64_t businessTenths, std::int64_t totalTenths) {
    if (totalTenths <= 0) {
        return std::nullopt;
    }
    // Rounded half away from zero in whole numbers: 62.45 % is 62.5 %.
    const std::int64_t twice = 2 * businessTenths * 1000;
    const std::int64_t half = businessTenths < 0 ? -totalTenths : totalTenths;
    return (twice + half) / (2 * totalTenths);
}

std::string TenthsText(std::int64_t tenths) {
    const bool negative = tenths < 0;
    // The magnitude is taken in unsigned arithmetic so the most negative value negates too; -5
    // gives "-0.5".
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    return (negative ? "-" : "") + std::to_string(magnitude / 10) + "." +
           std::to_string(magnitude % 10);
}

std::string RatioText(const std::optional<std::int64_t>& tenthsOfPercent) {
    return tenthsOfPercent ? TenthsText(*tenthsOfPercent) : std::string("-");
}

std::string DateWithWeekday(std::string_view timeText) {
    // "YYYY-MM-DD" and a real day of that month, else the text stays as it is.
    if (timeText.size() < 10 || timeText[4] != '-' || timeText[7] != '-' ||
        !Digits(timeText.substr(0, 4)) || !Digits(timeText.substr(5, 2)) ||
        !Digits(timeText.substr(8, 2))) {
        return std::string(timeText);
    }
    const int year = LeadingInt32(timeText.substr(0, 4));
    const auto month = static_cast<unsigned>(LeadingInt32(timeText.substr(5, 2)));
    const auto day = static_cast<unsigned>(LeadingInt32(timeText.substr(8, 2)));
    // February allows 29 here; the leap test below rejects that day in other years, so
    // "2023-02-29" stays as it is.
    static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] ||
        (month == 2 && day == 29 && !leap)) {
        return std::string(timeText);
    }
    // 1970-01-01 was a Thursday.
    static constexpr const char* kWeekdays[] = {"목", "금", "토", "일", "월", "화", "수"};
    const long long days = DaysFromCivil(year, month, day);
    // Days before 1970 are negative; adding 7 after the remainder keeps the index in 0..6, so
    // 1969-12-31 (days -1) gives 6.
    const long long weekday = ((days % 7) + 7) % 7;
    return std::string(timeText.substr(0, 10)) + "(" + kWeekdays[weekday] + ")";
}

std::int64_t DistanceTenths(std::string_view distanceText) {
    return KilometresToTenths(LeadingDouble(distanceText));
}

std::int64_t OdometerTenths(std::string_view text) {
    std::string number;
    for (char c : text) {
        // Commas and blanks are dropped anywhere in the text, so "12,345.6" reads as 12345.6,
        // which is 123456 tenths.
        if (c != ',' && c != ' ') {
            number += c;
        }
    }
    return KilometresToTenths(LeadingDouble(number));
}

std::string VehicleLogRemark(const Track& track) {
    std::string remark = track.purpose;
    // The addresses in brackets appear only when at least one is known; the unknown side shows as
    // "-".
    if (KnownAddress(track.startAddress) || KnownAddress(track.endAddress)) {
        if (!remark.empty()) {
            remark += " ";
        }
        remark += "(";
        remark += KnownAddress(track.startAddress) ? track.startAddress : "-";
        remark += " → ";
        remark += KnownAddress(track.endAddress) ? track.endAddress : "-";
        remark += ")";
    }
    return remark;
}

VehicleLog BuildVehicleLog(const std::vector<Track>& tracks, const SettingsRecord& settings,
                           const VehicleData& vehicle, bool selectedOnly) {
    VehicleLog log;
    log.corpName = vehicle.corpName;
    log.bizRegNum = vehicle.bizRegNum;
    log.carModel = vehicle.carModel;
    log.carNumber = vehicle.carNumber;

    // Time order by the start time text: every track has one in the same
    // sortable form, also the tracks of a .dat file whose points carry no time.
    struct Chosen {
        const Track* track;
        std::string start;
    };
    std::vector<Chosen> chosen;
    for (const Track& track : tracks) {
        if (!selectedOnly || track.selected != 0) {
            chosen.push_back(Chosen{&track, VehicleLogStartText(track)});
        }
    }
    // Comparing the fixed-width start texts character by character gives time order; equal starts
    // keep their order in tracks.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Chosen& a, const Chosen& b) { return a.start < b.start; });

    std::int64_t odometer = OdometerTenths(vehicle.odometerStart);
    for (const Chosen& entry : chosen) {
        const Track* track = entry.track;
        VehicleLogRow row;
        row.date = DateWithWeekday(entry.start);
        row.department = vehicle.department;
        row.driver = settings.employeeName;
        row.distance = MetresToTenths(TrackDistanceMetres(*track));
        // Each row's after is its before plus its distance and becomes the next row's before. For
        // example, a start of 1000.0 km and rows of 12.3 and 4.5 give 10000, 10123 and 10168
        // tenths.
        row.odometerBefore = odometer;
        row.odometerAfter = odometer + row.distance;
        odometer = row.odometerAfter;
        // A usage other than the two named ones counts only in the total distance.
        if (track->usage == kUsageCommute) {
            row.commute = row.distance;
            log.commuteDistance += row.distance;
        } else if (track->usage == kUsageBusiness) {
            row.business = row.distance;
            log.businessOnly += row.distance;
        }
        row.remark = VehicleLogRemark(*track);
        log.totalDistance += row.distance;
        log.rows.push_back(std::move(row));
    }
    // Commute distance counts as business use.
    log.businessDistance = log.commuteDistance + log.businessOnly;
    log.businessRatio = BusinessRatio(log.businessDistance, log.totalDistance);
    // The period is the first ten characters of the first and last sorted starts; with no track it
    // stays empty.
    if (!chosen.empty()) {
        log.periodFrom = chosen.front().start.substr(0, 10);
        log.periodTo = chosen.back().start.substr(0, 10);
    }
    return log;
}

std::string SuggestedFileName(const std::vector<Track>& tracks, const std::string& carNumber) {
    std::string first;
    std::string last;
    for (const Track& track : tracks) {
        const std::string start = VehicleLogStartText(track);
        // Only a start whose first ten characters are digits and dashes, with dashes at 4 and 7,
        // gives a day; other tracks do not widen the range.
        const bool isDay = start.size() >= 10 && start[4] == '-' && start[7] == '-' &&
                           std::all_of(start.begin(), start.begin() + 10,
                                       [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
        if (!isDay) {
            continue;
        }
        const std::string day = start.substr(0, 10);
        // Days in this fixed-width form compare as text in date order.
        if (first.empty() || day < first) {
            first = day;
        }
        if (last.empty() || day > last) {
            last = day;
        }
    }
    std::string name = "운행기록";
    if (!first.empty()) {
        name += "_" + first + (last != first ? "~" + last : std::string());
    }
    std::string car;
    for (const char c : carNumber) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters and the listed characters are dropped from the car number.
        if (byte < 0x20 || byte == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            continue;
        }
        car += c;
    }
    // Leading and trailing spaces and dots are trimmed as well; a car number left empty adds
    // nothing to the name.
    while (!car.empty() && (car.front() == ' ' || car.front() == '.')) {
        car.erase(car.begin());
    }
    while (!car.empty() && (car.back() == ' ' || car.back() == '.')) {
        car.pop_back();
    }
    if (!car.empty()) {
        name += "_" + car;
    }
    return name;
}

}  // namespace movra
