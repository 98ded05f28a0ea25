#pragma once

// The command line of `movra`. Parsing is separate from running so that a
// wrong command line is refused (exit status 2) before any port is opened or
// any file is touched.

#include <optional>
#include <string>
#include <vector>

namespace movra::cli {

enum class CommandKind {
    Help,
    Version,
    Ports,
    Read,
    Erase,
    Decode,
    Convert,
    Emulate,
    Library,
    Stats
};

// Which tracks `--pick` chooses from the log file list.
struct PickSpec {
    enum class Mode { Default, All, Indices } mode = Mode::Default;
    std::vector<int> indices;  // Mode::Indices: as given, duplicates removed, increasing
};

// Where the tracks go once they are read. Any combination; none is allowed
// (a read that only checks the logger, or only keeps a --dump).
struct Outputs {
    std::string dat;         // --dat FILE: the program's .dat file
    std::string listCsv;     // --list-csv FILE: "파일리스트" CSV
    std::string pathCsv;     // --path-csv FILE: "경로추출" CSV
    std::string gpx;         // --gpx FILE
    std::string vehicleLog;  // --vehicle-log FILE: 업무용승용차 운행기록부 (.xlsx)
    bool selectedOnly = false;
    bool json = false;  // one JSON object per track on stdout

    bool Any() const {
        return !dat.empty() || !listCsv.empty() || !pathCsv.empty() || !gpx.empty() ||
               !vehicleLog.empty() || json;
    }
};

struct Command {
    CommandKind kind = CommandKind::Help;
    bool trace = false;
    bool noGeocode = false;
    // read, erase
    std::string port;  // --port NAME: manual port mode with NAME
    PickSpec pick;
    std::string dump;  // read --dump FILE
    bool yes = false;  // erase --yes
    // decode
    std::string image;
    std::string model;  // decode: DIV3000, ZI-770 or MTK (optional for a $PHLX dump)
    // read, decode: the day (00:00 UTC, seconds since 1970) the 1024-week
    // correction measures against; 0: now
    std::int64_t referenceDate = 0;
    // convert
    std::vector<std::string> inputs;
    Outputs outputs;
    // emulate: everything after the command word, for the emulator's own parser
    std::vector<std::string> emulatorArguments;
    // read, decode, convert: --library stores what was read in the trip
    // library, for the vehicle --vehicle NUMBER (else the settings' CAR_NUMBER)
    bool library = false;
    std::string vehicle;
    // library, stats: everything after the command word, for its own parser
    // (cli/LibraryCommand.h)
    std::vector<std::string> libraryArguments;
};

struct ParseResult {
    std::optional<Command> command;
    std::string error;  // set when command is empty: what is wrong, in one line
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// Option words as `movra`'s parsers read them: "--name=value" is "--name"
// with an inline value; the value of an option that takes one and has none
// inline is the next argument.
struct OptionArgument {
    std::string name;
    std::optional<std::string> inlineValue;
};
OptionArgument SplitOption(const std::string& argument);
// The value of `option`: its inline one, else the next argument (`i` moves
// on to it); nothing when there is none.
std::optional<std::string> OptionValue(const OptionArgument& option,
                                       const std::vector<std::string>& arguments, std::size_t& i);

// "all", or a comma-separated list of row numbers from 0 ("0,2,5").
std::optional<PickSpec> ParsePick(const std::string& text);

// The usage text printed with --help and under a command-line error.
const char* UsageText();

}  // namespace movra::cli
