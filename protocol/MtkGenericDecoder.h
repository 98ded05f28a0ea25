#pragma once

// Decoding the log memory of any MediaTek-based logger (the "MTK" row): the
// layout is not the model's but the memory's own. Every 64 KiB sector opens
// with a 512-byte header whose format register says which fields each record
// carries; 16-byte separators inside a sector change it (or note a new period,
// distance, speed, log policy or a power event); the Holux family sets bit 31
// of the register, writes narrower coordinates and height and leaves the '*'
// before the checksum out, and marks a restart with "HOLUXGR241LOGGER" or
// "HOLUXGR245LOGGER" (with or without four spaces after it). Records with
// satellite fields are as long as the satellites in view make them.
//
// Everything that gives a length (the register, a separator, a satellite
// count) comes from the bytes and is checked before it is used: a record is
// read only when all of it, with its checksum, lies inside its sector. What
// the log has beyond position, time, height and speed travels with each fix
// as its FixDetail (protocol/FixDetail.h).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/ProtocolEvent.h"
#include "protocol/Records.h"

namespace movra {

// The field bits of the format register, in record order.
inline constexpr std::size_t kMtkGenericFieldCount = 20;
inline constexpr std::uint32_t kMtkFieldValid = 1u << 1;
inline constexpr std::uint32_t kMtkFieldHeight = 1u << 4;
inline constexpr std::uint32_t kMtkFieldSpeed = 1u << 5;
inline constexpr std::uint32_t kMtkFieldHeading = 1u << 6;
inline constexpr std::uint32_t kMtkFieldPdop = 1u << 9;
inline constexpr std::uint32_t kMtkFieldHdop = 1u << 10;
inline constexpr std::uint32_t kMtkFieldVdop = 1u << 11;
inline constexpr std::uint32_t kMtkFieldSatellites = 1u << 12;
inline constexpr std::uint32_t kMtkFieldSatelliteId = 1u << 13;
inline constexpr std::uint32_t kMtkFieldElevation = 1u << 14;
inline constexpr std::uint32_t kMtkFieldAzimuth = 1u << 15;
inline constexpr std::uint32_t kMtkFieldSnr = 1u << 16;
inline constexpr std::uint32_t kMtkFieldMillisecond = 1u << 18;
inline constexpr std::uint32_t kMtkFieldDistance = 1u << 19;
// The Holux family's marks in the register.
inline constexpr std::uint32_t kMtkHoluxFlag = 1u << 31;
inline constexpr std::uint32_t kMtkGr245Flag = 1u << 27;

// Where a decoded fix's bytes lie in the image, its checksum included.
struct MtkRecordSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What the decoding met, for the trace and the tests.
struct MtkGenericStats {
    std::size_t records = 0;       // checksums that held
    std::size_t badChecksums = 0;  // records dropped for their checksum
    std::size_t cutRecords = 0;    // records cut by a power-off
    std::size_t separators = 0;    // 16-byte separators met
    std::size_t restarts = 0;      // Holux restart texts met
    std::size_t noPosition = 0;    // records dropped as empty (0/0, 90/0, no fields, not finite)
};

// Bytes of a record's fields under `format` with `satellitesInView`
// satellites (no '*', no checksum).
std::size_t MtkGenericFieldBytes(std::uint32_t format, unsigned satellitesInView);

// Decodes one sector (at most 64 KiB) whose first byte is at `base` in the
// image, appending its fixes (and, when asked, their spans) to `out`. Sends
// SectorStart and SectorProgress as the fixed-layout decoder does.
void DecodeGenericLogSector(std::span<const std::uint8_t> sector, std::size_t base,
                            std::vector<DecodedRecord>& out, ProtocolSink* sink,
                            std::vector<MtkRecordSpan>* spans, MtkGenericStats& stats);

// Decodes a whole image: DecodeStart, DecodeSector before each sector, the
// sector events, DecodeDone; `cancel` stops it before the next sector.
std::vector<DecodedRecord> DecodeGenericLogMemory(std::span<const std::uint8_t> memory,
                                                  ProtocolSink* sink,
                                                  const std::atomic<bool>* cancel = nullptr,
                                                  std::vector<MtkRecordSpan>* spans = nullptr,
                                                  MtkGenericStats* stats = nullptr);

}  // namespace movra
