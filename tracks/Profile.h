#pragma once

// The speed profile of one track against the time of day: per fix its time
// (seconds since the local midnight of the track's first day, so a drive past
// midnight runs on beyond 24:00), its speed in km/h (tracks/Motion.h's
// PointSpeedsKmh), its height where the track has heights, and the stops as
// shaded spans. A track without times has no profile.
//
// A chart is as wide as its pixels: DecimateMinMax reduces any number of
// fixes to the lowest and highest value in each pixel column, which draws the
// same picture as every fix (every peak and dip stays) at a cost that does
// not grow with the track.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tracks/Motion.h"
#include "tracks/Track.h"

namespace movra {

struct TrackProfile {
    std::vector<double> seconds;  // per fix, increasing as the fixes are in time order
    std::vector<float> speedKmh;
    std::vector<float> altitude;  // empty when the track has no heights (all 0)
    struct Span {
        double from = 0.0;
        double to = 0.0;
    };
    std::vector<Span> stops;  // in the same seconds
    TrackMotion motion;

    bool empty() const { return seconds.empty(); }
    bool operator==(const TrackProfile&) const = default;
};

TrackProfile MakeProfile(const Track& track, std::int32_t stopMarkTime);

struct ColumnRange {
    float low = 0.0f;
    float high = 0.0f;
    bool any = false;  // no fix falls in the column
};

// The lowest and highest `values` in each of `columns` equal slices of
// [from, to) of `seconds` (increasing). Fixes outside are left out; at most one
// pass over the fixes in range.
std::vector<ColumnRange> DecimateMinMax(const std::vector<double>& seconds,
                                        const std::vector<float>& values, double from, double to,
                                        int columns);

// The index of the fix nearest in time to `at`; the profile must not be empty.
std::size_t NearestFix(const TrackProfile& profile, double at);

// "hh:mm" of a profile time (hours beyond 24 stay as they are: "25:10").
std::string ProfileClockText(double seconds);

}  // namespace movra
