#pragma once

// The raw log memory of the MediaTek-based loggers ("DIV3000", "ZI-770"), built
// from a list of fixes the way the loggers write it: 64 KiB sectors, each with a
// 512-byte header (record count, format word, signature 0xBBBBBBBB at 508),
// followed by records whose fields the format word selects, 16-byte markers
// (format changes, log starts), the text "HOLUXGR241LOGGER    " where a log
// starts, and 0xFF in every byte never written. Records never cross a sector.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "emulator/Fix.h"

namespace movra::emulator {

inline constexpr std::size_t kMtkSectorBytes = 65536;
inline constexpr std::size_t kMtkHeaderBytes = 512;

enum class MtkLayout {
    // "DIV3000": single coordinates, speed (cm/s, u32) under bit 4, height as the
    // upper three bytes of a single under bit 5.
    Div3000,
    // "ZI-770": double coordinates, height (single, m) under bit 4, speed
    // (single, km/h) under bit 5, an optional '*' before the checksum.
    Zi770,
};

// Time, latitude, longitude, bits 4 and 5, and the record reason.
inline constexpr std::uint32_t kMtkDefaultFormat = 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x20000;
// The same plus fix validity (bit 1), heading (bit 6) and HDOP (bit 10): the
// fields a logger adds when its user switches on more detail.
inline constexpr std::uint32_t kMtkDetailedFormat = kMtkDefaultFormat | 0x2 | 0x40 | 0x400;

enum class Zi770Star {
    Always,     // '*' before every checksum, as the ZI-770 writes it
    Never,      // no '*' (except where the checksum byte is itself '*', which would be ambiguous)
    Alternate,  // every other record
};

struct MtkImageOptions {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    MtkLayout layout = MtkLayout::Div3000;
    std::uint32_t formatWord = kMtkDefaultFormat;
    // A format-change marker before fix `formatChangeAt` switches to `changedFormat`.
    std::size_t formatChangeAt = kNone;
    std::uint32_t changedFormat = kMtkDetailedFormat;
    // A log-start marker and the marker text before the first fix of every trip.
    bool tripMarkers = true;
    Zi770Star star = Zi770Star::Always;
    // Fault on request: the record of this fix gets a wrong checksum byte.
    std::size_t badChecksumAt = kNone;
    // Unwritten memory after the log: the image is padded with 0xFF to this size.
    std::size_t padTo = 0;
};

struct MtkImage {
    std::vector<std::uint8_t> bytes;
    std::size_t usedBytes = 0;  // the logger's write address: bytes of memory in use
    std::uint32_t records = 0;  // records written
};

MtkImage BuildMtkImage(const FixList& fixes, const MtkImageOptions& options);

// Bytes of one record's fields for a format word (no '*', no checksum).
std::size_t MtkFieldBytes(std::uint32_t formatWord, MtkLayout layout);

// The u32 speed field of the "DIV3000" (centimetres per second) that a host
// following the device's rule (x 3.6 / 100 x 10, in single precision, truncated)
// reads back as `tenths` tenths of km/h.
std::uint32_t Div3000SpeedField(std::uint16_t tenths);

}  // namespace movra::emulator
