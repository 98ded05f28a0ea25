#include "tracks/TrackModel.h"

namespace movra {

void TrackModel::ClearTracks() {
    tracks.clear();
    tracks.shrink_to_fit();  // a long log can hold a lot; give it back
    pointsOfInterest.clear();
    pointsOfInterest.shrink_to_fit();
}

}  // namespace movra
