#pragma once

// The settings that came after the Windows program: the vehicle data of the
// business-vehicle log, the rule that cuts a download into tracks, and whether
// usage and purpose are filled in from remembered places. They live in
// Setting.ini beside the others (same empty-named section, same rules) but
// never in the SettingsRecord, whose 1548 bytes are the head of every .dat
// file and stay as the Windows program reads them.

#include <cstdint>
#include <string_view>

#include "app/SettingsFile.h"
#include "tracks/Conversion.h"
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

inline constexpr std::string_view kTrackSplitTime = "time";
inline constexpr std::string_view kTrackSplitStop = "stop";
inline constexpr std::int32_t kDefaultStopTime = 300;

struct ExtendedSettings {
    VehicleData vehicle;
    TrackSplit split;
    bool autoUsage = false;  // AUTO_USAGE=1

    bool operator==(const ExtendedSettings&) const = default;
};

// "stop" (any case, blanks around it allowed) is the stop rule; anything else
// is the time rule, so a file without the key changes nothing.
TrackSplitMode ParseTrackSplit(std::string_view text);
// The seconds at the start of the text; none, or less than one second (which
// would make every fix a stop of its own), gives the default 300.
std::int32_t ParseStopTime(std::string_view text);
// "1" (the number at the start of the text is not 0) switches it on.
bool ParseAutoUsage(std::string_view text);

ExtendedSettings LoadExtendedSettings(const SettingsFile& file);

}  // namespace movra
