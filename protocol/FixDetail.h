#pragma once

// What a generic MediaTek log keeps of a fix beyond the position, time,
// height and speed of DecodedRecord: the milliseconds, the fix quality, the
// satellites, the heading and the dilutions of precision.
//
// They travel inside the DecodedRecord itself, packed into its reserved bytes,
// so the download, the decoder worker and the conversion pass them on without
// a second list and without making the record (and with it every other
// model's download) any larger. A mark byte says that a record carries them;
// a $PHLX record's reserved bytes come from the wire and never carry the mark
// (DecodeRecordPackage clears it), so the four fixed models' fixes carry
// nothing and their outputs stay as they were.

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/Records.h"

namespace movra {

// The fix quality, as the lowest bit set in the log's VALID field.
enum class FixQuality : std::uint8_t {
    NoFix = 0,
    Sps = 1,
    Dgps = 2,
    Pps = 3,
    Rtk = 4,
    FloatRtk = 5,
    Estimated = 6,
    Manual = 7,
    Simulator = 8,
    Unknown = 14,  // VALID present but zero
    Absent = 15,   // not logged
};

struct FixDetail {
    static constexpr std::uint16_t kNoMillisecond = 1023;
    static constexpr std::uint16_t kNoHeading = 4095;
    static constexpr std::uint16_t kNoDop = 0xFFFF;
    static constexpr std::uint8_t kNoSatellites = 255;

    std::uint16_t millisecond = kNoMillisecond;  // 0..999
    FixQuality fix = FixQuality::Absent;
    std::uint16_t headingTenths = kNoHeading;  // tenths of a degree, 0..3599
    // Hundredths. Kept exactly up to 20.47; above that in tenths, up to 225.
    std::uint16_t pdop = kNoDop;
    std::uint16_t hdop = kNoDop;
    std::uint16_t vdop = kNoDop;
    std::uint8_t satellitesInUse = kNoSatellites;
    std::uint8_t satellitesInView = kNoSatellites;
    bool hasHeight = false;  // the record's height was logged (not a default 0)
    bool hasSpeed = false;   // the record's speed was logged

    bool operator==(const FixDetail&) const = default;
};

// The value a dilution of precision (hundredths) keeps once packed.
std::uint16_t PackedDop(std::uint16_t hundredths);

// Stores `detail` in the reserved bytes of `record` and marks it.
void AttachFixDetail(const FixDetail& detail, DecodedRecord& record);

// The detail a record carries; nothing for an unmarked record.
std::optional<FixDetail> FixDetailOf(const DecodedRecord& record);

// The GPX name of a fix quality ("none", "2d", "3d", "dgps", "pps"); empty
// for one GPX has no name for (estimated, manual, simulated, not logged).
// An SPS fix is "2d" when fewer than four satellites were in use.
const char* GpxFixText(const FixDetail& detail);

// Whether a record carries a detail (one byte compared: the conversion asks it
// for every fix).
inline constexpr std::uint8_t kFixDetailMark = 0xD5;
inline bool HasFixDetail(const DecodedRecord& record) {
    return record.reserved2 == kFixDetailMark;
}

}  // namespace movra
