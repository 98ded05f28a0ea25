/*
 * Turns a MediaTek log memory image into fixes, reading each sector's own format register instead
 * of a model's fixed layout. MakePlan turns a register into field offsets once.
 * DecodeGenericLogSector walks the records after the 512-byte header: it switches plans at format
 * separators and skips restart texts, cut records and bad checksums. Fill reads the fields of each
 * record whose checksum holds. DecodeGenericLogMemory hands the image to the sector decoder 64 KiB
 * at a time, sums everything into one MtkGenericStats and sends the sink's events in order.
 */
#include "protocol/MtkGenericDecoder.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/ByteOrder.h"
#include "base/HugePages.h"
#include "base/Trace.h"
#include "protocol/FixDetail.h"
#include "protocol/MtkDecoder.h"

namespace movra {
namespace {

// A separator is seven 0xAA bytes, a type byte, a four-byte value and four 0xBB bytes; only this
// type replaces the format register here.
constexpr std::size_t kSeparatorSize = 16;
constexpr std::uint8_t kSeparatorFormat = 2;
constexpr std::size_t kRestartTextSize = 16;
// Four spaces that may follow a restart text; they are skipped only when all four are there.
constexpr std::string_view kRestartPadding = "    ";

// Field sizes of the standard layout, one per bit of the register.
constexpr std::uint8_t kStandardBytes[kMtkGenericFieldCount] = {4, 2, 8, 8, 4, 4, 4, 2, 4, 2,
                                                                2, 2, 2, 4, 2, 2, 2, 2, 2, 8};
constexpr std::size_t kSatelliteFirstBit = 13;
constexpr std::size_t kSatelliteLastBit = 16;

// Offset that means the register does not select the field; Fill tests for it before each read.
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

// Where a record's fields sit under one format register: worked out once per
// register, not per record. The satellite block (bits 13 to 16) splits the
// record into a head before it and a tail after it.
struct Plan {
    std::size_t head = 0;       // bytes of bits 0 to 12
    std::size_t satellite = 0;  // bytes of one satellite's entry (bits 13 to 16)
    bool repeats = false;       // the entry repeats once per satellite (SID logged)
    std::size_t tail = 0;       // bytes of bits 17 to 19
    std::size_t trailer = 2;    // '*' and the checksum, or the checksum alone
    // Set from register bit 31: single-precision coordinates, a 3-byte height and a one-byte
    // trailer.
    bool holux = false;
    // Only with holux set: bits 4 and 5 then hold the speed and the height, in that order.
    bool gr245 = false;
    // Offsets in the head.
    std::size_t time = kAbsent, valid = kAbsent, lat = kAbsent, lon = kAbsent;
    std::size_t height = kAbsent, speed = kAbsent, heading = kAbsent;
    std::size_t pdop = kAbsent, hdop = kAbsent, vdop = kAbsent, satellites = kAbsent;
    // Offsets in the tail.
    std::size_t reason = kAbsent, millisecond = kAbsent;
};

// Sizes come from kStandardBytes except on Holux registers; bits above 19 never reach here because
// MakePlan loops over the first 20 bits only, so the flag bits 27 and 31 take no space.
std::size_t FieldSize(std::uint32_t format, std::size_t bit) {
    if ((format & kMtkHoluxFlag) != 0) {
        if (bit == 2 || bit == 3) {
            return 4;  // single coordinates
        }
        const bool gr245 = (format & kMtkGr245Flag) != 0;
        // The height takes the upper three bytes of a single; the GPsport 245
        // swaps it with a 4-byte speed in cm/s.
        if (bit == (gr245 ? 5u : 4u)) {
            return 3;
        }
    }
    return kStandardBytes[bit];
}

// Offsets build up in bit order over the selected bits, so a field's offset is the sum of the
// sizes of the lower selected head bits. For example, 0x3D (bits 0, 2, 3, 4, 5) gives time 0, lat
// 4, lon 12, height 20, speed 24 and a head of 28 bytes. Bits 7 and 8 in the head and bit 19 in
// the tail take space but get no offset.
Plan MakePlan(std::uint32_t format) {
    Plan plan;
    plan.holux = (format & kMtkHoluxFlag) != 0;
    plan.gr245 = plan.holux && (format & kMtkGr245Flag) != 0;
    plan.trailer = plan.holux ? 1 : 2;
    plan.repeats = (format & kMtkFieldSatelliteId) != 0;
    for (std::size_t bit = 0; bit < kMtkGenericFieldCount; ++bit) {
        if ((format & (1u << bit)) == 0) {
            continue;
        }
        const std::size_t size = FieldSize(format, bit);
        // Each satellite bit adds to the size of one entry; how many entries follow is known only
        // per record.
        if (bit >= kSatelliteFirstBit && bit <= kSatelliteLastBit) {
            plan.satellite += size;
            continue;
        }
        if (bit > kSatelliteLastBit) {
            // Tail offsets count from the tail's start, because where the tail starts depends on
            // each record's satellite count.
            if (bit == 17) {
                plan.reason = plan.tail;
            } else if (bit == 18) {
                plan.millisecond = plan.tail;
            }
            plan.tail += size;
            continue;
        }
        const std::size_t at = plan.head;
        switch (bit) {
            case 0:
                plan.time = at;
                break;
            case 1:
                plan.valid = at;
                break;
            case 2:
                plan.lat = at;
                break;
            case 3:
                plan.lon = at;
                break;
            case 4:
                (plan.gr245 ? plan.speed : plan.height) = at;
                break;
            case 5:
                (plan.gr245 ? plan.height : plan.speed) = at;
                break;
            case 6:
                plan.heading = at;
                break;
            case 9:
                plan.pdop = at;
                break;
            case 10:
                plan.hdop = at;
                break;
            case 11:
                plan.vdop = at;
                break;
            case 12:
                plan.satellites = at;
                break;
            default:
                break;
        }
        plan.head += size;
    }
    return plan;
}

// The XOR of `n` bytes, eight at a time: the checksum of every record is the
// one pass over all of its bytes.
std::uint8_t XorBytes(const std::uint8_t* p, std::size_t n) {
    // XOR is associative, so folding the 64-bit accumulator by halves gives the XOR of all eight
    // byte lanes whatever the byte order; the n mod 8 leftover bytes are then added one at a time.
    std::uint64_t wide = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        wide ^= word;
    }
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    auto x = static_cast<std::uint8_t>(wide);
    for (; i < n; ++i) {
        x ^= p[i];
    }
    return x;
}

bool IsSeparator(const std::uint8_t* p) {
    // The caller makes sure 16 bytes remain; the type byte and the value (bytes 7 to 11) are not
    // checked here.
    for (int i = 0; i < 7; ++i) {
        if (p[i] != 0xAA) {
            return false;
        }
    }
    return p[12] == 0xBB && p[13] == 0xBB && p[14] == 0xBB && p[15] == 0xBB;
}

// "HOLUXGR241LOGGER" or "HOLUXGR245LOGGER".
bool IsRestartText(const std::uint8_t* p) {
    // Reads 16 bytes; the caller checks that this many remain in the sector.
    return std::memcmp(p, "HOLUXGR24", 9) == 0 && (p[9] == '1' || p[9] == '5') &&
           std::memcmp(p + 10, "LOGGER", 6) == 0;
}

bool IsUnwritten(const std::uint8_t* p, std::size_t remaining) {
    // Fewer than four bytes left count as unwritten when all of them are 0xFF, so a short 0xFF run
    // at the sector's end also ends it.
    const std::size_t n = std::min<std::size_t>(remaining, 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

std::uint16_t TruncateLow16(double value) {
    // NaN and magnitudes of 2^62 or more give 0, which keeps the conversion to int64 in range.
    // Other values truncate toward zero and keep their low 16 bits in two's complement: -5.7 gives
    // 0xFFFB (-5 as int16), and 70000.0 gives 4464.
    if (!(std::fabs(value) < 4611686018427387904.0)) {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) &
                                      0xFFFFu);
}

bool ReadCoordinate(const std::uint8_t* p, bool single, float& out) {
    const double value = single ? static_cast<double>(ReadF32(p)) : ReadF64(p);
    // Both coordinates are held to ±180 here; Fill narrows the latitude to ±90.
    if (!std::isfinite(value) || std::fabs(value) > 180.0) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

FixQuality QualityOf(std::uint16_t valid) {
    if (valid == 0) {
        return FixQuality::Unknown;
    }
    // The lowest set bit of VALID picks the quality: 0x0004 gives bit 2, the FixQuality of value
    // 2. A bit past Simulator gives Unknown.
    const int bit = std::countr_zero(valid);
    return bit <= static_cast<int>(FixQuality::Simulator) ? static_cast<FixQuality>(bit)
                                                          : FixQuality::Unknown;
}

void Emit(ProtocolSink* sink, ProtocolEvent event, std::int64_t value) {
    if (sink != nullptr) {
        sink->OnProtocolEvent(event, value);
    }
}

// Fills the record and its detail from one record's bytes; false when it has
// no usable position or a value that is not a number.
bool Fill(const std::uint8_t* at, const Plan& plan, std::size_t tailAt, unsigned inView,
          DecodedRecord& r) {
    FixDetail detail;
    // Without both coordinate fields a record has no position; the caller counts it in noPosition.
    if (plan.lat == kAbsent || plan.lon == kAbsent) {
        return false;
    }
    if (!ReadCoordinate(at + plan.lat, plan.holux, r.lat) ||
        !ReadCoordinate(at + plan.lon, plan.holux, r.lon) || std::fabs(r.lat) > 90.0f) {
        return false;
    }
    // Plainly empty positions: nothing logged, or the 90/0 placeholder some
    // firmware writes before its first fix. A "no fix" VALID alone is not
    // enough: the i-Blue 747 logs real positions under it.
    if ((r.lat == 0.0f && r.lon == 0.0f) || (r.lat == 90.0f && r.lon == 0.0f)) {
        return false;
    }
    if (plan.time != kAbsent) {
        r.time = ReadU32(at + plan.time);
    }
    if (plan.valid != kAbsent) {
        detail.fix = QualityOf(ReadU16(at + plan.valid));
    }
    if (plan.height != kAbsent) {
        float height = 0.0f;
        if (plan.holux) {
            const std::uint8_t* f = at + plan.height;
            // A Holux height is the three high bytes of a little-endian single, with the low byte
            // zero: the stored bytes 00 C8 42 rebuild 0x42C80000, which is 100.0.
            height = std::bit_cast<float>((std::uint32_t{f[0]} << 8) | (std::uint32_t{f[1]} << 16) |
                                          (std::uint32_t{f[2]} << 24));
        } else {
            height = ReadF32(at + plan.height);
        }
        if (!std::isfinite(height)) {
            return false;
        }
        // The height is truncated to whole units and kept as its low 16 bits.
        r.height = static_cast<std::int16_t>(TruncateLow16(height));
        detail.hasHeight = true;
    }
    if (plan.speed != kAbsent) {
        if (plan.gr245) {
            // The device's rule in single precision, as the DIV3000 layout reads it.
            float speed = static_cast<float>(ReadU32(at + plan.speed));
            // For example, 1000 stored becomes 3600, then 36, then 360 in r.speed. The value comes
            // from an integer, so no finiteness check is needed.
            speed = speed * 3.6f;
            speed = speed / 100.0f;
            speed = speed * 10.0f;
            r.speed = TruncateLow16(speed);
        } else {
            // Speed kept in tenths: 12.34 becomes 123.4 and is truncated to 123.
            const float speed = ReadF32(at + plan.speed) * 10.0f;
            if (!std::isfinite(speed)) {
                return false;
            }
            r.speed = TruncateLow16(speed);
        }
        detail.hasSpeed = true;
    }
    if (plan.heading != kAbsent) {
        const float heading = ReadF32(at + plan.heading);
        if (std::isfinite(heading)) {
            // fmod keeps the sign, so negative angles are moved up: -90 gives 270, stored as 2700.
            // The final % 3600 folds a rounded 359.96 (3600) back to 0. A non-finite heading
            // leaves the detail's heading as it was.
            double degrees = std::fmod(static_cast<double>(heading), 360.0);
            if (degrees < 0.0) {
                degrees += 360.0;
            }
            detail.headingTenths = static_cast<std::uint16_t>(
                static_cast<unsigned>(std::lround(degrees * 10.0)) % 3600);
        }
    }
    if (plan.pdop != kAbsent) {
        detail.pdop = ReadU16(at + plan.pdop);
    }
    if (plan.hdop != kAbsent) {
        detail.hdop = ReadU16(at + plan.hdop);
    }
    if (plan.vdop != kAbsent) {
        detail.vdop = ReadU16(at + plan.vdop);
    }
    if (plan.satellites != kAbsent) {
        // The field holds the satellites in use, then those in view, one byte each; both are
        // capped at 254.
        detail.satellitesInUse = std::min<std::uint8_t>(at[plan.satellites], 254);
        detail.satellitesInView = std::min<std::uint8_t>(at[plan.satellites + 1], 254);
    } else if (plan.repeats) {
        // Without that field, the in-view count comes from the first satellite entry that the
        // sector decoder read.
        detail.satellitesInView = static_cast<std::uint8_t>(std::min(inView, 254u));
    }
    if (plan.reason != kAbsent) {
        // tailAt, the tail's start after this record's satellite entries, is added because tail
        // offsets count from the tail.
        const std::uint16_t reason = ReadU16(at + tailAt + plan.reason);
        // The button counts only when no criterion logged the fix as well.
        if ((reason & 0x7) == 0 && (reason & 0x8) != 0) {
            r.buttonMark = 1;
        }
    }
    if (plan.millisecond != kAbsent) {
        const std::uint16_t ms = ReadU16(at + tailAt + plan.millisecond);
        // Values of 1000 or more leave the detail's millisecond unset.
        if (ms < 1000) {
            detail.millisecond = ms;
        }
    }
    AttachFixDetail(detail, r);
    return true;
}

}  // namespace

// Follows the sector decoder's length rule: a SID-logging register always counts at least one
// satellite entry. For example, 0x3D with SID and SNR (6 bytes per entry) and 8 in view gives 28 +
// 48 = 76.
std::size_t MtkGenericFieldBytes(std::uint32_t format, unsigned satellitesInView) {
    const Plan plan = MakePlan(format);
    const std::size_t entries = plan.repeats ? std::max(satellitesInView, 1u) : 1;
    return plan.head + entries * plan.satellite + plan.tail;
}

void DecodeGenericLogSector(std::span<const std::uint8_t> sector, std::size_t base,
                            std::vector<DecodedRecord>& out, ProtocolSink* sink,
                            std::vector<MtkRecordSpan>* spans, MtkGenericStats& stats) {
    const std::uint8_t* data = sector.data();
    // Bytes past 64 KiB are ignored. A sector of the header alone or less sends no event.
    const std::size_t size = std::min(sector.size(), kMtkSectorSize);
    if (size <= kMtkSectorHeaderSize) {
        return;
    }
    // Header bytes 0 to 1 hold the record count, which is only traced and never used as a bound;
    // bytes 2 to 5 hold the format register.
    std::uint32_t format = ReadU32(data + 2);
    // An erased sector starts with 0xFF: nothing was ever logged in it.
    if (format == 0xFFFFFFFFu && ReadU16(data) == 0xFFFF) {
        return;
    }
    Plan plan = MakePlan(format);
    const bool tracing = TraceEnabled();
    if (tracing) {
        tracef("sector at %zu: format register %08X, %u records\r\n", base, format,
               static_cast<unsigned>(ReadU16(data)));
    }
    Emit(sink, ProtocolEvent::SectorStart, static_cast<std::int64_t>(size));
    // About one progress event per percent: 655 bytes for a full sector. nextReport 0 makes the
    // first record report. lastReported starts true, so a sector without records sends no
    // progress.
    const std::size_t reportStep = std::max<std::size_t>(size / 100, 1);
    std::size_t nextReport = 0;
    std::size_t lastProgress = 0;
    bool lastReported = true;

    std::size_t p = kMtkSectorHeaderSize;
    while (p < size) {
        const std::size_t remaining = size - p;
        const std::uint8_t* at = data + p;
        // The first-byte test avoids the full comparison for most records; the remaining check
        // keeps the 16-byte read inside the sector.
        if (at[0] == 0xAA && remaining >= kSeparatorSize && IsSeparator(at)) {
            ++stats.separators;
            // Separators of other types are stepped over without touching the plan.
            if (at[7] == kSeparatorFormat) {
                format = ReadU32(at + 8);
                plan = MakePlan(format);
                if (tracing) {
                    tracef("format register changed : %08X\r\n", format);
                }
            }
            p += kSeparatorSize;
            continue;
        }
        if (at[0] == 'H' && remaining >= kRestartTextSize && IsRestartText(at)) {
            ++stats.restarts;
            p += kRestartTextSize;
            if (size - p >= kRestartPadding.size() &&
                std::memcmp(data + p, kRestartPadding.data(), kRestartPadding.size()) == 0) {
                p += kRestartPadding.size();
            }
            continue;
        }
        // Nothing after a 0xFF run in this sector is read.
        if (IsUnwritten(at, remaining)) {
            break;
        }
        // The record's length: the head, the satellites its first SID counts,
        // the tail; each part checked against what is left of the sector.
        std::size_t fields = plan.head;
        unsigned inView = 0;
        if (plan.satellite > 0) {
            if (plan.repeats) {
                // Bytes 2 to 3 of the first SID entry give the satellites in view, so those four
                // bytes must lie inside the sector before they are read. For example, a head of
                // 28, 10-byte entries and 8 in view put the tail at 108.
                if (fields + 4 > remaining) {
                    break;
                }
                inView = ReadU16(at + fields + 2);
            }
            fields += std::max(inView, 1u) * plan.satellite;
        }
        const std::size_t tailAt = fields;
        fields += plan.tail;
        // A register that selects none of bits 0 to 19 gives a length of 0 and ends the sector.
        if (fields == 0 || fields + plan.trailer > remaining) {
            break;  // the record and its checksum do not fit in the sector
        }
        // Covers the fields only, not the '*' or the checksum.
        const std::uint8_t checksum = XorBytes(at, fields);
        // Power went off while the record was written: its '*' (or, on a
        // Holux, its checksum) never was. The logger goes on after it.
        const std::uint8_t mark = at[fields];
        // On a Holux the mark is the checksum byte itself, so 0xFF counts as a cut only when the
        // computed checksum is not 0xFF.
        if (mark == 0xFF && (!plan.holux || checksum != 0xFF)) {
            ++stats.cutRecords;
            if (tracing) {
                tracef("record at %zu cut by a power-off\r\n", base + p);
            }
            // Skips the cut record's fields, then up to a trailer's length of 0xFF bytes. It stops
            // where an unwritten run begins, so the next pass ends the sector there. Cut records
            // send no progress.
            p += fields;
            for (std::size_t k = 0; k < plan.trailer && p < size && data[p] == 0xFF &&
                                    !IsUnwritten(data + p, size - p);
                 ++k) {
                ++p;
            }
            continue;
        }
        // A standard record without its '*' is counted as a bad checksum and skipped whole, and it
        // sends no progress.
        if (!plan.holux && mark != '*') {
            ++stats.badChecksums;
            p += fields + plan.trailer;
            continue;
        }
        // In both layouts the checksum is the last trailer byte.
        if (checksum != at[fields + plan.trailer - 1]) {
            ++stats.badChecksums;
        } else {
            ++stats.records;
            DecodedRecord record{};
            // A record whose checksum holds counts in stats.records even when Fill drops it.
            if (Fill(at, plan, tailAt, inView, record)) {
                out.push_back(record);
                if (spans != nullptr) {
                    // Spans are offsets in the whole image and take in the trailer.
                    spans->push_back({base + p, base + p + fields + plan.trailer});
                }
            } else {
                ++stats.noPosition;
            }
        }
        // A record with a wrong checksum still moves p and may report progress.
        p += fields + plan.trailer;
        lastProgress = p;
        // For example, with a full sector's step of 655, a record ending at 540 reports 540 and
        // sets the next report at 1195.
        if (p >= nextReport) {
            Emit(sink, ProtocolEvent::SectorProgress, static_cast<std::int64_t>(p));
            nextReport = p + reportStep;
            lastReported = true;
        } else {
            lastReported = false;
        }
    }
    // When the last record fell between reports, its end is sent so the progress reaches it.
    if (!lastReported) {
        Emit(sink, ProtocolEvent::SectorProgress, static_cast<std::int64_t>(lastProgress));
    }
}

std::vector<DecodedRecord> DecodeGenericLogMemory(std::span<const std::uint8_t> memory,
                                                  ProtocolSink* sink,
                                                  const std::atomic<bool>* cancel,
                                                  std::vector<MtkRecordSpan>* spans,
                                                  MtkGenericStats* stats) {
    std::vector<DecodedRecord> out;
    const std::size_t size = memory.size();
    // Starting capacity of one fix per 20 bytes of image.
    out.reserve(size / 20);
    AdviseHugePages(out);
    MtkGenericStats counted;
    // Rounds up: 65537 bytes make 2 sectors, the last of one byte, which decodes to nothing
    // because it is 512 bytes or less.
    const std::size_t sectors = (size + kMtkSectorSize - 1) / kMtkSectorSize;
    Emit(sink, ProtocolEvent::DecodeStart, static_cast<std::int64_t>(sectors));
    for (std::size_t k = 0; k < sectors; ++k) {
        // Checked once per sector. On cancel the stats are still handed back, but neither the
        // trace line nor DecodeDone is sent.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            if (stats != nullptr) {
                *stats = counted;
            }
            return out;
        }
        const std::size_t begin = k * kMtkSectorSize;
        const std::size_t length = std::min(size - begin, kMtkSectorSize);
        Emit(sink, ProtocolEvent::DecodeSector, static_cast<std::int64_t>(k + 1));
        // begin is passed as the base so spans and traces carry image offsets; counted builds up
        // over all sectors.
        DecodeGenericLogSector(memory.subspan(begin, length), begin, out, sink, spans, counted);
    }
    tracef(
        "MediaTek log: %zu fixes, %zu records with a wrong checksum, %zu cut by a power-off, %zu "
        "separators, %zu restarts, %zu without a position\r\n",
        out.size(), counted.badChecksums, counted.cutRecords, counted.separators, counted.restarts,
        counted.noPosition);
    if (stats != nullptr) {
        *stats = counted;
    }
    Emit(sink, ProtocolEvent::DecodeDone, 0);
    return out;
}

}  // namespace movra
