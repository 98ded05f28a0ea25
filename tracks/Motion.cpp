/*
 * Finds where a track stood still and measures its moving time, distance and speeds, and gathers
 * the stops the map marks across several tracks. Each fix is converted once by OnGrid into radians
 * with its local radii of curvature. Distance on those values is then a flat two-term product,
 * used both by the greedy stop scan and by the step sums. MeasureMotion first finds the stops,
 * then marks their fixes as standing so steps inside them add no distance. MapStops joins the
 * per-track stops with StopsBetweenTracks' gaps between tracks and folds those that touch.
 */
#include "tracks/Motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tracks/Geodesy.h"

namespace movra {
namespace {

double Distance(const TrackPoint& a, const TrackPoint& b) {
    // Measured on the UTM-K grid; used for the gap between two tracks, whose ends are not in one
    // grid vector.
    return GridDistance(UtmKGrid(), a.lon, a.lat, b.lon, b.lat);
}

// Every fix once in radians with the ellipsoid's radii of curvature there:
// the distances of a stop's few metres and of one step between fixes are then
// a few multiplications (on the WGS 84 ellipsoid, as close as the UTM-K grid
// of the track lengths for such distances), where projecting each fix onto
// the grid for every distance it takes part in costs a quarter of a second
// for a full logger memory.
struct GridPoint {
    double lat = 0.0;    // radians
    double lon = 0.0;    // radians
    double north = 0.0;  // metres per radian of latitude here
    double east = 0.0;   // metres per radian of longitude here
};

std::vector<GridPoint> OnGrid(const std::vector<TrackPoint>& points) {
    // The WGS 84 semi-major axis in metres and its first eccentricity squared.
    constexpr double a = 6378137.0;
    constexpr double e2 = 0.00669437999014;
    std::vector<GridPoint> grid(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double lat = double(points[k].lat) * kPi / 180.0;
        const double sin = std::sin(lat);
        const double w = 1.0 - e2 * sin * sin;
        // n is the prime vertical radius; north is the meridian radius n(1-e2)/w and east the
        // radius of the parallel, n cos(lat).
        const double n = a / std::sqrt(w);
        grid[k] = GridPoint{lat, double(points[k].lon) * kPi / 180.0, n * (1.0 - e2) / w,
                            n * std::cos(lat)};
    }
    return grid;
}

double Distance(const GridPoint& a, const GridPoint& b) {
    // Both radii are taken at `a` only, a flat approximation that holds for the short distances of
    // a stop and of one step.
    const double dy = (b.lat - a.lat) * a.north;
    const double dx = (b.lon - a.lon) * a.east;
    return std::sqrt(dx * dx + dy * dy);
}

std::vector<Stop> FindStopsOnGrid(const std::vector<TrackPoint>& points,
                                  const std::vector<GridPoint>& grid, std::int32_t stopMarkTime);

// The place is the plain mean of the run's latitudes and longitudes, summed in double; first <=
// last, so the count is at least 1.
Stop MakeStop(const std::vector<TrackPoint>& points, std::size_t first, std::size_t last) {
    Stop stop;
    stop.start = points[first].time;
    stop.end = points[last].time;
    stop.firstIndex = first;
    stop.lastIndex = last;
    double lat = 0.0;
    double lon = 0.0;
    for (std::size_t k = first; k <= last; ++k) {
        lat += points[k].lat;
        lon += points[k].lon;
    }
    const double count = static_cast<double>(last - first + 1);
    stop.lat = static_cast<float>(lat / count);
    stop.lon = static_cast<float>(lon / count);
    return stop;
}

}  // namespace

bool HasPointTimes(const Track& track) {
    if (track.points.empty()) {
        return false;
    }
    const std::int32_t first = track.points.front().time;
    const std::int32_t last = track.points.back().time;
    // Only the two end times are checked: a zero at either end, or a last time before the first,
    // means no usable times.
    return first != 0 && last != 0 && last >= first;
}

std::vector<Stop> FindStops(const std::vector<TrackPoint>& points, std::int32_t stopMarkTime) {
    return FindStopsOnGrid(points, OnGrid(points), stopMarkTime);
}

namespace {

std::vector<Stop> FindStopsOnGrid(const std::vector<TrackPoint>& points,
                                  const std::vector<GridPoint>& grid, std::int32_t stopMarkTime) {
    // least is at least 1, so a single fix (span 0) is never a stop.
    const std::int64_t least = std::max<std::int32_t>(stopMarkTime, 1);
    std::vector<Stop> stops;
    const std::size_t n = points.size();
    std::size_t i = 0;
    while (i < n) {
        // The run of fixes within the radius of fix i, in time order. A fix
        // that goes back in time (a logger's clock jump) ends the run.
        std::size_t j = i;
        while (j + 1 < n && points[j + 1].time >= points[j].time &&
               Distance(grid[i], grid[j + 1]) <= kStopJitterMetres) {
            ++j;
        }
        // With stopMarkTime 120, fixes every 30 s at t = 0..150 within 10 m give j = i + 5 and a
        // 150 s span, one stop. At t = 0..90 the span is 90 s, so the scan retries from the next
        // fix. A found stop resumes after j, so stops never share fixes.
        if (std::int64_t(points[j].time) - points[i].time >= least) {
            stops.push_back(MakeStop(points, i, j));
            i = j + 1;
        } else {
            ++i;
        }
    }
    return stops;
}

}  // namespace

TrackMotion MeasureMotion(const Track& track, std::int32_t stopMarkTime) {
    TrackMotion motion;
    if (!HasPointTimes(track)) {
        return motion;
    }
    const std::vector<TrackPoint>& points = track.points;
    const std::vector<GridPoint> grid = OnGrid(points);
    motion.stops = FindStopsOnGrid(points, grid, stopMarkTime);
    for (const Stop& stop : motion.stops) {
        motion.stoppedSeconds += stop.Seconds();
    }
    const std::int64_t total = std::int64_t(points.back().time) - points.front().time;
    // Clamped at 0 so the moving time never goes negative.
    motion.movingSeconds = std::max<std::int64_t>(0, total - motion.stoppedSeconds);

    // Steps inside a stop are jitter, not travel; the steps into and out of a
    // stop are travel.
    std::vector<bool> standing(points.size(), false);
    for (const Stop& stop : motion.stops) {
        std::fill(standing.begin() + std::ptrdiff_t(stop.firstIndex),
                  standing.begin() + std::ptrdiff_t(stop.lastIndex) + 1, true);
    }
    bool deviceSpeeds = false;
    double deviceMax = 0.0;
    double stepMax = 0.0;
    double distance = 0.0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const TrackPoint& point = points[k];
        // A positive speed at any fix makes logger speeds decide the maximum for the whole track,
        // even when every such fix lies inside a stop.
        if (point.speed > 0.0f) {
            deviceSpeeds = true;
            if (!standing[k]) {
                // Logger speeds are tenths of km/h: a stored 523 is 52.3 km/h.
                deviceMax = std::max(deviceMax, static_cast<double>(point.speed) / 10.0);
            }
        }
        // A step is skipped only when both its fixes are standing, which also covers a step
        // between two adjacent stops; the step into or out of a stop counts.
        if (k == 0 || (standing[k] && standing[k - 1])) {
            continue;
        }
        const double step = Distance(grid[k - 1], grid[k]);
        distance += step;
        const std::int64_t seconds = std::int64_t(point.time) - points[k - 1].time;
        if (seconds >= 1) {
            // Metres per second times 3.6 is km/h: 50 m in 5 s gives 36 km/h. Steps without a
            // forward time still add distance but not to the maximum.
            stepMax = std::max(stepMax, step / double(seconds) * 3.6);
        }
    }
    motion.maxSpeedKmh = deviceSpeeds ? deviceMax : stepMax;
    if (motion.movingSeconds > 0) {
        // With no moving time the average stays 0 instead of dividing by zero.
        motion.avgMovingSpeedKmh = distance / double(motion.movingSeconds) * 3.6;
    }
    return motion;
}

std::vector<Stop> StopsBetweenTracks(const std::vector<Track>& tracks,
                                     const std::vector<std::size_t>& shown,
                                     std::int32_t stopMarkTime) {
    const std::int64_t least = std::max<std::int32_t>(stopMarkTime, 1);
    std::vector<std::size_t> order;
    if (shown.empty()) {
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            order.push_back(i);
        }
    } else {
        for (const std::size_t i : shown) {
            // Indices past the end of `tracks` are dropped.
            if (i < tracks.size()) {
                order.push_back(i);
            }
        }
    }
    // After this every remaining track has at least one point, which front() and back() below
    // need.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&](std::size_t i) { return !HasPointTimes(tracks[i]); }),
                order.end());
    // stable_sort keeps tracks that start in the same second in their given order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return tracks[a].points.front().time < tracks[b].points.front().time;
    });
    std::vector<Stop> stops;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const TrackPoint& end = tracks[order[k - 1]].points.back();
        const TrackPoint& start = tracks[order[k]].points.front();
        // Only neighbours in start order are compared. The gap runs from the earlier track's last
        // fix to the later one's first, and the stop is placed at the earlier one's end.
        if (std::int64_t(start.time) - end.time >= least &&
            Distance(end, start) <= kStopBetweenMetres) {
            Stop stop;
            stop.start = end.time;
            stop.end = start.time;
            stop.lat = end.lat;
            stop.lon = end.lon;
            stop.firstIndex = order[k - 1];
            stop.lastIndex = order[k];
            stops.push_back(stop);
        }
    }
    return stops;
}

std::vector<Stop> MapStops(const std::vector<Track>& tracks, const std::vector<std::size_t>& shown,
                           std::int32_t stopMarkTime) {
    std::vector<Stop> all;
    const auto inner = [&](std::size_t index) {
        if (index >= tracks.size()) {
            return;
        }
        const Track& track = tracks[index];
        for (Stop stop : MeasureMotion(track, stopMarkTime).stops) {
            // Inner stops have their fix indices replaced by the track's index in both fields,
            // like the stops between tracks.
            stop.firstIndex = index;
            stop.lastIndex = index;
            all.push_back(stop);
        }
    };
    if (shown.empty()) {
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            inner(i);
        }
    } else {
        for (const std::size_t i : shown) {
            inner(i);
        }
    }
    const std::vector<Stop> between = StopsBetweenTracks(tracks, shown, stopMarkTime);
    all.insert(all.end(), between.begin(), between.end());
    // Stable, so an inner stop stays ahead of a between-track stop with the same start.
    std::stable_sort(all.begin(), all.end(),
                     [](const Stop& a, const Stop& b) { return a.start < b.start; });
    // A stop at a track's end, the stop between the tracks and a stop at the
    // next one's start touch in time at one place: one stand-still, kept at
    // its first place. Tracks of the same hours elsewhere keep their own.
    std::vector<Stop> merged;
    for (const Stop& stop : all) {
        // A stop joins the one before it when it starts no later than that one ends and lies
        // within kStopBetweenMetres of its kept place. The kept place never moves, so a chain is
        // measured from its first stop.
        if (!merged.empty() && stop.start <= merged.back().end &&
            GridDistance(UtmKGrid(), merged.back().lon, merged.back().lat, stop.lon, stop.lat) <=
                kStopBetweenMetres) {
            Stop& last = merged.back();
            // max keeps the later end when the joining stop lies wholly inside the kept one.
            last.end = std::max(last.end, stop.end);
            last.lastIndex = stop.lastIndex;
            continue;
        }
        merged.push_back(stop);
    }
    return merged;
}

std::vector<float> PointSpeedsKmh(const Track& track) {
    const std::vector<TrackPoint>& points = track.points;
    std::vector<float> speeds(points.size(), 0.0f);
    const bool device = std::any_of(points.begin(), points.end(),
                                    [](const TrackPoint& p) { return p.speed > 0.0f; });
    // The grid is built only when step speeds are needed.
    const std::vector<GridPoint> grid = device ? std::vector<GridPoint>{} : OnGrid(points);
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (device) {
            // Negative logger speeds read as 0.
            speeds[k] = std::max(0.0f, points[k].speed / 10.0f);
        } else if (k > 0 && points[k].time > points[k - 1].time) {
            const double seconds = double(points[k].time) - points[k - 1].time;
            speeds[k] = float(Distance(grid[k - 1], grid[k]) / seconds * 3.6);
        }
    }
    return speeds;
}

std::string StopDurationText(std::int64_t seconds) {
    // Negative seconds count as 0 and partial minutes are dropped: 3599 s gives "59분", and 3725 s
    // gives 62 minutes, "1시간 02분".
    const std::int64_t minutes = std::max<std::int64_t>(0, seconds) / 60;
    char buffer[48];
    if (minutes < 60) {
        std::snprintf(buffer, sizeof buffer, "%lld분", static_cast<long long>(minutes));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld시간 %02lld분",
                      static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
    }
    return buffer;
}

}  // namespace movra
