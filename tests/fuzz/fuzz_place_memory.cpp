// Feeds the usage places reader any file: it must refuse or read it, never
// crash; what it reads holds real positions only and writes out and reads
// back the same; looking tracks up in it never fails.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/PlaceMemory.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using movra::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto pairs = movra::ParsePlaceMemory(bytes, &error);
    Check(pairs.has_value() == error.empty());
    if (!pairs) {
        return 0;
    }
    for (const movra::PlacePair& p : *pairs) {
        for (double lat : {p.startLat, p.endLat}) {
            Check(std::isfinite(lat) && std::fabs(lat) <= 90.0);
        }
        for (double lon : {p.startLon, p.endLon}) {
            Check(std::isfinite(lon) && std::fabs(lon) <= 180.0);
        }
    }

    // Written out, the memory reads back with the same texts, and writing
    // that again gives the same bytes.
    const std::string written = movra::EncodePlaceMemory(*pairs);
    const auto again = movra::ParsePlaceMemory(written);
    Check(again.has_value() && again->size() == pairs->size());
    for (std::size_t i = 0; i < pairs->size(); ++i) {
        Check((*again)[i].usage == (*pairs)[i].usage);
        Check((*again)[i].purpose == (*pairs)[i].purpose);
    }
    Check(movra::EncodePlaceMemory(*again) == written);

    // Tracks between the pairs' places are looked up (far from Korea the grid
    // distorts distances, so whether one matches is not checked here).
    const movra::PlaceMemory memory(*pairs);
    for (const movra::PlacePair& p : *pairs) {
        movra::Track track;
        track.points = {
            movra::TrackPoint{0, static_cast<float>(p.startLat), static_cast<float>(p.startLon)},
            movra::TrackPoint{0, static_cast<float>(p.endLat), static_cast<float>(p.endLon)}};
        (void)memory.Find(track);
    }
    return 0;
}
