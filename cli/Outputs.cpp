/*
 * Turns decoded tracks into the outputs a command line asks for. Each file output goes through the
 * track library's writer, and its result message is shown on the TerminalUi. JSON output is one
 * hand-built line per track, written to a stream. TrackJson formats strings, floats, dilution
 * values and one-decimal speeds with the helpers here, then appends the motion figures from
 * MeasureMotion. WriteOutputs runs the file writers in a fixed order, then writes the JSON lines,
 * and returns false if any file failed.
 */
#include "cli/Outputs.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/UserInterface.h"
#include "cli/TerminalUi.h"
#include "tracks/CsvExport.h"
#include "tracks/GpxFile.h"
#include "tracks/LogFile.h"
#include "tracks/MapCalls.h"
#include "tracks/VehicleLogXlsx.h"

namespace movra::cli {
namespace {

// The result is already quoted and escaped as a JSON string literal, so callers append it directly
// after the key.
std::string Text(const std::string& text) {
    // Replace, never throw, on bytes that are not UTF-8 (a damaged .dat file).
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Number(float value) {
    // NaN and infinities have no JSON form, so they become null instead of being printed as "nan"
    // or "inf".
    if (!std::isfinite(value)) {
        return "null";
    }
    char buffer[32];
    // Nine significant digits are enough for any float to read back as the same float.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

std::string DopJson(std::uint16_t hundredths) {
    char buffer[16];
    // Dilution is an integer of hundredths: 123 is written as 1.23, and 5 as 0.05, with %02u
    // keeping the fraction's leading zero.
    std::snprintf(buffer, sizeof buffer, "%u.%02u", hundredths / 100u, hundredths % 100u);
    return buffer;
}

// The fields a generic MediaTek log adds to a point, after the five every
// point has; a field the log did not keep is left out.
void AppendDetailJson(const FixDetail& d, std::string& out) {
    // Each field is compared with its own "not kept" sentinel from FixDetail, so a missing value
    // drops the key instead of writing a placeholder number.
    if (d.millisecond != FixDetail::kNoMillisecond) {
        out += ",\"ms\":" + std::to_string(d.millisecond);
    }
    // GpxFixText returns an empty string when there is nothing to write for this detail, and the
    // key is then skipped.
    if (const char* fix = GpxFixText(d); *fix != '\0') {
        out += ",\"fix\":\"";
        out += fix;
        out += '"';
    }
    if (d.satellitesInUse != FixDetail::kNoSatellites) {
        out += ",\"sat\":" + std::to_string(d.satellitesInUse);
    }
    if (d.satellitesInView != FixDetail::kNoSatellites) {
        out += ",\"satView\":" + std::to_string(d.satellitesInView);
    }
    if (d.headingTenths != FixDetail::kNoHeading) {
        // Heading is kept in tenths of a degree: 2705 is written as 270.5.
        out += ",\"course\":" + std::to_string(d.headingTenths / 10) + "." +
               std::to_string(d.headingTenths % 10);
    }
    if (d.hdop != FixDetail::kNoDop) {
        out += ",\"hdop\":" + DopJson(d.hdop);
    }
    if (d.vdop != FixDetail::kNoDop) {
        out += ",\"vdop\":" + DopJson(d.vdop);
    }
    if (d.pdop != FixDetail::kNoDop) {
        out += ",\"pdop\":" + DopJson(d.pdop);
    }
}

// One decimal, '.' whatever the locale: the numbers are integers of tenths.
std::string OneDecimal(double value) {
    if (!std::isfinite(value) || value < 0.0) {
        return "0.0";
    }
    // Rounding to whole tenths before splitting gives one fixed digit: 42.26 becomes 423 tenths,
    // written as "42.3".
    const long long tenths = std::llround(value * 10.0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// A failed save is shown with the exclamation icon and a successful one with none. Only the Ok
// button is offered, so nothing is asked.
void Show(TerminalUi& ui, const SaveResult& result) {
    ui.ShowMessage(result.message, result.caption,
                   result.ok ? MessageIcon::None : MessageIcon::Exclamation, MessageButtons::Ok);
}

}  // namespace

// The object is built by concatenation in a fixed key order. The reserve is a size estimate from
// the point count. `index` is written as given, so the caller decides the numbering.
std::string TrackJson(const Track& track, int index, std::int32_t stopMarkTime) {
    std::string out;
    out.reserve(256 + track.points.size() * 96);
    out += "{\"index\":" + std::to_string(index);
    out += ",\"name\":" + Text(track.name);
    out += ",\"usage\":" + Text(track.usage);
    out += ",\"purpose\":" + Text(track.purpose);
    out += ",\"duration\":" + Text(track.duration);
    out += ",\"distance\":" + Text(track.distance);
    out += ",\"startTime\":" + Text(track.startTime);
    out += ",\"endTime\":" + Text(track.endTime);
    out += ",\"startPosition\":" + Text(track.startPosition);
    out += ",\"endPosition\":" + Text(track.endPosition);
    out += ",\"startAddress\":" + Text(track.startAddress);
    out += ",\"endAddress\":" + Text(track.endAddress);
    out += ",\"color\":" + Text(ColorText(track.color));
    out += std::string(",\"selected\":") + (track.selected != 0 ? "true" : "false");
    out += ",\"points\":[";
    bool first = true;
    // When HasDetails is true, details[i] is read for every point, so details must line up with
    // points index for index.
    const bool detailed = track.HasDetails();
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        const TrackPoint& point = track.points[i];
        if (!first) {
            out += ',';
        }
        first = false;
        out += "{\"time\":" + std::to_string(point.time);
        out += ",\"lat\":" + Number(point.lat);
        out += ",\"lon\":" + Number(point.lon);
        out += ",\"speed\":" + Number(point.speed);
        out += ",\"altitude\":" + Number(point.altitude);
        if (detailed) {
            AppendDetailJson(track.details[i], out);
        }
        out += '}';
    }
    out += ']';
    // Appended after the points, so that every field before stays as it was.
    const TrackMotion motion = MeasureMotion(track, stopMarkTime);
    out += ",\"movingSeconds\":" + std::to_string(motion.movingSeconds);
    out += ",\"stoppedSeconds\":" + std::to_string(motion.stoppedSeconds);
    out += ",\"maxSpeedKmh\":" + OneDecimal(motion.maxSpeedKmh);
    out += ",\"avgMovingSpeedKmh\":" + OneDecimal(motion.avgMovingSpeedKmh);
    out += ",\"stops\":[";
    for (std::size_t i = 0; i < motion.stops.size(); ++i) {
        const Stop& stop = motion.stops[i];
        // The first stop opens without a comma; an empty stop list yields "stops":[].
        out += i == 0 ? "{" : ",{";
        out += "\"start\":" + std::to_string(stop.start);
        out += ",\"end\":" + std::to_string(stop.end);
        out += ",\"lat\":" + Number(stop.lat);
        out += ",\"lon\":" + Number(stop.lon);
        out += '}';
    }
    out += "]}";
    return out;
}

// An output with an empty path is skipped. Every other output is attempted even after an earlier
// one failed, and each attempt shows its message. JSON lines are written only after all files.
bool WriteOutputs(const Outputs& outputs, const std::vector<Track>& tracks,
                  const SettingsRecord& settings, TerminalUi& ui, std::FILE* jsonOut,
                  const VehicleData& vehicle, std::int32_t stopMarkTime) {
    bool ok = true;
    const auto save = [&](const std::string& path, auto write) {
        if (path.empty()) {
            return;
        }
        const SaveResult result = write(path);
        Show(ui, result);
        // Once a save has failed, `ok` stays false through the later saves.
        ok = ok && result.ok;
    };
    save(outputs.dat, [&](const std::string& path) {
        return SaveLogFile(path, tracks, settings, outputs.selectedOnly);
    });
    save(outputs.listCsv, [&](const std::string& path) {
        return WriteFileListCsv(path, tracks, outputs.selectedOnly);
    });
    save(outputs.pathCsv,
         [&](const std::string& path) { return WritePathCsv(path, tracks, outputs.selectedOnly); });
    save(outputs.gpx,
         [&](const std::string& path) { return WriteGpx(path, tracks, outputs.selectedOnly); });
    save(outputs.vehicleLog, [&](const std::string& path) {
        return WriteVehicleLogXlsx(
            path, BuildVehicleLog(tracks, settings, vehicle, outputs.selectedOnly));
    });
    if (outputs.json) {
        // `i` is the position in the full vector, so with selectedOnly the "index" values can skip
        // numbers and still give each track's place among all tracks.
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (outputs.selectedOnly && tracks[i].selected == 0) {
                continue;
            }
            const std::string line = TrackJson(tracks[i], static_cast<int>(i), stopMarkTime);
            std::fprintf(jsonOut, "%s\n", line.c_str());
        }
        // The flush makes the lines reach a pipe reader at once rather than when the stream is
        // closed.
        std::fflush(jsonOut);
    }
    return ok;
}

}  // namespace movra::cli
