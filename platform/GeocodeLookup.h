#pragma once

// The reverse-geocoding client (libcurl, on the worker threads) behind the
// controller's address lookup interface.

#include <string>

#include "app/AddressLookup.h"
#include "geocode/GeocodeClient.h"

namespace movra::platform {

class GeocodeLookup : public AddressLookup {
public:
    GeocodeLookup();
    void LookUpAddresses(AddressRequest& request) override;
    void SetService(const std::string& baseUrl, const std::string& key) override;
    // Ends running lookups at once (their points get "No Data"), for leaving.
    void CancelAll() { client_.CancelAll(); }

private:
    GeocodeClient client_;
};

}  // namespace movra::platform
