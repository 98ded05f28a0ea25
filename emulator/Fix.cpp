/*
 * Converts a fix into the whole-metre height and tenth-km/h speed a decoded record carries, and
 * cuts a drive into trips wherever the time between fixes jumps.
 */
#include "emulator/Fix.h"

#include <cmath>

namespace movra::emulator {

std::int16_t HeightMetres(const Fix& fix) {
    const double h = std::trunc(fix.heightM);
    // Truncation goes toward zero, so 12.9 gives 12 and -0.7 gives 0; the negated test also sends
    // NaN to -32768.
    if (!(h > -32768.0)) {
        return -32768;
    }
    if (h > 32767.0) {
        return 32767;
    }
    return static_cast<std::int16_t>(h);
}

std::uint16_t SpeedTenths(const Fix& fix) {
    const double tenths = std::round(fix.speedKmh * 10.0);
    // 12.34 km/h becomes 123; negative speeds and NaN fail this test and give 0.
    if (!(tenths > 0.0)) {
        return 0;
    }
    if (tenths > 65535.0) {
        return 65535;
    }
    return static_cast<std::uint16_t>(tenths);
}

std::vector<Trip> SplitTrips(const FixList& fixes, std::int64_t gapSeconds) {
    std::vector<Trip> trips;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        // Only a gap strictly greater than gapSeconds starts a trip, so exactly 600 s stays in the
        // current one; an empty list gives no trips.
        if (i == 0 || fixes[i].utc - fixes[i - 1].utc > gapSeconds) {
            trips.push_back({i, i + 1});
        } else {
            trips.back().last = i + 1;
        }
    }
    return trips;
}

}  // namespace movra::emulator
