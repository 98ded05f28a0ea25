#pragma once

// Writing OUTPUTS: the program's .dat file, the two CSV files, GPX, and JSON
// lines on stdout. Files are written exactly where the command line says
// (no extension is added), each through a temporary file, and the program's
// message for the file is shown either way.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "tracks/Motion.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"
#include "tracks/VehicleLog.h"

namespace movra::cli {

class TerminalUi;

// One JSON object on one line: the Track fields by name, "color" as "#RRGGBB",
// "selected" as true/false, "points" as {"time","lat","lon","speed","altitude"}
// with the floats in "%.9g" (null for a value that is not a number); the
// points of a generic MediaTek log add what it kept ("ms", "fix", "sat",
// "satView", "course", "hdop", "vdop", "pdop") after those. Then how the
// track moved (tracks/Motion.h): "movingSeconds", "stoppedSeconds",
// "maxSpeedKmh", "avgMovingSpeedKmh" (one decimal) and "stops" of {"start",
// "end" (seconds, as the points' "time"), "lat", "lon"}, stops of at least
// `stopMarkTime` seconds.
std::string TrackJson(const Track& track, int index,
                      std::int32_t stopMarkTime = kDefaultStopMarkTime);

// Writes every output asked for. False when any file could not be written.
// `vehicle` is the vehicle data of the business-vehicle log.
bool WriteOutputs(const Outputs& outputs, const std::vector<Track>& tracks,
                  const SettingsRecord& settings, TerminalUi& ui, std::FILE* jsonOut,
                  const VehicleData& vehicle = VehicleData{},
                  std::int32_t stopMarkTime = kDefaultStopMarkTime);

}  // namespace movra::cli
