#pragma once

// Reverse geocoding as the controller sees it: fill both address texts of a
// request. Called on worker threads, one request at a time per call; an
// implementation must be safe to call from several threads (the drive-file
// loader and the lookup chain may overlap). The program adapts the geocode
// client; tests answer from a table.

#include <string>

#include "geocode/AddressRequest.h"
#include "tracks/Track.h"

namespace movra {

class AddressLookup {
public:
    virtual ~AddressLookup() = default;

    // Fills `request.startAddress` and `request.endAddress` (the address, or
    // "No Data" when the service has none). Returns when both are in.
    virtual void LookUpAddresses(AddressRequest& request) = 0;

    // The service from the settings file (GEOCODE_URL, GEOCODE_KEY), given at
    // set-up and after the settings dialog's OK; for lookups that start later.
    virtual void SetService(const std::string& /*baseUrl*/, const std::string& /*key*/) {}
};

// The request for a track: its first and last point widened to double. A
// track without points has no position to look up; the caller skips it.
AddressRequest MakeAddressRequest(const Track& track);

// Looks up the addresses of a track's two ends with `lookup` and puts them
// into the track.
void LookUpTrackAddresses(AddressLookup& lookup, Track& track);

}  // namespace movra
