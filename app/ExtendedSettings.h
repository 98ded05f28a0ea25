#pragma once

// The settings that came after the Windows program: the vehicle data of the
// business-vehicle log, the rule that cuts a download into tracks, whether
// usage and purpose are filled in from remembered places, and the trip library
// (whether it is used, where it is, the business year and the taxpayer). They live in
// Setting.ini beside the others (same empty-named section, same rules) but
// never in the SettingsRecord, whose 1548 bytes are the head of every .dat
// file and stay as the Windows program reads them.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/SettingsFile.h"
#include "library/TripLibrary.h"
#include "tracks/Conversion.h"
#include "tracks/Motion.h"
#include "tracks/VehicleLog.h"

namespace movra {

inline constexpr SettingKey kCorpNameKey{"CORP_NAME", "", ""};
inline constexpr SettingKey kBizRegNumKey{"BIZ_REG_NUM", "", ""};
inline constexpr SettingKey kDepartmentKey{"DEPARTMENT", "", ""};
inline constexpr SettingKey kCarModelKey{"CAR_MODEL", "", ""};
inline constexpr SettingKey kCarNumberKey{"CAR_NUMBER", "", ""};
inline constexpr SettingKey kOdometerStartKey{"ODOMETER_START", "", ""};
// "time" (what the program has always done) or "stop".
inline constexpr SettingKey kTrackSplitKey{"TRACK_SPLIT", "time", "time"};
inline constexpr SettingKey kTrackStopTimeKey{"TRACK_STOP_TIME", "300", "300"};
inline constexpr SettingKey kAutoUsageKey{"AUTO_USAGE", "0", "0"};
// How long the car must stand still, in seconds, for the map and the details
// to mark a stop (tracks/Motion.h).
inline constexpr SettingKey kStopMarkTimeKey{"STOP_MARK_TIME", "120", "120"};
// The trip library: "0" turns it off; LIBRARY_PATH empty is the default place
// (library/LibraryPath.h).
inline constexpr SettingKey kLibraryKey{"LIBRARY", "1", "1"};
inline constexpr SettingKey kLibraryPathKey{"LIBRARY_PATH", "", ""};
// The business year's first month, 1-12.
inline constexpr SettingKey kBusinessYearStartKey{"BUSINESS_YEAR_START", "1", "1"};
// "corporation" (법인명, 사업연도) or "individual" (상호, 과세기간).
inline constexpr SettingKey kTaxpayerKey{"TAXPAYER", "corporation", "corporation"};

// Fixes dated 1024 GPS weeks early are moved forward ("0" turns it off).
inline constexpr SettingKey kWeekRolloverKey{"GPS_WEEK_ROLLOVER", "1", "1"};
// The port search goes on to generic MediaTek loggers ("0" turns it off).
inline constexpr SettingKey kMtkSearchKey{"MTK_SEARCH", "1", "1"};

inline constexpr std::string_view kTrackSplitTime = "time";
inline constexpr std::string_view kTrackSplitStop = "stop";
inline constexpr std::int32_t kDefaultStopTime = 300;
inline constexpr std::string_view kTaxpayerCorporation = "corporation";
inline constexpr std::string_view kTaxpayerIndividual = "individual";

struct ExtendedSettings {
    VehicleData vehicle;
    TrackSplit split;
    bool autoUsage = false;                            // AUTO_USAGE=1
    bool libraryEnabled = true;                        // LIBRARY, unless 0
    std::string libraryPath;                           // LIBRARY_PATH
    int businessYearStart = 1;                         // BUSINESS_YEAR_START
    Taxpayer taxpayer = Taxpayer::Corporation;         // TAXPAYER
    std::int32_t stopMarkTime = kDefaultStopMarkTime;  // STOP_MARK_TIME
    bool weekRollover = true;                          // GPS_WEEK_ROLLOVER, unless 0
    bool mtkSearch = true;                             // MTK_SEARCH, unless 0

    bool operator==(const ExtendedSettings&) const = default;
};

// "stop" (any case, blanks around it allowed) is the stop rule; anything else
// is the time rule, so a file without the key changes nothing.
TrackSplitMode ParseTrackSplit(std::string_view text);
// The seconds at the start of the text; none, or less than one second (which
// would make every fix a stop of its own), gives the default 300.
std::int32_t ParseStopTime(std::string_view text);
// The seconds at the start of the text; none, or less than one second, gives
// the default 120.
std::int32_t ParseStopMarkTime(std::string_view text);
// "1" (the number at the start of the text is not 0) switches it on.
bool ParseAutoUsage(std::string_view text);
// On unless the number at the start of the text is 0 ("0", "00"): an empty
// value keeps the default.
bool ParseLibraryEnabled(std::string_view text);
// On unless the number at the start of the text is 0 (GPS_WEEK_ROLLOVER,
// MTK_SEARCH); an empty value keeps the default.
bool ParseSwitchOn(std::string_view text);
// A month 1-12; anything else is January.
int ParseBusinessYearStart(std::string_view text);
// "individual" (any case, blanks around it allowed); anything else is a
// corporation, the default.
Taxpayer ParseTaxpayer(std::string_view text);

ExtendedSettings LoadExtendedSettings(const SettingsFile& file);

}  // namespace movra
