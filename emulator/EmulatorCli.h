#pragma once

// The command line of the logger emulator, kept in the library so that the
// tool that runs it (`movra emulate`) parses these options and adds its own:
//
//   --model MODEL [--demo | --fixes-json FILE] [--link PATH] [--pace]
//   [--fault NAME]... [--seed N]
//   [--format HEX] [--holux 241|241-bare|245] [--cut-record N] [--rolled-dates]
//
// Without --demo or --fixes-json the logger holds the demo drive.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/Fix.h"
#include "emulator/LoggerEmulator.h"

namespace movra::emulator {

struct EmulatorOptions {
    LoggerModel model = LoggerModel::Ziv3000Erev;
    bool demo = false;
    std::string fixesJson;
    std::string linkPath;
    bool pace = false;
    FaultPlan faults;
    std::uint32_t seed = 1;
    // The generic MediaTek logger (--model MTK): its format register, its
    // Holux variant, a record cut by a power-off, and dates 1024 weeks early.
    GenericMtkOptions generic;
    // Position sentences every second, unasked (--chatter).
    bool chatter = false;
};

struct EmulatorArgs {
    std::optional<EmulatorOptions> options;  // empty on an error or --help
    bool help = false;
    std::string error;
    // Arguments not recognised here, in order (only when the caller allows them).
    std::vector<std::string> unrecognised;
};

// argv[0] is the program's name and is skipped.
EmulatorArgs ParseEmulatorArgs(int argc, const char* const argv[], bool allowUnrecognised = false);
std::string EmulatorUsage(std::string_view program);

// The drive the options ask for: the JSON file, else the demo drive of the seed.
std::optional<FixList> LoadDrive(const EmulatorOptions& options, std::string& error);

// Serves a logger holding `drive` on a pseudo-terminal until SIGINT or SIGTERM.
// The device path goes to `out` on a line of its own (again after each
// unplug); everything else goes to `err`. Returns the process exit code.
int RunEmulator(const EmulatorOptions& options, FixList drive, std::ostream& out,
                std::ostream& err);

}  // namespace movra::emulator
