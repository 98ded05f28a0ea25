/*
 * Turns the raw Setting.ini texts of the extended keys into typed values: LoadExtendedSettings
 * reads each key through SettingsFile::Read and hands the text to one parser per key. Every parser
 * falls back to a fixed value on text it cannot use, so a bad entry never fails the load; the stop
 * time and business year parsers also trace the rejected text.
 */
#include "app/ExtendedSettings.h"

#include "base/TextNumbers.h"
#include "base/Trace.h"

namespace movra {

namespace {

// The text, blanks around it dropped, is `word` in any case (ASCII).
bool IsWord(std::string_view text, std::string_view word) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the text is folded to lower case by setting bit 0x20, so `word` must be given in
        // lower case; " STOP " matches "stop".
        if ((text[i] | 0x20) != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

TrackSplitMode ParseTrackSplit(std::string_view text) {
    return IsWord(text, kTrackSplitStop) ? TrackSplitMode::Stop : TrackSplitMode::Time;
}

std::int32_t ParseStopTime(std::string_view text) {
    const std::int32_t seconds = LeadingInt32(text);
    // Anything below one second falls back: "0" or "-5" gives kDefaultStopTime, with a trace line
    // quoting the text.
    if (seconds < 1) {
        tracef("TRACK_STOP_TIME \"%.*s\" is no time; %d s is used\r\n",
               static_cast<int>(text.size()), text.data(), static_cast<int>(kDefaultStopTime));
        return kDefaultStopTime;
    }
    return seconds;
}

std::int32_t ParseStopMarkTime(std::string_view text) {
    const std::int32_t seconds = LeadingInt32(text);
    // Same lower bound as the stop time, but a rejected value leaves no trace.
    if (seconds < 1) {
        return kDefaultStopMarkTime;
    }
    return seconds;
}

bool ParseAutoUsage(std::string_view text) {
    return LeadingInt32(text) != 0;
}

bool ParseLibraryEnabled(std::string_view text) {
    std::string_view digits = text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    // A value that is empty or has no digit first after leading blanks counts as on, so "yes"
    // stays on and only a leading number such as "0" can turn it off.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
        return true;
    }
    return LeadingInt32(text) != 0;
}

int ParseBusinessYearStart(std::string_view text) {
    const std::int32_t month = LeadingInt32(text);
    // Months outside 1-12 fall back to January: "13" or "0" gives 1, with a trace.
    if (month < 1 || month > 12) {
        tracef("BUSINESS_YEAR_START \"%.*s\" is no month; January is used\r\n",
               static_cast<int>(text.size()), text.data());
        return 1;
    }
    return month;
}

bool ParseSwitchOn(std::string_view text) {
    return ParseLibraryEnabled(text);
}

Taxpayer ParseTaxpayer(std::string_view text) {
    return IsWord(text, kTaxpayerIndividual) ? Taxpayer::Individual : Taxpayer::Corporation;
}

// Each key is read with its own readDefault, so a missing key goes through the same parser as its
// default text.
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
    settings.libraryEnabled = ParseLibraryEnabled(read(kLibraryKey));
    settings.libraryPath = read(kLibraryPathKey);
    settings.businessYearStart = ParseBusinessYearStart(read(kBusinessYearStartKey));
    settings.taxpayer = ParseTaxpayer(read(kTaxpayerKey));
    settings.weekRollover = ParseSwitchOn(read(kWeekRolloverKey));
    settings.mtkSearch = ParseSwitchOn(read(kMtkSearchKey));
    settings.stopMarkTime = ParseStopMarkTime(read(kStopMarkTimeKey));
    return settings;
}

}  // namespace movra
