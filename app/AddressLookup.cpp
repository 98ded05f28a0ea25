/*
 * Builds a reverse-geocoding request from a track's first and last point. LookUpTrackAddresses
 * runs one lookup in the calling thread and then moves both answered addresses into the track.
 */
#include "app/AddressLookup.h"

namespace movra {

AddressRequest MakeAddressRequest(const Track& track) {
    AddressRequest request;
    // A track without points gets the request exactly as default-constructed; no coordinates are
    // copied into it.
    if (track.points.empty()) {
        return request;
    }
    request.startLon = static_cast<double>(track.points.front().lon);
    request.startLat = static_cast<double>(track.points.front().lat);
    request.endLon = static_cast<double>(track.points.back().lon);
    request.endLat = static_cast<double>(track.points.back().lat);
    return request;
}

void LookUpTrackAddresses(AddressLookup& lookup, Track& track) {
    AddressRequest request = MakeAddressRequest(track);
    lookup.LookUpAddresses(request);
    track.startAddress = std::move(request.startAddress);
    track.endAddress = std::move(request.endAddress);
}

}  // namespace movra
