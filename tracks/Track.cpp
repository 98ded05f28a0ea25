/*
 * Copies tracks field by field; each copy's point storage is reserved at full size and passed to
 * AdviseHugePages before the points are assigned, so assign then fills that room without growing
 * it.
 */
#include "tracks/Track.h"

#include "base/HugePages.h"

namespace movra {

std::vector<Track> CopyTracks(const std::vector<Track>& tracks) {
    std::vector<Track> copy(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& from = tracks[i];
        Track& to = copy[i];
        to.name = from.name;
        to.usage = from.usage;
        to.purpose = from.purpose;
        to.duration = from.duration;
        to.distance = from.distance;
        to.startTime = from.startTime;
        to.endTime = from.endTime;
        to.startPosition = from.startPosition;
        to.endPosition = from.endPosition;
        to.startAddress = from.startAddress;
        to.endAddress = from.endAddress;
        to.color = from.color;
        to.selected = from.selected;
        to.points.reserve(from.points.size());
        AdviseHugePages(to.points);
        to.points.assign(from.points.begin(), from.points.end());
        to.details = from.details;
    }
    return copy;
}

}  // namespace movra
