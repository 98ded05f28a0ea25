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
#include <string_view>
#include <vector>

#include "protocol/ProtocolEvent.h"
#include "protocol/Records.h"

namespace movra {

inline constexpr std::size_t kMtkSectorSize = 65536;
inline constexpr std::size_t kMtkSectorHeaderSize = 512;
inline constexpr std::size_t kMtkSignatureOffset = 508;
inline constexpr std::uint32_t kMtkSectorSignature = 0xBBBBBBBBu;

// Field bits of the format word that the decoder reads; the others are skipped.
inline constexpr std::uint32_t kMtkFieldTime = 0x1;
inline constexpr std::uint32_t kMtkFieldLatitude = 0x4;
inline constexpr std::uint32_t kMtkFieldLongitude = 0x8;
inline constexpr std::uint32_t kMtkFieldBit4 = 0x10;  // ZI-770 height, other models speed
inline constexpr std::uint32_t kMtkFieldBit5 = 0x20;  // ZI-770 speed, other models height
inline constexpr std::uint32_t kMtkFieldReason = 0x20000;

// Bytes of the fields a format word selects (the checksum and the optional
// ZI-770 '*' not included). `zi770` picks the ZI-770 field sizes.
std::size_t MtkRecordFieldBytes(std::uint32_t formatWord, bool zi770);

// Decodes one sector (at most kMtkSectorSize bytes) and appends its good records
// to `out`. `deviceModel` "ZI-770" selects the ZI-770 record layout. A sector of
// 512 bytes or less, or without the signature, adds nothing and sends nothing.
// Otherwise it sends SectorStart (sector size) and SectorProgress (offset
// reached): after the first record, after the last, and in between about once
// per percent of the sector, because one report per record made decoding as slow
// as the progress display.
void DecodeLogSector(std::span<const std::uint8_t> sector, std::string_view deviceModel,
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
                                           std::string_view deviceModel, ProtocolSink* sink,
                                           const std::atomic<bool>* cancel = nullptr);

}  // namespace movra
