/*
 * Reads and writes the settings file and the profile, and keeps the record and the later settings
 * in memory. One table of form keys drives the dialog: Form reads each key, Choose turns the
 * returned texts into file values and marks which changed, and Save writes the record keys always
 * and the others only when changed. The expected order is Form, then the dialog, then Choose with
 * the shown and edited forms, then Save and Apply. The window's geometry, split share and column
 * widths live in the profile's Window group.
 */
#include "app/SettingsStore.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "app/TileCache.h"
#include "base/TextNumbers.h"
#include "base/Trace.h"
#include "geocode/GeocodeConfig.h"

namespace movra {

namespace {

constexpr const char* kWindowSection = "Window";
constexpr const char* kGeometryKey = "geometry";
// The map's share of the width, read back only when strictly between 0 and 1.
constexpr const char* kSplitKey = "mapShare";
constexpr const char* kColumnsKey = "trackColumnWidths";

// How an OK takes a box's text.
enum class BoxRule {
    Record,    // as typed; empty gets the key's empty value
    Service,   // blanks around it dropped; empty stays empty (a plain map, no key)
    Extended,  // blanks around it dropped; empty gets the key's empty value
    Choice,    // a choice box's value, as handed back
};

// readDefault is what Form shows when the file lacks the key; emptyValue is what an empty box
// becomes on OK under every rule but Service.
struct FormKey {
    std::string_view key;
    std::string_view readDefault;
    std::string_view emptyValue;
    BoxRule rule;
};

// Every value of the settings file that the settings dialog shows, in the
// order an OK writes them.
const std::array<FormKey, 17>& FormKeys() {
    // Built once on first use. The 17 rows are the five record keys, the three service keys with
    // no empty value, seven extended keys and the two choice boxes. Save writes in this order, and
    // Choose keeps string_views into these rows in its map, which the static lifetime keeps valid.
    static const std::array<FormKey, 17> keys = [] {
        const auto record = [](const SettingKey& k) {
            return FormKey{k.key, k.readDefault, k.emptyValue, BoxRule::Record};
        };
        const auto extended = [](const SettingKey& k) {
            return FormKey{k.key, k.readDefault, k.emptyValue, BoxRule::Extended};
        };
        const auto choice = [](const SettingKey& k) {
            return FormKey{k.key, k.readDefault, k.emptyValue, BoxRule::Choice};
        };
        return std::array<FormKey, 17>{
            record(kCarMileageKey),
            record(kOilBillKey),
            record(kEmployeeNumberKey),
            record(kEmployeeNameKey),
            record(kTrackCutTimeKey),
            FormKey{kMapTileUrlSetting, kDefaultTileUrl, "", BoxRule::Service},
            FormKey{kGeocodeUrlSetting, kDefaultGeocodeUrl, "", BoxRule::Service},
            FormKey{kGeocodeKeySetting, kDefaultGeocodeKey, "", BoxRule::Service},
            extended(kCorpNameKey),
            extended(kBizRegNumKey),
            extended(kDepartmentKey),
            extended(kCarModelKey),
            extended(kCarNumberKey),
            extended(kOdometerStartKey),
            extended(kTrackStopTimeKey),
            choice(kTrackSplitKey),
            choice(kAutoUsageKey),
        };
    }();
    return keys;
}

// Drops blanks at both ends, so "  ab \n" gives "ab"; text of blanks only, such as " \t", gives an
// empty string.
std::string Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// The value the file gets for a box's text.
std::string FileValue(const FormKey& key, std::string_view text) {
    // Example: an Extended box holding "   " trims to empty and takes the key's empty value; a
    // Service box holding the same stays empty; a Record box holding " 5 " is kept with its
    // blanks.
    std::string value = key.rule == BoxRule::Record || key.rule == BoxRule::Choice
                            ? std::string(text)
                            : Trimmed(text);
    if (value.empty() && key.rule != BoxRule::Service) {
        value = std::string(key.emptyValue);
    }
    return value;
}

bool IsRecordKey(std::string_view key) {
    return std::any_of(kRecordSettingKeys.begin(), kRecordSettingKeys.end(),
                       [&](const SettingKey& k) { return k.key == key; });
}

// Only a whole text that is one int counts: "12" gives 12 and "-3" gives -3, while "12x", "", "+3"
// and out-of-range values give nothing.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string SettingsForm::Text(std::string_view key) const {
    const auto found = texts.find(key);
    return found == texts.end() ? std::string() : found->second;
}

double WindowState::ClampSplit(double share) {
    return std::clamp(share, kNarrowestShare, 1.0 - kNarrowestShare);
}

SettingsStore::SettingsStore(Profile& profile, std::optional<std::string> file)
    : profile_(profile), file_(std::move(file)) {}

SettingsFile SettingsStore::File() const {
    return file_ ? SettingsFile(*file_) : SettingsFile::Default();
}

void SettingsStore::Load() {
    const SettingsFile file = File();
    file.Load(record_);
    extended_ = LoadExtendedSettings(file);
}

void SettingsStore::TakeRecordOfLoadedFile(const SettingsRecord& record) {
    // Traces only when the cut time differs; the whole record is replaced either way, and nothing
    // is written to the file.
    if (record.trackCutTime != record_.trackCutTime) {
        tracef("the loaded file's settings change the track cut time from %d s to %d s\r\n",
               static_cast<int>(record_.trackCutTime), static_cast<int>(record.trackCutTime));
    }
    record_ = record;
}

// An absent profile value reads as 0, so the search over all ports stays the choice until the user
// picks otherwise.
bool SettingsStore::AutoFindPort() const {
    // The option index: 0 is the search over all ports.
    return profile_.ReadInt(kProfileSection, kProfileAutoFindingComport, 0) == 0;
}

std::string SettingsStore::ManualPort() const {
    return profile_.ReadString(kProfileSection, kProfileManualComport, kDefaultManualPort);
}

std::string SettingsStore::GeocodeUrl() const {
    return File().Read(kGeocodeUrlSetting, kDefaultGeocodeUrl);
}

std::string SettingsStore::GeocodeKey() const {
    return File().Read(kGeocodeKeySetting, kDefaultGeocodeKey);
}

std::string SettingsStore::MapPageUrl() const {
    return Trimmed(File().Read(kMapUrlSetting, ""));
}

MapTileValues SettingsStore::MapTiles() const {
    const SettingsFile file = File();
    MapTileValues tiles;
    tiles.tileUrl = Trimmed(file.Read(kMapTileUrlSetting, kDefaultTileUrl));
    tiles.attribution = Trimmed(file.Read(kMapTileAttributionSetting, ""));
    // An absent or empty cache setting gives the default limit without a trace; any other
    // non-number is traced first.
    tiles.cacheLimitBytes = TileCacheLimitFromSetting(file.Read(kMapTileCacheSetting, ""));
    return tiles;
}

// Each box first gets the file's raw text or the key's read default; the two choice boxes are then
// overwritten below.
SettingsForm SettingsStore::Form() const {
    const SettingsFile file = File();
    SettingsForm form;
    for (const FormKey& key : FormKeys()) {
        form.texts[std::string(key.key)] = file.Read(key.key, key.readDefault);
    }
    // The choice boxes show what the program makes of the file's text.
    const ExtendedSettings extended = LoadExtendedSettings(file);
    // Any mode other than Stop shows as the time text, so a file value the parser does not know
    // shows as what the program will use.
    form.texts[std::string(kTrackSplitKey.key)] = extended.split.mode == TrackSplitMode::Stop
                                                      ? std::string(kTrackSplitStop)
                                                      : std::string(kTrackSplitTime);
    form.texts[std::string(kAutoUsageKey.key)] = extended.autoUsage ? "1" : "0";
    form.autoFindPort = AutoFindPort();
    form.manualPort = ManualPort();
    return form;
}

// Both the shown and the edited text pass through FileValue before they are compared, so only
// differences that survive normalizing count. Example: an Extended box shown as "Acme" and sent
// back as " Acme " gives "Acme" both times and stays unchanged; a key missing from the edited form
// takes the shown value.
SettingsChoice SettingsStore::Choose(const SettingsForm& shown, const SettingsForm& edited) const {
    SettingsChoice choice;
    choice.autoFindPort = edited.autoFindPort;
    choice.manualPort = edited.manualPort;
    std::map<std::string_view, std::string> values;
    for (const FormKey& key : FormKeys()) {
        const auto typed = edited.texts.find(key.key);
        const std::string before = FileValue(key, shown.Text(key.key));
        std::string value = typed == edited.texts.end() ? before : FileValue(key, typed->second);
        // The record's values are written on every OK, changed or not.
        const bool changed = key.rule == BoxRule::Record || value != before;
        values[key.key] = value;
        choice.fileValues.push_back({std::string(key.key), std::move(value), changed});
    }
    choice.settings = RecordFromValues(
        [&](std::string_view key) { return std::optional<std::string>(values[key]); });
    // The settings the dialog does not show stay as the file has them.
    choice.extended = LoadExtendedSettings(File());
    // Only these vehicle fields, the split mode, the stop time and the auto usage flag are
    // replaced; every other field keeps the file's value.
    VehicleData& vehicle = choice.extended.vehicle;
    vehicle.corpName = values[kCorpNameKey.key];
    vehicle.bizRegNum = values[kBizRegNumKey.key];
    vehicle.department = values[kDepartmentKey.key];
    vehicle.carModel = values[kCarModelKey.key];
    vehicle.carNumber = values[kCarNumberKey.key];
    vehicle.odometerStart = values[kOdometerStartKey.key];
    choice.extended.split.mode = ParseTrackSplit(values[kTrackSplitKey.key]);
    choice.extended.split.stopTime = ParseStopTime(values[kTrackStopTimeKey.key]);
    choice.extended.autoUsage = ParseAutoUsage(values[kAutoUsageKey.key]);
    return choice;
}

// Writes follow the order of fileValues, and each Write is called before the status is combined,
// so a failed write does not stop the later ones. A record key is written even when its changed
// flag is false.
bool SettingsStore::Save(const SettingsChoice& choice) {
    const SettingsFile file = File();
    bool written = true;
    for (const SettingValue& value : choice.fileValues) {
        if (IsRecordKey(value.key) || value.changed) {
            written = file.Write(value.key, value.value) && written;
        }
    }
    // The option index: 0 is the search over all ports. The port chosen in
    // the list is kept with either option.
    profile_.WriteInt(kProfileSection, kProfileAutoFindingComport, choice.autoFindPort ? 0 : 1);
    profile_.WriteString(kProfileSection, kProfileManualComport, choice.manualPort);
    return written;
}

void SettingsStore::Apply(const SettingsChoice& choice) {
    record_ = choice.settings;
    extended_ = choice.extended;
}

WindowState SettingsStore::ReadWindowState() const {
    WindowState state;
    state.geometry = profile_.ReadBytes(kWindowSection, kGeometryKey).value_or(std::string());
    const std::optional<double> share = profile_.ReadDouble(kWindowSection, kSplitKey);
    // A share of 0, 1 or beyond, or an absent one, leaves split empty; one in range is still
    // clamped, so 0.05 becomes 0.1.
    if (share && *share > 0.0 && *share < 1.0) {
        state.split = WindowState::ClampSplit(*share);
    }
    // "column=width" pairs; anything else in the profile is passed over.
    for (const std::string& pair : profile_.ReadList(kWindowSection, kColumnsKey)) {
        const std::size_t at = pair.find('=');
        if (at == std::string::npos) {
            continue;
        }
        const std::optional<int> column = WholeNumber(std::string_view(pair).substr(0, at));
        const std::optional<int> width = WholeNumber(std::string_view(pair).substr(at + 1));
        // Example: "3=120" sets column 3 to 120; "3=", "x=5", "-1=50" and "2=20000" are dropped,
        // and a later pair for the same column replaces an earlier one.
        if (column && width && *column >= 0 && *width >= 0 && *width <= 10000) {
            state.columnWidths[*column] = *width;
        }
    }
    return state;
}

void SettingsStore::WriteWindowState(const WindowState& state) {
    profile_.WriteBytes(kWindowSection, kGeometryKey, state.geometry);
    if (state.split) {
        profile_.WriteDouble(kWindowSection, kSplitKey, WindowState::ClampSplit(*state.split));
    } else {
        profile_.Remove(kWindowSection, kSplitKey);
    }
    std::vector<std::string> pairs;
    // The map yields columns in ascending order, so {2: 80, 0: 150} is written as "0=150", "2=80".
    for (const auto& [column, width] : state.columnWidths) {
        pairs.push_back(std::to_string(column) + "=" + std::to_string(width));
    }
    profile_.WriteList(kWindowSection, kColumnsKey, pairs);
}

}  // namespace movra
