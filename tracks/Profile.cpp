/*
 * Builds a TrackProfile from a track and serves the chart that draws it. MakeProfile puts every
 * fix on one time axis counted from the local midnight of the first fix's day. It copies the
 * per-fix speeds, keeps heights only when some fix has one, and maps MeasureMotion's stops onto
 * the same axis. DecimateMinMax and NearestFix binary-search that axis, so they rely on
 * MakeProfile keeping it non-decreasing.
 */
#include "tracks/Profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/LocalTime.h"

namespace movra {

TrackProfile MakeProfile(const Track& track, std::int32_t stopMarkTime) {
    TrackProfile profile;
    // Without point times, or without a local calendar for the first fix, the profile is returned
    // empty, which empty() reports.
    if (!HasPointTimes(track)) {
        return profile;
    }
    const std::vector<TrackPoint>& points = track.points;
    const std::int64_t first = points.front().time;
    const std::optional<std::tm> local = LocalCalendar(first);
    if (!local) {
        return profile;
    }
    // The local midnight of the first day: the first fix's clock time before it.
    const double midnight =
        double(first) - (local->tm_hour * 3600.0 + local->tm_min * 60.0 + local->tm_sec);
    profile.speedKmh = PointSpeedsKmh(track);
    profile.seconds.reserve(points.size());
    bool heights = false;
    double last = 0.0;
    for (const TrackPoint& point : points) {
        // A fix that goes back in time (a logger's clock jump) keeps the
        // axis increasing: it is drawn at the time before it.
        last = std::max(last, double(point.time) - midnight);
        profile.seconds.push_back(last);
        heights = heights || point.altitude != 0.0f;
    }
    if (heights) {
        profile.altitude.reserve(points.size());
        for (const TrackPoint& point : points) {
            profile.altitude.push_back(point.altitude);
        }
    }
    profile.motion = MeasureMotion(track, stopMarkTime);
    for (const Stop& stop : profile.motion.stops) {
        profile.stops.push_back({double(stop.start) - midnight, double(stop.end) - midnight});
    }
    return profile;
}

std::vector<ColumnRange> DecimateMinMax(const std::vector<double>& seconds,
                                        const std::vector<float>& values, double from, double to,
                                        int columns) {
    std::vector<ColumnRange> out(std::size_t(std::max(columns, 0)));
    // A negative column count gives no columns. An empty range, or fewer values than seconds,
    // gives the requested number of columns, all empty.
    if (columns <= 0 || !(to > from) || values.size() < seconds.size()) {
        return out;
    }
    const double scale = double(columns) / (to - from);
    auto k = std::size_t(std::lower_bound(seconds.begin(), seconds.end(), from) - seconds.begin());
    for (; k < seconds.size() && seconds[k] < to; ++k) {
        const float v = values[k];
        // Non-finite values are skipped, so a column whose fixes are all non-finite stays empty.
        if (!std::isfinite(v)) {
            continue;
        }
        // The column index is the offset times scale, truncated. For example, from 0, to 3600 and
        // 360 columns give a scale of 0.1, so a fix at 125 s lands in column 12. The clamp keeps
        // rounding at the edges inside the vector.
        ColumnRange& column =
            out[std::size_t(std::clamp(int((seconds[k] - from) * scale), 0, columns - 1))];
        if (!column.any) {
            column = {v, v, true};
        } else {
            column.low = std::min(column.low, v);
            column.high = std::max(column.high, v);
        }
    }
    return out;
}

std::size_t NearestFix(const TrackProfile& profile, double at) {
    const std::vector<double>& s = profile.seconds;
    const auto after = std::lower_bound(s.begin(), s.end(), at);
    if (after == s.begin()) {
        return 0;
    }
    if (after == s.end()) {
        return s.size() - 1;
    }
    const auto before = after - 1;
    // Ties go to the earlier fix: at 15 between fixes at 10 and 20, the fix at 10 is returned.
    return std::size_t((at - *before <= *after - at ? before : after) - s.begin());
}

std::string ProfileClockText(double seconds) {
    // Negative times count as 0, and seconds short of a minute are dropped, not rounded: 3659.9 s
    // gives "01:00".
    const long long minutes = std::llround(std::floor(std::max(0.0, seconds) / 60.0));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", minutes / 60, minutes % 60);
    return buffer;
}

}  // namespace movra
