// Feeds the .dat reader any bytes: a damaged or hostile file must load the
// complete tracks it holds, never a track without points, never more points
// than the bytes can carry, and what it loaded must save and load again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "tracks/CsvExport.h"
#include "tracks/LogFile.h"

namespace {

using movra::fuzz::Check;
using movra::fuzz::SameFloat;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const movra::LoadResult r = movra::ParseLogFile(bytes);

    std::size_t points = 0;
    for (const movra::Track& t : r.tracks) {
        Check(!t.points.empty());
        Check(t.selected == 1 && (t.color >> 24) == 0);
        points += t.points.size();
    }
    Check(points * 16 <= size);
    Check((r.status == movra::LoadStatus::Ok) == r.message.empty());
    Check(r.status == movra::LoadStatus::Ok || r.status == movra::LoadStatus::Damaged);
    Check(r.settings.has_value() == (size >= movra::SettingsRecord::kSize));
    if (!r.settings) {
        return 0;
    }

    // Whatever was loaded saves to a file that loads cleanly to the same points.
    const movra::LoadResult again =
        movra::ParseLogFile(movra::EncodeLogFile(r.tracks, *r.settings, false));
    Check(again.status == movra::LoadStatus::Ok);
    Check(again.tracks.size() == r.tracks.size());
    for (std::size_t i = 0; i < r.tracks.size(); ++i) {
        Check(again.tracks[i].points.size() == r.tracks[i].points.size());
        for (std::size_t k = 0; k < r.tracks[i].points.size(); ++k) {
            Check(SameFloat(again.tracks[i].points[k].lat, r.tracks[i].points[k].lat));
            Check(SameFloat(again.tracks[i].points[k].lon, r.tracks[i].points[k].lon));
        }
    }
    (void)movra::FileListCsv(r.tracks, false);
    (void)movra::PathCsv(r.tracks, true);
    return 0;
}
