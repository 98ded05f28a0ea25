#pragma once

// Merging ticked tracks into one: the tracks that are not merged keep their
// order, and the merged track goes last.

#include <string>
#include <string_view>
#include <vector>

#include "tracks/Track.h"

namespace movra {

// Replaces the tracks at `selection` (in the order given, the track list
// dialog's top-to-bottom order) by one track built from them, appended after
// the remaining tracks. The merged track keeps the first selected track's
// name (with " (1)" added), usage, purpose, start texts, colour and tick, takes
// the end texts of the last selected track, the points of all selected tracks
// in selection order, and the summed duration and distance. Points of interest
// are not touched; the caller redraws with "clear()" first.
//
// Returns false and changes nothing when fewer than two indices are given, or
// an index is out of range or repeated.
bool MergeTracks(std::vector<Track>& tracks, const std::vector<int>& selection);

// Seconds in a duration text: "%d일 %02d시간 %02d분 %02d초" when it contains "일",
// else "%02d시간 %02d분 %02d초". Reading stops at the first field that does not
// match; fields not read count 0 (so "-" reads as 0).
double DurationSeconds(std::string_view text);

// The merged duration: with a day count when the sum reaches a day.
std::string MergedDurationText(double seconds);

// Kilometres in a distance text ("12.345 KM"); 0 when it holds no number.
double DistanceKilometres(std::string_view text);

}  // namespace movra
