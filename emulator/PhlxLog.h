#pragma once

// What a $PHLX logger ("ZIV3000Erev", "RA260") keeps and sends: a list of
// 64-byte histories, one per trip, and 32-byte fix records, both little-endian,
// with times in device seconds (counted from 2000-01-01 00:00:00 UTC).

#include <cstdint>
#include <span>
#include <vector>

#include "emulator/Fix.h"

namespace movra::emulator {

inline constexpr std::size_t kPhlxHistoryBytes = 64;
inline constexpr std::size_t kPhlxRecordBytes = 32;
inline constexpr std::int64_t kDeviceEpochUtc = 946684800;  // 2000-01-01 00:00:00 UTC

// UTC seconds to the device's clock (clamped to its 32-bit range).
std::uint32_t DeviceSeconds(std::int64_t utc);

// One 32-byte record per fix: device time at 0, latitude and longitude as
// singles at 4 and 8, height (m) at 12, speed (tenths of km/h) at 14, the button
// mark at 30.
std::vector<std::uint8_t> BuildPhlxRecords(std::span<const Fix> fixes);

// One 64-byte history per trip: start time (device seconds) at 16, index of the
// trip's first record at 28, its record count at 32.
std::vector<std::uint8_t> BuildPhlxHistories(const FixList& fixes, const std::vector<Trip>& trips);

}  // namespace movra::emulator
