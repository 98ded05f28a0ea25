#pragma once

// Decoding of the raw log memory that the MediaTek-based loggers ("DIV3000",
// "ZI-770") hand over: a sequence of 64 KiB sectors, each with a 512-byte header
// whose format word says which fields every record carries. The download only
// collects the bytes; this turns an image into fixes, so the same code serves a
// live read, a saved dump, the CLI and the tests.
//
// Pure functions over the bytes they are given: no globals, nothing shared, so
// the controller may run them on a worker thread. Events go to the sink from the
// calling thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/LoggerModel.h"
#include "protocol/ProtocolEvent.h"
#include "protocol/Records.h"

namespace movra {

inline constexpr std::size_t kMtkSectorSize = 65536;
inline constexpr std::size_t kMtkSectorHeaderSize = 512;
inline constexpr std::size_t kMtkSignatureOffset = 508;
inline constexpr std::uint32_t kMtkSectorSignature = 0xBBBBBBBBu;

// Field bits of the format word that every layout places alike; where the
// speed and the height are is the model's (LoggerModel.h).
inline constexpr std::uint32_t kMtkFieldTime = 0x1;
inline constexpr std::uint32_t kMtkFieldLatitude = 0x4;
inline constexpr std::uint32_t kMtkFieldLongitude = 0x8;
inline constexpr std::uint32_t kMtkFieldReason = 0x20000;

// Bytes of the fields a format word selects in `layout` (the checksum and the
// optional '*' not included).
std::size_t MtkRecordFieldBytes(std::uint32_t formatWord, const MtkRecordLayout& layout);

// Decodes one sector (at most kMtkSectorSize bytes) laid out as `layout` and
// appends its good records to `out`. A sector of 512 bytes or less, or without
// the signature, adds nothing and sends nothing. Otherwise it sends
// SectorStart (sector size) and SectorProgress (offset reached): after the
// first record, after the last, and in between about once per percent of the
// sector, because one report per record made decoding as slow as the progress
// display.
void DecodeLogSector(std::span<const std::uint8_t> sector, const MtkRecordLayout& layout,
                     std::vector<DecodedRecord>& out, ProtocolSink* sink);

// Decodes a whole log memory image: DecodeStart (number of sectors),
// DecodeSector (1-based) before each sector, the sector events, then
// DecodeDone (0). `sink` may be null. When `cancel` becomes true the decoding
// stops before the next sector and returns what it has, without DecodeDone.
//
// Damaged images decode what they can: nothing is read past a sector's data, a
// record whose four first bytes are all 0xFF is unwritten space and ends the
// sector, and a record with a non-finite latitude, longitude, height or speed
// is dropped like one with a wrong checksum.
std::vector<DecodedRecord> DecodeLogMemory(std::span<const std::uint8_t> memory,
                                           const MtkRecordLayout& layout, ProtocolSink* sink,
                                           const std::atomic<bool>* cancel = nullptr);

// The same for the log memory of `model`. A model without a log memory layout
// (or none at all: a model the program does not know) decodes to nothing, with
// a trace line, as an empty image does: DecodeStart (0), then DecodeDone.
std::vector<DecodedRecord> DecodeLogMemory(std::span<const std::uint8_t> memory,
                                           const LoggerModel* model, ProtocolSink* sink,
                                           const std::atomic<bool>* cancel = nullptr);

}  // namespace movra
