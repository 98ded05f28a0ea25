/*
 * Parses and runs `movra library` and `movra stats`, and builds the hook that stores tracks read
 * by read, decode or convert in the trip library. ParseLibraryCommandLine turns the arguments into
 * a LibraryCommandLine and checks each option against the action it follows. RunLibraryCommand
 * then loads the settings, opens the library (except for import, which opens it only once tracks
 * are in hand) and dispatches to one Run function per action. Library failures are shown by Tell
 * as a Korean line and an English line on stderr and give kExitFailed. Command-line errors give
 * kExitUsage.
 */
#include "cli/LibraryCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/ExtendedSettings.h"
#include "app/LibrarySettings.h"
#include "app/UserInterface.h"
#include "base/LocalTime.h"
#include "base/Trace.h"
#include "cli/CommandLine.h"
#include "cli/TerminalUi.h"
#include "library/TripLibrary.h"
#include "library/TripStatistics.h"
#include "tracks/Conversion.h"
#include "tracks/DriveScan.h"
#include "tracks/GpxFile.h"
#include "tracks/LogFile.h"
#include "tracks/VehicleLogXlsx.h"

namespace movra::cli {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCaption = "운행기록 보관함";

// ---- The command line ----

enum ActionBit : unsigned {
    // One bit per library action. Option::actions is an OR of these bits and says which actions
    // accept the option.
    kImport = 1u << 0,
    kTrips = 1u << 1,
    kLabel = 1u << 2,
    kOdometer = 1u << 3,
    kLog = 1u << 4,
    kCheck = 1u << 5,
    kBackup = 1u << 6,
    kDelete = 1u << 7,
    kRestore = 1u << 8,
    kVehicles = 1u << 9,
    kVehicle = 1u << 10,
    kReadings = 1u << 11,
};

struct Action {
    const char* word;
    LibraryAction action;
    unsigned bit;
};

// The first non-flag argument must match one of these words exactly. The matching row's action is
// stored in the command, and its bit gates every later option.
constexpr Action kActions[] = {
    {"import", LibraryAction::Import, kImport},
    {"trips", LibraryAction::Trips, kTrips},
    {"label", LibraryAction::Label, kLabel},
    {"odometer", LibraryAction::Odometer, kOdometer},
    {"vehicle-log", LibraryAction::VehicleLog, kLog},
    {"check", LibraryAction::Check, kCheck},
    {"backup", LibraryAction::Backup, kBackup},
    {"delete", LibraryAction::Delete, kDelete},
    {"restore", LibraryAction::Restore, kRestore},
    {"vehicles", LibraryAction::Vehicles, kVehicles},
    {"vehicle", LibraryAction::Vehicle, kVehicle},
    {"readings", LibraryAction::Readings, kReadings},
};

struct Option {
    const char* name;
    bool takesValue;
    bool emptyAllowed;  // an empty value means something ("--usage ''" clears it)
    unsigned actions;
};

// --model appears under two actions with two meanings. After import it is the memory model for
// decoding an image; after vehicle it is the vehicle's model text. The parser stores them in
// different fields.
constexpr Option kOptions[] = {
    {"--vehicle", true, false, kImport | kTrips | kOdometer | kLog | kReadings},
    {"--model", true, false, kImport | kVehicle},
    {"--no-geocode", false, false, kImport},
    {"--from", true, false, kTrips | kLog},
    {"--to", true, false, kTrips | kLog},
    {"--json", false, false, kTrips | kVehicles | kReadings},
    {"--deleted", false, false, kTrips},
    {"--usage", true, true, kLabel},
    {"--purpose", true, true, kLabel},
    {"--year", true, false, kLog},
    {"--business-year", true, false, kLog},
    {"--month", true, false, kLog},
    {"--yes", false, false, kDelete},
    {"--department", true, true, kVehicle},
    {"--driver", true, true, kVehicle},
    {"--odometer-start", true, false, kVehicle},
};

LibraryParse Refuse(std::string error) {
    return LibraryParse{std::nullopt, std::move(error)};
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The year must be exactly four digits and not before 1970. "1969", "24", "2024x" and "+024" are
// all refused.
std::optional<int> ParseYear(const std::string& text) {
    int year = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    if (text.size() != 4 || ec != std::errc() || end != text.data() + text.size() || year < 1970) {
        return std::nullopt;
    }
    return year;
}

// Trip IDs are positive 64-bit numbers. Zero, negative numbers, trailing text and an empty string
// are refused.
std::optional<std::int64_t> ParseId(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

// Gives tenths of a kilometre: "12345.6" becomes 123456 and "7" becomes 70. "12.", ".5", "1.25"
// and "-3" are refused.
std::optional<std::int64_t> ParseKilometres(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view tenth =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // At most twelve whole digits are allowed, so the value times ten stays far inside int64.
    // After the dot, exactly one digit is allowed.
    if (whole.empty() || whole.size() > 12 || !digits(whole) ||
        (dot != std::string_view::npos && (tenth.size() != 1 || !digits(tenth)))) {
        return std::nullopt;
    }
    std::int64_t km = 0;
    // The whole part is already known to be all digits and short, so this conversion succeeds and
    // its result is not checked.
    std::from_chars(whole.data(), whole.data() + whole.size(), km);
    return km * 10 + (tenth.empty() ? 0 : tenth[0] - '0');
}

LibraryParse ParseLibraryCommandLine(const std::vector<std::string>& arguments) {
    LibraryCommandLine command;
    std::vector<std::string> positional;
    const Action* action = nullptr;
    std::optional<std::string> year, businessYear, month;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // "help" is a help request only before the action word. After it, "help" is a positional,
        // and the action's own checks refuse or use it. --help and -h work anywhere.
        if (argument == "--help" || argument == "-h" || (action == nullptr && argument == "help")) {
            command.action = LibraryAction::Help;
            return LibraryParse{command, {}};
        }
        if (argument == "--trace") {
            command.trace = true;
            continue;
        }
        // The first argument that is neither a help word nor --trace must be an action. An option
        // seen before any action is refused.
        if (action == nullptr) {
            const auto found = std::find_if(std::begin(kActions), std::end(kActions),
                                            [&](const Action& a) { return argument == a.word; });
            if (found == std::end(kActions)) {
                return Refuse(argument.starts_with("-")
                                  ? "a library command comes first, not " + argument
                                  : "unknown library command " + argument);
            }
            action = found;
            command.action = found->action;
            continue;
        }
        if (argument == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1,
                              arguments.end());
            break;
        }
        // Words that do not start with "--", including single-dash words, collect as positionals.
        if (!argument.starts_with("--") || argument.size() == 2) {
            positional.push_back(argument);
            continue;
        }
        const OptionArgument word = SplitOption(argument);
        argument = word.name;
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                         [&](const Option& o) { return argument == o.name; });
        if (option == std::end(kOptions)) {
            return Refuse("unknown option " + argument);
        }
        // The option is checked against the action's bit, so the same name can be valid after one
        // action and refused after another.
        if ((option->actions & action->bit) == 0) {
            return Refuse(argument + " does not go with library " + action->word);
        }
        std::string value;
        if (option->takesValue) {
            const std::optional<std::string> given = OptionValue(word, arguments, i);
            // Options marked emptyAllowed accept an empty value, so "--usage ''" or "--driver ''"
            // can clear the field. For the others, an empty value counts as missing.
            if (!given || (given->empty() && !option->emptyAllowed)) {
                return Refuse(argument + " needs a value");
            }
            value = *given;
        } else if (word.inlineValue) {
            return Refuse(argument + " takes no value");
        }
        const std::string& name = argument;
        if (name == "--vehicle") {
            command.vehicle = value;
        } else if (name == "--model") {
            (action->action == LibraryAction::Import ? command.model
                                                     : command.vehicleModel.emplace()) = value;
        } else if (name == "--no-geocode") {
            command.noGeocode = true;
        } else if (name == "--from" || name == "--to") {
            const std::optional<CalendarDate> date = ParseDate(value);
            if (!date) {
                return Refuse(name + " " + Quoted(value) + " is not a date (YYYY-MM-DD)");
            }
            (name == "--from" ? command.from : command.to) = date;
        } else if (name == "--json") {
            command.json = true;
        } else if (name == "--deleted") {
            command.deleted = true;
        } else if (name == "--usage") {
            // Only the two known usage labels or an empty value are accepted. Anything else is
            // refused with the allowed words listed.
            if (!value.empty() && value != kUsageCommute && value != kUsageBusiness) {
                return Refuse("--usage must be " + std::string(kUsageCommute) + ", " +
                              std::string(kUsageBusiness) + " or empty, not " + Quoted(value));
            }
            command.usage = value;
        } else if (name == "--purpose") {
            command.purpose = value;
        } else if (name == "--year") {
            // The period options are only collected here. Which one was given is checked after the
            // loop, so their order on the line does not matter.
            year = value;
        } else if (name == "--business-year") {
            businessYear = value;
        } else if (name == "--month") {
            month = value;
        } else if (name == "--yes") {
            command.yes = true;
        } else if (name == "--department") {
            command.department = value;
        } else if (name == "--driver") {
            command.driver = value;
        } else if (name == "--odometer-start") {
            // The value is stored in tenths of a km, the same unit as the odometer readings.
            const std::optional<std::int64_t> tenths = ParseKilometres(value);
            if (!tenths) {
                return Refuse("--odometer-start " + Quoted(value) +
                              " is not a distance in km (like 12345.6)");
            }
            command.odometerStart = tenths;
        }
    }
    if (action == nullptr) {
        return Refuse("no library command given");
    }

    switch (command.action) {
        case LibraryAction::Import:
            if (positional.empty()) {
                return Refuse("library import needs at least one SOURCE");
            }
            command.sources = positional;
            break;
        case LibraryAction::Label:
        case LibraryAction::Delete:
        case LibraryAction::Restore:
            // label takes exactly one ID; delete and restore take one or more.
            if (positional.empty() ||
                (command.action == LibraryAction::Label && positional.size() != 1)) {
                return Refuse(command.action == LibraryAction::Label
                                  ? "library label takes one trip ID"
                                  : std::string("library ") + action->word + " needs trip IDs");
            }
            // Every ID is checked before the command is accepted, so one bad ID refuses the whole
            // line and nothing is acted on.
            for (const std::string& text : positional) {
                const std::optional<std::int64_t> id = ParseId(text);
                if (!id) {
                    return Refuse("ID " + Quoted(text) + " is not a trip number");
                }
                command.trips.push_back(*id);
            }
            // An empty --usage or --purpose still counts as given here, because the optional was
            // set. This is how a label is cleared.
            if (command.action == LibraryAction::Label && !command.usage && !command.purpose) {
                return Refuse("library label needs --usage or --purpose");
            }
            break;
        case LibraryAction::Odometer: {
            if (positional.size() != 2) {
                return Refuse("library odometer takes a DATE and a KM");
            }
            const std::optional<CalendarDate> day = ParseDate(positional[0]);
            if (!day) {
                return Refuse("DATE " + Quoted(positional[0]) + " is not a date (YYYY-MM-DD)");
            }
            const std::optional<std::int64_t> tenths = ParseKilometres(positional[1]);
            if (!tenths) {
                return Refuse("KM " + Quoted(positional[1]) +
                              " is not a distance in km (like 12345.6)");
            }
            command.day = *day;
            command.tenths = *tenths;
            break;
        }
        case LibraryAction::VehicleLog: {
            if (positional.size() != 1) {
                return Refuse("library vehicle-log writes one FILE.xlsx");
            }
            command.output = positional[0];
            // Counts the kinds of period given. --from and --to together count as one kind, so
            // they may go with each other but not with --year, --business-year or --month.
            const int periods = (year ? 1 : 0) + (businessYear ? 1 : 0) + (month ? 1 : 0) +
                                (command.from || command.to ? 1 : 0);
            if (periods != 1) {
                return Refuse(
                    "library vehicle-log needs one period: --year Y, --business-year Y, "
                    "--month YYYY-MM or --from DATE --to DATE");
            }
            if (year || businessYear) {
                const std::string& text = year ? *year : *businessYear;
                const std::optional<int> parsed = ParseYear(text);
                if (!parsed) {
                    return Refuse(std::string(year ? "--year " : "--business-year ") +
                                  Quoted(text) + " is not a year (like 2024)");
                }
                command.year = *parsed;
                command.period = year ? LogPeriodKind::Year : LogPeriodKind::BusinessYear;
            } else if (month) {
                // A month is checked by parsing its first day. The length must also be exactly
                // seven characters, so only the YYYY-MM form passes.
                const std::optional<CalendarDate> first = ParseDate(*month + "-01");
                if (month->size() != 7 || !first) {
                    return Refuse("--month " + Quoted(*month) + " is not a month (YYYY-MM)");
                }
                command.year = first->year;
                command.month = first->month;
                command.period = LogPeriodKind::Month;
            } else {
                // In the --from/--to case, giving only one of them is refused here.
                if (!command.from || !command.to) {
                    return Refuse("library vehicle-log needs both --from and --to");
                }
                if (*command.to < *command.from) {
                    return Refuse("--to " + DateText(*command.to) + " is before --from " +
                                  DateText(*command.from));
                }
                command.period = LogPeriodKind::Dates;
            }
            break;
        }
        case LibraryAction::Backup:
            if (positional.size() != 1) {
                return Refuse("library backup writes one FILE");
            }
            command.output = positional[0];
            break;
        // The vehicle NUMBER is optional. Without it, FindVehicle uses the settings' vehicle.
        case LibraryAction::Vehicle:
            if (positional.size() > 1) {
                return Refuse("library vehicle takes one NUMBER");
            }
            if (!positional.empty()) {
                command.vehicle = positional[0];
            }
            break;
        case LibraryAction::Trips:
            // For trips, either bound may be given alone; only a reversed pair is refused. The
            // case then falls through to the check that refuses positionals.
            if (command.from && command.to && *command.to < *command.from) {
                return Refuse("--to " + DateText(*command.to) + " is before --from " +
                              DateText(*command.from));
            }
            [[fallthrough]];
        // Check, Vehicles and Readings take no positionals. Neither does Trips, which falls
        // through to here.
        default:
            if (!positional.empty()) {
                return Refuse("unexpected argument " + positional.front());
            }
            break;
    }
    return LibraryParse{command, {}};
}

const char* LibraryUsageText() {
    return "usage:\n"
           "  movra library import [--vehicle NUMBER] [--model MODEL] [--no-geocode] SOURCE...\n"
           "        SOURCE: a .dat or GPX file, a logger's drive folder (with its track folder),\n"
           "        or a log memory image (with --model DIV3000|ZI-770|MTK, or a $PHLX dump)\n"
           "  movra library trips [--vehicle NUMBER] [--from DATE] [--to DATE] [--deleted] "
           "[--json]\n"
           "  movra library label ID [--usage TEXT] [--purpose TEXT]\n"
           "  movra library odometer [--vehicle NUMBER] DATE KM\n"
           "  movra library vehicle-log [--vehicle NUMBER]\n"
           "        (--year Y | --business-year Y | --month YYYY-MM | --from DATE --to DATE) "
           "FILE.xlsx\n"
           "  movra library check\n"
           "  movra library backup FILE\n"
           "  movra library delete ID... [--yes]\n"
           "  movra library restore ID...\n"
           "  movra library vehicles [--json]\n"
           "  movra library vehicle [NUMBER] [--model TEXT] [--department TEXT] [--driver TEXT]\n"
           "        [--odometer-start KM]\n"
           "  movra library readings [--vehicle NUMBER] [--json]\n"
           "DATE is YYYY-MM-DD in local time; --vehicle defaults to the settings' CAR_NUMBER.\n"
           "The library is $MOVRA_LIBRARY, else LIBRARY_PATH in Setting.ini, else\n"
           "$XDG_DATA_HOME/MovraViewer/library.sqlite.\n";
}

namespace {

// ---- Running ----

// A message as the program shows it: the Korean text, an English line under it.
void Tell(const std::string& korean, const std::string& english) {
    std::fprintf(stderr, "[%s] %s\n", kCaption, korean.c_str());
    if (!english.empty()) {
        std::fprintf(stderr, "movra: %s\n", english.c_str());
    }
    std::fflush(stderr);
}

// Every library error ends the command with kExitFailed after both of its lines are shown.
int Failed(const LibraryError& error) {
    Tell(error.message, error.english);
    return kExitFailed;
}

// The settings a library command works with.
struct Settings {
    // The extended settings are loaded first, then the record fields, both from the same default
    // settings file. Every command builds one Settings and passes it down.
    SettingsFile file = SettingsFile::Default();
    ExtendedSettings extended;
    SettingsRecord record;

    Settings() {
        extended = LoadExtendedSettings(file);
        file.Load(record);
    }
};

LibraryResult<std::unique_ptr<TripLibrary>> OpenLibrary(const Settings& settings) {
    const std::string path = LibraryFileFor(settings.extended, settings.file.path());
    trace("trip library: " + path + "\r\n");
    TripLibrary::Options options;
    // MOVRA_LIBRARY_BUSY_MS, when set, gives the wait on a busy library in milliseconds. atoi
    // gives 0 for text that is not a number, and a negative value is raised to 0.
    if (const char* wait = std::getenv("MOVRA_LIBRARY_BUSY_MS")) {
        options.busyTimeoutMs = std::max(0, std::atoi(wait));
    }
    return TripLibrary::Open(path, options);
}

// The vehicle asked for: the settings' one (made from its CAR_* values on
// first use) when no number or its number is given; another one by number,
// made with just its number when `make`.
LibraryResult<Vehicle> FindVehicle(TripLibrary& library, const std::string& asked,
                                   const Settings& settings, bool make) {
    const Vehicle mine = VehicleFromSettings(settings.extended, settings.record);
    // An empty number and the settings' own number both mean the settings' vehicle. EnsureVehicle
    // makes that vehicle from the CAR_* values if the library does not yet hold it.
    if (asked.empty() || asked == mine.number) {
        return library.EnsureVehicle(mine);
    }
    LibraryResult<std::optional<Vehicle>> found = library.FindVehicle(asked);
    if (!found.ok()) {
        return found.error();
    }
    // A successful lookup that holds no vehicle means the number is unknown.
    if (found.value()) {
        return *found.value();
    }
    // Listing and log commands pass make=false, so a mistyped number reports NotFound instead of
    // creating an empty vehicle. import, odometer and vehicle pass true.
    if (!make) {
        return LibraryError{LibraryErrorKind::NotFound,
                            "운행기록 보관함에 차량 " + asked + "이(가) 없습니다",
                            "no vehicle " + asked + " in the trip library " + library.path()};
    }
    Vehicle other;
    other.number = asked;
    return library.EnsureVehicle(other);
}

std::string TimeText(std::int64_t instant) {
    return LocalTimeText(static_cast<std::int32_t>(instant));
}

std::string Json(const nlohmann::ordered_json& value) {
    // The output is compact (indent -1), and invalid UTF-8 is replaced instead of raising an
    // exception, so one bad name cannot end a listing part-way.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string FileName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    // A path that ends in a separator has an empty filename; the whole path is used then.
    return name.empty() ? path : name;
}

std::int64_t FileTime(const std::string& path) {
    struct stat info {};
    // This is the file's modification time in seconds. It is 0 when stat fails, for example for a
    // missing file.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
}

std::string Extension(const std::string& path) {
    // The extension is lowercased so that ".GPX" and ".Dat" match the comparisons against ".gpx"
    // and ".dat".
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// The report of an import: what was skipped and why, per track on stderr,
// then the counts (stdout: one line a script reads).
void Report(const ImportReport& report, const std::vector<ImportBatch>& batches) {
    // `k` walks report.tracks in the same order as the tracks of all batches, one entry per track.
    // The report must therefore come from importing exactly these batches.
    std::size_t k = 0;
    for (const ImportBatch& batch : batches) {
        for (const Track& track : batch.tracks) {
            const TrackImport& result = report.tracks[k++];
            const auto times = TrackTimes(track);
            const std::string what =
                batch.source.name + ": " +
                (times ? TimeText(times->first) + " ~ " + TimeText(times->second) : track.name);
            // Only overlapping and timeless tracks get a line of their own. Already stored and
            // deleted tracks appear only in the counts below.
            if (result.outcome == ImportOutcome::Overlaps) {
                Tell(what + ": 보관함의 " + std::to_string(result.trip) +
                         "번 운행과 겹쳐 저장하지 않았습니다",
                     what + ": overlaps trip " + std::to_string(result.trip) +
                         " of the library (another cut of the same drive); not stored");
            } else if (result.outcome == ImportOutcome::NoTime) {
                Tell(what + ": 운행 시각을 알 수 없어 저장하지 않았습니다",
                     what + ": the track has no time; not stored");
            }
        }
    }
    Tell("운행 " + std::to_string(report.added) + "개를 보관함에 저장했습니다. 건너뛴 운행 " +
             std::to_string(report.skipped()) + "개: 이미 저장됨 " +
             std::to_string(report.alreadyStored) + ", 삭제됨 " + std::to_string(report.deleted) +
             ", 다른 운행과 겹침 " + std::to_string(report.overlapping) + ", 시각 없음 " +
             std::to_string(report.noTime),
         "");
    // stdout gets one line with a fixed format for scripts. The Korean summary above goes to
    // stderr.
    std::printf("added %d skipped %d (already stored %d, deleted %d, overlapping %d, no time %d)\n",
                report.added, report.skipped(), report.alreadyStored, report.deleted,
                report.overlapping, report.noTime);
    std::fflush(stdout);
}

int StoreBatches(const Settings& settings, const std::string& vehicle,
                 const std::vector<ImportBatch>& batches) {
    // Each call opens the library anew and closes it when `library` goes out of scope.
    auto library = OpenLibrary(settings);
    if (!library.ok()) {
        return Failed(library.error());
    }
    // make=true: importing for a number the library does not know creates that vehicle.
    const LibraryResult<Vehicle> car = FindVehicle(**library, vehicle, settings, true);
    if (!car.ok()) {
        return Failed(car.error());
    }
    const LibraryResult<ImportReport> report = library.value()->Import(car->id, batches);
    if (!report.ok()) {
        return Failed(report.error());
    }
    Report(*report, batches);
    return kExitOk;
}

// ---- import ----

struct Gathered {
    TripSource source;
    std::vector<Track> tracks;
};

int RunImport(const LibraryCommandLine& command, const Settings& settings) {
    std::vector<Gathered> gathered;
    bool partly = false;
    // With one source, the tracks are stored from inside the session's callback. With several
    // sources, they are copied out and stored together at the end.
    const bool single = command.sources.size() == 1;
    for (const std::string& path : command.sources) {
        Command read;
        read.trace = command.trace;
        read.noGeocode = command.noGeocode;
        Gathered source;
        std::error_code ec;
        // A folder is read as a logger drive, a .dat or .gpx file by its extension, and anything
        // else as a memory image to decode.
        if (fs::is_directory(path, ec)) {
            // A logger that mounts as a drive: the GPX files of its track folder.
            std::vector<LogFileEntry> files;
            ScanDriveTrackFolder(path, files);
            for (const LogFileEntry& file : files) {
                if (Extension(file.path) == ".gpx") {
                    read.inputs.push_back(file.path);
                } else {
                    Tell(file.path + ": GPX 파일이 아니어서 읽지 않았습니다",
                         file.path + ": not a GPX file; not read");
                }
            }
            // A drive folder without GPX files ends the whole import, and sources gathered before
            // it are not stored.
            if (read.inputs.empty()) {
                Tell(path + "/track: 로그파일이 없습니다",
                     path + ": no GPX log files in its track folder");
                return kExitFailed;
            }
            read.kind = CommandKind::Convert;
            source.source = TripSource{SourceKind::Drive, path, FileTime(path)};
        } else if (Extension(path) == ".dat" || Extension(path) == ".gpx") {
            read.kind = CommandKind::Convert;
            read.inputs = {path};
            source.source =
                TripSource{Extension(path) == ".dat" ? SourceKind::LogFile : SourceKind::Gpx,
                           FileName(path), FileTime(path)};
        } else {
            read.kind = CommandKind::Decode;
            read.image = path;
            read.model = command.model;
            // The source name is the model followed by the file name, or the file name alone when
            // no --model was given.
            source.source =
                TripSource{SourceKind::MemoryImage,
                           (command.model.empty() ? "" : command.model + " ") + FileName(path),
                           FileTime(path)};
        }
        // One source (the usual case) is stored while its tracks are still
        // the session's: a full memory is half a million points, not copied.
        std::optional<int> stored;
        bool called = false;
        // RunSession reads the source as convert or decode would and calls back with the tracks.
        // The callback returns whether they were handled; for a single source, that means whether
        // storing them succeeded.
        const int status = RunSession(read, [&](const TracksRead& tracks) {
            called = true;
            if (single) {
                const ImportBatch batch{source.source, tracks.tracks};
                stored = StoreBatches(settings, command.vehicle, std::vector<ImportBatch>{batch});
                return *stored == kExitOk;
            }
            source.tracks = tracks.tracks;
            return true;
        });
        // A command-line error from the session, such as a bad --model, ends the import at once
        // with the usage status.
        if (status == kExitUsage) {
            return status;
        }
        if (single) {
            // `stored` is empty only when the callback never ran. A failing session keeps its own
            // status; a session that succeeded but gave no tracks becomes a failure.
            if (!stored) {
                Tell(path + ": 읽은 트랙이 없어 보관함에 아무것도 저장하지 않았습니다",
                     path + " gave no track; nothing was stored in the library");
                return status != kExitOk ? status : kExitFailed;
            }
            // A failed store wins. Otherwise the session's status is returned, which can be a
            // failure for a damaged source whose tracks were still stored.
            return *stored != kExitOk ? *stored : status;
        }
        if (status != kExitOk) {
            // A failing source that gave no tracks ends the import. Sources gathered before it are
            // not stored either.
            if (!called || source.tracks.empty()) {
                Tell(path + ": 읽은 트랙이 없어 보관함에 아무것도 저장하지 않았습니다",
                     path + " gave no track; nothing was stored in the library");
                return status;
            }
            partly = true;  // a damaged file: what it kept is stored
        }
        gathered.push_back(std::move(source));
    }
    // All gathered sources go to the library in one Import call, in the order they were named.
    std::vector<ImportBatch> batches;
    for (const Gathered& source : gathered) {
        batches.push_back(ImportBatch{source.source, source.tracks});
    }
    const int stored = StoreBatches(settings, command.vehicle, batches);
    // A source that was only partly read makes the import end with kExitFailed, even though what
    // it gave was stored.
    return stored != kExitOk ? stored : partly ? kExitFailed : kExitOk;
}

// ---- trips ----

nlohmann::ordered_json TripJson(const StoredTrip& trip) {
    nlohmann::ordered_json line;
    line["id"] = trip.id;
    line["vehicle"] = trip.vehicle;
    line["startTime"] = TimeText(trip.startTime);
    line["endTime"] = TimeText(trip.endTime);
    // Metres are shown as kilometres with a fraction, e.g. 12345 m as 12.345.
    line["distanceKm"] = static_cast<double>(trip.distanceMetres) / 1000.0;
    line["usage"] = trip.usage;
    line["purpose"] = trip.purpose;
    line["startAddress"] = trip.startAddress;
    line["endAddress"] = trip.endAddress;
    line["edited"] = trip.edited;
    line["deleted"] = trip.deletedAt.has_value();
    // A trip that was not merged into another gets a JSON null.
    line["mergedInto"] =
        trip.mergedInto ? nlohmann::ordered_json(*trip.mergedInto) : nlohmann::ordered_json();
    line["name"] = trip.name;
    line["points"] = trip.pointCount;
    line["source"] = SourceKindText(trip.sourceKind);
    line["sourceName"] = trip.sourceName;
    line["importedAt"] = TimeText(trip.importedAt);
    return line;
}

int RunTrips(TripLibrary& library, const LibraryCommandLine& command, const Settings& settings) {
    const LibraryResult<Vehicle> car = FindVehicle(library, command.vehicle, settings, false);
    if (!car.ok()) {
        return Failed(car.error());
    }
    TripQuery query;
    query.vehicle = car->id;
    query.includeDeleted = command.deleted;
    if (command.from) {
        // --from becomes the local midnight at which that day starts.
        query.from = LocalInstant(command.from->year, command.from->month, command.from->day);
    }
    if (command.to) {
        // --to includes its whole day. The bound is the local midnight that starts the following
        // day, so a --to of day N gives midnight at the start of day N+1.
        const CalendarDate after = DateOfDayNumber(DayNumber(*command.to) + 1);
        query.to = LocalInstant(after.year, after.month, after.day);
    }
    const LibraryResult<TripList> list = library.ListTrips(query);
    if (!list.ok()) {
        return Failed(list.error());
    }
    for (const StoredTrip& trip : list->trips) {
        if (command.json) {
            std::printf("%s\n", Json(TripJson(trip)).c_str());
        } else {
            // The end time keeps only what follows its first eleven characters, so the date shown
            // with the start time is not printed twice.
            std::printf("%6lld  %s ~ %s  %10s km  %s%s  %s%s\n", static_cast<long long>(trip.id),
                        TimeText(trip.startTime).c_str(), TimeText(trip.endTime).substr(11).c_str(),
                        TenthsText(MetresToTenths(trip.distanceMetres)).c_str(),
                        trip.usage.empty() ? "-" : trip.usage.c_str(), trip.edited ? " (수정)" : "",
                        trip.purpose.c_str(), trip.deletedAt ? "  [삭제됨]" : "");
        }
    }
    if (!command.json) {
        // The totals line is printed only in text mode. JSON output is one object per trip and
        // nothing else.
        std::printf("total %s km, business %s km, ratio %s %%\n",
                    TenthsText(list->totalTenths).c_str(), TenthsText(list->businessTenths).c_str(),
                    RatioText(list->businessRatio).c_str());
    }
    std::fflush(stdout);
    return kExitOk;
}

// ---- vehicle-log ----

int RunVehicleLog(TripLibrary& library, const LibraryCommandLine& command,
                  const Settings& settings) {
    const LibraryResult<Vehicle> car = FindVehicle(library, command.vehicle, settings, false);
    if (!car.ok()) {
        return Failed(car.error());
    }
    LogPeriod period;
    switch (command.period) {
        case LogPeriodKind::Year:
            period = LogPeriod::CalendarYear(command.year);
            break;
        case LogPeriodKind::BusinessYear:
            // A business year starts where the settings say, so the same year number can cover
            // parts of two calendar years.
            period = LogPeriod::BusinessYear(command.year, settings.extended.businessYearStart);
            break;
        case LogPeriodKind::Month:
            period = LogPeriod::Month(command.year, command.month);
            break;
        default:
            // The parser checked that both dates are present and in order, so the optional from
            // LogPeriod::Dates is used without a check.
            period = *LogPeriod::Dates(*command.from, *command.to);
            break;
    }
    const LibraryResult<PeriodLog> log =
        library.MakeVehicleLog(car->id, period, LogHeaderFromSettings(settings.extended));
    if (!log.ok()) {
        return Failed(log.error());
    }
    // Each odometer warning is printed as a Korean line and an English line. The file is still
    // written afterwards.
    for (const OdometerWarning& warning : log->warnings) {
        // A warning with no start date is measured from the vehicle's starting odometer.
        const std::string from = warning.from ? DateText(*warning.from) : "ODOMETER_START";
        std::fprintf(stderr, "[%s] %s ~ %s: %s\n", kVehicleLogSaveCaption.data(), from.c_str(),
                     DateText(warning.to).c_str(), warning.text.c_str());
        std::fprintf(stderr,
                     "movra: from %s to %s the GPS distance (%s km) and the odometer (%s km) "
                     "differ by %lld %%; trips may be missing\n",
                     from.c_str(), DateText(warning.to).c_str(),
                     TenthsText(warning.gpsTenths).c_str(), TenthsText(warning.meterTenths).c_str(),
                     static_cast<long long>(warning.percent));
    }
    const SaveResult saved = WriteVehicleLogXlsx(command.output, log->log);
    // The writer's own caption and message are always shown. On failure, an English line names the
    // file.
    std::fprintf(stderr, "[%s] %s\n", saved.caption.c_str(), saved.message.c_str());
    if (!saved.ok) {
        std::fprintf(stderr, "movra: cannot write %s\n", command.output.c_str());
    }
    std::fflush(stderr);
    return saved.ok ? kExitOk : kExitFailed;
}

// ---- the rest ----

int RunLabel(TripLibrary& library, const LibraryCommandLine& command) {
    const LibraryResult<bool> changed =
        library.SetLabels(command.trips.front(), command.usage, command.purpose);
    if (!changed.ok()) {
        return Failed(changed.error());
    }
    const std::string id = std::to_string(command.trips.front());
    // `false` means the trip already had the asked labels, which is still a success.
    if (*changed) {
        Tell(id + "번 운행의 사용용도/운행목적을 바꿨습니다", "trip " + id + " relabelled");
    } else {
        Tell(id + "번 운행은 이미 그렇게 되어 있습니다", "trip " + id + " unchanged");
    }
    return kExitOk;
}

int RunOdometer(TripLibrary& library, const LibraryCommandLine& command, const Settings& settings) {
    const LibraryResult<Vehicle> car = FindVehicle(library, command.vehicle, settings, true);
    if (!car.ok()) {
        return Failed(car.error());
    }
    const LibraryResult<Done> stored =
        library.SetOdometerReading(car->id, command.day, command.tenths);
    if (!stored.ok()) {
        return Failed(stored.error());
    }
    Tell(car->number + " " + DateText(command.day) + " 계기판 거리 " + TenthsText(command.tenths) +
             " km를 저장했습니다",
         "reading " + TenthsText(command.tenths) + " km at the end of " + DateText(command.day) +
             " stored for " + car->number);
    return kExitOk;
}

int RunDelete(TripLibrary& library, const LibraryCommandLine& command) {
    // Without --yes, the deletion needs a Yes answer. The prompt goes to stderr so that stdout
    // stays free for output.
    if (!command.yes) {
        TerminalUi::Options options;
        options.out = stderr;
        options.outIsTerminal = isatty(STDERR_FILENO) == 1;
        options.askOnTerminal = isatty(STDIN_FILENO) == 1;
        TerminalUi ui(options);
        const std::string question = "운행 " + std::to_string(command.trips.size()) +
                                     "개를 보관함에서 삭제하시겠습니까?\n삭제한 운행은 "
                                     "운행기록부에서 빠지고, 보관함에는 삭제 표시로 남습니다.";
        // Any answer other than Yes ends the command with kExitFailed, and nothing is deleted.
        if (ui.ShowMessage(question, kCaption, MessageIcon::Question, MessageButtons::YesNo) !=
            MessageAnswer::Yes) {
            std::fprintf(stderr, "movra: not confirmed; nothing was deleted\n");
            return kExitFailed;
        }
    }
    // Trips are marked deleted, not removed. The count comes from the library and can be smaller
    // than the number of IDs given.
    const LibraryResult<int> deleted = library.DeleteTrips(command.trips);
    if (!deleted.ok()) {
        return Failed(deleted.error());
    }
    Tell("운행 " + std::to_string(*deleted) + "개를 삭제했습니다",
         std::to_string(*deleted) + " trips marked deleted");
    return kExitOk;
}

int RunRestore(TripLibrary& library, const LibraryCommandLine& command) {
    const LibraryResult<int> restored = library.RestoreTrips(command.trips);
    if (!restored.ok()) {
        return Failed(restored.error());
    }
    Tell("운행 " + std::to_string(*restored) + "개를 되살렸습니다",
         std::to_string(*restored) + " trips restored");
    return kExitOk;
}

int RunVehicles(TripLibrary& library, const LibraryCommandLine& command) {
    const LibraryResult<std::vector<Vehicle>> vehicles = library.Vehicles();
    if (!vehicles.ok()) {
        return Failed(vehicles.error());
    }
    for (const Vehicle& vehicle : *vehicles) {
        if (command.json) {
            nlohmann::ordered_json line;
            line["number"] = vehicle.number;
            line["model"] = vehicle.model;
            line["department"] = vehicle.department;
            line["driver"] = vehicle.driver;
            // The starting odometer is stored in tenths, so 123456 becomes 12345.6 km.
            line["odometerStartKm"] = static_cast<double>(vehicle.odometerStart) / 10.0;
            std::printf("%s\n", Json(line).c_str());
        } else {
            std::printf("%s\t%s\t%s\t%s\t%s km\n", vehicle.number.c_str(), vehicle.model.c_str(),
                        vehicle.department.c_str(), vehicle.driver.c_str(),
                        TenthsText(vehicle.odometerStart).c_str());
        }
    }
    std::fflush(stdout);
    return kExitOk;
}

int RunVehicle(TripLibrary& library, const LibraryCommandLine& command, const Settings& settings) {
    // make=true: naming a number the library does not yet have creates that vehicle.
    LibraryResult<Vehicle> car = FindVehicle(library, command.vehicle, settings, true);
    if (!car.ok()) {
        return Failed(car.error());
    }
    // Only the given fields change; an unset optional keeps the stored value. An empty
    // --department or --driver clears that field.
    Vehicle changed = *car;
    changed.model = command.vehicleModel.value_or(changed.model);
    changed.department = command.department.value_or(changed.department);
    changed.driver = command.driver.value_or(changed.driver);
    changed.odometerStart = command.odometerStart.value_or(changed.odometerStart);
    // The library is written only when something changed. The vehicle is printed either way, so
    // the command also shows a vehicle without changing it.
    if (!(changed == *car)) {
        car = library.UpdateVehicle(changed);
        if (!car.ok()) {
            return Failed(car.error());
        }
    }
    std::printf("%s\t%s\t%s\t%s\t%s km\n", car->number.c_str(), car->model.c_str(),
                car->department.c_str(), car->driver.c_str(),
                TenthsText(car->odometerStart).c_str());
    std::fflush(stdout);
    return kExitOk;
}

int RunReadings(TripLibrary& library, const LibraryCommandLine& command, const Settings& settings) {
    const LibraryResult<Vehicle> car = FindVehicle(library, command.vehicle, settings, false);
    if (!car.ok()) {
        return Failed(car.error());
    }
    const LibraryResult<std::vector<OdometerReading>> readings = library.OdometerReadings(car->id);
    if (!readings.ok()) {
        return Failed(readings.error());
    }
    for (const OdometerReading& reading : *readings) {
        if (command.json) {
            nlohmann::ordered_json line;
            line["vehicle"] = car->number;
            line["date"] = DateText(reading.day);
            line["km"] = static_cast<double>(reading.tenths) / 10.0;
            std::printf("%s\n", Json(line).c_str());
        } else {
            std::printf("%s\t%s km\n", DateText(reading.day).c_str(),
                        TenthsText(reading.tenths).c_str());
        }
    }
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace

// Parses stats' own small option set. Words that do not start with "--" are files; --library,
// --json and --trace are flags; --vehicle, --from and --to take a value. There is no per-option
// gating and no "--" terminator: a bare "--" is refused as an unknown option.
int RunStatsCommand(const std::vector<std::string>& arguments) {
    bool library = false;
    bool json = false;
    std::string vehicle;
    std::optional<CalendarDate> from, to;
    std::vector<std::string> files;
    const auto refuse = [](const std::string& error) {
        std::fprintf(stderr, "movra stats: %s\n%s", error.c_str(), UsageText());
        return kExitUsage;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            std::printf("%s", UsageText());
            return kExitOk;
        }
        if (!argument.starts_with("--")) {
            files.push_back(argument);
            continue;
        }
        const OptionArgument word = SplitOption(argument);
        if (word.name == "--library" || word.name == "--json" || word.name == "--trace") {
            if (word.inlineValue) {
                return refuse(word.name + " takes no value");
            }
            // Flags only ever turn on, so giving one twice is harmless.
            library = library || word.name == "--library";
            json = json || word.name == "--json";
            if (word.name == "--trace") {
                SetTraceEnabled(true);
            }
            continue;
        }
        if (word.name != "--vehicle" && word.name != "--from" && word.name != "--to") {
            return refuse("unknown option " + word.name);
        }
        const std::optional<std::string> value = OptionValue(word, arguments, i);
        if (!value || value->empty()) {
            return refuse(word.name + " needs a value");
        }
        if (word.name == "--vehicle") {
            vehicle = *value;
            continue;
        }
        const std::optional<CalendarDate> date = ParseDate(*value);
        if (!date) {
            return refuse(word.name + " " + Quoted(*value) + " is no date YYYY-MM-DD");
        }
        (word.name == "--from" ? from : to) = date;
    }
    // A reversed range is refused before any file is read.
    if (from && to && DayNumber(*to) < DayNumber(*from)) {
        return refuse("--to comes before --from");
    }

    std::vector<TripFigure> figures;
    bool partly = false;
    // A file is read by its extension: .gpx as GPX, anything else as a log file. A file that is
    // only partly read still adds its tracks, but the exit status becomes kExitFailed.
    for (const std::string& file : files) {
        const LoadResult loaded =
            Extension(file) == ".gpx" ? LoadGpxFile(file, {}) : LoadLogFile(file, {});
        if (loaded.status != LoadStatus::Ok) {
            Tell(file + ": " +
                     (loaded.message.empty() ? "로그파일을 열 수 없습니다" : loaded.message),
                 file + ": could not be read in full");
            partly = true;
        }
        const std::vector<TripFigure> more = FiguresOfTracks(loaded.tracks);
        figures.insert(figures.end(), more.begin(), more.end());
    }
    // The library is read when --library is given or when no file is named. With both files and
    // --library, their trips are added together.
    if (library || files.empty()) {
        const Settings settings;
        auto opened = OpenLibrary(settings);
        if (!opened.ok()) {
            return Failed(opened.error());
        }
        const LibraryResult<Vehicle> car = FindVehicle(**opened, vehicle, settings, false);
        if (!car.ok()) {
            return Failed(car.error());
        }
        TripQuery query;
        query.vehicle = car->id;
        // This takes all of the vehicle's trips without a date filter. The month range passed to
        // MakeStatistics below limits the rows.
        const LibraryResult<TripList> list = opened.value()->ListTrips(query);
        if (!list.ok()) {
            return Failed(list.error());
        }
        const std::vector<TripFigure> stored = FiguresOfTrips(list->trips);
        figures.insert(figures.end(), stored.begin(), stored.end());
    }

    // --from alone runs to the last trip's month, --to alone from the first's.
    std::optional<MonthOfYear> first, last;
    // A first pass over all figures finds the months of the first and last trips, which fill in
    // whichever bound was not given.
    if (from || to) {
        const StatisticsTable all = MakeStatistics(figures);
        const MonthStatistics none{};
        const MonthStatistics& low = all.months.empty() ? none : all.months.front();
        const MonthStatistics& high = all.months.empty() ? none : all.months.back();
        first = from ? MonthOfYear{from->year, from->month} : MonthOfYear{low.year, low.month};
        last = to ? MonthOfYear{to->year, to->month} : MonthOfYear{high.year, high.month};
        // With no trips at all and only one bound given, both ends become that bound's month, so
        // one empty month is listed.
        if (all.months.empty() && (!from || !to)) {
            first = last =
                from ? MonthOfYear{from->year, from->month} : MonthOfYear{to->year, to->month};
        }
    }
    const StatisticsTable table = MakeStatistics(figures, first, last);
    const auto line = [&](const MonthStatistics& row, const std::string& month) {
        if (!json) {
            std::printf(
                "%-7s  %4d trips  %10s km  출퇴근 %s  일반업무 %s  기타 %s  업무 %s %%\n",
                month.c_str(), row.Trips(), TenthsText(row.Tenths()).c_str(),
                TenthsText(row.commute.tenths).c_str(), TenthsText(row.business.tenths).c_str(),
                TenthsText(row.other.tenths).c_str(), RatioText(row.BusinessShare()).c_str());
            return;
        }
        const auto km = [](std::int64_t tenths) {
            // Kilometres are printed with TenthsText and parsed back as JSON, so the JSON numbers
            // carry the same digits as the text table.
            return nlohmann::ordered_json::parse(TenthsText(tenths));
        };
        nlohmann::ordered_json out;
        out["month"] = month;
        out["trips"] = row.Trips();
        out["km"] = km(row.Tenths());
        out["commuteTrips"] = row.commute.trips;
        out["commuteKm"] = km(row.commute.tenths);
        out["businessTrips"] = row.business.trips;
        out["businessKm"] = km(row.business.tenths);
        out["otherTrips"] = row.other.trips;
        out["otherKm"] = km(row.other.tenths);
        const std::optional<std::int64_t> share = row.BusinessShare();
        // The share is null in JSON when the month has none.
        out["businessShare"] =
            share ? nlohmann::ordered_json::parse(TenthsText(*share)) : nlohmann::ordered_json();
        std::printf("%s\n", Json(out).c_str());
    };
    for (const MonthStatistics& row : table.months) {
        line(row, row.MonthText());
    }
    // The total row always comes last, labelled "total", even when there are no monthly rows.
    line(table.total, "total");
    std::fflush(stdout);
    return partly ? kExitFailed : kExitOk;
}

int RunLibraryCommand(const std::vector<std::string>& arguments) {
    const LibraryParse parsed = ParseLibraryCommandLine(arguments);
    if (!parsed.command) {
        std::fprintf(stderr, "movra library: %s\n%s", parsed.error.c_str(), LibraryUsageText());
        return kExitUsage;
    }
    const LibraryCommandLine& command = *parsed.command;
    if (command.trace) {
        SetTraceEnabled(true);
    }
    if (command.action == LibraryAction::Help) {
        std::printf("%s", LibraryUsageText());
        return kExitOk;
    }
    const Settings settings;
    // import opens the library itself, and only after tracks were read, so a source that fails to
    // read leaves the library untouched.
    if (command.action == LibraryAction::Import) {
        return RunImport(command, settings);
    }
    auto library = OpenLibrary(settings);
    if (!library.ok()) {
        return Failed(library.error());
    }
    TripLibrary& open = **library;
    switch (command.action) {
        case LibraryAction::Trips:
            return RunTrips(open, command, settings);
        case LibraryAction::Label:
            return RunLabel(open, command);
        case LibraryAction::Odometer:
            return RunOdometer(open, command, settings);
        case LibraryAction::VehicleLog:
            return RunVehicleLog(open, command, settings);
        case LibraryAction::Check: {
            const LibraryResult<Done> checked = open.Check();
            if (!checked.ok()) {
                return Failed(checked.error());
            }
            Tell("운행기록 보관함에 이상이 없습니다: " + open.path(), "");
            std::printf("ok\n");
            std::fflush(stdout);
            return kExitOk;
        }
        case LibraryAction::Backup: {
            const LibraryResult<Done> copied = open.Backup(command.output);
            if (!copied.ok()) {
                return Failed(copied.error());
            }
            Tell("운행기록 보관함을 백업했습니다: " + command.output,
                 "the trip library is copied to " + command.output);
            return kExitOk;
        }
        case LibraryAction::Delete:
            return RunDelete(open, command);
        case LibraryAction::Restore:
            return RunRestore(open, command);
        case LibraryAction::Vehicles:
            return RunVehicles(open, command);
        case LibraryAction::Vehicle:
            return RunVehicle(open, command, settings);
        case LibraryAction::Readings:
            return RunReadings(open, command, settings);
        // Help was handled above and Import returned before the library was opened, so only an
        // action missing from this switch reaches here.
        default:
            return kExitUsage;
    }
}

TracksHandler StoreInLibraryAfterRead(const Command& command) {
    // The returned function captures `command` by reference, so the Command must stay alive for
    // every call of this function.
    return [&command](const TracksRead& read) {
        TripSource source;
        switch (command.kind) {
            case CommandKind::Decode:
                source = TripSource{
                    SourceKind::MemoryImage,
                    (command.model.empty() ? "" : command.model + " ") + FileName(command.image),
                    FileTime(command.image)};
                break;
            case CommandKind::Convert: {
                std::string names;
                for (const std::string& input : command.inputs) {
                    names += (names.empty() ? "" : ", ") + FileName(input);
                }
                // The source kind comes from the first input only. A mix of .dat and .gpx files is
                // labelled by whichever comes first, and the time is the first file's.
                const bool dat = !command.inputs.empty() && Extension(command.inputs[0]) == ".dat";
                source = TripSource{dat ? SourceKind::LogFile : SourceKind::Gpx, names,
                                    command.inputs.empty() ? 0 : FileTime(command.inputs[0])};
                break;
            }
            default:
                // A read from a device has no file. A reported model means the tracks came from a
                // logger over the link; otherwise they came from a drive.
                source = read.reportedModel.empty()
                             ? TripSource{SourceKind::Drive, "logger drive", 0}
                             : TripSource{SourceKind::Logger, read.reportedModel, 0};
                break;
        }
        // The settings are loaded when the tracks are stored, so the default vehicle is the one
        // the settings name at that moment.
        const Settings settings;
        const ImportBatch batch{source, read.tracks};
        return StoreBatches(settings, command.vehicle, std::vector<ImportBatch>{batch}) == kExitOk;
    };
}

}  // namespace movra::cli
