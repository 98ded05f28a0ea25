/*
 * Turns `movra`'s arguments into a Command without opening anything. The first word that is not a
 * global flag picks the command. After it, each `--` word is looked up in one option table, whose
 * bit mask says which commands take it. Its value is taken inline or from the next argument and
 * stored in the matching Command field; other words collect as positionals. A final switch checks
 * the positionals each command needs. emulate, library and stats stop parsing at their word and
 * pass the rest on untouched. SplitOption and OptionValue are also used by the library parser.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "protocol/LoggerModel.h"
#include "tracks/WeekRollover.h"

namespace movra::cli {
namespace {

// These are bits for the commands an option may follow. kTracks groups the commands that produce
// tracks, which are the ones taking OUTPUTS options.
enum Allowed : unsigned {
    kRead = 1u << 0,
    kErase = 1u << 1,
    kDecode = 1u << 2,
    kConvert = 1u << 3,
    kTracks = kRead | kDecode | kConvert,  // commands that write OUTPUTS
};

struct OptionSpec {
    const char* name;
    bool takesValue;
    // This is an OR of Allowed bits. After a command whose bit is not set here, the option is
    // refused.
    unsigned commands;
};

// Every `--` word after the command is checked against this table. A new option needs a row here
// and a branch in ParseCommandLine's if-chain. With only the row, it would be accepted, its value
// consumed and then ignored.
constexpr OptionSpec kOptions[] = {
    {"--port", true, kRead | kErase},
    {"--pick", true, kRead},
    {"--dump", true, kRead},
    {"--yes", false, kErase},
    {"--no-geocode", false, kTracks},
    {"--model", true, kDecode},
    {"--reference-date", true, kRead | kDecode},
    {"--dat", true, kTracks},
    {"--list-csv", true, kTracks},
    {"--path-csv", true, kTracks},
    {"--gpx", true, kTracks},
    {"--selected-only", false, kTracks},
    {"--json", false, kTracks},
    {"--vehicle-log", true, kTracks},
    {"--library", false, kTracks},
    {"--vehicle", true, kTracks},
};

// A linear search, which gives nullptr for a name not in the table.
const OptionSpec* FindOption(const std::string& name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// Commands without a bit (ports and the others under default) map to 0. Every option after them is
// then refused with "does not go with".
unsigned Bit(CommandKind kind) {
    switch (kind) {
        case CommandKind::Read:
            return kRead;
        case CommandKind::Erase:
            return kErase;
        case CommandKind::Decode:
            return kDecode;
        case CommandKind::Convert:
            return kConvert;
        default:
            return 0;
    }
}

ParseResult Fail(std::string error) {
    return ParseResult{std::nullopt, std::move(error)};
}

// A raw memory image can only be decoded with the layout of a model that
// keeps one.
bool ValidModel(const std::string& model) {
    return FindMemoryModel(model) != nullptr;
}

}  // namespace

// The split is at the first '=' only, so "--gpx=a=b.gpx" gives the value "a=b.gpx". "--gpx=" gives
// an inline value that is present but empty; callers refuse it where a value is required.
OptionArgument SplitOption(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        return OptionArgument{argument, std::nullopt};
    }
    return OptionArgument{argument.substr(0, equals), argument.substr(equals + 1)};
}

std::optional<std::string> OptionValue(const OptionArgument& option,
                                       const std::vector<std::string>& arguments, std::size_t& i) {
    if (option.inlineValue) {
        return option.inlineValue;
    }
    // With no argument left, the option has no value, and the caller reports it.
    if (i + 1 >= arguments.size()) {
        return std::nullopt;
    }
    // This moves the caller's index onto the consumed value, so the loop's next pass skips it. The
    // value is taken as it is, even if it starts with "--".
    return arguments[++i];
}

std::optional<PickSpec> ParsePick(const std::string& text) {
    PickSpec pick;
    // Only the exact word "all" selects all rows; any other text must be a list of numbers.
    if (text == "all") {
        pick.mode = PickSpec::Mode::All;
        return pick;
    }
    pick.mode = PickSpec::Mode::Indices;
    // The set both drops duplicates and sorts, so "5,2,5" becomes the indices 2 and 5.
    std::set<int> seen;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end == start) {
            return std::nullopt;  // empty item: "", "1,,2", ",1", "1,"
        }
        int value = 0;
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        // from_chars does not accept a leading '+' or spaces. A number too large for int sets ec
        // to result_out_of_range, so it is refused too.
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // `ptr != last` refuses trailing text such as "3x", and `value < 0` refuses "-1", which
        // from_chars would otherwise accept.
        if (ec != std::errc() || ptr != last || value < 0) {
            return std::nullopt;
        }
        seen.insert(value);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    pick.indices.assign(seen.begin(), seen.end());
    return pick;
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    Command command;
    bool haveCommand = false;
    std::string commandWord;
    std::vector<std::string> positional;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // Before the command word, only --trace, the help words and --version are understood.
        // Anything else must be a command.
        if (!haveCommand) {
            if (argument == "--trace") {
                command.trace = true;
                continue;
            }
            // The bare word "help" counts as a request only here. After the command word it is a
            // positional, and that command's positional check then refuses it.
            if (argument == "--help" || argument == "-h" || argument == "help") {
                command.kind = CommandKind::Help;
                return ParseResult{command, {}};
            }
            if (argument == "--version") {
                command.kind = CommandKind::Version;
                return ParseResult{command, {}};
            }
            static const std::pair<const char*, CommandKind> kCommands[] = {
                {"ports", CommandKind::Ports},     {"read", CommandKind::Read},
                {"erase", CommandKind::Erase},     {"decode", CommandKind::Decode},
                {"convert", CommandKind::Convert}, {"emulate", CommandKind::Emulate},
                {"library", CommandKind::Library}, {"stats", CommandKind::Stats},
            };
            const auto found =
                std::find_if(std::begin(kCommands), std::end(kCommands),
                             [&](const auto& entry) { return argument == entry.first; });
            if (found == std::end(kCommands)) {
                // The wording depends on whether the word starts with '-'. Either way, parsing
                // stops at the first unknown word.
                return Fail(argument.starts_with("-") ? "unknown option " + argument
                                                      : "unknown command " + argument);
            }
            command.kind = found->second;
            commandWord = argument;
            haveCommand = true;
            if (command.kind == CommandKind::Emulate) {
                // The emulator parses its own options.
                command.emulatorArguments.assign(arguments.begin() + static_cast<long>(i) + 1,
                                                 arguments.end());
                return ParseResult{command, {}};
            }
            // stats is passed on in the same way and is parsed by RunStatsCommand.
            if (command.kind == CommandKind::Library || command.kind == CommandKind::Stats) {
                // `movra library` reads its own subcommands and options.
                command.libraryArguments.assign(arguments.begin() + static_cast<long>(i) + 1,
                                                arguments.end());
                return ParseResult{command, {}};
            }
            continue;
        }

        if (argument == "--trace") {
            command.trace = true;
            continue;
        }
        // A help request after the command returns at once, even if the rest of the line would
        // have failed.
        if (argument == "--help" || argument == "-h") {
            command.kind = CommandKind::Help;
            return ParseResult{command, {}};
        }
        // "--" ends option parsing. Every later word is positional, even one that starts with
        // "--".
        if (argument == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1,
                              arguments.end());
            break;
        }
        // Words that do not start with "--" are positionals, including single-dash words such as
        // "-x".
        if (!argument.starts_with("--") || argument.size() == 2) {
            positional.push_back(argument);
            continue;
        }

        const OptionArgument option = SplitOption(argument);
        argument = option.name;
        const OptionSpec* known = FindOption(argument);
        if (known == nullptr) {
            return Fail("unknown option " + argument);
        }
        // The command is checked before the value is read. An option that does not fit the command
        // is therefore refused even when its value is missing.
        if ((known->commands & Bit(command.kind)) == 0) {
            return Fail(argument + " does not go with " + commandWord);
        }
        std::string value;
        if (known->takesValue) {
            const std::optional<std::string> given = OptionValue(option, arguments, i);
            // An empty value, as in "--gpx=" or "--gpx ''", counts as missing.
            if (!given || given->empty()) {
                return Fail(argument + " needs a value");
            }
            value = *given;
        } else if (option.inlineValue) {
            return Fail(argument + " takes no value");
        }

        const std::string& name = argument;
        if (name == "--port") {
            command.port = value;
        } else if (name == "--pick") {
            // The raw text is quoted back in the error, so the user sees exactly what was refused.
            const std::optional<PickSpec> pick = ParsePick(value);
            if (!pick) {
                return Fail("--pick wants \"all\" or row numbers like 0,2,5, not \"" + value +
                            "\"");
            }
            command.pick = *pick;
        } else if (name == "--dump") {
            command.dump = value;
        } else if (name == "--yes") {
            command.yes = true;
        } else if (name == "--no-geocode") {
            command.noGeocode = true;
        } else if (name == "--model") {
            command.model = value;
        } else if (name == "--reference-date") {
            // The day is stored as seconds since 1970, which is the form referenceDate holds.
            const std::optional<std::int64_t> day = ParseReferenceDate(value);
            if (!day) {
                return Fail("--reference-date wants a day like 2026-05-13, not \"" + value + "\"");
            }
            command.referenceDate = *day;
        } else if (name == "--dat") {
            command.outputs.dat = value;
        } else if (name == "--list-csv") {
            command.outputs.listCsv = value;
        } else if (name == "--path-csv") {
            command.outputs.pathCsv = value;
        } else if (name == "--gpx") {
            command.outputs.gpx = value;
        } else if (name == "--vehicle-log") {
            command.outputs.vehicleLog = value;
        } else if (name == "--selected-only") {
            command.outputs.selectedOnly = true;
        } else if (name == "--json") {
            command.outputs.json = true;
        } else if (name == "--library") {
            command.library = true;
        } else if (name == "--vehicle") {
            command.vehicle = value;
        }
    }

    // A line holding nothing but --trace flags reaches here without a command.
    if (!haveCommand) {
        return Fail("no command given");
    }
    // This is checked after the loop, because --vehicle and --library may come in either order.
    if (!command.vehicle.empty() && !command.library) {
        return Fail("--vehicle goes with --library");
    }

    switch (command.kind) {
        case CommandKind::Ports:
        case CommandKind::Read:
        case CommandKind::Erase:
            // These commands take options only, so any leftover word is an error. The first
            // leftover word is named.
            if (!positional.empty()) {
                return Fail("unexpected argument " + positional.front());
            }
            break;
        case CommandKind::Decode:
            // decode needs exactly one IMAGE. The message tells "none" apart from "too many".
            if (positional.size() != 1) {
                return Fail(positional.empty() ? "decode needs the IMAGE file"
                                               : "decode takes one IMAGE file");
            }
            command.image = positional.front();
            // A $PHLX dump names its model itself; a raw memory image needs it.
            if (!command.model.empty() && !ValidModel(command.model)) {
                return Fail("--model must be " + MemoryModelNames(" or ") + ", not \"" +
                            command.model + "\"; " + std::string(GenericMtkModel().name) +
                            " reads the log of any other MediaTek logger");
            }
            break;
        case CommandKind::Convert:
            if (positional.empty()) {
                return Fail("convert needs at least one INPUT file");
            }
            // The inputs keep the order given on the line, and duplicates are kept.
            command.inputs = positional;
            break;
        default:
            break;
    }
    return ParseResult{command, {}};
}

const char* UsageText() {
    return "usage:\n"
           "  movra ports\n"
           "  movra read [--port NAME] [--pick all|I,J,...] [--no-geocode] [--trace]\n"
           "             [--dump FILE] [--reference-date YYYY-MM-DD] OUTPUTS\n"
           "  movra erase [--port NAME] [--yes]\n"
           "  movra decode IMAGE --model DIV3000|ZI-770|MTK [--no-geocode]\n"
           "             [--reference-date YYYY-MM-DD] OUTPUTS\n"
           "  movra convert INPUT... [--no-geocode] OUTPUTS\n"
           "  movra emulate --model MODEL [--demo | --gpx FILE | --fixes-json FILE]\n"
           "                [--link PATH] [--pace] [--fault NAME]... [--seed N]\n"
           "  movra library COMMAND ...        the trip library (movra library --help)\n"
           "  movra stats [--library] [--vehicle NUMBER] [--from DATE] [--to DATE] [--json]\n"
           "              [FILE...]              km and trips per month and usage\n"
           "  movra --version\n"
           "OUTPUTS, any of:\n"
           "  --dat FILE --list-csv FILE --path-csv FILE --gpx FILE --vehicle-log FILE\n"
           "  --selected-only --json\n"
           "  --library [--vehicle NUMBER]       also store the tracks in the trip library\n";
}

}  // namespace movra::cli
