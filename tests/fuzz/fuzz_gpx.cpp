// Feeds the GPX reader any bytes: it must not crash, hang or nest itself to
// death; a track it builds (also from a damaged file) is complete; and
// exporting that track and reading the export gives the same points.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "tracks/GpxFile.h"

namespace {

using movra::fuzz::Check;
using movra::fuzz::SameFloat;

bool SamePoint(const movra::TrackPoint& a, const movra::TrackPoint& b) {
    return a.time == b.time && SameFloat(a.lat, b.lat) && SameFloat(a.lon, b.lon) &&
           SameFloat(a.speed, b.speed) && SameFloat(a.altitude, b.altitude) && a.extra == b.extra;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    movra::Track track;
    const movra::LoadStatus status = movra::ParseGpx(bytes, track);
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
