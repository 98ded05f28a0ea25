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

// ---- A generic MediaTek logger (i-Blue, Qstarz, Holux and the like) ----
//
// Its layout is its own: the format register in each sector header says which
// of the 20 fields a record has, separators (0xAA x7, type, value, 0xBB x4)
// change it or note settings and power events, and the satellite fields
// (bits 13 to 16) repeat once per satellite in view, the count written in the
// first satellite entry. Standard records end in '*' and an XOR checksum; the
// Holux family (bit 31 of the register) writes single coordinates, a
// three-byte height, no '*', and a restart text after each power-on.

// The 20 field bits.
inline constexpr std::uint32_t kGenericUtc = 1u << 0, kGenericValid = 1u << 1,
                               kGenericLat = 1u << 2, kGenericLon = 1u << 3,
                               kGenericHeight = 1u << 4, kGenericSpeed = 1u << 5,
                               kGenericHeading = 1u << 6, kGenericDsta = 1u << 7,
                               kGenericDage = 1u << 8, kGenericPdop = 1u << 9,
                               kGenericHdop = 1u << 10, kGenericVdop = 1u << 11,
                               kGenericNsat = 1u << 12, kGenericSid = 1u << 13,
                               kGenericElevation = 1u << 14, kGenericAzimuth = 1u << 15,
                               kGenericSnr = 1u << 16, kGenericRcr = 1u << 17,
                               kGenericMillisecond = 1u << 18, kGenericDistance = 1u << 19;
inline constexpr std::uint32_t kGenericHolux = 1u << 31;
inline constexpr std::uint32_t kGenericGr245 = 1u << 27;

// What an i-Blue 747 logs out of the box, with the satellites added.
inline constexpr std::uint32_t kGenericDefaultFormat =
    kGenericUtc | kGenericValid | kGenericLat | kGenericLon | kGenericHeight | kGenericSpeed |
    kGenericHeading | kGenericPdop | kGenericHdop | kGenericVdop | kGenericNsat | kGenericSid |
    kGenericElevation | kGenericAzimuth | kGenericSnr | kGenericRcr | kGenericMillisecond;

enum class HoluxRestartText {
    Gr241Bare,    // "HOLUXGR241LOGGER" (older M-241 firmware)
    Gr241Spaced,  // "HOLUXGR241LOGGER    "
    Gr245Spaced,  // "HOLUXGR245LOGGER    " (GPsport 245)
};

struct GenericMtkOptions {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::uint32_t format = kGenericDefaultFormat;
    // A format separator before fix `formatChangeAt` switches to `changedFormat`.
    std::size_t formatChangeAt = kNone;
    std::uint32_t changedFormat = kGenericUtc | kGenericLat | kGenericLon | kGenericSpeed;
    // Period, distance and speed separators in the first sector, and a power
    // event (with the Holux restart text) before every trip: a restart.
    bool separators = true;
    HoluxRestartText restartText = HoluxRestartText::Gr241Spaced;
    // Power went off while this fix's record was written: its fields are in
    // memory, its '*' and checksum are not.
    std::size_t cutAt = kNone;
    // Fault on request: the record of this fix gets a wrong checksum byte.
    std::size_t badChecksumAt = kNone;
    // The firmware fault since April 2019: every date 1024 GPS weeks early.
    bool rolledDates = false;
    std::size_t padTo = 0;
};

// The satellites in view the generic logger writes with fix `index` (0 now
// and then, to show the entry that stands even then).
unsigned GenericSatellitesInView(std::size_t index);
// The heading (degrees), HDOP (hundredths) and milliseconds it writes.
float GenericHeading(std::size_t index);
std::uint16_t GenericHdop(std::size_t index);
std::uint16_t GenericMillisecond(std::size_t index);

// 1024 GPS weeks, in seconds.
inline constexpr std::int64_t kGpsWeekRollover = 1024ll * 7 * 86400;

MtkImage BuildGenericMtkImage(const FixList& fixes, const GenericMtkOptions& options);

// Bytes of one record's fields for a format word (no '*', no checksum).
std::size_t MtkFieldBytes(std::uint32_t formatWord, MtkLayout layout);

// The u32 speed field of the "DIV3000" (centimetres per second) that a host
// following the device's rule (x 3.6 / 100 x 10, in single precision, truncated)
// reads back as `tenths` tenths of km/h.
std::uint32_t Div3000SpeedField(std::uint16_t tenths);

}  // namespace movra::emulator
