#pragma once

// The odometer columns of a vehicle's log. The chain starts at the vehicle's
// ODOMETER_START and runs on by each trip's distance, in time order, over
// every stored trip of the vehicle. A dated reading of the odometer (the
// reading at the end of that day) takes the chain over from that day on, and
// the trips between two readings are stretched so that the chain meets each
// reading exactly: their GPS distances, in tenths of a km, are scaled to the
// readings' difference, and what does not divide evenly is spread by largest
// remainder (ties to the earlier trip), so every row stays a whole tenth and
// the rows add up to the difference. After the last reading the trips keep
// their GPS distances.
//
// A stretch of more than 5 % either way is named in a warning: the car was
// probably driven with the logger off. The log is made all the same.
//
// An ODOMETER_START of 0 counts as not known: the trips before the first
// reading then keep their GPS distances and run up to that reading. A reading
// below the one before it cannot be met by stretching; the trips between keep
// their GPS distances and the chain steps to the reading (with a warning).

#include <cstdint>
#include <optional>
#include <vector>

namespace movra {

struct ChainTrip {
    std::int64_t gpsTenths = 0;  // the trip's GPS distance
    std::int64_t day = 0;        // the local day it starts on, days since 1970
};

struct ChainReading {
    std::int64_t day = 0;     // days since 1970; the reading is at the end of it
    std::int64_t tenths = 0;  // the odometer then
};

// A stretch beyond 5 %, between the reading on `fromDay` (nothing: the
// vehicle's ODOMETER_START) and the one on `toDay`.
struct ChainWarning {
    std::optional<std::int64_t> fromDay;
    std::int64_t toDay = 0;
    std::size_t firstTrip = 0;  // the trips between, [firstTrip, endTrip)
    std::size_t endTrip = 0;
    std::int64_t gpsTenths = 0;    // their GPS distance
    std::int64_t meterTenths = 0;  // the readings' difference
    std::int64_t percent = 0;      // |meter - gps| / gps, rounded; 100 without GPS distance

    bool operator==(const ChainWarning&) const = default;
};

struct OdometerChain {
    std::vector<std::int64_t> distance;  // per trip, tenths, after stretching
    std::vector<std::int64_t> before;    // the odometer before each trip
    std::vector<ChainWarning> warnings;
};

// `trips` in time order, `readings` in day order (one per day).
OdometerChain BuildOdometerChain(std::int64_t odometerStart, const std::vector<ChainTrip>& trips,
                                 const std::vector<ChainReading>& readings);

// `total` (>= 0) spread over the rows in proportion to `weights` (each >= 0):
// every row gets the whole part of its share, and the tenths left over go one
// each to the rows with the largest remainders, the earlier row first among
// equal ones. With all weights 0 the rows share equally. The result adds up to
// `total` exactly.
std::vector<std::int64_t> SpreadByLargestRemainder(const std::vector<std::int64_t>& weights,
                                                   std::int64_t total);

// More than 5 % off: |meter - gps| * 100 > 5 * gps.
bool StretchNeedsWarning(std::int64_t gpsTenths, std::int64_t meterTenths);

}  // namespace movra
