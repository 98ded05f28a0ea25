#pragma once

// What the host must decode from an emulated logger for each fix: positions as
// singles, heights in whole metres (truncated toward zero), speeds in tenths of
// km/h (nearest tenth), the button mark. Worked out here from the fix itself,
// not with the emulator's helpers, so the tests check the builders too.

#include <cmath>
#include <vector>

#include "emulator/Fix.h"
#include "protocol/Records.h"

namespace movra::testing {

inline DecodedRecord Expected(const emulator::Fix& f) {
    DecodedRecord r;
    r.time = static_cast<std::uint32_t>(f.utc);
    r.lat = static_cast<float>(f.lat);
    r.lon = static_cast<float>(f.lon);
    r.height = static_cast<std::int16_t>(std::trunc(f.heightM));
    r.speed = static_cast<std::uint16_t>(std::lround(f.speedKmh * 10.0));
    r.buttonMark = f.button ? 1 : 0;
    return r;
}

inline std::vector<DecodedRecord> ExpectedAll(const emulator::FixList& fixes) {
    std::vector<DecodedRecord> out;
    out.reserve(fixes.size());
    for (const emulator::Fix& f : fixes) {
        out.push_back(Expected(f));
    }
    return out;
}

}  // namespace movra::testing
