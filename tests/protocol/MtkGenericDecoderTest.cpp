/*
 * Builds log-memory images byte by byte and checks what DecodeGenericLogMemory and DecodeLogMemory
 * return for them. Fields lays out one record's payload in the order the format register selects.
 * Image places 64 KiB sectors with their header, then separators, restart texts, and whole, cut or
 * spoiled records. ExpectPoint compares each decoded record with the Point it was written from,
 * deriving every expected detail from the same format bits. The tests cover field combinations,
 * separators and restarts, empty positions and sectors, oversized lengths, detail packing and the
 * model lookup.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteOrder.h"
#include "protocol/FixDetail.h"
#include "protocol/LoggerModel.h"
#include "protocol/MtkDecoder.h"
#include "protocol/MtkGenericDecoder.h"

// The generic MediaTek decoder against images written here byte by byte from
// the format's own description: sector header with the format register,
// separators, records with '*' and an XOR checksum, the Holux variants.

namespace movra {
namespace {

// Format-register bits, one per field, so bit N selects field N. Bits 7 and 8 have no name here
// and Fields writes them as zero-filled fields.
constexpr std::uint32_t kUtc = 1u << 0, kValid = 1u << 1, kLat = 1u << 2, kLon = 1u << 3,
                        kHeight = 1u << 4, kSpeed = 1u << 5, kHeading = 1u << 6, kPdop = 1u << 9,
                        kHdop = 1u << 10, kVdop = 1u << 11, kNsat = 1u << 12, kSid = 1u << 13,
                        kElev = 1u << 14, kAzi = 1u << 15, kSnr = 1u << 16, kRcr = 1u << 17,
                        kMs = 1u << 18, kDist = 1u << 19;
// Bit 31 selects the kHolux layout: 4-byte float coordinates, a 3-byte height and no '*'. Bit 27
// only counts together with bit 31, and it swaps the height and speed slots.
constexpr std::uint32_t kHolux = 1u << 31, kGr245 = 1u << 27;

// One fix as written. inView drives both the count bytes of bit 12 and the number of satellite
// entries under bit 13.
struct Point {
    std::uint32_t utc;
    double lat;
    double lon;
    float height;
    float speedKmh;
    unsigned inView = 3;
};

// One record's fields in bit order, as the format register selects them.
std::vector<std::uint8_t> Fields(std::uint32_t format, const Point& p) {
    std::vector<std::uint8_t> b;
    // put grows b by n zero bytes and hands the writer a pointer to them, so each field lands at
    // the end in register order.
    const auto put = [&](std::size_t n, auto write) {
        b.resize(b.size() + n);
        write(b.data() + b.size() - n);
    };
    const bool holux = (format & kHolux) != 0;
    const bool gr245 = holux && (format & kGr245) != 0;
    // height3 stores the top three bytes of the float's bit pattern, low to high, and drops the
    // lowest mantissa byte. 52.0f is 0x42500000, whose dropped byte is zero, so whole-number
    // heights survive.
    const auto height3 = [&](float h) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(h);
        b.push_back(static_cast<std::uint8_t>(bits >> 8));
        b.push_back(static_cast<std::uint8_t>(bits >> 16));
        b.push_back(static_cast<std::uint8_t>(bits >> 24));
    };
    for (int bit = 0; bit < 20; ++bit) {
        // Bits 14 to 16 are never written on their own here. With bit 13 they go inside each
        // satellite entry; without it they are spliced in after the loop.
        if ((format & (1u << bit)) == 0 || (bit >= 14 && bit <= 16)) {
            continue;
        }
        switch (bit) {
            case 0:
                put(4, [&](std::uint8_t* q) { WriteU32(q, p.utc); });
                break;
            case 1:
                // The VALID value 2 is what ExpectPoint expects back as FixQuality::Sps.
                put(2, [&](std::uint8_t* q) { WriteU16(q, 0x0002); });
                break;
            case 2:
            case 3: {
                const double v = bit == 2 ? p.lat : p.lon;
                if (holux) {
                    put(4, [&](std::uint8_t* q) { WriteF32(q, static_cast<float>(v)); });
                } else {
                    put(8, [&](std::uint8_t* q) { WriteF64(q, v); });
                }
                break;
            }
            case 4:
                // Under kGr245, bit 4 carries speed as an integer in 0.036 km/h units, so 36 km/h
                // gives lround(1000) = 1000, and the height moves to bit 5.
                if (gr245) {
                    put(4, [&](std::uint8_t* q) {
                        WriteU32(q, static_cast<std::uint32_t>(std::lround(p.speedKmh / 0.036f)));
                    });
                } else if (holux) {
                    height3(p.height);
                } else {
                    put(4, [&](std::uint8_t* q) { WriteF32(q, p.height); });
                }
                break;
            case 5:
                if (gr245) {
                    height3(p.height);
                } else {
                    put(4, [&](std::uint8_t* q) { WriteF32(q, p.speedKmh); });
                }
                break;
            case 6:
                // Heading 123.5 is expected back as 1235 tenths.
                put(4, [&](std::uint8_t* q) { WriteF32(q, 123.5f); });
                break;
            case 9:
                // The DOP values 210, 95 and 180 come back unchanged in ExpectPoint.
                put(2, [&](std::uint8_t* q) { WriteU16(q, 210); });
                break;
            case 10:
                put(2, [&](std::uint8_t* q) { WriteU16(q, 95); });
                break;
            case 11:
                put(2, [&](std::uint8_t* q) { WriteU16(q, 180); });
                break;
            case 12:
                // Writes two count bytes: one less than inView when inView is above 1, then inView
                // itself, which ExpectPoint checks as satellitesInView. kC's 12 gives 11, then 12.
                b.push_back(static_cast<std::uint8_t>(p.inView > 1 ? p.inView - 1 : p.inView));
                b.push_back(static_cast<std::uint8_t>(p.inView));
                break;
            case 13: {
                // One entry per satellite in view, one even with none.
                const unsigned entries = p.inView > 0 ? p.inView : 1;
                // Each entry holds an id byte counting from 1, a byte 1, the 16-bit view count,
                // then one 2-byte value 30+s for each of bits 14 to 16 that is set. kA's 5
                // satellites with all three bits set take 5 × 10 = 50 bytes.
                for (unsigned s = 0; s < entries; ++s) {
                    b.push_back(static_cast<std::uint8_t>(s + 1));
                    b.push_back(1);
                    put(2, [&](std::uint8_t* q) {
                        WriteU16(q, static_cast<std::uint16_t>(p.inView));
                    });
                    for (int extra = 14; extra <= 16; ++extra) {
                        if ((format & (1u << extra)) != 0) {
                            put(2, [&](std::uint8_t* q) {
                                WriteU16(q, static_cast<std::uint16_t>(30 + s));
                            });
                        }
                    }
                }
                break;
            }
            case 17:
                put(2, [&](std::uint8_t* q) { WriteU16(q, 0x0001); });
                break;
            case 18:
                put(2, [&](std::uint8_t* q) { WriteU16(q, 250); });
                break;
            case 19:
                put(8, [&](std::uint8_t* q) { WriteF64(q, 1234.5); });
                break;
            default:
                // Unnamed bits 7 and 8 become zero fields of 2 and 4 bytes. put's resize leaves
                // the upper two bytes of the bit 8 field zero.
                put(bit == 8 ? 4 : 2, [](std::uint8_t* q) { WriteU16(q, 0); });
                break;
        }
    }
    // Elevation, azimuth and SNR without satellite ids: once each.
    if ((format & kSid) == 0) {
        std::vector<std::uint8_t> tail;
        // They belong between bit 12 and bit 17; rebuild in order.
        std::vector<std::uint8_t> head;
        // headBytes is recomputed from the per-bit sizes, with kHolux coordinates at 4 bytes and
        // the 3-byte height at bit 4 (bit 5 under kGr245). head then covers bits 0 to 12 and tail
        // the rest. For example, base|kElev|kSnr|kMs gives 4+8+8 = 20 head bytes, then 7,0 twice,
        // then the 2-byte millisecond.
        std::size_t headBytes = 0;
        for (int bit = 0; bit < 13; ++bit) {
            if ((format & (1u << bit)) != 0) {
                // Standard sizes for bits 0 to 12. They must match the switch above, or the split
                // lands inside a field.
                static constexpr std::size_t kStd[] = {4, 2, 8, 8, 4, 4, 4, 2, 4, 2, 2, 2, 2};
                std::size_t n = kStd[bit];
                if (holux && (bit == 2 || bit == 3)) {
                    n = 4;
                }
                if (holux && bit == (gr245 ? 5 : 4)) {
                    n = 3;
                }
                headBytes += n;
            }
        }
        head.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(headBytes));
        tail.assign(b.begin() + static_cast<std::ptrdiff_t>(headBytes), b.end());
        // Each of bits 14 to 16 adds a single 2-byte value 7, written once because there are no
        // satellite entries to repeat it in.
        for (int extra = 14; extra <= 16; ++extra) {
            if ((format & (1u << extra)) != 0) {
                head.push_back(7);
                head.push_back(0);
            }
        }
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }
    return b;
}

// A growing byte image of 64 KiB sectors. start_ marks the current sector and at_ the next write
// position, which every writer advances. Each sector's content must fit in the 65024 bytes after
// its header.
class Image {
public:
    explicit Image(std::uint32_t format) { Sector(format); }

    // Appends a sector filled with 0xFF, writes a zero 16-bit word at 0, the format register at 2
    // and 0xBBBBBBBB at 508, then points at_ at 512. Records written afterwards use this format
    // unless a type-2 separator changes it.
    void Sector(std::uint32_t format) {
        start_ = bytes_.size();
        bytes_.resize(start_ + 65536, 0xFF);
        WriteU16(&bytes_[start_], 0);
        WriteU32(&bytes_[start_ + 2], format);
        WriteU32(&bytes_[start_ + 508], 0xBBBBBBBBu);
        at_ = start_ + 512;
    }
    void Raw(const std::vector<std::uint8_t>& b) {
        // Copies over the 0xFF fill at at_.
        std::copy(b.begin(), b.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += b.size();
    }
    void Text(std::string_view t) { Raw({t.begin(), t.end()}); }
    void Separator(std::uint8_t type, std::uint32_t value) {
        // A 16-byte separator: seven 0xAA bytes, the type at byte 7, the 32-bit value at byte 8
        // and four 0xBB bytes. The separator test uses type 2 to carry a new format register.
        std::vector<std::uint8_t> s(16, 0xAA);
        s[7] = type;
        WriteU32(&s[8], value);
        std::fill(s.begin() + 12, s.end(), 0xBB);
        Raw(s);
    }
    // A whole record: fields, '*' unless Holux, checksum.
    void Record(std::uint32_t format, const Point& p, bool spoil = false) {
        std::vector<std::uint8_t> r = Fields(format, p);
        // The checksum is the XOR of the field bytes only, so the '*' is not included. spoil XORs
        // it with 0x5A, so it can never match.
        std::uint8_t x = 0;
        for (const std::uint8_t c : r) {
            x ^= c;
        }
        if ((format & kHolux) == 0) {
            r.push_back('*');
        }
        r.push_back(spoil ? static_cast<std::uint8_t>(x ^ 0x5A) : x);
        Raw(r);
    }
    // Fields only: power went off before the '*' and the checksum.
    void Cut(std::uint32_t format, const Point& p) {
        Raw(Fields(format, p));
        // The one or two bytes skipped keep the sector's 0xFF. For standard formats that is where
        // the '*' and checksum would be; for kHolux only the checksum.
        at_ += (format & kHolux) != 0 ? 1 : 2;  // left 0xFF
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
    std::size_t at_ = 0;
};

// Three fixes with 5, 0 and 12 satellites. kB's 0 still gets one entry under bit 13. The heights
// are whole numbers, so the 3-byte height and the int16 cast lose nothing.
const Point kA{1767261600, 37.5, 127.0, 52.0f, 36.0f, 5};
const Point kB{1767261605, 37.5001, 127.0002, 53.0f, 40.0f, 0};
const Point kC{1767261610, 37.5002, 127.0004, 54.0f, 45.0f, 12};

std::vector<DecodedRecord> Decode(const std::vector<std::uint8_t>& image,
                                  MtkGenericStats* stats = nullptr) {
    // Passes null for the other three arguments and keeps only stats.
    return DecodeGenericLogMemory(image, nullptr, nullptr, nullptr, stats);
}

void ExpectPoint(const DecodedRecord& r, const Point& p, std::uint32_t format,
                 const std::string& why) {
    // Every expectation follows the format bits: an unlogged field must come back as 0 or the
    // matching FixDetail "no" constant. Coordinates compare exactly as floats because the double
    // is cast here the same way it would be narrowed.
    EXPECT_EQ(r.time, (format & kUtc) != 0 ? p.utc : 0u) << why;
    EXPECT_EQ(r.lat, static_cast<float>(p.lat)) << why;
    EXPECT_EQ(r.lon, static_cast<float>(p.lon)) << why;
    // Under kHolux with kGr245 the height sits in the bit 5 slot, so it counts as logged when
    // kSpeed is set, not kHeight.
    const bool heightLogged =
        (format & ((format & kHolux) && (format & kGr245) ? kSpeed : kHeight)) != 0;
    EXPECT_EQ(r.height, heightLogged ? static_cast<std::int16_t>(p.height) : 0) << why;
    ASSERT_TRUE(HasFixDetail(r)) << why;
    const FixDetail d = *FixDetailOf(r);
    EXPECT_EQ(d.hasHeight, heightLogged) << why;
    EXPECT_EQ(d.millisecond, (format & kMs) != 0 ? 250 : FixDetail::kNoMillisecond) << why;
    EXPECT_EQ(d.hdop, (format & kHdop) != 0 ? 95 : FixDetail::kNoDop) << why;
    EXPECT_EQ(d.pdop, (format & kPdop) != 0 ? 210 : FixDetail::kNoDop) << why;
    EXPECT_EQ(d.vdop, (format & kVdop) != 0 ? 180 : FixDetail::kNoDop) << why;
    EXPECT_EQ(d.headingTenths, (format & kHeading) != 0 ? 1235 : FixDetail::kNoHeading) << why;
    EXPECT_EQ(d.fix, (format & kValid) != 0 ? FixQuality::Sps : FixQuality::Absent) << why;
    // With kNsat the count comes from bit 12. With only kSid it must come from the entries' count
    // field, which for kB is 0 even though one entry was written.
    if ((format & kNsat) != 0) {
        EXPECT_EQ(d.satellitesInView, p.inView) << why;
    } else if ((format & kSid) != 0) {
        EXPECT_EQ(d.satellitesInView, p.inView) << why;
    } else {
        EXPECT_EQ(d.satellitesInView, FixDetail::kNoSatellites) << why;
    }
}

// Field combinations, standard and Holux: three fixes with 5, 0 and 12
// satellites in view decode to themselves.
TEST(MtkGenericDecoderTest, FieldCombinationsDecodeToTheirPoints) {
    const std::uint32_t base = kUtc | kLat | kLon;
    const std::uint32_t formats[] = {
        base,
        base | kHeight | kSpeed,
        base | kValid | kHeight | kSpeed | kHeading | kPdop | kHdop | kVdop | kNsat,
        base | kSid,
        base | kSid | kElev | kAzi | kSnr,
        base | kNsat | kSid | kSnr | kRcr | kMs,
        base | kElev | kSnr | kMs,  // satellite fields without ids: once
        base | kValid | kHeight | kSpeed | kHeading | 0x180 | kPdop | kHdop | kVdop | kNsat | kSid |
            kElev | kAzi | kSnr | kRcr | kMs | kDist,  // all 20
        kLat | kLon | kSpeed,                          // no time
        kHolux | base | kHeight | kSpeed,
        kHolux | base | kValid | kHeight | kSpeed | kHdop | kNsat | kSid | kSnr | kRcr,
        kHolux | kGr245 | base | kHeight | kSpeed | kRcr,
    };
    for (const std::uint32_t format : formats) {
        // Each format gets its own one-sector image, so a layout mistake fails only that format.
        Image image(format);
        for (const Point& p : {kA, kB, kC}) {
            image.Record(format, p);
        }
        MtkGenericStats stats;
        const std::vector<DecodedRecord> got = Decode(image.Bytes(), &stats);
        char why[32];
        // why names the format in hex in every failure; "format " plus eight digits fits in 32
        // bytes.
        std::snprintf(why, sizeof why, "format %08X", format);
        ASSERT_EQ(got.size(), 3u) << why;
        EXPECT_EQ(stats.badChecksums, 0u) << why;
        ExpectPoint(got[0], kA, format, why);
        ExpectPoint(got[1], kB, format, why);
        ExpectPoint(got[2], kC, format, why);
        if ((format & kSpeed) != 0) {
            // kA's 36 km/h must decode as 360 in every layout, including the kGr245 integer of
            // 1000.
            EXPECT_EQ(got[0].speed, 360) << why;
        }
    }
}

// Separators change the format or are skipped; the Holux restart texts in
// their three spellings are skipped; a record cut by a power-off and one with
// a wrong checksum are dropped and the rest goes on.
TEST(MtkGenericDecoderTest, SeparatorsRestartsCutAndBadRecords) {
    const std::uint32_t first =
        kUtc | kValid | kLat | kLon | kHeight | kSpeed | kNsat | kSid | kSnr;
    // second has a different record length from first, so decoding kB and kC correctly shows that
    // the type-2 separator switched the layout.
    const std::uint32_t second = kUtc | kLat | kLon | kMs;
    {
        Image image(first);
        image.Separator(3, 50);  // period
        image.Separator(7, 1);   // power event
        image.Record(first, kA);
        // The cut kB is counted in cutRecords, not in badChecksums.
        image.Cut(first, kB);  // lost
        image.Separator(7, 1);
        image.Separator(6, 0x104);
        image.Record(first, kC, /*spoil=*/true);  // dropped
        image.Separator(2, second);
        image.Record(second, kB);
        image.Record(second, kC);
        MtkGenericStats stats;
        const std::vector<DecodedRecord> got = Decode(image.Bytes(), &stats);
        ASSERT_EQ(got.size(), 3u);
        ExpectPoint(got[0], kA, first, "before the cut");
        ExpectPoint(got[1], kB, second, "after the format change");
        ExpectPoint(got[2], kC, second, "after the format change");
        EXPECT_EQ(stats.cutRecords, 1u);
        EXPECT_EQ(stats.badChecksums, 1u);
        // Five separators: two before kA, two after the cut and one that switches the format.
        EXPECT_EQ(stats.separators, 5u);
    }
    const std::string_view texts[] = {"HOLUXGR241LOGGER", "HOLUXGR241LOGGER    ",
                                      "HOLUXGR245LOGGER    "};
    for (const std::string_view text : texts) {
        const std::uint32_t holux = kHolux | kUtc | kLat | kLon | kHeight | kSpeed;
        // Each spelling appears twice, before kA and after the power separator, which gives the
        // two restarts.
        Image image(holux);
        image.Text(text);
        image.Record(holux, kA);
        image.Cut(holux, kB);
        image.Separator(7, 1);
        image.Text(text);
        image.Record(holux, kC);
        MtkGenericStats stats;
        const std::vector<DecodedRecord> got = Decode(image.Bytes(), &stats);
        ASSERT_EQ(got.size(), 2u) << text;
        ExpectPoint(got[0], kA, holux, std::string(text));
        ExpectPoint(got[1], kC, holux, std::string(text));
        EXPECT_EQ(stats.restarts, 2u) << text;
        EXPECT_EQ(stats.cutRecords, 1u) << text;
    }
}

// Empty positions (0/0 and the 90/0 placeholder) are dropped; a "no fix"
// VALID with a real position is kept; records go on in the next sector with
// that sector's format register; an erased sector adds nothing.
TEST(MtkGenericDecoderTest, EmptyPositionsAndSectors) {
    const std::uint32_t format = kUtc | kValid | kLat | kLon;
    Image image(format);
    // The 0/0 and 90/0 positions are counted in noPosition and not returned, even though their
    // VALID field is set.
    image.Record(format, Point{1767261600, 0.0, 0.0, 0, 0});
    image.Record(format, Point{1767261601, 90.0, 0.0, 0, 0});
    image.Record(format, kA);
    const std::uint32_t other = kHolux | kUtc | kLat | kLon;
    // The second sector switches to the kHolux layout; kB must decode with that sector's register,
    // not the first one's.
    image.Sector(other);
    image.Record(other, kB);
    std::vector<std::uint8_t> bytes = image.Bytes();
    // An appended all-0xFF sector must yield no records.
    bytes.resize(bytes.size() + 65536, 0xFF);  // erased
    MtkGenericStats stats;
    const std::vector<DecodedRecord> got = Decode(bytes, &stats);
    ASSERT_EQ(got.size(), 2u);
    ExpectPoint(got[0], kA, format, "first sector");
    ExpectPoint(got[1], kB, other, "second sector");
    EXPECT_EQ(stats.noPosition, 2u);
}

// A satellite count, a separator's format or a sector cut short never take
// the decoder past its sector: every decoded record's bytes lie in the image.
TEST(MtkGenericDecoderTest, HostileLengthsStayInsideTheSector) {
    // With kSid and all three extras, each entry is 10 bytes, so the count field decides how far a
    // record reaches.
    const std::uint32_t format = kUtc | kLat | kLon | kSid | kElev | kAzi | kSnr;
    Image image(format);
    image.Record(format, kA);
    Point many = kB;
    many.inView = 255;
    image.Record(format, many);
    std::vector<std::uint8_t> bytes = image.Bytes();
    // The second record claims 65535 satellites: far beyond the sector.
    const std::size_t second = 512 + Fields(format, kA).size() + 2;
    // Skips the UTC, latitude and longitude fields and the first entry's id and flag bytes,
    // landing on that entry's 16-bit count.
    WriteU16(&bytes[second + 4 + 8 + 8 + 2], 0xFFFF);
    // Tries the whole image, then 600 and second + 10 (594). Both of those cut the second record
    // inside its coordinates.
    for (const std::size_t size : {bytes.size(), std::size_t{600}, second + 10}) {
        std::vector<MtkRecordSpan> spans;
        const std::vector<std::uint8_t> cut(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const std::vector<DecodedRecord> got =
            DecodeGenericLogMemory(cut, nullptr, nullptr, &spans);
        // spans holds one byte range per decoded record, so its size must equal the record count.
        ASSERT_EQ(spans.size(), got.size());
        for (const MtkRecordSpan& span : spans) {
            EXPECT_LE(span.end, size);
            EXPECT_LT(span.begin, span.end);
        }
    }
}

// A $PHLX record's reserved bytes never pose as a detail, and a detail
// survives its packing within the stated precision.
TEST(MtkGenericDecoderTest, DetailPacking) {
    FixDetail d;
    // Values at or near the top of each range. The hdop and vdop values are too large to pack
    // exactly and come back rounded.
    d.millisecond = 999;
    d.fix = FixQuality::Dgps;
    d.headingTenths = 3599;
    d.pdop = 2047;
    d.hdop = 9999;
    d.vdop = 65000;
    d.satellitesInUse = 12;
    d.satellitesInView = 14;
    d.hasHeight = true;
    DecodedRecord r{};
    AttachFixDetail(d, r);
    // AttachFixDetail packs d into r and FixDetailOf unpacks it. hasSpeed was never set, so it
    // must read back false.
    const FixDetail back = *FixDetailOf(r);
    EXPECT_EQ(back.millisecond, 999);
    EXPECT_EQ(back.fix, FixQuality::Dgps);
    EXPECT_EQ(back.headingTenths, 3599);
    EXPECT_EQ(back.pdop, 2047);
    EXPECT_EQ(back.hdop, 10000);  // tenths above 20.47
    EXPECT_EQ(back.vdop, PackedDop(65000));
    EXPECT_GE(back.vdop, 22000);
    EXPECT_EQ(back.satellitesInUse, 12);
    EXPECT_EQ(back.satellitesInView, 14);
    EXPECT_TRUE(back.hasHeight);
    EXPECT_FALSE(back.hasSpeed);
    // kNoDop must pass through PackedDop unchanged, so an absent DOP stays absent.
    EXPECT_EQ(PackedDop(FixDetail::kNoDop), FixDetail::kNoDop);
}

// "MTK" is a memory model of its own, outside the reported-name table.
TEST(MtkGenericDecoderTest, TheMtkRow) {
    // "MTK" resolves as a memory model but not as a logger model. Of the two other names, one is
    // found and one is not.
    EXPECT_EQ(FindMemoryModel("MTK"), &GenericMtkModel());
    EXPECT_EQ(FindLoggerModel("MTK"), nullptr);
    EXPECT_NE(FindMemoryModel("ZI-770"), nullptr);
    EXPECT_EQ(FindMemoryModel("RA260"), nullptr);
    Image image(kUtc | kLat | kLon);
    image.Record(kUtc | kLat | kLon, kA);
    // The one-record image must decode to one record through DecodeLogMemory with the generic
    // model.
    EXPECT_EQ(DecodeLogMemory(image.Bytes(), &GenericMtkModel(), nullptr).size(), 1u);
}

}  // namespace
}  // namespace movra
