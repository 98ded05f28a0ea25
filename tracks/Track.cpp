#include "tracks/Track.h"

namespace movra {

AddressRequest MakeAddressRequest(const Track& track) {
    AddressRequest request;
    if (track.points.empty()) {
        return request;
    }
    request.startLon = static_cast<double>(track.points.front().lon);
    request.startLat = static_cast<double>(track.points.front().lat);
    request.endLon = static_cast<double>(track.points.back().lon);
    request.endLat = static_cast<double>(track.points.back().lat);
    return request;
}

}  // namespace movra
