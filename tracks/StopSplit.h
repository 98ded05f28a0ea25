#pragma once

// Cutting a download into tracks where the car stopped (TRACK_SPLIT=stop),
// instead of by time from each track's first fix. A drive of two and a half
// hours stays one track, and two errands forty minutes apart become two.
//
// The rule, on the fixes with a position (the others are dropped as always):
//
// - A fix that comes more than `stopTime` seconds after the previous fix with
//   a position starts a new track: the logger was off or stopped logging.
// - A stop is a run of consecutive fixes that spans at least `stopTime`
//   seconds and lies wholly within kStopRadiusMetres of the run's first fix.
//   The track ends at the run's first fix; the other fixes of the run, and
//   every fix after them still within the radius, belong to no track; the next
//   track starts at the first fix farther than the radius from the run's first
//   fix. A run does not reach across a gap of the first rule.
// - A stop at the very start of a track (the car stood before it left) gives
//   no track of a single fix: the track starts where the car left.
//
// Distances are measured on the UTM-K grid, as track lengths are; a track's
// length is the sum of the steps between its own fixes. Names, times, colours
// and the other summary texts are those of every converted track, and every
// button-marked fix with a position is a point of interest, in a track or not.

#include <cstdint>
#include <vector>

#include "protocol/Records.h"
#include "tracks/Track.h"

namespace movra {

inline constexpr double kStopRadiusMetres = 100.0;

// The summarised tracks cut from `records`, in order; the button-marked fixes
// are appended to `pointsOfInterest`. `stopTime` is in seconds and is expected
// to be at least 1 (the settings never give less).
std::vector<Track> SplitAtStops(const std::vector<DecodedRecord>& records, std::int32_t stopTime,
                                std::vector<TrackPoint>& pointsOfInterest);

}  // namespace movra
