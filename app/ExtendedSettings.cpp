#include "app/ExtendedSettings.h"

#include "base/TextNumbers.h"
#include "base/Trace.h"

namespace movra {

TrackSplitMode ParseTrackSplit(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (text.size() != kTrackSplitStop.size()) {
        return TrackSplitMode::Time;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] | 0x20) != kTrackSplitStop[i]) {
            return TrackSplitMode::Time;
        }
    }
    return TrackSplitMode::Stop;
}

std::int32_t ParseStopTime(std::string_view text) {
    const std::int32_t seconds = LeadingInt32(text);
    if (seconds < 1) {
        tracef("TRACK_STOP_TIME \"%.*s\" is no time; %d s is used\r\n",
               static_cast<int>(text.size()), text.data(), static_cast<int>(kDefaultStopTime));
        return kDefaultStopTime;
    }
    return seconds;
}

bool ParseAutoUsage(std::string_view text) {
    return LeadingInt32(text) != 0;
}

ExtendedSettings LoadExtendedSettings(const SettingsFile& file) {
    ExtendedSettings settings;
    const auto read = [&file](const SettingKey& key) {
        return file.Read(key.key, key.readDefault);
    };
    settings.vehicle.corpName = read(kCorpNameKey);
    settings.vehicle.bizRegNum = read(kBizRegNumKey);
    settings.vehicle.department = read(kDepartmentKey);
    settings.vehicle.carModel = read(kCarModelKey);
    settings.vehicle.carNumber = read(kCarNumberKey);
    settings.vehicle.odometerStart = read(kOdometerStartKey);
    settings.split.mode = ParseTrackSplit(read(kTrackSplitKey));
    settings.split.stopTime = ParseStopTime(read(kTrackStopTimeKey));
    settings.autoUsage = ParseAutoUsage(read(kAutoUsageKey));
    return settings;
}

}  // namespace movra
