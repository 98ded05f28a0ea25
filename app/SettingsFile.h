#pragma once

// The settings file "Setting.ini": the report's vehicle and driver data, the
// track cut time and, later, the service addresses. It follows the Windows
// profile-file rules so a file written by either program reads the same in the
// other: every key sits in the section with the empty name ("[]"), names of
// sections and keys compare without regard to case, blanks around keys and
// values do not count, a value in quotes loses them, and the file is CP949.
//
// Writing changes only the line of the key written; every other line and
// section of the file stays byte for byte as it was.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tracks/SettingsRecord.h"

namespace movra {

inline constexpr std::string_view kSettingsFileName = "Setting.ini";
inline constexpr std::string_view kSettingsSection = "";

struct SettingKey {
    std::string_view key;
    std::string_view readDefault;  // when the file or the key is missing
    std::string_view emptyValue;   // what the settings dialog writes for an empty box
};

// "EMPOLYEE" is spelled as the files have always spelled it.
inline constexpr SettingKey kCarMileageKey{"CAR_MILEAGE", "0.0", "0.0"};
inline constexpr SettingKey kOilBillKey{"OIL_BILL", "0", "0"};
inline constexpr SettingKey kEmployeeNumberKey{"EMPOLYEE_NUM", "-", "-"};
inline constexpr SettingKey kEmployeeNameKey{"EMPOLYEE_NAME", "-", "-"};
inline constexpr SettingKey kTrackCutTimeKey{"TRACK_CUT_TIME", "3600", "0"};
// In the order the settings dialog reads and writes them.
inline constexpr std::array<SettingKey, 5> kRecordSettingKeys = {
    kCarMileageKey, kOilBillKey, kEmployeeNumberKey, kEmployeeNameKey, kTrackCutTimeKey};

// Values are cut to this many characters when read.
inline constexpr std::size_t kMaxSettingCharacters = 1022;

// Where the file lives: $MOVRA_CONFIG_DIR when set; else the executable's
// folder when the program may write there; else $XDG_CONFIG_HOME/MovraViewer
// (or ~/.config/MovraViewer).
struct SettingsLocation {
    std::string configDir;      // MOVRA_CONFIG_DIR
    std::string executableDir;  // folder of the running program, empty if unknown
    bool executableDirWritable = false;
    std::string xdgConfigHome;  // XDG_CONFIG_HOME
    std::string home;           // HOME
};
std::string SettingsDirectory(const SettingsLocation& where);
SettingsLocation CurrentSettingsLocation();  // from the environment and /proc/self/exe
std::string DefaultSettingsFilePath();

// The profile rules on the raw (CP949) bytes of a file. Keys and section names
// are ASCII; values are bytes as they stand in the file.
std::optional<std::string> FindProfileValue(std::string_view file, std::string_view section,
                                            std::string_view key);
std::string SetProfileValue(std::string_view file, std::string_view section, std::string_view key,
                            std::string_view value);

class SettingsFile {
public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}
    static SettingsFile Default() { return SettingsFile(DefaultSettingsFilePath()); }

    const std::string& path() const { return path_; }

    // The value (UTF-8) of `key` in the empty-named section, cut to 1022
    // characters; `defaultValue` when the file or the key is missing; empty
    // when the key is there with an empty value.
    std::string Read(std::string_view key, std::string_view defaultValue) const;

    // Sets `key` to `value` in the empty-named section, creating the file (and
    // its folder) when missing. The file is replaced only once the new one is
    // complete. False when the file could not be read or written.
    bool Write(std::string_view key, std::string_view value) const;

    // The record from the five keys: all zero first, then each non-empty value
    // (the default for a missing one) converted into its field. Texts are cut to
    // their fields at a character boundary, as the .dat head will hold them.
    void Load(SettingsRecord& record) const;

private:
    std::string path_;
};

// The record from the five values (`text` gives each key's value, nullopt for
// one that is missing): all zero first, then each non-empty value (the key's
// default for a missing one) in its field, cut to what the fields hold.
SettingsRecord RecordFromValues(
    const std::function<std::optional<std::string>(std::string_view key)>& text);

// The same on the program's settings file (DefaultSettingsFilePath()).
std::string ReadSetting(std::string_view key, std::string_view defaultValue);
bool WriteSetting(std::string_view key, std::string_view value);
void LoadSettings(SettingsRecord& record);

}  // namespace movra
