#pragma once

// The reverse-geocoding client: looks up the street addresses of a track's start
// and end point at the geocoding REST service, one HTTP(S) request per point.
//
// Failures never hang and never throw: a point whose lookup fails in any way
// (no network, time-out, refused, HTTP error, error object, unreadable answer)
// gets "No Data" and the other point is looked up on its own. Certificates are
// always verified. The key goes into the request header and nowhere else: the
// trace shows it as "****".

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "geocode/GeocodeConfig.h"
#include "geocode/ServiceReachability.h"
#include "geocode/AddressRequest.h"

namespace movra {

// The URL for one point: the base URL (without trailing '/') followed by
// "/v2/local/geo/coord2address.json?x=%lf&y=%lf&input_coord=WGS84" with
// x = longitude and y = latitude in six decimals, written with '.' whatever the
// process locale.
std::string GeocodeRequestUrl(const std::string& baseUrl, double lon, double lat);

class GeocodeClient {
public:
    explicit GeocodeClient(
        GeocodeConfig config = {},
        std::shared_ptr<ServiceReachability> reachability = ServiceReachability::Shared());
    ~GeocodeClient();
    GeocodeClient(const GeocodeClient&) = delete;
    GeocodeClient& operator=(const GeocodeClient&) = delete;

    // For lookups that start afterwards (the settings dialog's OK).
    void SetConfig(GeocodeConfig config);
    GeocodeConfig Config() const;

    // Fills request.startAddress from the start point, then request.endAddress
    // from the end point; returns when both are in. Blocks the calling thread for
    // at most about twice the total time limit. Several threads may look up
    // different requests on one client at once.
    void LookUpAddresses(AddressRequest& request);

    // Aborts every running lookup (its points get "No Data") and makes later
    // lookups give "No Data" at once. For shutting down: the owner's threads
    // then end within moments instead of waiting for the service (the owner
    // still joins them before the client is destroyed).
    void CancelAll();

private:
    class Session;

    bool Cancelled() const { return cancelled_.load(); }
    bool Register(void* multi);
    void Unregister(void* multi);

    mutable std::mutex mutex_;
    GeocodeConfig config_;
    std::shared_ptr<ServiceReachability> reachability_;
    std::atomic<bool> cancelled_{false};
    std::vector<void*> running_;  // the multi handles of running lookups, to wake them
};

}  // namespace movra
