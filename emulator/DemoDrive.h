#pragma once

// Realistic drives for the demo, the tests and the benchmarks: trips between
// well-known places of Seoul, a fix every five seconds, city speeds with
// acceleration, traffic-light stops, heights that follow the terrain gently, and
// one button-marked fix per trip. The same seed always gives the same drive.

#include <cstdint>

#include "emulator/Fix.h"

namespace movra::emulator {

struct DemoDriveOptions {
    std::uint32_t seed = 1;
    int trips = 4;
    // Local morning of the first trip, as UTC seconds (2024-05-13 08:10 KST).
    std::int64_t startUtc = 1715555400;
    int fixIntervalSeconds = 5;
};

FixList MakeDemoDrive(const DemoDriveOptions& options);

}  // namespace movra::emulator
