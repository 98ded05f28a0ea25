// Feeds the GPX reader any bytes: it must not crash, hang or nest itself to
// death; a track it builds (also from a damaged file) is complete; exporting
// that track and reading the export gives the same points; and the streaming
// scanner, whole or in steps, agrees with the complete XML reader wherever it
// takes the bytes at all.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "tracks/GpxFile.h"
#include "tracks/GpxScanner.h"

namespace {

using movra::fuzz::Check;
using movra::fuzz::SameFloat;

bool SamePoint(const movra::TrackPoint& a, const movra::TrackPoint& b) {
    return a.time == b.time && SameFloat(a.lat, b.lat) && SameFloat(a.lon, b.lon) &&
           SameFloat(a.speed, b.speed) && SameFloat(a.altitude, b.altitude) && a.extra == b.extra;
}

bool SamePoints(const std::vector<movra::TrackPoint>& a, const std::vector<movra::TrackPoint>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SamePoint(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Everything but the colour, which is drawn anew for every track.
bool SameTrack(const movra::Track& a, const movra::Track& b) {
    return a.name == b.name && a.duration == b.duration && a.distance == b.distance &&
           a.startTime == b.startTime && a.endTime == b.endTime &&
           a.startPosition == b.startPosition && a.endPosition == b.endPosition &&
           a.selected == b.selected && SamePoints(a.points, b.points);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    movra::Track track;
    const movra::LoadStatus status = movra::ParseGpx(bytes, track);

    movra::Track document;
    Check(movra::ParseGpxDocument(bytes, document) == status);
    Check(SameTrack(track, document));
    movra::GpxScanner whole(size);
    if (whole.Feed(bytes) && whole.Finish()) {
        Check(status == movra::LoadStatus::Ok || status == movra::LoadStatus::NoTrackPoints);
        Check(SamePoints(whole.content().points, document.points));
        // In steps, the same answer and the same points.
        const std::size_t step = 1 + size % 7;
        movra::GpxScanner steps(size);
        bool taken = true;
        for (std::size_t at = 0; taken && at < size; at += step) {
            taken = steps.Feed(bytes.substr(at, step));
        }
        Check(taken && steps.Finish());
        Check(SamePoints(steps.content().points, document.points));
    }
    if (status != movra::LoadStatus::Ok && status != movra::LoadStatus::Damaged) {
        Check(track.points.empty() && track.name.empty());
        return 0;
    }
    Check(!track.points.empty() && !track.name.empty() && !track.duration.empty() &&
          !track.startPosition.empty());
    Check(track.selected == 1 && (track.color >> 24) == 0);

    movra::Track again;
    Check(movra::ParseGpx(movra::EncodeGpx({track}, false), again) == movra::LoadStatus::Ok);
    Check(again.points.size() == track.points.size());
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        Check(SamePoint(again.points[i], track.points[i]));
    }
    return 0;
}
