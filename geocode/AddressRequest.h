#pragma once

// What a reverse-geocoding lookup is asked and what it fills in: the two
// positions of a trip's ends and their addresses. Whoever asks builds it from
// a track's first and last fix; the geocoding client knows nothing of tracks.

#include <string>

namespace movra {

struct AddressRequest {
    double startLon = 0.0;
    double startLat = 0.0;
    double endLon = 0.0;
    double endLat = 0.0;
    std::string startAddress;  // the address, or "No Data"
    std::string endAddress;

    bool operator==(const AddressRequest&) const = default;
};

}  // namespace movra
