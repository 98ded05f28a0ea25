#pragma once

// Where a track stood still and how it moved: the stops of at least
// STOP_MARK_TIME seconds with their place, and per track the time moving and
// standing, the highest speed and the average speed while moving.
//
// A stop is a run of consecutive fixes that all lie within kStopJitterMetres
// of the run's first fix and spans at least `stopMarkTime` seconds from its
// first to its last fix. GPS jitter of a standing logger (a few metres, now
// and then twenty) stays inside the radius; a gap in the fixes (the logger
// lost the sky in a car park, or was switched off while the car stood)
// belongs to the stop when the fixes on both sides of it are in the radius;
// a gap after which the car is somewhere else is time on the move. A track
// may begin or end standing: such a stop starts at its first fix or ends at
// its last.
//
// The stopped time is the sum of the stops' lengths, the moving time the rest
// of the track's time (first to last fix), so the two always add up to the
// track's duration. The average moving speed is the distance outside the
// stops over the moving time; the steps are measured on the WGS 84 ellipsoid
// (for steps of a few metres the same as the UTM-K grid of the track lengths
// to a fraction of a percent). The highest speed is the logger's own speed of a fix
// outside the stops (tenths of km/h in the track), or, for a track whose fixes
// carry no speed at all, the fastest step between two fixes at least one
// second apart.
//
// A track whose fixes have no times (a .dat file keeps none) has no motion:
// every number is 0 and there are no stops.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tracks/Track.h"

namespace movra {

// STOP_MARK_TIME's default, seconds.
inline constexpr std::int32_t kDefaultStopMarkTime = 120;
// How far a standing logger's fixes may wander from the first of them.
inline constexpr double kStopJitterMetres = 30.0;
// Two tracks count as one stop between them when the second starts within
// this distance of where the first ended (a split at a stop starts the next
// track only once the car has left the stop's 100 m).
inline constexpr double kStopBetweenMetres = 150.0;

struct Stop {
    std::int32_t start = 0;  // seconds since 1970 UTC, as a point's time
    std::int32_t end = 0;
    float lat = 0.0f;  // the mean position of the stop's fixes
    float lon = 0.0f;
    std::size_t firstIndex = 0;  // the stop's first and last fix in the track
    std::size_t lastIndex = 0;

    std::int32_t Seconds() const { return end - start; }
    bool operator==(const Stop&) const = default;
};

struct TrackMotion {
    std::int64_t movingSeconds = 0;
    std::int64_t stoppedSeconds = 0;
    double maxSpeedKmh = 0.0;
    double avgMovingSpeedKmh = 0.0;
    std::vector<Stop> stops;  // in time order

    bool operator==(const TrackMotion&) const = default;
};

// Whether the track's fixes carry times: a first and a last time that are
// both set and in order.
bool HasPointTimes(const Track& track);

// The stops of one track; `stopMarkTime` below 1 counts as 1.
std::vector<Stop> FindStops(const std::vector<TrackPoint>& points, std::int32_t stopMarkTime);

TrackMotion MeasureMotion(const Track& track, std::int32_t stopMarkTime);

// A stop between two tracks: the car stood at least `stopMarkTime` seconds
// between the end of one track and the start of the next one in time, within
// kStopBetweenMetres. `firstIndex` and `lastIndex` are then the indices of
// the two tracks in `tracks`. Only the tracks whose index is in `shown` take
// part (an empty `shown` takes every track); tracks without point times never.
std::vector<Stop> StopsBetweenTracks(const std::vector<Track>& tracks,
                                     const std::vector<std::size_t>& shown,
                                     std::int32_t stopMarkTime);

// What the map marks: the stops inside the shown tracks and between them, in
// time order. A stop between two tracks that joins a stop at the end of the
// first or the start of the second (the car stood on before and after the
// logger cut the track) is one stop from the first one's start to the last
// one's end. `firstIndex` and `lastIndex` are the indices of the tracks the
// stop began and ended in.
std::vector<Stop> MapStops(const std::vector<Track>& tracks, const std::vector<std::size_t>& shown,
                           std::int32_t stopMarkTime);

// The speed at each fix in km/h: the logger's own (tenths of km/h in the
// track) when any fix carries one, else the step from the fix before over the
// time between them (0 for the first fix and for fixes without a time step).
std::vector<float> PointSpeedsKmh(const Track& track);

// "%d시간 %02d분" from seconds, or "%d분" under an hour: how long a stop lasted
// on its marker, and moving and stopped time in the details.
std::string StopDurationText(std::int64_t seconds);

}  // namespace movra
