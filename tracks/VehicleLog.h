#pragma once

// 업무용승용차 운행기록부: the business-vehicle log that the tax office
// prescribes for a company car, built from the tracks. One row per track in
// time order with the date and weekday, the user (department and name), the
// odometer before and after, the distance and the business distance split into
// commuting (usage "출퇴근용") and other business (usage "일반업무용"); then the
// totals and the business-use ratio.
//
// The distances are GPS distances between logged fixes. The odometer columns
// are not read from the car: they run on from ODOMETER_START by those
// distances, so they drift from the car's own odometer whenever the car was
// driven with the logger off.
//
// Distances are kept in tenths of a kilometre, the precision the log shows, so
// every row's "after" is exactly its "before" plus its distance and the totals
// are exactly the sums of the rows as printed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra {

inline constexpr std::string_view kUsageCommute = "출퇴근용";
inline constexpr std::string_view kUsageBusiness = "일반업무용";

// A note for every place the log is shown: where the numbers come from.
inline constexpr std::string_view kVehicleLogNote =
    "※ 주행거리는 로거에 기록된 GPS 위치 사이의 거리입니다. 계기판 거리는 설정의 주행 전 계기판 "
    "거리(ODOMETER_START)에 주행거리를 더해 계산한 값이므로, 로거가 꺼진 채 운행한 거리가 있으면 "
    "차량의 실제 계기판과 다를 수 있습니다.";

// The header's words differ by taxpayer: a corporation keeps the log for its
// 사업연도 under its 법인명, a sole proprietor for the 과세기간 under the 상호.
inline constexpr std::string_view kCorporationNameLabel = "법인명";
inline constexpr std::string_view kCorporationPeriodWord = "사업연도";
inline constexpr std::string_view kIndividualNameLabel = "상호";
inline constexpr std::string_view kIndividualPeriodWord = "과세기간";

// The vehicle's data from Setting.ini. None of it goes into .dat files.
struct VehicleData {
    std::string corpName;       // "CORP_NAME": 법인명 or 상호
    std::string bizRegNum;      // "BIZ_REG_NUM": 사업자등록번호
    std::string department;     // "DEPARTMENT": 부서
    std::string carModel;       // "CAR_MODEL": 차종
    std::string carNumber;      // "CAR_NUMBER": 자동차등록번호
    std::string odometerStart;  // "ODOMETER_START": km before the first use in the log, as typed

    bool operator==(const VehicleData&) const = default;
};

struct VehicleLogRow {
    std::string date;                 // "2024-05-13(월)", from the track's start time
    std::string department;           // DEPARTMENT
    std::string driver;               // EMPOLYEE_NAME
    std::int64_t odometerBefore = 0;  // tenths of a km
    std::int64_t odometerAfter = 0;
    std::int64_t distance = 0;
    std::optional<std::int64_t> commute;   // the distance when the usage is "출퇴근용"
    std::optional<std::int64_t> business;  // the distance when the usage is "일반업무용"
    std::string remark;                    // 비고: the purpose, then start → end address
    // The usage or purpose was changed after it had been set (the trip
    // library keeps every change); the remark then says so too.
    bool edited = false;

    bool operator==(const VehicleLogRow&) const = default;
};

struct VehicleLog {
    // The header.
    std::string periodFrom;  // "2024-05-13", the first row's date; empty without rows
    std::string periodTo;    // the last row's date
    std::string corpName;
    std::string bizRegNum;
    std::string carModel;
    std::string carNumber;
    std::string nameLabel = std::string(kCorporationNameLabel);    // the label of corpName
    std::string periodWord = std::string(kCorporationPeriodWord);  // in the totals' labels

    std::vector<VehicleLogRow> rows;

    // The totals, tenths of a km.
    std::int64_t totalDistance = 0;     // 사업연도 총주행거리
    std::int64_t commuteDistance = 0;   // the 출·퇴근용 column
    std::int64_t businessOnly = 0;      // the 일반 업무용 column
    std::int64_t businessDistance = 0;  // 업무용 사용거리: both columns
    // 업무사용비율 in tenths of a percent; nothing when the total is 0.
    std::optional<std::int64_t> businessRatio;

    // The note under the table: where the numbers come from.
    std::string note = std::string(kVehicleLogNote);

    bool operator==(const VehicleLog&) const = default;
};

// The log of `tracks`: every ticked track when `selectedOnly`, else every
// track, sorted by start time (tracks that start at the same time keep their
// order). The driver is `settings.employeeName`. A track without a start time
// text or a distance text (read from a GPX file without the logger's summary,
// or from a logger's drive) is dated by its first fix and measured along its
// fixes on the grid.
VehicleLog BuildVehicleLog(const std::vector<Track>& tracks, const SettingsRecord& settings,
                           const VehicleData& vehicle, bool selectedOnly);

// A track's distance as the log counts it, in metres: its distance text, or
// for a track without one its length measured along its fixes on the grid.
// Beyond a billion km a number is damage, not a distance; it counts as 0.
std::int64_t TrackDistanceMetres(const Track& track);
// Metres in tenths of a km, rounded half away from zero.
std::int64_t MetresToTenths(std::int64_t metres);

// The track's start as "YYYY-MM-DD hh:mm:ss": its start time text, or for a
// track that has none (a GPX file without the logger's summary, a logger's
// drive) the local time of its first fix.
std::string VehicleLogStartText(const Track& track);

// The business-use ratio in tenths of a percent, rounded half away from zero;
// nothing when the total is 0.
std::optional<std::int64_t> BusinessRatio(std::int64_t businessTenths, std::int64_t totalTenths);

// The name the save dialog suggests for `tracks` (without an extension: the
// format chosen adds its own): "운행기록_<first day>~<last day>_<car number>",
// the days of the tracks' starts (one day once), the car number (CAR_NUMBER)
// without the characters a file name may not hold. "운행기록" alone when
// neither is known.
std::string SuggestedFileName(const std::vector<Track>& tracks, const std::string& carNumber);

// Tenths of a km as the log writes them: "12.3", "-0.5".
std::string TenthsText(std::int64_t tenths);
// The ratio column: "62.5", or "-" when there is no ratio.
std::string RatioText(const std::optional<std::int64_t>& tenthsOfPercent);

// "2024-05-13(월)" from a "2024-05-13 ..." time text; the text as it is when
// it does not start with a valid date.
std::string DateWithWeekday(std::string_view timeText);

// The distance of a track's "%.3f KM" text in tenths of a km, rounded half
// away from zero; 0 for a text without a number.
std::int64_t DistanceTenths(std::string_view distanceText);

// ODOMETER_START in tenths of a km: the number at the start of the text, with
// thousands separators (',') and blanks ignored; 0 for none.
std::int64_t OdometerTenths(std::string_view text);

// 비고: the purpose, then "start → end" when an address is known ("No Data"
// and empty count as unknown and show as "-").
std::string VehicleLogRemark(const Track& track);

}  // namespace movra
