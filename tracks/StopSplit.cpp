#include "tracks/StopSplit.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <utility>

#include "base/Trace.h"
#include "tracks/Conversion.h"
#include "tracks/Geodesy.h"

namespace movra {
namespace {

// A fix with a position and where it lies on the grid.
struct Fix {
    TrackPoint point;
    double x = 0.0;
    double y = 0.0;
    std::size_t source = 0;  // the record it came from
};

double Seconds(const Fix& later, const Fix& earlier) {
    return std::difftime(static_cast<std::time_t>(later.point.time),
                         static_cast<std::time_t>(earlier.point.time));
}

double Metres(const Fix& a, const Fix& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

std::vector<Track> SplitAtStops(const std::vector<DecodedRecord>& records, std::int32_t stopTime,
                                std::vector<TrackPoint>& pointsOfInterest) {
    const CoordinateConverter& converter = UtmKGrid();

    // Every fix is projected once; the stop test looks at the same fix many times.
    std::vector<Fix> fixes;
    fixes.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DecodedRecord& record = records[i];
        Fix fix;
        fix.point.time = static_cast<std::int32_t>(record.time);
        fix.point.lat = record.lat;
        fix.point.lon = record.lon;
        fix.point.speed = static_cast<float>(record.speed);
        fix.point.altitude = static_cast<float>(record.height);
        fix.point.extra = static_cast<float>(record.extra);
        fix.source = i;
        if (fix.point.lat == 0.0f || fix.point.lon == 0.0f) {
            continue;  // no position: not a fix at all
        }
        tracef("index : %d, utc:%ld, lat:%f, lon:%f, speed:%d, alt:%f\r\n", static_cast<int>(i),
               static_cast<long>(fix.point.time), static_cast<double>(fix.point.lat),
               static_cast<double>(fix.point.lon), static_cast<int>(record.speed),
               static_cast<double>(fix.point.altitude));
        converter.Convert(static_cast<double>(fix.point.lon), static_cast<double>(fix.point.lat),
                          fix.x, fix.y);
        if (record.buttonMark == 1) {
            pointsOfInterest.push_back(fix.point);
        }
        fixes.push_back(fix);
    }

    const double limit = static_cast<double>(stopTime);
    const std::size_t n = fixes.size();
    // True when fix k comes more than the stop time after the fix before it.
    // A generic MediaTek log that goes back in time is cut there too (as
    // tracks/Conversion.cpp does); the fixed models' fixes carry no detail.
    const auto gapBefore = [&](std::size_t k) {
        return k > 0 && (Seconds(fixes[k], fixes[k - 1]) > limit ||
                         (HasFixDetail(records[fixes[k].source]) &&
                          fixes[k].point.time < fixes[k - 1].point.time));
    };
    // The first fix after `anchor` that is no longer part of a run from it:
    // farther than the radius, after a gap, or the end.
    const auto runEnd = [&](std::size_t anchor) {
        std::size_t k = anchor + 1;
        while (k < n && !gapBefore(k) && Metres(fixes[anchor], fixes[k]) <= kStopRadiusMetres) {
            ++k;
        }
        return k;
    };
    // Whether the run from `anchor` lasts the stop time before it ends.
    const auto stopsAt = [&](std::size_t anchor) {
        for (std::size_t k = anchor + 1;
             k < n && !gapBefore(k) && Metres(fixes[anchor], fixes[k]) <= kStopRadiusMetres; ++k) {
            if (Seconds(fixes[k], fixes[anchor]) >= limit) {
                return true;
            }
        }
        return false;
    };

    std::vector<Track> tracks;
    Track segment;
    double distance = 0.0;
    const Fix* last = nullptr;  // the segment's last fix
    const auto append = [&](const Fix& fix) {
        if (last != nullptr) {
            distance += Metres(*last, fix);
        }
        segment.points.push_back(fix.point);
        if (const std::optional<FixDetail> detail = FixDetailOf(records[fix.source])) {
            segment.details.resize(segment.points.size() - 1);
            segment.details.push_back(*detail);
        }
        last = &fix;
    };
    const auto finish = [&] {
        if (!segment.points.empty()) {
            SummarizeTrack(segment, distance);
            tracks.push_back(std::move(segment));
        }
        segment = Track{};
        distance = 0.0;
        last = nullptr;
    };

    std::size_t k = 0;
    while (k < n) {
        if (gapBefore(k)) {
            finish();
        }
        if (!stopsAt(k)) {
            append(fixes[k]);
            ++k;
            continue;
        }
        // A stop: the track (if one is under way) ends here, and the car is
        // away again at the first fix beyond the radius.
        if (!segment.points.empty()) {
            append(fixes[k]);
        }
        finish();
        k = runEnd(k);
    }
    finish();
    return tracks;
}

}  // namespace movra
