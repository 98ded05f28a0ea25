#pragma once

// The one reader and writer of the user's settings: the settings file
// "Setting.ini" (the driving record's five values, the map and address
// service, the later settings) and the per-user profile (the port choice and
// what the user made of the main window). Nobody else opens either: the
// settings dialog is handed a SettingsForm and hands one back, the window asks
// here for its map tiles and its remembered size, and the rule of which keys an
// OK writes lives in Save alone.
//
// The file is found anew for every read and write (SettingsFile::Default()),
// as it always was: the folder may change while the program runs (a test, or
// MOVRA_CONFIG_DIR set for a child), and a value written by the settings
// dialog of another program instance is read at the next use.
//
// In memory the store keeps the settings the program works with: the record
// (which a loaded .dat file replaces until the program ends, as the Windows
// program did) and the later settings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ExtendedSettings.h"
#include "app/Profile.h"
#include "app/SettingsFile.h"
#include "app/TileCache.h"
#include "tracks/SettingsRecord.h"

namespace movra {

// Settings of the map page and its tile route, read from the settings file.
inline constexpr const char* kMapUrlSetting = "MAP_URL";
inline constexpr const char* kMapTileUrlSetting = "MAP_TILE_URL";
inline constexpr const char* kMapTileAttributionSetting = "MAP_TILE_ATTRIBUTION";
inline constexpr const char* kDefaultTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

// What the settings dialog shows, and what it hands back on OK: the text of
// every box that belongs to the settings file, by key, as it stands in the box
// (a choice box as the text the file takes: "time" or "stop", "0" or "1"), and
// the connection choice of the profile.
struct SettingsForm {
    std::map<std::string, std::string, std::less<>> texts;
    bool autoFindPort = true;  // the first connection option (search all ports)
    std::string manualPort;    // the port chosen in the list (kept with either option)

    // The text of `key`; empty when the form has none.
    std::string Text(std::string_view key) const;
    bool operator==(const SettingsForm&) const = default;
};

// One value of the settings file as an OK hands it on: the text the file
// takes, and whether the user changed it from what the dialog showed.
struct SettingValue {
    std::string key;
    std::string value;
    bool changed = true;

    bool operator==(const SettingValue&) const = default;
};

// An OK of the settings dialog as the program takes it: the record, the later
// settings, the connection choice, and every value of the settings file in the
// order the file gets them.
struct SettingsChoice {
    SettingsRecord settings;
    bool autoFindPort = true;
    std::string manualPort;
    ExtendedSettings extended;
    std::vector<SettingValue> fileValues;
};

// The map page's settings.
struct MapTileValues {
    std::string tileUrl = kDefaultTileUrl;  // empty: a plain background
    std::string attribution;                // empty: the page's own notice
    std::uint64_t cacheLimitBytes = kDefaultTileCacheMegabytes * 1024 * 1024;  // 0: none kept
    bool operator==(const MapTileValues&) const = default;
};

// The main window as the user left it, kept in the profile's group "Window".
struct WindowState {
    std::string geometry;         // the window system's bytes; empty: none kept
    std::optional<double> split;  // the map's share of the width; none: the usual
    std::map<int, int> columnWidths;

    // The shares a split may take: neither the map nor the panel vanishes.
    static constexpr double kNarrowestShare = 0.1;
    static double ClampSplit(double share);
    bool operator==(const WindowState&) const = default;
};

class SettingsStore {
public:
    // The profile is the platform's (QSettings in the program, a map in the
    // tests). `file` names the settings file; without it the program's
    // settings file is found anew for every use.
    explicit SettingsStore(Profile& profile, std::optional<std::string> file = std::nullopt);

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The settings file in use now.
    SettingsFile File() const;

    // Reads the record and the later settings into memory.
    void Load();

    // The settings the program works with.
    const SettingsRecord& record() const { return record_; }
    const ExtendedSettings& extended() const { return extended_; }

    // A loaded .dat file brings the record of the computer that saved it, its
    // track cut time included; it holds until the program ends, and the
    // settings file is not written. A changed cut time goes into the trace:
    // the next logger read is cut by it.
    void TakeRecordOfLoadedFile(const SettingsRecord& record);

    // The connection choice of the profile.
    bool AutoFindPort() const;
    std::string ManualPort() const;

    // The address service (GEOCODE_URL, GEOCODE_KEY), read now.
    std::string GeocodeUrl() const;
    std::string GeocodeKey() const;
    // The map page (MAP_URL: empty for the program's own page) and its tiles.
    std::string MapPageUrl() const;
    MapTileValues MapTiles() const;

    // ---- The settings dialog ----

    // What the dialog shows: every box's value as the file has it (its
    // default when the file has none) and the profile's connection choice.
    SettingsForm Form() const;

    // How an OK with `edited` is taken, `shown` being what the dialog showed:
    // an empty box gets its empty value ("0.0", "-", ...), the address and map
    // boxes and the later settings lose blanks around them, and a value is
    // changed when it differs from the one shown. A key the edited form does
    // not hold stays as shown.
    SettingsChoice Choose(const SettingsForm& shown, const SettingsForm& edited) const;

    // Writes an OK: the record's five values always (as the Windows program
    // did), every other value only when the user changed it, so that defaults
    // (and the built-in key) are never pinned into a file the Windows program
    // shares; then the two profile values. False when the settings file could
    // not be written (the profile still is).
    bool Save(const SettingsChoice& choice);

    // The OK's choice becomes the settings in memory.
    void Apply(const SettingsChoice& choice);

    // ---- The main window ----
    WindowState ReadWindowState() const;
    void WriteWindowState(const WindowState& state);

private:
    Profile& profile_;
    std::optional<std::string> file_;
    SettingsRecord record_;
    ExtendedSettings extended_;
};

}  // namespace movra
