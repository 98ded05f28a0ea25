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

#include "base/ByteOrder.h"
#include "base/HugePages.h"
#include "base/LocalTime.h"
#include "base/Trace.h"
#include "protocol/MtkGenericDecoder.h"

namespace movra {
namespace {

constexpr std::size_t kFormatMarkerSize = 16;
constexpr std::uint8_t kFormatMarkerType = 2;
constexpr std::string_view kMarkerText = "HOLUXGR241LOGGER    ";

// Where the fields the decoder reads sit inside a record of one format word;
// worked out once per format word, not once per record.
struct RecordPlan {
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

    std::size_t fieldBytes = 0;
    std::size_t time = kAbsent;
    std::size_t lat = kAbsent;
    std::size_t lon = kAbsent;
    std::size_t speed = kAbsent;
    std::size_t height = kAbsent;
    std::size_t reason = kAbsent;
    // The speed and the height are read (and traced) in the order of their
    // fields.
    bool speedFirst = true;
};

RecordPlan MakePlan(std::uint32_t format, const MtkRecordLayout& layout) {
    RecordPlan plan;
    for (std::size_t bit = 0; bit < kMtkFieldCount; ++bit) {
        const std::uint32_t field = 1u << bit;
        if ((format & field) == 0) {
            continue;
        }
        if (field == kMtkFieldTime) {
            plan.time = plan.fieldBytes;
        } else if (field == kMtkFieldLatitude) {
            plan.lat = plan.fieldBytes;
        } else if (field == kMtkFieldLongitude) {
            plan.lon = plan.fieldBytes;
        } else if (field == layout.speedField) {
            plan.speed = plan.fieldBytes;
        } else if (field == layout.heightField) {
            plan.height = plan.fieldBytes;
        } else if (field == kMtkFieldReason) {
            plan.reason = plan.fieldBytes;
        }
        plan.fieldBytes += layout.fieldBytes[bit];
    }
    plan.speedFirst = layout.speedField < layout.heightField;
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

// A latitude or longitude field; false when it is not a finite number.
bool ReadCoordinate(const std::uint8_t* field, MtkCoordinate format, float& out) {
    if (format == MtkCoordinate::Double) {
        return NarrowCoordinate(ReadF64(field), out);
    }
    out = ReadF32(field);
    return std::isfinite(out);
}

// The speed field into `r.speed` (tenths of km/h); false when it is not a
// finite number.
bool ReadSpeed(const std::uint8_t* field, MtkSpeed format, bool tracing, DecodedRecord& r) {
    bool finite = true;
    if (format == MtkSpeed::CentimetresPerSecond) {
        // The device's rule, in single precision and in this order, so that
        // the tenths come out as they always have.
        float speed = static_cast<float>(ReadU32(field));
        speed = speed * 3.6f;
        speed = speed / 100.0f;
        speed = speed * 10.0f;
        r.speed = TruncateLow16(speed);
    } else {
        float speed = ReadF32(field);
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
    }
    if (tracing) {
        tracef("Speed : %d\r\n", r.speed);
    }
    return finite;
}

// The height field into `r.height` (metres, truncated toward zero); false when
// it is not a finite number.
bool ReadHeight(const std::uint8_t* field, MtkHeight format, bool tracing, DecodedRecord& r) {
    float height = 0.0f;
    if (format == MtkHeight::UpperThreeBytes) {
        const std::uint32_t bits = (static_cast<std::uint32_t>(field[0]) << 8) |
                                   (static_cast<std::uint32_t>(field[1]) << 16) |
                                   (static_cast<std::uint32_t>(field[2]) << 24);
        height = std::bit_cast<float>(bits);
    } else {
        height = ReadF32(field);
    }
    const bool finite = std::isfinite(height);
    if (finite) {
        r.height = static_cast<std::int16_t>(TruncateLow16(height));
    }
    if (tracing) {
        tracef("Height : %d\r\n", r.height);
    }
    return finite;
}

// Fills `r` from the fields of one record; false when a position, height or
// speed is not a finite number.
bool FillRecord(const std::uint8_t* p, const RecordPlan& plan, const MtkRecordLayout& layout,
                bool tracing, DecodedRecord& r) {
    bool finite = true;
    if (plan.time != RecordPlan::kAbsent) {
        r.time = ReadU32(p + plan.time);
        if (tracing) {
            TraceLocalTime(r.time);
        }
    }
    if (plan.lat != RecordPlan::kAbsent) {
        finite &= ReadCoordinate(p + plan.lat, layout.coordinates, r.lat);
        if (tracing) {
            tracef("Latitude : %.6f\r\n", static_cast<double>(r.lat));
        }
    }
    if (plan.lon != RecordPlan::kAbsent) {
        finite &= ReadCoordinate(p + plan.lon, layout.coordinates, r.lon);
        if (tracing) {
            tracef("Longitude : %.6f\r\n", static_cast<double>(r.lon));
        }
    }
    const auto speed = [&] {
        if (plan.speed != RecordPlan::kAbsent) {
            finite &= ReadSpeed(p + plan.speed, layout.speed, tracing, r);
        }
    };
    const auto height = [&] {
        if (plan.height != RecordPlan::kAbsent) {
            finite &= ReadHeight(p + plan.height, layout.height, tracing, r);
        }
    };
    if (plan.speedFirst) {
        speed();
        height();
    } else {
        height();
        speed();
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

std::size_t MtkRecordFieldBytes(std::uint32_t formatWord, const MtkRecordLayout& layout) {
    return MakePlan(formatWord, layout).fieldBytes;
}

void DecodeLogSector(std::span<const std::uint8_t> sector, const MtkRecordLayout& layout,
                     std::vector<DecodedRecord>& out, ProtocolSink* sink) {
    const std::uint8_t* data = sector.data();
    const std::size_t size = sector.size() < kMtkSectorSize ? sector.size() : kMtkSectorSize;
    if (size <= kMtkSectorHeaderSize ||
        ReadU32(data + kMtkSignatureOffset) != kMtkSectorSignature) {
        return;
    }
    // Asked once per sector: with the trace off the loop below formats nothing.
    const bool tracing = TraceEnabled();
    const unsigned headerCount = ReadU16(data);
    std::uint32_t format = ReadU32(data + 2);
    RecordPlan plan = MakePlan(format, layout);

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
                plan = MakePlan(format, layout);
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
        const bool finite = FillRecord(at, plan, layout, tracing, record);
        if (tracing) {
            TraceRecordBytes(at, plan.fieldBytes);
        }
        p += plan.fieldBytes;
        if (layout.starBeforeChecksum && data[p] == '*') {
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
                                           const MtkRecordLayout& layout, ProtocolSink* sink,
                                           const std::atomic<bool>* cancel) {
    std::vector<DecodedRecord> out;
    const std::size_t size = memory.size();
    // Room for a full memory of the smallest records the loggers write (time,
    // position, speed, height: 20 bytes), so a 16 MiB log is not copied over and
    // over while it grows. Pages nobody writes to cost nothing, and those
    // written are asked for in huge pages (base/HugePages.h).
    out.reserve(size / 20);
    AdviseHugePages(out);
    const std::size_t sectors = (size + kMtkSectorSize - 1) / kMtkSectorSize;
    Emit(sink, ProtocolEvent::DecodeStart, static_cast<std::int64_t>(sectors));
    for (std::size_t k = 0; k < sectors; ++k) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return out;
        }
        const std::size_t begin = k * kMtkSectorSize;
        const std::size_t length = size - begin < kMtkSectorSize ? size - begin : kMtkSectorSize;
        Emit(sink, ProtocolEvent::DecodeSector, static_cast<std::int64_t>(k + 1));
        DecodeLogSector(memory.subspan(begin, length), layout, out, sink);
    }
    Emit(sink, ProtocolEvent::DecodeDone, 0);
    return out;
}

std::vector<DecodedRecord> DecodeLogMemory(std::span<const std::uint8_t> memory,
                                           const LoggerModel* model, ProtocolSink* sink,
                                           const std::atomic<bool>* cancel) {
    if (model != nullptr && model->layoutFromMemory) {
        return DecodeGenericLogMemory(memory, sink, cancel);
    }
    if (model != nullptr && model->memory != nullptr) {
        return DecodeLogMemory(memory, *model->memory, sink, cancel);
    }
    // Not a layout to guess: another model's would turn the bytes into wrong
    // fixes without a word.
    if (model != nullptr) {
        tracef("The %.*s keeps no log memory; %zu bytes not decoded\r\n",
               static_cast<int>(model->name.size()), model->name.data(), memory.size());
    } else {
        tracef("No log memory layout for an unknown logger model; %zu bytes not decoded\r\n",
               memory.size());
    }
    Emit(sink, ProtocolEvent::DecodeStart, 0);
    Emit(sink, ProtocolEvent::DecodeDone, 0);
    return {};
}

}  // namespace movra
