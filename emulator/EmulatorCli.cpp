/*
 * Turns the emulator's command line into EmulatorOptions, builds the drive the options name, and
 * serves it as a logger on a pseudo-terminal until a stop signal. The expected order is
 * ParseEmulatorArgs, then LoadDrive on its options, then RunEmulator with the resulting fixes. The
 * stop signal reaches the serving loop only through the stopRequested flag. RunEmulator writes the
 * device path alone on its out stream, once at start and again after each replug. Human-readable
 * status goes to err.
 */
#include "emulator/EmulatorCli.h"

#include <charconv>
#include <csignal>
#include <ostream>

#include "emulator/DemoDrive.h"
#include "emulator/FixesJson.h"
#include "emulator/PtyServer.h"

namespace movra::emulator {
namespace {

// Set from the signal handlers; a lock-free atomic store is async-signal-safe.
std::atomic<bool> stopRequested{false};

// The handler only sets the flag; the serving loop is expected to poll it.
extern "C" void OnStopSignal(int) {
    stopRequested.store(true);
}

}  // namespace

// ModelNames() is spliced into the text, so the listed models follow the model table.
std::string EmulatorUsage(std::string_view program) {
    std::string usage =
        "usage: " + std::string(program) +
        " --model MODEL [--demo | --fixes-json FILE] [--link PATH] [--pace]\n"
        "       [--fault NAME]... [--seed N]\n"
        "  --model MODEL      " +
        ModelNames() +
        "\n"
        "  --demo             trips around Seoul (the default)\n"
        "  --fixes-json FILE  the fixes of FILE: [{\"time\", \"lat\", \"lon\", "
        "\"height\", \"speed\", \"button\"}, ...]\n"
        "  --link PATH        a symbolic link to the device\n"
        "  --pace             send no faster than the line speed the host set\n"
        "  --fault NAME       garbage, bad-checksum, short-package, silence,\n"
        "                     silence-after=N, unplug, unplug-after=N\n"
        "  --seed N           demo drive and line noise (default 1)\n"
        "MTK only:\n"
        "  --format HEX       the format register (default 7FE7F)\n"
        "  --holux VARIANT    a Holux log: 241, 241-bare (older M-241) or 245\n"
        "  --cut-record N     power goes off while fix N is written\n"
        "  --rolled-dates     dates 1024 GPS weeks early (the 2019 firmware fault)\n"
        "  --chatter          position sentences every second, unasked, as a real\n"
        "                     MediaTek logger sends them\n";
    return usage;
}

// This stops at the first error. The error result carries the message and no options. --help
// returns at once, before any later argument or the required --model is checked. When
// allowUnrecognised is set, unknown arguments are collected in order instead of failing.
EmulatorArgs ParseEmulatorArgs(int argc, const char* const argv[], bool allowUnrecognised) {
    EmulatorArgs result;
    EmulatorOptions options;
    bool haveModel = false;
    auto fail = [&](std::string error) {
        result.error = std::move(error);
        result.options.reset();
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // This consumes the next argument by advancing i, so the loop skips it. It fails when the
        // option is the last word.
        auto value = [&](std::string_view& into) {
            if (i + 1 >= argc) {
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        } else if (arg == "--model") {
            if (!value(v)) {
                return fail("--model needs a model name (" + ModelNames() + ")");
            }
            const auto model = ModelFromName(v);
            if (!model) {
                return fail("unknown model \"" + std::string(v) + "\" (" + ModelNames() + ")");
            }
            options.model = *model;
            haveModel = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--fixes-json") {
            if (!value(v)) {
                return fail("--fixes-json needs a file");
            }
            options.fixesJson = v;
        } else if (arg == "--link") {
            if (!value(v)) {
                return fail("--link needs a path");
            }
            options.linkPath = v;
        } else if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--fault") {
            if (!value(v)) {
                return fail("--fault needs a name");
            }
            std::string error;
            if (!AddFault(v, options.faults, &error)) {
                return fail(error);
            }
        } else if (arg == "--seed") {
            std::uint32_t seed = 0;
            // The digits must fill the whole value, so "12x", "-1" and "0x10" fail. The empty test
            // is needed because from_chars on an empty range returns its end pointer.
            if (!value(v) ||
                std::from_chars(v.data(), v.data() + v.size(), seed).ptr != v.data() + v.size() ||
                v.empty()) {
                return fail("--seed needs a number");
            }
            options.seed = seed;
        } else if (arg == "--format") {
            std::uint32_t format = 0;
            // This is read in base 16 with no prefix, so "7FE7F" is accepted and "0x7FE7F" is
            // rejected.
            if (!value(v) ||
                std::from_chars(v.data(), v.data() + v.size(), format, 16).ptr !=
                    v.data() + v.size() ||
                v.empty()) {
                return fail("--format needs a hexadecimal format register");
            }
            options.generic.format = format;
        } else if (arg == "--holux") {
            if (!value(v)) {
                return fail("--holux needs 241, 241-bare or 245");
            }
            // Time, position, height and speed, and the reason, as the M-241 logs them.
            const std::uint32_t holux = kGenericUtc | kGenericValid | kGenericLat | kGenericLon |
                                        kGenericHeight | kGenericSpeed | kGenericRcr |
                                        kGenericHolux;
            // --holux and --format both set the format register, so whichever comes later on the
            // command line wins.
            if (v == "241") {
                options.generic.format = holux;
                options.generic.restartText = HoluxRestartText::Gr241Spaced;
            } else if (v == "241-bare") {
                options.generic.format = holux;
                options.generic.restartText = HoluxRestartText::Gr241Bare;
            } else if (v == "245") {
                options.generic.format = holux | kGenericGr245;
                options.generic.restartText = HoluxRestartText::Gr245Spaced;
            } else {
                return fail("--holux needs 241, 241-bare or 245, not \"" + std::string(v) + "\"");
            }
        } else if (arg == "--cut-record") {
            std::size_t n = 0;
            if (!value(v) ||
                std::from_chars(v.data(), v.data() + v.size(), n).ptr != v.data() + v.size() ||
                v.empty()) {
                return fail("--cut-record needs a fix number");
            }
            options.generic.cutAt = n;
        } else if (arg == "--rolled-dates") {
            options.generic.rolledDates = true;
        } else if (arg == "--chatter") {
            options.chatter = true;
        } else if (allowUnrecognised) {
            result.unrecognised.emplace_back(arg);
        } else {
            return fail("unknown option \"" + std::string(arg) + "\"");
        }
    }
    // These checks run after the loop, so --model may appear anywhere on the command line.
    if (!haveModel) {
        return fail("--model is required (" + ModelNames() + ")");
    }
    // Giving neither --demo nor --fixes-json is allowed; LoadDrive then makes the demo drive.
    if (options.demo && !options.fixesJson.empty()) {
        return fail("--demo and --fixes-json exclude each other");
    }
    result.options = options;
    return result;
}

std::optional<FixList> LoadDrive(const EmulatorOptions& options, std::string& error) {
    // A file path takes precedence. Its read errors come back through error with an empty
    // optional.
    if (!options.fixesJson.empty()) {
        return ReadFixesJsonFile(options.fixesJson, error);
    }
    DemoDriveOptions demo;
    demo.seed = options.seed;
    // Only the seed is passed on; trips, start time and interval keep the demo defaults.
    return MakeDemoDrive(demo);
}

int RunEmulator(const EmulatorOptions& options, FixList drive, std::ostream& out,
                std::ostream& err) {
    EmulatorConfig config;
    config.model = options.model;
    config.faults = options.faults;
    config.seed = options.seed;
    config.generic = options.generic;
    config.chatter = options.chatter;
    // Both counts are taken before drive is moved into the emulator, because drive is empty after
    // the move.
    const std::size_t fixCount = drive.size();
    const std::size_t tripCount = SplitTrips(drive).size();
    LoggerEmulator emulator(config, std::move(drive));

    // The server is given the emulator; the emulator is declared first, so it is destroyed last.
    PtyServer server(emulator, PtyServerOptions{options.linkPath, options.pace});
    std::string error;
    // On failure, nothing has been written to out, and the signal handlers have not yet been
    // changed.
    if (!server.Open(error)) {
        err << "movra emulate: " << error << "\n";
        return 1;
    }
    err << "movra emulate: " << emulator.Traits().name << " with " << fixCount << " fixes in "
        << tripCount << " trips on " << server.SlavePath()
        << (options.linkPath.empty() ? "" : " (" + options.linkPath + ")") << "; Ctrl+C ends\n";
    // std::endl flushes, so a script reading this stream through a pipe sees the path at once.
    out << server.SlavePath() << std::endl;

    // The flag is cleared before the handlers are installed, so a stop left over from an earlier
    // run in the same process does not end this one.
    stopRequested.store(false);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The previous handlers are saved here so that they can be put back after Serve returns.
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    // After an unplug and replug, the new device path is reported again on out, one path per line.
    server.Serve(stopRequested, [&](const std::string& path) {
        err << "movra emulate: unplugged; plugged in again on " << path << "\n";
        out << path << std::endl;
    });

    // The earlier SIGINT and SIGTERM handling is restored before returning, and a stop request
    // ends the run with status 0.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return 0;
}

}  // namespace movra::emulator
