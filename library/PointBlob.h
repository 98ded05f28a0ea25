#pragma once

// The points of a stored trip: one BLOB per trip, 20 bytes per point in
// order, each point written field by field, little-endian:
//
//   offset  size  field
//   0       4     time, signed seconds since 1970 UTC (0: the source had none)
//   4       4     latitude, degrees, IEEE 754 single precision
//   8       4     longitude, degrees, single
//   12      4     speed, as the track holds it (tenths of km/h from a logger), single
//   16      4     height, metres, single
//
// The floats are the track's own, bit for bit, so a trip comes back exactly as
// it went in (a .dat file keeps only the position, as doubles of these same
// floats). Python reads it with struct.iter_unpack('<iffff', blob).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/Track.h"

namespace movra {

inline constexpr std::size_t kStoredPointBytes = 20;

std::string EncodePoints(const std::vector<TrackPoint>& points);

// Nothing when the length is not a whole number of points.
std::optional<std::vector<TrackPoint>> DecodePoints(std::string_view blob);

}  // namespace movra
