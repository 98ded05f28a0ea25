/*
 * Builds the raw log memory images of the MediaTek loggers from a list of fixes: BuildMtkImage for
 * the DIV3000 and ZI-770 layouts, and BuildGenericMtkImage for the generic logger's 20-field
 * layout. Each one walks the fixes in order and turns each fix into record fields, chosen bit by
 * bit from the current format word. It then appends an XOR checksum, with a '*' where the layout
 * calls for one, and hands records and 16-byte markers to SectorWriter. SectorWriter opens a
 * 512-byte header for each 64 KiB sector and moves to a fresh sector when an item would not fit.
 * The format word can change once, at a chosen fix, through a format-change marker, and faults
 * such as a wrong checksum or a cut record are planted at chosen fix indexes. The field writers
 * and the size tables must agree byte for byte, because MtkFieldBytes reports record sizes from
 * the tables alone.
 */
#include "emulator/MtkImage.h"

#include <array>
#include <bit>
#include <cmath>
#include <string_view>

#include "emulator/Wire.h"

namespace movra::emulator {
namespace {

constexpr std::string_view kMarkerText = "HOLUXGR241LOGGER    ";
constexpr std::uint8_t kMarkerFormatChange = 2;
constexpr std::uint8_t kMarkerLogStart = 7;

// Bytes per field bit 0 to 18 in the DIV3000 layout; FieldSize widens bits 2, 3 and 5 for the
// ZI-770. Every case in RecordFields writes exactly this many bytes, so MtkFieldBytes can size a
// record without building it.
constexpr std::array<std::uint8_t, 19> kFieldSizes = {4, 2, 4, 4, 4, 3, 4, 2, 4, 2,
                                                      2, 2, 2, 4, 2, 2, 2, 2, 2};

std::size_t FieldSize(int bit, MtkLayout layout) {
    if (layout == MtkLayout::Zi770) {
        if (bit == 2 || bit == 3) {
            return 8;
        }
        if (bit == 5) {
            return 4;
        }
    }
    return kFieldSizes[static_cast<std::size_t>(bit)];
}

// The device's own reading of its speed field, used to find the inverse.
std::int64_t Div3000TenthsOf(std::uint32_t field) {
    // Each step is rounded to single precision, as the comment above says the device does, so the
    // result may differ from the exact field x 0.36; Div3000SpeedField searches against this rule,
    // not the exact product.
    float s = static_cast<float>(field);
    s = s * 3.6f;
    s = s / 100.0f;
    s = s * 10.0f;
    return static_cast<std::int64_t>(s);
}

// A single whose truncation is `metres` and which is as close to the fix's own
// height as the format allows.
float HeightSingle(const Fix& fix) {
    const std::int16_t metres = HeightMetres(fix);
    const float f = static_cast<float>(fix.heightM);
    // Keeps the fix's own height when its single truncates to the same whole metres as
    // HeightMetres; otherwise, including NaN or infinity, it falls back to the whole number.
    if (std::isfinite(f) && std::trunc(f) == metres) {
        return f;
    }
    return static_cast<float>(metres);
}

// The three upper bytes of a single with its lowest byte dropped ("DIV3000").
std::uint32_t ThreeByteHeightBits(const Fix& fix) {
    const std::int16_t metres = HeightMetres(fix);
    // Dropping the low byte cuts eight mantissa bits and may move the truncated value below
    // metres. A whole number within int16 range needs at most 16 significant bits, so the fallback
    // survives the mask exactly.
    std::uint32_t bits = std::bit_cast<std::uint32_t>(HeightSingle(fix)) & 0xFFFFFF00u;
    if (std::trunc(std::bit_cast<float>(bits)) != metres) {
        bits = std::bit_cast<std::uint32_t>(static_cast<float>(metres)) & 0xFFFFFF00u;
    }
    return bits;
}

// A single in km/h whose tenths, truncated in single precision, give `tenths`.
float Zi770SpeedSingle(std::uint16_t tenths) {
    // Starts from the nearest single to tenths / 10 and nudges it one representable step at a
    // time, up to eight steps, until f x 10 in single precision truncates to tenths; after eight
    // misses it returns the last candidate.
    float f = static_cast<float>(tenths / 10.0);
    for (int i = 0; i < 8; ++i) {
        const auto got = static_cast<std::int64_t>(f * 10.0f);
        if (got < tenths) {
            f = std::nextafter(f, 1e9f);
        } else if (got > tenths) {
            f = std::nextafter(f, -1e9f);
        } else {
            break;
        }
    }
    return f;
}

std::uint16_t ReasonOf(const Fix& fix, std::size_t index) {
    // A button press gives 0x8 and overrides the rest; index 5, 22, 39... give 0x4, index 7, 30,
    // 53... give 0x2 unless already 0x4, and every other fix gives 0x1.
    if (fix.button) {
        return 0x8;
    }
    // Mostly the time criterion, now and then the distance or speed criterion.
    if (index % 17 == 5) {
        return 0x4;
    }
    if (index % 23 == 7) {
        return 0x2;
    }
    return 0x1;
}

std::vector<std::uint8_t> RecordFields(const Fix& fix, std::size_t index, std::uint32_t format,
                                       MtkLayout layout) {
    std::vector<std::uint8_t> out;
    LeWriter w(out);
    const bool zi = layout == MtkLayout::Zi770;
    // Fields are written in ascending bit order, bits 0 to 18; bits above 18 in the format word
    // are ignored here and in MtkFieldBytes.
    for (int bit = 0; bit < static_cast<int>(kFieldSizes.size()); ++bit) {
        if ((format & (1u << bit)) == 0) {
            continue;
        }
        switch (bit) {
            case 0:
                // The time is clamped to the u32 range: negative times become 0 and times past
                // 0xFFFFFFFF saturate.
                w.U32(fix.utc < 0 ? 0u
                                  : (fix.utc > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                                            : static_cast<std::uint32_t>(fix.utc)));
                break;
            case 1:
                w.U16(0x0002);
                break;  // fix validity: a GPS fix
            case 2:
                zi ? w.F64(fix.lat) : w.F32(static_cast<float>(fix.lat));
                break;
            case 3:
                zi ? w.F64(fix.lon) : w.F32(static_cast<float>(fix.lon));
                break;
            case 4:
                // The DIV3000 keeps speed under bit 4 and height under bit 5; the ZI-770 swaps
                // them. Each case keeps the width FieldSize gives.
                if (zi) {
                    w.F32(HeightSingle(fix));
                } else {
                    w.U32(Div3000SpeedField(SpeedTenths(fix)));
                }
                break;
            case 5:
                if (zi) {
                    w.F32(Zi770SpeedSingle(SpeedTenths(fix)));
                } else {
                    const std::uint32_t bits = ThreeByteHeightBits(fix);
                    // The three upper bytes of the single go out lowest first, so the record holds
                    // bytes 1 to 3 of the 32-bit pattern in order, with the low byte absent.
                    w.U8(static_cast<std::uint8_t>(bits >> 8));
                    w.U8(static_cast<std::uint8_t>(bits >> 16));
                    w.U8(static_cast<std::uint8_t>(bits >> 24));
                }
                break;
            case 6:
                w.F32(static_cast<float>((index * 37) % 360));
                break;  // heading
            case 10:
                w.U16(static_cast<std::uint16_t>(80 + index % 40));
                break;  // HDOP x 100
            case 17:
                w.U16(ReasonOf(fix, index));
                break;
            default:
                // Every other selected bit is zero-filled at its table width, which keeps the
                // record length equal to MtkFieldBytes.
                w.Fill(FieldSize(bit, layout), 0);
                break;
        }
    }
    return out;
}

// Appends items to the image sector by sector; an item that does not fit in
// what is left of a sector starts the next one.
class SectorWriter {
public:
    SectorWriter(std::vector<std::uint8_t>& image, std::uint32_t format)
        : image_(image), format_(format) {
        BeginSector();
    }

    void SetFormat(std::uint32_t format) { format_ = format; }

    void Put(const std::vector<std::uint8_t>& item, bool isRecord) {
        // The check counts the header and everything already in the sector. An item that would
        // pass 65536 bytes closes the sector, pads its tail with 0xFF and opens the next one, so
        // no item ever spans two sectors.
        if (image_.size() - sectorStart_ + item.size() > kMtkSectorBytes) {
            EndSector();
            image_.resize(sectorStart_ + kMtkSectorBytes, 0xFF);
            sectorStart_ += kMtkSectorBytes;
            BeginSector();
        }
        image_.insert(image_.end(), item.begin(), item.end());
        if (isRecord) {
            // Only records count toward the header's record count; markers and texts take space
            // but are not counted.
            ++count_;
        }
    }

    void Finish() { EndSector(); }

private:
    // The header is first filled with 0xFF and then its fields are written, so the record count at
    // offset 0 stays 0xFFFF until EndSector. It takes the format word current when the sector
    // opens, so SetFormat only affects sectors opened afterwards.
    void BeginSector() {
        count_ = 0;
        image_.resize(sectorStart_ + kMtkHeaderBytes, 0xFF);
        PutU32At(image_, sectorStart_ + 2, format_);
        PutU16At(image_, sectorStart_ + 6, 0x0004);  // logging mode: overwrite off
        PutU32At(image_, sectorStart_ + 8, 50);      // period: 5 s in tenths
        PutU32At(image_, sectorStart_ + 12, 0);      // distance criterion off
        PutU32At(image_, sectorStart_ + 16, 0);      // speed criterion off
        PutU32At(image_, sectorStart_ + 508, 0xBBBBBBBBu);
    }

    // Called when leaving a full sector, and once from Finish for the last, still open sector.
    void EndSector() { PutU16At(image_, sectorStart_, count_); }

    std::vector<std::uint8_t>& image_;
    std::uint32_t format_;
    std::size_t sectorStart_ = 0;
    std::uint16_t count_ = 0;
};

// Sixteen bytes: seven 0xAA, the type, a 32-bit value and four 0xBB.
std::vector<std::uint8_t> Marker(std::uint8_t type, std::uint32_t value) {
    std::vector<std::uint8_t> m;
    LeWriter w(m);
    w.Fill(7, 0xAA);
    w.U8(type);
    w.U32(value);
    w.Fill(4, 0xBB);
    return m;
}

}  // namespace

// Example: the default format (bits 0, 2, 3, 4, 5, 17) gives 4+4+4+4+3+2 = 21 bytes for the
// DIV3000 and 4+8+8+4+4+2 = 30 for the ZI-770.
std::size_t MtkFieldBytes(std::uint32_t formatWord, MtkLayout layout) {
    std::size_t n = 0;
    for (int bit = 0; bit < static_cast<int>(kFieldSizes.size()); ++bit) {
        if ((formatWord & (1u << bit)) != 0) {
            n += FieldSize(bit, layout);
        }
    }
    return n;
}

std::uint32_t Div3000SpeedField(std::uint16_t tenths) {
    // The rule reads 0.36 tenths per unit, so some unit near tenths / 0.36 lands
    // exactly on every tenth; single-precision rounding only moves it by one.
    const auto guess = static_cast<std::int64_t>(tenths / 0.36);
    // For tenths 36 the guess is 100, and units 98 to 104 are tried in turn; the lowest one the
    // device rule reads as 36 wins. A guess of 2 or less starts the search at 0, and if no unit
    // matches, the plain guess is returned.
    for (std::int64_t v = guess > 2 ? guess - 2 : 0; v <= guess + 4; ++v) {
        if (Div3000TenthsOf(static_cast<std::uint32_t>(v)) == tenths) {
            return static_cast<std::uint32_t>(v);
        }
    }
    return static_cast<std::uint32_t>(guess);
}

MtkImage BuildMtkImage(const FixList& fixes, const MtkImageOptions& options) {
    MtkImage result;
    if (fixes.empty()) {
        // Nothing logged: no memory in use, not even a sector header.
        result.bytes.assign(options.padTo, 0xFF);
        return result;
    }
    std::uint32_t format = options.formatWord;
    SectorWriter writer(result.bytes, format);

    // Marks the first fix of each trip SplitTrips finds, so trip markers can go in front of it.
    std::vector<bool> tripStart(fixes.size(), false);
    for (const Trip& trip : SplitTrips(fixes)) {
        tripStart[trip.first] = true;
    }

    std::vector<std::uint8_t> text(kMarkerText.begin(), kMarkerText.end());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        // The marker is written before SetFormat and carries the new format as its value; this
        // fix's record and all later ones use the new format. kNone never equals an index, so by
        // default the format stays as it is.
        if (i == options.formatChangeAt) {
            format = options.changedFormat;
            writer.Put(Marker(kMarkerFormatChange, format), false);
            writer.SetFormat(format);
        }
        // A log start is a type-7 marker with value 1 followed by the 20-byte text, and neither is
        // counted in the sector header.
        if (options.tripMarkers && tripStart[i]) {
            writer.Put(Marker(kMarkerLogStart, 1), false);
            writer.Put(text, false);
        }
        std::vector<std::uint8_t> record = RecordFields(fixes[i], i, format, options.layout);
        // The checksum is the XOR of every field byte; any '*' added below is not part of it.
        std::uint8_t checksum = 0;
        for (const std::uint8_t b : record) {
            checksum ^= b;
        }
        if (i == options.badChecksumAt) {
            // The fault flips the checksum with 0x55, or with 0x56 when 0x55 would make it '*'.
            // Either way the spoiled byte differs from the true one and never reads as a star.
            checksum ^= (checksum ^ 0x55) == '*' ? 0x56 : 0x55;
        }
        // Only the ZI-770 layout writes a star; a DIV3000 record ends directly in its checksum.
        if (options.layout == MtkLayout::Zi770) {
            // A checksum byte that is itself '*' would read as the optional star.
            const bool star = checksum == '*' || options.star == Zi770Star::Always ||
                              (options.star == Zi770Star::Alternate && i % 2 == 0);
            if (star) {
                record.push_back('*');
            }
        }
        record.push_back(checksum);
        writer.Put(record, true);
        ++result.records;
    }
    writer.Finish();
    // usedBytes counts every earlier sector in full, plus the last sector up to its final item;
    // the padding added next lies beyond it.
    result.usedBytes = result.bytes.size();
    if (options.padTo > result.bytes.size()) {
        result.bytes.resize(options.padTo, 0xFF);
    }
    return result;
}

namespace {

// Standard widths per field bit 0 to 19: double coordinates, single height and speed, and 8 bytes
// for bit 19. The Holux flag shrinks the coordinates to 4 bytes and puts the three-byte height at
// bit 4, or at bit 5 when the GR245 flag is also set.
std::size_t GenericFieldSize(int bit, std::uint32_t format) {
    static constexpr std::array<std::uint8_t, 20> kStandard = {4, 2, 8, 8, 4, 4, 4, 2, 4, 2,
                                                               2, 2, 2, 4, 2, 2, 2, 2, 2, 8};
    if ((format & kGenericHolux) != 0) {
        if (bit == 2 || bit == 3) {
            return 4;
        }
        if (bit == ((format & kGenericGr245) != 0 ? 5 : 4)) {
            return 3;
        }
    }
    return kStandard[static_cast<std::size_t>(bit)];
}

void PutThreeByteHeight(LeWriter& w, const Fix& fix) {
    const std::uint32_t bits = ThreeByteHeightBits(fix);
    w.U8(static_cast<std::uint8_t>(bits >> 8));
    w.U8(static_cast<std::uint8_t>(bits >> 16));
    w.U8(static_cast<std::uint8_t>(bits >> 24));
}

std::vector<std::uint8_t> GenericRecordFields(const Fix& fix, std::size_t index,
                                              std::uint32_t format, std::int64_t utc) {
    std::vector<std::uint8_t> out;
    LeWriter w(out);
    const bool holux = (format & kGenericHolux) != 0;
    const bool gr245 = holux && (format & kGenericGr245) != 0;
    const unsigned inView = GenericSatellitesInView(index);
    // Satellites in use are two fewer than those in view once more than three are seen; with three
    // or fewer, all of them count as in use.
    const unsigned inUse = inView > 3 ? inView - 2 : inView;
    for (int bit = 0; bit < 20; ++bit) {
        const std::uint32_t field = 1u << bit;
        if ((format & field) == 0) {
            continue;
        }
        if (bit >= 13 && bit <= 16) {
            continue;  // the satellite block is GenericSatelliteBlock's
        }
        switch (bit) {
            case 0:
                w.U32(utc < 0
                          ? 0u
                          : (utc > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(utc)));
                break;
            case 1:
                w.U16(index % 11 == 3 ? 0x0004 : 0x0002);  // now and then DGPS, else SPS
                break;
            case 2:
                holux ? w.F32(static_cast<float>(fix.lat)) : w.F64(fix.lat);
                break;
            case 3:
                holux ? w.F32(static_cast<float>(fix.lon)) : w.F64(fix.lon);
                break;
            // Bits 4 and 5 change places by family. The GR245 puts the DIV3000 speed field under 4
            // and the three-byte height under 5; other Holux loggers write the three-byte height
            // under 4 and a single speed under 5; the standard layout writes a single height, then
            // a single speed.
            case 4:
                if (gr245) {
                    w.U32(Div3000SpeedField(SpeedTenths(fix)));
                } else if (holux) {
                    PutThreeByteHeight(w, fix);
                } else {
                    w.F32(HeightSingle(fix));
                }
                break;
            case 5:
                if (gr245) {
                    PutThreeByteHeight(w, fix);
                } else {
                    w.F32(Zi770SpeedSingle(SpeedTenths(fix)));
                }
                break;
            case 6:
                w.F32(GenericHeading(index));
                break;
            case 9:
                // PDOP and VDOP are HDOP plus 40 and plus 20 hundredths, and HDOP runs from 80 to
                // 119 with the index.
                w.U16(static_cast<std::uint16_t>(GenericHdop(index) + 40));
                break;
            case 10:
                w.U16(GenericHdop(index));
                break;
            case 11:
                w.U16(static_cast<std::uint16_t>(GenericHdop(index) + 20));
                break;
            case 12:
                // Two bytes: satellites in use, then satellites in view.
                w.U8(static_cast<std::uint8_t>(inUse));
                w.U8(static_cast<std::uint8_t>(inView));
                break;
            case 17:
                w.U16(ReasonOf(fix, index));
                break;
            case 18:
                w.U16(GenericMillisecond(index));
                break;
            default:
                // Only bits 7, 8 and 19 reach this point, and they are zero-filled at their width.
                w.Fill(GenericFieldSize(bit, format), 0);
                break;
        }
    }
    return out;
}

// The satellite block: one entry per satellite in view (one even with none),
// or the fields once when no satellite id is logged.
std::vector<std::uint8_t> GenericSatelliteBlock(std::size_t index, std::uint32_t format) {
    std::vector<std::uint8_t> out;
    LeWriter w(out);
    const unsigned inView = GenericSatellitesInView(index);
    const bool repeats = (format & kGenericSid) != 0;
    // With satellite ids, the fields repeat once per satellite in view, and once when none are in
    // view; without ids, they appear once with satellite 0's values.
    const unsigned entries = repeats ? (inView > 0 ? inView : 1) : 1;
    for (unsigned s = 0; s < entries; ++s) {
        if (repeats) {
            // Ids start at 1 plus index mod 7. The first inView - 2 entries are flagged in use,
            // and every entry carries the count in view.
            w.U8(static_cast<std::uint8_t>(s + 1 + index % 7));  // satellite id
            w.U8(s + 2 < inView ? 1 : 0);                        // in use
            w.U16(static_cast<std::uint16_t>(inView));
        }
        if ((format & kGenericElevation) != 0) {
            w.I16(static_cast<std::int16_t>(10 + (s * 9) % 80));
        }
        if ((format & kGenericAzimuth) != 0) {
            w.U16(static_cast<std::uint16_t>((s * 47) % 360));
        }
        if ((format & kGenericSnr) != 0) {
            w.U16(static_cast<std::uint16_t>(20 + s % 25));
        }
    }
    return out;
}

std::vector<std::uint8_t> GenericRecord(const Fix& fix, std::size_t index, std::uint32_t format,
                                        std::int64_t utc) {
    // Fields below bit 13, the satellite block, the fields above bit 16.
    const std::uint32_t head = format & ((1u << 13) - 1);
    // Bits 17 to 19 follow the block. flags keeps bits 20 to 31 in both halves, so the Holux and
    // GR245 width rules still apply to each half.
    const std::uint32_t tail = format & (0x7u << 17);
    const std::uint32_t flags = format & 0xFFF00000u;
    std::vector<std::uint8_t> record = GenericRecordFields(fix, index, head | flags, utc);
    // The block is added when any of bits 13 to 16 is set.
    if ((format & (0xFu << 13)) != 0) {
        const std::vector<std::uint8_t> block = GenericSatelliteBlock(index, format);
        record.insert(record.end(), block.begin(), block.end());
    }
    const std::vector<std::uint8_t> rest = GenericRecordFields(fix, index, tail | flags, utc);
    record.insert(record.end(), rest.begin(), rest.end());
    return record;
}

std::vector<std::uint8_t> RestartText(HoluxRestartText kind) {
    // The bare GR241 text is 16 bytes long; the spaced ones are 20.
    const std::string_view text = kind == HoluxRestartText::Gr241Bare     ? "HOLUXGR241LOGGER"
                                  : kind == HoluxRestartText::Gr241Spaced ? "HOLUXGR241LOGGER    "
                                                                          : "HOLUXGR245LOGGER    ";
    return {text.begin(), text.end()};
}

constexpr std::uint8_t kSeparatorPeriod = 3;
constexpr std::uint8_t kSeparatorDistance = 4;
constexpr std::uint8_t kSeparatorSpeed = 5;
constexpr std::uint8_t kSeparatorPolicy = 6;

}  // namespace

unsigned GenericSatellitesInView(std::size_t index) {
    // Zero for index 6, 19, 32 and so on; otherwise 5 to 12, for example 8 for index 3.
    return index % 13 == 6 ? 0u : static_cast<unsigned>(5 + index % 8);
}

float GenericHeading(std::size_t index) {
    // Steps 37 degrees per fix and adds half a degree: index 10 gives 10.5.
    return static_cast<float>((index * 37) % 360) + 0.5f;
}

std::uint16_t GenericHdop(std::size_t index) {
    return static_cast<std::uint16_t>(80 + index % 40);
}

std::uint16_t GenericMillisecond(std::size_t index) {
    // Cycles through 0, 250, 500 and 750 every four fixes.
    return static_cast<std::uint16_t>((index * 250) % 1000);
}

MtkImage BuildGenericMtkImage(const FixList& fixes, const GenericMtkOptions& options) {
    MtkImage result;
    if (fixes.empty()) {
        result.bytes.assign(options.padTo, 0xFF);
        return result;
    }
    std::uint32_t format = options.format;
    SectorWriter writer(result.bytes, format);
    // Period 10, distance 0, speed 0 and policy 0x104 open the first sector, ahead of any record.
    if (options.separators) {
        writer.Put(Marker(kSeparatorPeriod, 10), false);
        writer.Put(Marker(kSeparatorDistance, 0), false);
        writer.Put(Marker(kSeparatorSpeed, 0), false);
        writer.Put(Marker(kSeparatorPolicy, 0x104), false);
    }
    std::vector<bool> tripStart(fixes.size(), false);
    for (const Trip& trip : SplitTrips(fixes)) {
        tripStart[trip.first] = true;
    }
    // Whether restart texts are written follows the starting format only, while each record's own
    // Holux choice follows the format current at that fix.
    const bool holux = (format & kGenericHolux) != 0;
    bool restart = false;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        if (i == options.formatChangeAt) {
            format = options.changedFormat;
            writer.Put(Marker(kMarkerFormatChange, format), false);
            writer.SetFormat(format);
        }
        // A log start goes in front of each trip and, after a cut record, in front of the next
        // fix, as the logger starting again.
        if (options.separators && (tripStart[i] || restart)) {
            writer.Put(Marker(kMarkerLogStart, 1), false);
            if (holux) {
                writer.Put(RestartText(options.restartText), false);
            }
        }
        restart = false;
        const std::int64_t utc =
            options.rolledDates ? fixes[i].utc - kGpsWeekRollover : fixes[i].utc;
        std::vector<std::uint8_t> record = GenericRecord(fixes[i], i, format, utc);
        std::uint8_t checksum = 0;
        for (const std::uint8_t b : record) {
            checksum ^= b;
        }
        const bool recordHolux = (format & kGenericHolux) != 0;
        if (i == options.cutAt) {
            // Neither the '*' nor the checksum made it: the flash stays 0xFF
            // there, and the logger starts again behind it.
            record.push_back(0xFF);
            if (!recordHolux) {
                record.push_back(0xFF);
            }
            if (recordHolux && checksum == 0xFF) {
                record.front() ^= 0x01;  // a checksum of 0xFF would read as written
            }
            // The cut record is stored as a non-record: it takes space but is counted neither in
            // the sector header nor in result.records, and the bad-checksum fault is skipped for
            // it.
            writer.Put(record, false);
            restart = true;
            continue;
        }
        if (i == options.badChecksumAt) {
            // Unlike in BuildMtkImage, the flip is always 0x55, whatever byte it produces.
            checksum ^= 0x55;
        }
        // Standard records end in '*' and then the checksum; Holux records end in the checksum
        // alone.
        if (!recordHolux) {
            record.push_back('*');
        }
        record.push_back(checksum);
        writer.Put(record, true);
        ++result.records;
    }
    writer.Finish();
    result.usedBytes = result.bytes.size();
    if (options.padTo > result.bytes.size()) {
        result.bytes.resize(options.padTo, 0xFF);
    }
    return result;
}

}  // namespace movra::emulator
