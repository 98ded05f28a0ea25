#pragma once

// The points of a stored trip: one BLOB per trip. Each point is five 32-bit
// fields, in this order:
//
//   time      signed seconds since 1970 UTC (0: the source had none)
//   latitude  degrees, the IEEE 754 single-precision bit pattern
//   longitude degrees, single
//   speed     as the track holds it (tenths of km/h from a logger), single
//   height    metres, single
//
// Each field is written as the difference from the same field of the point
// before (from 0 for the first point), taken on the 32-bit patterns modulo
// 2^32, zigzag-mapped (0, -1, 1, -2, ... to 0, 1, 2, 3, ...) and written as
// an unsigned LEB128 number: seven bits a byte, least significant first, the
// top bit set on every byte but the last. A fix a second apart then takes
// about nine bytes instead of twenty, and a .dat file's points (no time,
// speed or height) about four. The floats come back bit for bit, so a trip
// comes back exactly as it went in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/Track.h"

namespace movra {

std::string EncodePoints(const std::vector<TrackPoint>& points);

// Nothing when the bytes are not a whole number of points, or a number runs
// past 32 bits or past the end.
std::optional<std::vector<TrackPoint>> DecodePoints(std::string_view blob);

}  // namespace movra
