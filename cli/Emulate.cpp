/*
 * Runs the logger emulator for `movra emulate`. The one option --gpx is taken out of the
 * arguments, and the rest is passed to the emulator's own parser as an argv. The drive to replay
 * comes either from a GPX file turned into a list of fixes, or from the emulator's own loader for
 * --demo and --fixes-json. The emulator's exit status is returned as it is.
 */
#include "cli/Emulate.h"

#include <iostream>

#include "cli/Movra.h"
#include "emulator/EmulatorCli.h"
#include "tracks/GpxFile.h"

namespace movra::cli {
namespace {

// A GPX track as a logger's memory: every point a fix. The program keeps the
// speed as the loggers send it (tenths of km/h), and so does its GPX export.
emulator::FixList FixesFromTrack(const Track& track) {
    emulator::FixList fixes;
    fixes.reserve(track.points.size());
    for (const TrackPoint& point : track.points) {
        emulator::Fix fix;
        fix.utc = point.time;
        fix.lat = point.lat;
        fix.lon = point.lon;
        fix.heightM = point.altitude;
        // GPX speeds here are in tenths of km/h, so a stored 123 becomes 12.3 km/h.
        fix.speedKmh = point.speed / 10.0;
        fixes.push_back(fix);
    }
    return fixes;
}

std::string Usage() {
    return emulator::EmulatorUsage("movra emulate") +
           "  --gpx FILE         the points of a GPX file (speeds in tenths of km/h, as\n"
           "                     movra writes them)\n";
}

int UsageError(const std::string& error) {
    std::cerr << "movra emulate: " << error << "\n" << Usage();
    return kExitUsage;
}

}  // namespace

int RunEmulate(const std::vector<std::string>& arguments) {
    // --gpx FILE is ours; everything else is the emulator's own command line.
    std::string gpx;
    // Element 0 fills argv[0], as it would for a real main, so the parser sees the options from
    // element 1 on.
    std::vector<std::string> rest = {"movra emulate"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--gpx") {
            // Both a missing file name and a second --gpx are refused.
            if (i + 1 >= arguments.size() || !gpx.empty()) {
                return UsageError("--gpx needs one FILE");
            }
            gpx = arguments[++i];
        } else {
            rest.push_back(arguments[i]);
        }
    }
    // These pointers point into the strings of `rest`. `rest` must stay unchanged and alive until
    // ParseEmulatorArgs returns.
    std::vector<const char*> argv;
    for (const std::string& argument : rest) {
        argv.push_back(argument.c_str());
    }
    const emulator::EmulatorArgs args =
        emulator::ParseEmulatorArgs(static_cast<int>(argv.size()), argv.data());
    if (args.help) {
        std::cout << Usage();
        return kExitOk;
    }
    if (!args.options) {
        return UsageError(args.error);
    }
    // --gpx is a third source of the drive, so it cannot be combined with either of the emulator's
    // own sources.
    if (!gpx.empty() && (args.options->demo || !args.options->fixesJson.empty())) {
        return UsageError("--gpx excludes --demo and --fixes-json");
    }

    emulator::FixList drive;
    if (!gpx.empty()) {
        Track track;
        const LoadStatus status = ParseGpxFile(track, gpx, {});
        // A damaged GPX file is still used if it gave any points. Only an unreadable file or one
        // with no points stops here.
        if ((status != LoadStatus::Ok && status != LoadStatus::Damaged) || track.points.empty()) {
            std::cerr << "[" << kGpxLoadCaption << "] " << kGpxOpenFailed << "\n"
                      << "movra: cannot read track points from " << gpx << "\n";
            return kExitFailed;
        }
        drive = FixesFromTrack(track);
    } else {
        std::string error;
        std::optional<emulator::FixList> loaded = emulator::LoadDrive(*args.options, error);
        if (!loaded) {
            std::cerr << "movra emulate: " << error << "\n";
            return kExitFailed;
        }
        drive = std::move(*loaded);
    }
    // The emulator's exit status becomes `movra emulate`'s status.
    return emulator::RunEmulator(*args.options, std::move(drive), std::cout, std::cerr);
}

}  // namespace movra::cli
