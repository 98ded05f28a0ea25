/*
 * Passes address requests to the geocode client it owns. SetService reads the client's
 * configuration and writes it back with only the base URL and key changed.
 */
#include "platform/GeocodeLookup.h"

namespace movra::platform {

GeocodeLookup::GeocodeLookup() = default;

void GeocodeLookup::LookUpAddresses(AddressRequest& request) {
    client_.LookUpAddresses(request);
}

void GeocodeLookup::SetService(const std::string& baseUrl, const std::string& key) {
    GeocodeConfig config = client_.Config();
    config.baseUrl = baseUrl;
    config.key = key;
    client_.SetConfig(config);
}

}  // namespace movra::platform
