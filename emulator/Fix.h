#pragma once

// One position fix as a logger records it, in the units people think in. The
// emulator's builders turn lists of these into what each logger model keeps in
// its memory and sends over the link.

#include <cstdint>
#include <vector>

namespace movra::emulator {

struct Fix {
    std::int64_t utc = 0;   // seconds since 1970-01-01 00:00:00 UTC
    double lat = 0.0;       // degrees, north positive
    double lon = 0.0;       // degrees, east positive
    double heightM = 0.0;   // metres above sea level
    double speedKmh = 0.0;  // km/h
    bool button = false;    // recorded because the button was pressed

    bool operator==(const Fix&) const = default;
};

using FixList = std::vector<Fix>;

// What a host decoding the logger's records should get back for a fix: the
// loggers keep positions as IEEE singles, heights in whole metres (truncated) and
// speeds in tenths of km/h (rounded to the nearest tenth by the builders).
std::int16_t HeightMetres(const Fix& fix);
std::uint16_t SpeedTenths(const Fix& fix);

// Index ranges [first, last) of the trips in a drive: a gap of more than
// `gapSeconds` between two fixes starts a new trip ($PHLX loggers keep one
// history per trip).
struct Trip {
    std::size_t first = 0;
    std::size_t last = 0;
};
inline constexpr std::int64_t kTripGapSeconds = 600;
std::vector<Trip> SplitTrips(const FixList& fixes, std::int64_t gapSeconds = kTripGapSeconds);

}  // namespace movra::emulator
