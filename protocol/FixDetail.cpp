/*
 * Packs a FixDetail into the reserved bytes of a DecodedRecord and reads it back. AttachFixDetail
 * builds one 64-bit word from the clamped millisecond and heading, the fix code, two flags and
 * three 12-bit DOP codes. It writes the word to reserved0, the satellite counts to reserved1 and
 * the mark to reserved2. FixDetailOf checks the mark and undoes each shift and mask. DOPs pass
 * through DopCode and DopValue, so a DOP read back equals PackedDop of the one stored.
 */
#include "protocol/FixDetail.h"

#include <algorithm>

#include "base/ByteOrder.h"

namespace movra {
namespace {

// The 64 bits of reserved0, low to high: millisecond (10), fix (4),
// heading (12), height logged (1), speed logged (1), PDOP, HDOP, VDOP (12
// each). reserved1 holds the satellites in use and in view.
constexpr std::uint32_t kDopAbsentCode = 4095;
// Codes below 2048 hold hundredths exactly, codes 2048 to 4094 hold whole tenths, and 4095 means
// absent.
constexpr std::uint32_t kDopExactLimit = 2048;
// Above the exact range, whole tenths from 20.50 on.
constexpr std::uint32_t kDopTenthsBase = 2050;

std::uint32_t DopCode(std::uint16_t hundredths) {
    if (hundredths == FixDetail::kNoDop) {
        return kDopAbsentCode;
    }
    if (hundredths < kDopExactLimit) {
        return hundredths;
    }
    // Rounds to the nearest tenth above 20.50. For 2100, (2100 - 2050 + 5) / 10 = 5 gives code
    // 2053, which reads back as 2100. For 2048 and 2049 the unsigned subtraction wraps, but adding
    // 5 brings it back to 3 and 4, so both give code 2048 (20.50).
    const std::uint32_t tenths = (std::uint32_t{hundredths} - kDopTenthsBase + 5) / 10;
    // The clamp keeps every present value below the absent code. 65534 hundredths gives 6348
    // tenths, which is clamped to 2046, so the code is 4094 and it reads back as 22510.
    return kDopExactLimit + std::min<std::uint32_t>(tenths, kDopAbsentCode - 1 - kDopExactLimit);
}

std::uint16_t DopValue(std::uint32_t code) {
    if (code == kDopAbsentCode) {
        return FixDetail::kNoDop;
    }
    if (code < kDopExactLimit) {
        return static_cast<std::uint16_t>(code);
    }
    return static_cast<std::uint16_t>(kDopTenthsBase + (code - kDopExactLimit) * 10);
}

}  // namespace

std::uint16_t PackedDop(std::uint16_t hundredths) {
    return DopValue(DopCode(hundredths));
}

void AttachFixDetail(const FixDetail& detail, DecodedRecord& record) {
    // The clamps fit each value in its bit width. A millisecond of 1500 is stored as 1023 and so
    // reads back as kNoMillisecond. A heading above 4095 likewise reads back as kNoHeading.
    const std::uint64_t ms = std::min<std::uint16_t>(detail.millisecond, FixDetail::kNoMillisecond);
    const std::uint64_t heading =
        std::min<std::uint16_t>(detail.headingTenths, FixDetail::kNoHeading);
    const std::uint64_t bits =
        ms | (std::uint64_t{static_cast<std::uint8_t>(detail.fix) & 0xFu} << 10) | (heading << 14) |
        (std::uint64_t{detail.hasHeight} << 26) | (std::uint64_t{detail.hasSpeed} << 27) |
        (std::uint64_t{DopCode(detail.pdop)} << 28) | (std::uint64_t{DopCode(detail.hdop)} << 40) |
        (std::uint64_t{DopCode(detail.vdop)} << 52);
    WriteU64(record.reserved0.data(), bits);
    record.reserved1 = {detail.satellitesInUse, detail.satellitesInView};
    // Only this byte marks the record. FixDetailOf returns nothing for a record without it,
    // whatever reserved0 holds.
    record.reserved2 = kFixDetailMark;
}

std::optional<FixDetail> FixDetailOf(const DecodedRecord& record) {
    if (!HasFixDetail(record)) {
        return std::nullopt;
    }
    const std::uint64_t bits = ReadU64(record.reserved0.data());
    FixDetail detail;
    detail.millisecond = static_cast<std::uint16_t>(bits & 0x3FFu);
    // The four fix bits come back as whatever FixQuality value they hold, including Unknown and
    // Absent.
    detail.fix = static_cast<FixQuality>((bits >> 10) & 0xFu);
    detail.headingTenths = static_cast<std::uint16_t>((bits >> 14) & 0xFFFu);
    detail.hasHeight = ((bits >> 26) & 1u) != 0;
    detail.hasSpeed = ((bits >> 27) & 1u) != 0;
    detail.pdop = DopValue(static_cast<std::uint32_t>((bits >> 28) & 0xFFFu));
    detail.hdop = DopValue(static_cast<std::uint32_t>((bits >> 40) & 0xFFFu));
    detail.vdop = DopValue(static_cast<std::uint32_t>((bits >> 52) & 0xFFFu));
    detail.satellitesInUse = record.reserved1[0];
    detail.satellitesInView = record.reserved1[1];
    return detail;
}

const char* GpxFixText(const FixDetail& detail) {
    switch (detail.fix) {
        case FixQuality::NoFix:
            return "none";
        case FixQuality::Sps:
            // The satellite count decides between 2D and 3D. kNoSatellites (255) is not below 4,
            // so an SPS fix without a logged count is "3d".
            return detail.satellitesInUse < 4 ? "2d" : "3d";
        case FixQuality::Dgps:
        case FixQuality::Rtk:
        case FixQuality::FloatRtk:
            return "dgps";
        case FixQuality::Pps:
            return "pps";
        // Estimated, Manual, Simulator, Unknown, Absent and any other code give an empty string.
        default:
            return "";
    }
}

}  // namespace movra
