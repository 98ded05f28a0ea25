#include "protocol/MtkDecoder.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "protocol/ByteOrder.h"
#include "protocol/LocalTime.h"
#include "protocol/Trace.h"

namespace movra {
namespace {

constexpr std::string_view kZi770 = "ZI-770";
constexpr std::size_t kFormatMarkerSize = 16;
constexpr std::uint8_t kFormatMarkerType = 2;
constexpr std::string_view kMarkerText = "HOLUXGR241LOGGER    ";

// Field sizes by bit, for the models other than the ZI-770; the ZI-770 differs
// in bits 2, 3 (doubles) and 5 (a whole float).
constexpr std::array<std::uint8_t, 19> kFieldBytes = {4, 2, 4, 4, 4, 3, 4, 2, 4, 2,
                                                      2, 2, 2, 4, 2, 2, 2, 2, 2};

std::size_t FieldBytes(int bit, bool zi770) {
    if (zi770) {
        if (bit == 2 || bit == 3) {
            return 8;
        }
        if (bit == 5) {
            return 4;
        }
    }
    return kFieldBytes[static_cast<std::size_t>(bit)];
}

// Where the fields the decoder reads sit inside a record of one format word;
// worked out once per format word, not once per record.
struct RecordPlan {
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

    std::size_t fieldBytes = 0;
    std::size_t time = kAbsent;
    std::size_t lat = kAbsent;
    std::size_t lon = kAbsent;
    std::size_t bit4 = kAbsent;
    std::size_t bit5 = kAbsent;
    std::size_t reason = kAbsent;
};

RecordPlan MakePlan(std::uint32_t format, bool zi770) {
    RecordPlan plan;
    for (int bit = 0; bit < static_cast<int>(kFieldBytes.size()); ++bit) {
        if ((format & (1u << bit)) == 0) {
            continue;
        }
        switch (bit) {
            case 0:
                plan.time = plan.fieldBytes;
                break;
            case 2:
                plan.lat = plan.fieldBytes;
                break;
            case 3:
                plan.lon = plan.fieldBytes;
                break;
            case 4:
                plan.bit4 = plan.fieldBytes;
                break;
            case 5:
                plan.bit5 = plan.fieldBytes;
                break;
            case 17:
                plan.reason = plan.fieldBytes;
                break;
            default:
                break;
        }
        plan.fieldBytes += FieldBytes(bit, zi770);
    }
    return plan;
}

// Truncation toward zero, keeping the low 16 bits, for any finite value. Beyond
// 2^62 a float or double is a multiple of 2^16, so its low 16 bits are 0; the
// explicit branch keeps the conversion defined there.
std::uint16_t TruncateLow16(double value) {
    if (std::fabs(value) >= 4611686018427387904.0) {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) &
                                      0xFFFFu);
}

// A ZI-770 coordinate is a double narrowed to single; one beyond the float range
// would become infinite, and counts as not finite.
bool NarrowCoordinate(double value, float& out) {
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool IsFormatMarker(const std::uint8_t* p) {
    for (int i = 0; i < 7; ++i) {
        if (p[i] != 0xAA) {
            return false;
        }
    }
    return p[12] == 0xBB && p[13] == 0xBB && p[14] == 0xBB && p[15] == 0xBB;
}

// A record position whose first bytes (four, or what is left) are all 0xFF has
// never been written: the sector ends there.
bool IsUnwritten(const std::uint8_t* p, std::size_t remaining) {
    const std::size_t n = remaining < 4 ? remaining : 4;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

void Emit(ProtocolSink* sink, ProtocolEvent event, std::int64_t value) {
    if (sink != nullptr) {
        sink->OnProtocolEvent(event, value);
    }
}

void TraceRecordBytes(const std::uint8_t* p, std::size_t n) {
    std::string line;
    line.reserve(n * 3 + 2);
    char hex[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", p[i]);
        line += hex;
    }
    line += "\r\n";
    trace(line);
}

void TraceLocalTime(std::uint32_t utc) {
    const std::optional<std::tm> converted = LocalCalendar(utc);
    if (!converted) {
        return;
    }
    const std::tm& local = *converted;
    tracef("Local Time : %04d-%02d-%02d  %02d:%02d:%02d\r\n", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// A latitude or longitude field: a double on the ZI-770, a single on the
// others; false when it is not a finite number.
bool ReadCoordinate(const std::uint8_t* field, bool zi770, float& out) {
    if (zi770) {
        return NarrowCoordinate(ReadF64(field), out);
    }
    out = ReadF32(field);
    return std::isfinite(out);
}

// Fills `r` from the fields of one record; false when a position, height or
// speed is not a finite number.
bool FillRecord(const std::uint8_t* p, const RecordPlan& plan, bool zi770, bool tracing,
                DecodedRecord& r) {
    bool finite = true;
    if (plan.time != RecordPlan::kAbsent) {
        r.time = ReadU32(p + plan.time);
        if (tracing) {
            TraceLocalTime(r.time);
        }
    }
    if (plan.lat != RecordPlan::kAbsent) {
        finite &= ReadCoordinate(p + plan.lat, zi770, r.lat);
        if (tracing) {
            tracef("Latitude : %.6f\r\n", static_cast<double>(r.lat));
        }
    }
    if (plan.lon != RecordPlan::kAbsent) {
        finite &= ReadCoordinate(p + plan.lon, zi770, r.lon);
        if (tracing) {
            tracef("Longitude : %.6f\r\n", static_cast<double>(r.lon));
        }
    }
    if (plan.bit4 != RecordPlan::kAbsent) {
        if (zi770) {
            const float height = ReadF32(p + plan.bit4);
            if (std::isfinite(height)) {
                r.height = static_cast<std::int16_t>(TruncateLow16(height));
            } else {
                finite = false;
            }
            if (tracing) {
                tracef("Height : %d\r\n", r.height);
            }
        } else {
            // Centimetres per second; the device's rule, in single precision and
            // in this order, so that the tenths come out as they always have.
            float speed = static_cast<float>(ReadU32(p + plan.bit4));
            speed = speed * 3.6f;
            speed = speed / 100.0f;
            speed = speed * 10.0f;
            r.speed = TruncateLow16(speed);
            if (tracing) {
                tracef("Speed : %d\r\n", r.speed);
            }
        }
    }
    if (plan.bit5 != RecordPlan::kAbsent) {
        if (zi770) {
            float speed = ReadF32(p + plan.bit5);
            if (std::isfinite(speed)) {
                speed = speed * 10.0f;
                if (std::isfinite(speed)) {
                    r.speed = TruncateLow16(speed);
                } else {
                    finite = false;
                }
            } else {
                finite = false;
            }
            if (tracing) {
                tracef("Speed : %d\r\n", r.speed);
            }
        } else {
            // The upper three bytes of a little-endian single whose lowest byte is 0.
            const std::uint32_t bits = (static_cast<std::uint32_t>(p[plan.bit5]) << 8) |
                                       (static_cast<std::uint32_t>(p[plan.bit5 + 1]) << 16) |
                                       (static_cast<std::uint32_t>(p[plan.bit5 + 2]) << 24);
            const float height = std::bit_cast<float>(bits);
            if (std::isfinite(height)) {
                r.height = static_cast<std::int16_t>(TruncateLow16(height));
            } else {
                finite = false;
            }
            if (tracing) {
                tracef("Height : %d\r\n", r.height);
            }
        }
    }
    if (plan.reason != RecordPlan::kAbsent) {
        const std::uint16_t reason = ReadU16(p + plan.reason);
        if ((reason & 0x1) != 0) {
            if (tracing) {
                trace("Recorded by the time criteria BIT\r\n");
            }
        } else if ((reason & 0x2) != 0) {
            if (tracing) {
                trace("Recorded by the speed criteria BIT\r\n");
            }
        } else if ((reason & 0x4) != 0) {
            if (tracing) {
                trace("Recorded by the distance criteria BIT\r\n");
            }
        } else if ((reason & 0x8) != 0) {
            r.buttonMark = 1;
            if (tracing) {
                trace("Recorded by the Button BIT\r\n");
            }
        }
    }
    return finite;
}

}  // namespace

std::size_t MtkRecordFieldBytes(std::uint32_t formatWord, bool zi770) {
    return MakePlan(formatWord, zi770).fieldBytes;
}

void DecodeLogSector(std::span<const std::uint8_t> sector, std::string_view deviceModel,
                     std::vector<DecodedRecord>& out, ProtocolSink* sink) {
    const std::uint8_t* data = sector.data();
    const std::size_t size = sector.size() < kMtkSectorSize ? sector.size() : kMtkSectorSize;
    if (size <= kMtkSectorHeaderSize ||
        ReadU32(data + kMtkSignatureOffset) != kMtkSectorSignature) {
        return;
    }
    const bool zi770 = deviceModel == kZi770;
    // Asked once per sector: with the trace off the loop below formats nothing.
    const bool tracing = TraceEnabled();
    const unsigned headerCount = ReadU16(data);
    std::uint32_t format = ReadU32(data + 2);
    RecordPlan plan = MakePlan(format, zi770);

    Emit(sink, ProtocolEvent::SectorStart, static_cast<std::int64_t>(size));

    const std::size_t reportStep = size / 100 > 0 ? size / 100 : 1;
    std::size_t nextReport = 0;    // offset from which the next progress goes out
    std::size_t lastProgress = 0;  // offset after the last record, 0 before any
    bool lastReported = true;
    int recordCount = 0;

    std::size_t p = kMtkSectorHeaderSize;
    while (p < size) {
        const std::size_t remaining = size - p;
        const std::uint8_t* at = data + p;
        if (at[0] == 0xAA && remaining >= kFormatMarkerSize && IsFormatMarker(at)) {
            if (at[7] == kFormatMarkerType) {
                format = ReadU32(at + 8);
                plan = MakePlan(format, zi770);
                if (tracing) {
                    tracef("format changed : %08X\r\n", format);
                }
            }
            p += kFormatMarkerSize;
            continue;
        }
        if (at[0] == 'H' && remaining >= kMarkerText.size() &&
            std::memcmp(at, kMarkerText.data(), kMarkerText.size()) == 0) {
            p += kMarkerText.size();
            continue;
        }
        if (IsUnwritten(at, remaining)) {
            break;
        }
        if (plan.fieldBytes >= remaining) {
            break;  // the fields and the checksum byte do not fit
        }

        std::uint8_t checksum = 0;
        for (std::size_t i = 0; i < plan.fieldBytes; ++i) {
            checksum ^= at[i];
        }
        DecodedRecord record{};
        const bool finite = FillRecord(at, plan, zi770, tracing, record);
        if (tracing) {
            TraceRecordBytes(at, plan.fieldBytes);
        }
        p += plan.fieldBytes;
        if (zi770 && data[p] == '*') {
            ++p;
            if (p >= size) {
                break;
            }
        }
        const std::uint8_t received = data[p];
        if (tracing) {
            tracef("calculated checksum : %02X / received checksum : %02X\r\n", checksum, received);
        }
        if (checksum != received) {
            if (tracing) {
                trace("============== checksum is different ==============\r\n");
            }
        } else if (!finite) {
            if (tracing) {
                trace("============== value is not a number ==============\r\n");
            }
        } else {
            out.push_back(record);
        }
        ++p;
        ++recordCount;
        if (tracing) {
            tracef("index : %d / count : %d / record count :%d / total count : %d\r\n",
                   static_cast<int>(p), static_cast<int>(size), recordCount, headerCount);
        }
        lastProgress = p;
        if (p >= nextReport) {
            Emit(sink, ProtocolEvent::SectorProgress, static_cast<std::int64_t>(p));
            nextReport = p + reportStep;
            lastReported = true;
        } else {
            lastReported = false;
        }
    }
    if (!lastReported) {
        Emit(sink, ProtocolEvent::SectorProgress, static_cast<std::int64_t>(lastProgress));
    }
}

std::vector<DecodedRecord> DecodeLogMemory(std::span<const std::uint8_t> memory,
                                           std::string_view deviceModel, ProtocolSink* sink,
                                           const std::atomic<bool>* cancel) {
    std::vector<DecodedRecord> out;
    const std::size_t size = memory.size();
    // Room for a full memory of the smallest records the loggers write (time,
    // position, speed, height: 20 bytes), so a 16 MiB log is not copied over and
    // over while it grows. Pages nobody writes to cost nothing.
    out.reserve(size / 20);
    const std::size_t sectors = (size + kMtkSectorSize - 1) / kMtkSectorSize;
    Emit(sink, ProtocolEvent::DecodeStart, static_cast<std::int64_t>(sectors));
    for (std::size_t k = 0; k < sectors; ++k) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return out;
        }
        const std::size_t begin = k * kMtkSectorSize;
        const std::size_t length = size - begin < kMtkSectorSize ? size - begin : kMtkSectorSize;
        Emit(sink, ProtocolEvent::DecodeSector, static_cast<std::int64_t>(k + 1));
        DecodeLogSector(memory.subspan(begin, length), deviceModel, out, sink);
    }
    Emit(sink, ProtocolEvent::DecodeDone, 0);
    return out;
}

}  // namespace movra
