#pragma once

// The binary packages a $PHLX logger sends after announcing them with answer
// 902: packages of the history list (64-byte TrackHistory entries) answer the
// "702" query, record packages (32-byte DecodedRecords) answer a "703" query.
// The download collects them; the pure decoders below turn one package into
// histories or fixes, so a live download, a kept dump and `movra decode` read
// them alike.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Records.h"

namespace movra {

// One package as it came over the link, filed under the query it answers.
struct PhlxPackage {
    enum Kind : std::uint32_t { HistoryList = 1, Records = 2 };
    Kind kind = HistoryList;
    // Record packages: logIndex and logCount of the "703" query; 0 for the list.
    std::int32_t logIndex = 0;
    std::int32_t logCount = 0;
    std::vector<std::uint8_t> bytes;  // the whole package, device times untouched

    bool operator==(const PhlxPackage&) const = default;
};

// Told of every package the download takes in, before it is decoded. Called
// synchronously on the protocol's thread.
class PhlxPackageObserver {
public:
    virtual ~PhlxPackageObserver() = default;
    virtual void OnPhlxPackage(const PhlxPackage& package) = 0;
};

// $PHLX device seconds to Unix seconds: the device counts from
// 2000-01-01 00:00:00 UTC. The sum wraps at 32 bits; a result that is negative as
// a signed 32-bit time leaves the device value unchanged.
inline constexpr std::uint32_t kDeviceTimeBase = 946684800u;
std::uint32_t ConvertDeviceTime(std::uint32_t deviceSeconds);

// The whole history entries of a history list package, start times converted;
// bytes after the last whole entry are not an entry.
std::vector<TrackHistory> DecodeHistoryPackage(std::span<const std::uint8_t> bytes);

// The whole records of a record package, times converted; bytes after the last
// whole record are not a record.
std::vector<DecodedRecord> DecodeRecordPackage(std::span<const std::uint8_t> bytes);

}  // namespace movra
