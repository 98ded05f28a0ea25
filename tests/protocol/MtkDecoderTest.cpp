/*
 * Tests the decoder of logger memory images by building 64 KiB sectors byte by byte, decoding them
 * with a named model's layout, and checking both the returned fixes and the events a Recorder
 * collects. Fields writes the field bytes of one record, and Sector wraps records in a sector: a
 * 512-byte header holding the record count at offset 0, the format word at 2 and the signature
 * 0xBBBBBBBB at 508, then records, markers and 0xFF padding. Each record is its field bytes, an
 * optional '*' and an XOR checksum. Tests that switch the trace on capture stderr and must switch
 * it off again before returning. A parameterized suite feeds damaged images to both layouts and
 * checks only that the events keep their shape and that fixes stay finite.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Trace.h"
#include "protocol/MtkDecoder.h"
#include "tests/support/TimeZone.h"

namespace movra {
namespace {

// Bits of the format word that select which fields a record carries. The constant names are the
// only guide here; the tests show that bits 4 and 5 together bring in the speed and height fields.
constexpr std::uint32_t kTime = 0x1, kLat = 0x4, kLon = 0x8, kBit4 = 0x10, kBit5 = 0x20;
// Bit 17 adds a two-byte reason field after the basic fields, which is written with U16 and
// decoded into buttonMark.
constexpr std::uint32_t kReason = 0x20000;
// On the ZI-770 the same word gives 28 field bytes (4 + 8 + 8 + 4 + 4), because its coordinates
// are doubles and its height is a full single.
constexpr std::uint32_t kBasic =
    kTime | kLat | kLon | kBit4 | kBit5;  // 19 field bytes on a DIV3000

// Field bytes of one record, written by hand in bit order.
class Fields {
public:
    // Each writer appends through Put, using the ByteOrder helpers; the expected trace hex further
    // down shows that those helpers store values low byte first.
    Fields& U16(std::uint16_t v) {
        return Put(2, [&](std::uint8_t* p) { WriteU16(p, v); });
    }
    Fields& U32(std::uint32_t v) {
        return Put(4, [&](std::uint8_t* p) { WriteU32(p, v); });
    }
    Fields& F32(float v) {
        return Put(4, [&](std::uint8_t* p) { WriteF32(p, v); });
    }
    Fields& F64(double v) {
        return Put(8, [&](std::uint8_t* p) { WriteF64(p, v); });
    }
    // DIV3000 height: the upper three bytes of a little-endian single.
    Fields& Height3(float v) {
        // Keeps bits 8 to 31 low byte first and drops the lowest mantissa byte. For example, 30.0f
        // is 0x41F00000 and is written as 00 F0 41; the decoder must rebuild the float with a zero
        // low byte.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        bytes_.push_back(static_cast<std::uint8_t>(bits >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(bits >> 16));
        bytes_.push_back(static_cast<std::uint8_t>(bits >> 24));
        return *this;
    }
    Fields& Zeros(std::size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    template <typename F>
    Fields& Put(std::size_t n, F write) {
        // The vector is grown before the write pointer is taken, because the resize may reallocate
        // and move the storage; the writer then fills the last n bytes.
        bytes_.resize(bytes_.size() + n);
        write(bytes_.data() + bytes_.size() - n);
        return *this;
    }
    std::vector<std::uint8_t> bytes_;
};

// A DIV3000 record of the basic format: time, lat, lon, speed (cm/s), height.
Fields DivBasic(std::uint32_t time, float lat, float lon, std::uint32_t speed, float height) {
    Fields f;
    // 4 + 4 + 4 + 4 + 3 = 19 field bytes, in the order the kBasic bits give them on a DIV3000.
    f.U32(time).F32(lat).F32(lon).U32(speed).Height3(height);
    return f;
}

// A ZI-770 record of the basic format: time, lat, lon (doubles), height, speed (km/h).
Fields ZiBasic(std::uint32_t time, double lat, double lon, float height, float speed) {
    Fields f;
    // 4 + 8 + 8 + 4 + 4 = 28 field bytes. Here the height comes before the speed, the reverse of
    // the DIV3000 order, and the speed is a float in km/h.
    f.U32(time).F64(lat).F64(lon).F32(height).F32(speed);
    return f;
}

// The record checksum is the XOR of the field bytes alone, so a '*' after the fields is not part
// of it. An empty record gives 0.
std::uint8_t Xor(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t x = 0;
    for (const auto b : bytes) {
        x ^= b;
    }
    return x;
}

// One sector written by hand: header, then whatever the test appends.
class Sector {
public:
    // The header starts as 0xFF, and only the count, the format word and the signature are set.
    // Changing any byte in 508..511 afterwards makes the decoder skip the sector.
    explicit Sector(std::uint32_t format, std::uint16_t count = 0) : bytes_(512, 0xFF) {
        WriteU16(bytes_.data(), count);
        WriteU32(bytes_.data() + 2, format);
        WriteU32(bytes_.data() + 508, 0xBBBBBBBB);
    }
    // The checksum is computed from the fields, so only the second overload can write a
    // deliberately wrong one.
    Sector& Record(const Fields& f, bool star = false) { return Record(f, Xor(f.Bytes()), star); }
    Sector& Record(const Fields& f, std::uint8_t checksum, bool star) {
        Append(f.Bytes());
        if (star) {
            bytes_.push_back('*');
        }
        bytes_.push_back(checksum);
        return *this;
    }
    // Marker layout: bytes 0 to 6 are 0xAA, the type is at byte 7, a 32-bit value at 8 to 11 (the
    // new format word for type 2), and 0xBB fills bytes 12 to 15.
    Sector& Marker(std::uint8_t type, std::uint32_t value) {
        std::vector<std::uint8_t> m(16, 0xAA);
        m[7] = type;
        WriteU32(m.data() + 8, value);
        std::fill(m.begin() + 12, m.end(), 0xBB);
        return Append(m);
    }
    // A 20-byte text marker that may sit between records; the decoder is expected to step over it.
    Sector& Text() {
        const std::string t = "HOLUXGR241LOGGER    ";
        return Append(std::vector<std::uint8_t>(t.begin(), t.end()));
    }
    Sector& Pad(std::size_t n, std::uint8_t b = 0xFF) {
        bytes_.insert(bytes_.end(), n, b);
        return *this;
    }
    // Pads with 0xFF up to exactly 65536 bytes, the sector size, so that anything appended
    // afterwards starts a new sector.
    Sector& Fill() { return Pad(65536 - bytes_.size()); }
    Sector& Append(const std::vector<std::uint8_t>& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Defaulted equality lets whole event sequences be compared with EXPECT_EQ.
struct Event {
    ProtocolEvent event;
    std::int64_t value;
    bool operator==(const Event&) const = default;
};

// Keeps every event in arrival order. Decoding memory must never produce NMEA-style sentences, so
// any sentence fails the test.
class Recorder : public ProtocolSink {
public:
    void OnProtocolEvent(ProtocolEvent e, std::int64_t v) override { events.push_back({e, v}); }
    void OnSentence(ProtocolEvent, std::string_view) override { ADD_FAILURE() << "no sentences"; }

    // Picks out the values of one event kind, in order, for checks on progress offsets and sector
    // numbers.
    std::vector<std::int64_t> Values(ProtocolEvent e) const {
        std::vector<std::int64_t> out;
        for (const auto& ev : events) {
            if (ev.event == e) {
                out.push_back(ev.value);
            }
        }
        return out;
    }
    std::vector<Event> events;
};

// Dereferences the model's memory layout without a check, so it is only used with DIV3000 and
// ZI-770, which the tests rely on having one.
const MtkRecordLayout& Layout(std::string_view model) {
    return *FindLoggerModel(model)->memory;
}

// Decodes as a logger that reported `model` is decoded.
std::vector<DecodedRecord> Decode(const std::vector<std::uint8_t>& memory, std::string_view model,
                                  Recorder* recorder = nullptr) {
    // An exact-size copy, so reading past the data is caught by the sanitizers.
    const std::vector<std::uint8_t> exact(memory.begin(), memory.end());
    // Passes the model lookup itself, so for a model with no layout the decoder decides what
    // happens; ModelsWithoutALayoutDecodeNothing pins that down.
    return DecodeLogMemory(exact, FindLoggerModel(model), recorder);
}

// With no bytes there are zero sectors, so DecodeStart carries 0 and DecodeDone follows it
// immediately.
TEST(MtkDecoderTest, EmptyMemoryStartsAndEndsAtOnce) {
    Recorder r;
    EXPECT_TRUE(Decode({}, "DIV3000", &r).empty());
    EXPECT_EQ(r.events, (std::vector<Event>{{ProtocolEvent::DecodeStart, 0},
                                            {ProtocolEvent::DecodeDone, 0}}));
}

TEST(MtkDecoderTest, OneByteSecondSectorIsCountedButSkipped) {
    Sector s(kBasic);
    // 512 header bytes plus one 20-byte record, then 0xFF up to 65536.
    s.Record(DivBasic(1715555400, 37.5f, 127.0f, 1000, 30.0f)).Fill();
    std::vector<std::uint8_t> memory = s.Bytes();
    memory.push_back(0x00);
    ASSERT_EQ(memory.size(), 65537u);

    Recorder r;
    const auto records = Decode(memory, "DIV3000", &r);
    EXPECT_EQ(records.size(), 1u);
    // DecodeStart carries ceil(65537 / 65536) = 2 sectors. The second sector is one byte long,
    // shorter than a header, so it gets a DecodeSector but no SectorStart. Progress stops at 532,
    // the end of the only record.
    const std::vector<Event> expected = {
        {ProtocolEvent::DecodeStart, 2},     {ProtocolEvent::DecodeSector, 1},
        {ProtocolEvent::SectorStart, 65536}, {ProtocolEvent::SectorProgress, 512 + 20},
        {ProtocolEvent::DecodeSector, 2},    {ProtocolEvent::DecodeDone, 0}};
    EXPECT_EQ(r.events, expected);
}

// The record size follows the format word and the model; two records back to
// back only both come out when the first one's size was right.
TEST(MtkDecoderTest, RecordSizeFollowsFormatWordAndModel) {
    // Each kBasic field contributes its own size per model: 19 bytes on DIV3000 and 28 on ZI-770.
    EXPECT_EQ(MtkRecordFieldBytes(kBasic, Layout("DIV3000")), 4u + 4 + 4 + 4 + 3);
    EXPECT_EQ(MtkRecordFieldBytes(kBasic, Layout("ZI-770")), 4u + 8 + 8 + 4 + 4);
    // Bits above 18 add nothing.
    EXPECT_EQ(MtkRecordFieldBytes(0xFFFFFFFF, Layout("DIV3000")), 53u);

    Sector div(kBasic);
    div.Record(DivBasic(100, 37.5f, 127.0f, 1000, 30.0f))
        .Record(DivBasic(105, 37.25f, 127.25f, 2000, 31.0f));
    // Two 20-byte records: 19 field bytes plus a checksum each.
    EXPECT_EQ(div.Bytes().size(), 512u + 2 * 20);
    EXPECT_EQ(Decode(div.Bytes(), "DIV3000").size(), 2u);

    Sector zi(kBasic);
    zi.Record(ZiBasic(100, 37.5, 127.0, 30.0f, 36.0f), true)
        .Record(ZiBasic(105, 37.25, 127.25, 31.0f, 40.0f), false)
        .Record(ZiBasic(110, 37.125, 127.125, 32.0f, 44.0f), true);
    // The ZI-770 accepts records with or without '*': 28 + '*' + checksum = 30 bytes, or 28 +
    // checksum = 29 bytes. All three records come out only if the decoder handles both forms.
    EXPECT_EQ(zi.Bytes().size(), 512u + 30 + 29 + 30);
    const auto records = Decode(zi.Bytes(), "ZI-770");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].time, 105u);
    // 37.125 is exact in both a double and a float, so the narrowing to float loses nothing and
    // the comparison can be exact.
    EXPECT_EQ(records[2].lat, 37.125f);

    // The same bytes read with the other model's layout do not make three fixes.
    EXPECT_NE(Decode(zi.Bytes(), "DIV3000").size(), 3u);
}

TEST(MtkDecoderTest, DecodesEveryFieldOfBothLayouts) {
    Sector div(kBasic | kReason);
    Fields f = DivBasic(1715555400, 37.5663f, 126.9779f, 1000, 123.75f);
    // Reason 0x8 has the button bit as its lowest set bit, so buttonMark becomes 1.
    f.U16(0x8);
    div.Record(f);
    const auto d = Decode(div.Bytes(), "DIV3000");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].time, 1715555400u);
    EXPECT_EQ(d[0].lat, 37.5663f);
    EXPECT_EQ(d[0].lon, 126.9779f);
    EXPECT_EQ(d[0].speed, 360);  // 1000 cm/s = 36.0 km/h
    // The height is truncated toward zero: 123.75 gives 123.
    EXPECT_EQ(d[0].height, 123);
    EXPECT_EQ(d[0].buttonMark, 1);
    EXPECT_EQ(d[0].extra, 0u);

    Sector zi(kBasic | kReason);
    Fields g = ZiBasic(1715555405, 37.56635123, 126.97797456, 45.9f, 12.34f);
    // Reason 0x1 has a lower bit set than the button bit, so no mark is set.
    g.U16(0x1);
    zi.Record(g, true);
    const auto z = Decode(zi.Bytes(), "ZI-770");
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].time, 1715555405u);
    EXPECT_EQ(z[0].lat, static_cast<float>(37.56635123));
    EXPECT_EQ(z[0].lon, static_cast<float>(126.97797456));
    EXPECT_EQ(z[0].height, 45);
    // 12.34 km/h × 10 = 123.4, truncated to 123; ZI-770 speeds are not scaled from cm/s.
    EXPECT_EQ(z[0].speed, 123);  // 12.34 km/h
    EXPECT_EQ(z[0].buttonMark, 0);
}

TEST(MtkDecoderTest, SpeedAndHeightConversions) {
    struct Case {
        std::uint32_t divSpeed;
        float height;
        std::uint16_t speed;
        std::int16_t metres;
    };
    // Speed is cm/s × 3.6 / 100 × 10, then truncated: 1 gives 0.36 → 0, 3 gives 1.08 → 1, and 2778
    // gives 1000.08 → 1000. Heights truncate toward zero, so −5.75 gives −5. 8848.9f still
    // truncates to 8848 after Height3 drops its low byte.
    const Case cases[] = {
        {0, 0.0f, 0, 0},       {1000, 30.5f, 360, 30},  {1, -5.75f, 0, -5},
        {3, 8848.9f, 1, 8848}, {2778, 12.0f, 1000, 12}, {4294967295u, 1.0f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divSpeed);
        Sector s(kBasic);
        s.Record(DivBasic(1, 37.0f, 127.0f, c.divSpeed, c.height));
        const auto d = Decode(s.Bytes(), "DIV3000");
        ASSERT_EQ(d.size(), 1u);
        if (c.divSpeed == 4294967295u) {
            // (2^32 x 3.6 / 100 x 10) keeps its low 16 bits, like any other value.
            float v = 4294967296.0f * 3.6f;
            v = v / 100.0f;
            v = v * 10.0f;
            EXPECT_EQ(d[0].speed,
                      static_cast<std::uint16_t>(static_cast<std::int64_t>(v) & 0xFFFF));
        } else {
            EXPECT_EQ(d[0].speed, c.speed);
        }
        EXPECT_EQ(d[0].height, c.metres);
    }
}

TEST(MtkDecoderTest, FormatChangeOfTypeTwoChangesTheLayoutAfterIt) {
    // Type 1 changes nothing; type 2 drops the speed and height fields.
    Sector s(kBasic);
    // The type-1 marker leaves the layout alone, so the second record is still read as 20 bytes:
    // 2000 cm/s gives 720.
    s.Record(DivBasic(1, 37.0f, 127.0f, 1000, 10.0f))
        .Marker(1, kTime)
        .Record(DivBasic(2, 37.1f, 127.1f, 2000, 20.0f))
        .Marker(2, kTime | kLat | kLon);
    Fields shortRecord;
    // After the type-2 marker a record is only 4 + 4 + 4 = 12 field bytes plus its checksum.
    shortRecord.U32(3).F32(37.2f).F32(127.2f);
    s.Record(shortRecord);

    const auto d = Decode(s.Bytes(), "DIV3000");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1].speed, 720);
    EXPECT_EQ(d[2].time, 3u);
    EXPECT_EQ(d[2].lon, 127.2f);
    // A record without a speed field decodes with speed 0.
    EXPECT_EQ(d[2].speed, 0);

    // The change does not carry over: the next sector starts from its own header.
    Sector next(kBasic);
    next.Record(DivBasic(4, 37.3f, 127.3f, 1000, 10.0f));
    // Fill first so that the second sector starts at offset 65536 with a fresh header that
    // restores the basic format.
    std::vector<std::uint8_t> memory = s.Fill().Bytes();
    memory.insert(memory.end(), next.Bytes().begin(), next.Bytes().end());
    const auto both = Decode(memory, "DIV3000");
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both[3].speed, 360);
}

TEST(MtkDecoderTest, MarkerTextIsSkipped) {
    Sector s(kBasic);
    // Text markers both before the first record and between records must not shift the record
    // alignment.
    s.Text()
        .Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f))
        .Text()
        .Record(DivBasic(2, 37.0f, 127.0f, 0, 1.0f));
    EXPECT_EQ(Decode(s.Bytes(), "DIV3000").size(), 2u);
}

TEST(MtkDecoderTest, ButtonMarkOnlyWhenButtonIsTheFirstReasonBit) {
    // The mark is set only when bit 3 (0x8) is the lowest set bit. So 0x18 marks, while 0x9 and
    // 0xC do not, because 0x1 and 0x4 are lower. 0xFFF7 does not, because bit 3 is clear. A reason
    // of 0 has no set bit and does not mark.
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {
        {0x0, 0}, {0x1, 0}, {0x2, 0}, {0x4, 0},  {0x8, 1},
        {0x9, 0}, {0xA, 0}, {0xC, 0}, {0x18, 1}, {0xFFF7, 0},
    };
    for (const auto& [reason, mark] : cases) {
        SCOPED_TRACE(reason);
        // 4 + 4 + 4 + 2 = 14 field bytes, with no speed or height field.
        Sector s(kTime | kLat | kLon | kReason);
        Fields f;
        f.U32(1).F32(37.0f).F32(127.0f).U16(reason);
        s.Record(f);
        const auto d = Decode(s.Bytes(), "DIV3000");
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].buttonMark, mark);
    }
}

TEST(MtkDecoderTest, WrongChecksumDropsOnlyThatRecord) {
    Sector s(kBasic);
    const Fields bad = DivBasic(2, 37.0f, 127.0f, 0, 1.0f);
    // Flipping one checksum bit rejects only record 2. The record size still comes from the format
    // word, so record 3 stays aligned and is kept.
    s.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f))
        .Record(bad, static_cast<std::uint8_t>(Xor(bad.Bytes()) ^ 0x01), false)
        .Record(DivBasic(3, 37.0f, 127.0f, 0, 1.0f));
    const auto d = Decode(s.Bytes(), "DIV3000");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].time, 1u);
    EXPECT_EQ(d[1].time, 3u);
}

// Unwritten space after the last record is 0xFF; it must never turn into fixes,
// however many bytes of it there are. With 19 field bytes (the example format)
// a run of 0xFF has a matching checksum, so reading it as a record would invent
// fixes of the year 2106.
TEST(MtkDecoderTest, TrailingUnwrittenSpaceEndsTheSector) {
    // Padding lengths below, equal to and above one 20-byte record. In every case progress must
    // end at 552, the end of the second record.
    for (const std::size_t trailing : {0u, 1u, 3u, 4u, 15u, 20u, 21u, 40u, 1000u}) {
        SCOPED_TRACE(trailing);
        Sector s(kBasic);
        s.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f)).Record(DivBasic(2, 37.0f, 127.0f, 0, 1.0f));
        s.Pad(trailing);
        Recorder r;
        const auto d = Decode(s.Bytes(), "DIV3000", &r);
        EXPECT_EQ(d.size(), 2u);
        EXPECT_EQ(r.Values(ProtocolEvent::SectorProgress).back(), 512 + 40);
    }
    Sector full(kBasic);
    // A sector filled to its end with 0xFF still yields only its one real record.
    full.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f)).Fill();
    EXPECT_EQ(Decode(full.Bytes(), "DIV3000").size(), 1u);
}

TEST(MtkDecoderTest, NonFiniteValuesAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Sector div(kBasic);
    // Quiet NaN (0x7FC00000) and infinity (0x7F800000) have zero low bytes, so they survive
    // Height3 unchanged and the NaN height stays non-finite.
    div.Record(DivBasic(1, nan, 127.0f, 0, 1.0f))
        .Record(DivBasic(2, 37.0f, inf, 0, 1.0f))
        .Record(DivBasic(3, 37.0f, 127.0f, 0, nan))
        .Record(DivBasic(4, 37.0f, 127.0f, 0, 1.0f));
    const auto d = Decode(div.Bytes(), "DIV3000");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].time, 4u);

    Sector zi(kBasic);
    zi.Record(ZiBasic(1, 1e300, 127.0, 1.0f, 1.0f), true)  // beyond a single
        .Record(ZiBasic(2, 37.0, -std::numeric_limits<double>::infinity(), 1.0f, 1.0f), true)
        .Record(ZiBasic(3, 37.0, 127.0, inf, 1.0f), true)
        .Record(ZiBasic(4, 37.0, 127.0, 1.0f, nan), true)
        .Record(ZiBasic(5, 37.0, 127.0, 1.0f, 3.0e38f), true)  // x 10 overflows
        .Record(ZiBasic(6, 37.0, 127.0, 1e30f, 1e20f), true)   // huge but finite
        .Record(ZiBasic(7, 37.0, 127.0, 1.0f, 1.0f), true);
    const auto z = Decode(zi.Bytes(), "ZI-770");
    ASSERT_EQ(z.size(), 2u);
    // Only record 6 and record 7 pass; records 1 to 5 each have a non-finite or float-overflowing
    // value.
    EXPECT_EQ(z[0].time, 6u);
    EXPECT_EQ(z[1].time, 7u);
}

TEST(MtkDecoderTest, RecordCutByTheEndOfTheDataIsNotRead) {
    Sector s(kBasic);
    s.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f)).Record(DivBasic(2, 37.0f, 127.0f, 0, 1.0f));
    // Cutting 1 to 20 bytes damages or removes the second 20-byte record, and a partial record
    // must never be read, so exactly one fix remains.
    for (std::size_t cut = 1; cut <= 20; ++cut) {
        std::vector<std::uint8_t> memory(s.Bytes().begin(),
                                         s.Bytes().end() - static_cast<long>(cut));
        EXPECT_EQ(Decode(memory, "DIV3000").size(), 1u) << cut;
    }
    // A ZI-770 record whose '*' is the last byte has no checksum byte.
    Sector zi(kBasic);
    zi.Record(ZiBasic(1, 37.0, 127.0, 1.0f, 1.0f), true);
    std::vector<std::uint8_t> memory = zi.Bytes();
    // Removing the last byte removes the checksum and leaves the '*' as the final byte.
    memory.pop_back();
    EXPECT_TRUE(Decode(memory, "ZI-770").empty());
}

TEST(MtkDecoderTest, SectorWithoutSignatureOrHeaderOnlyIsSkipped) {
    Sector good(kBasic);
    good.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f)).Fill();
    Sector unsigned_(kBasic);
    unsigned_.Record(DivBasic(2, 37.0f, 127.0f, 0, 1.0f)).Fill();
    // Changes one signature byte from 0xBB to 0xBA, so the first sector fails its signature check.
    unsigned_.Bytes()[510] = 0xBA;
    std::vector<std::uint8_t> memory = unsigned_.Bytes();
    memory.insert(memory.end(), good.Bytes().begin(), good.Bytes().end());
    // The third sector is only its 512-byte header: it is counted with a DecodeSector but has
    // nothing to start, like the unsigned first sector.
    memory.insert(memory.end(), good.Bytes().begin(), good.Bytes().begin() + 512);  // header only

    Recorder r;
    const auto d = Decode(memory, "DIV3000", &r);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].time, 1u);
    EXPECT_EQ(r.Values(ProtocolEvent::DecodeSector), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(r.Values(ProtocolEvent::SectorStart), (std::vector<std::int64_t>{65536}));
}

// Progress comes after the first record, after the last, and about once per
// percent in between, always moving forward.
TEST(MtkDecoderTest, SectorProgressIsCoalesced) {
    // 3000 records of 20 bytes end at 60512, inside the 65536-byte sector.
    Sector s(kBasic, 3000);
    for (std::uint32_t i = 0; i < 3000; ++i) {
        s.Record(DivBasic(i + 1, 37.0f, 127.0f, i, 10.0f));
    }
    const std::int64_t lastOffset = static_cast<std::int64_t>(s.Bytes().size());
    s.Fill();
    Recorder r;
    EXPECT_EQ(Decode(s.Bytes(), "DIV3000", &r).size(), 3000u);
    const auto progress = r.Values(ProtocolEvent::SectorProgress);
    ASSERT_GE(progress.size(), 2u);
    // About one progress event per percent, plus the first and the last, gives an upper bound of
    // 102; 80 allows some percent steps to be coalesced.
    EXPECT_LE(progress.size(), 102u);
    EXPECT_GE(progress.size(), 80u);
    EXPECT_EQ(progress.front(), 512 + 20);
    EXPECT_EQ(progress.back(), lastOffset);
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GT(progress[i], progress[i - 1]);
    }
}

TEST(MtkDecoderTest, CancelStopsBeforeTheNextSectorWithoutDone) {
    Sector s(kBasic);
    s.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f)).Fill();
    std::vector<std::uint8_t> memory = s.Bytes();
    // Two identical sectors, so a decode that ignored the cancel flag would return two fixes.
    memory.insert(memory.end(), s.Bytes().begin(), s.Bytes().end());

    std::atomic<bool> cancel{false};
    class CancelAtFirstSector : public Recorder {
    public:
        explicit CancelAtFirstSector(std::atomic<bool>& c) : cancel_(c) {}
        void OnProtocolEvent(ProtocolEvent e, std::int64_t v) override {
            Recorder::OnProtocolEvent(e, v);
            if (e == ProtocolEvent::SectorStart) {
                // The flag is set while the first sector starts, yet that sector is still decoded
                // in full; the decoder is expected to check the flag only before the next sector.
                cancel_ = true;
            }
        }
        std::atomic<bool>& cancel_;
    } r(cancel);
    // Calls the layout overload directly, because only this overload takes the cancel flag.
    const auto d = DecodeLogMemory(memory, Layout("DIV3000"), &r, &cancel);
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(r.Values(ProtocolEvent::DecodeSector), (std::vector<std::int64_t>{1}));
    // A cancelled decode ends without DecodeDone.
    EXPECT_TRUE(r.Values(ProtocolEvent::DecodeDone).empty());
}

// With the trace on, every record leaves its decoded values, bytes and checksums
// in the trace; the same decode with the trace off gives the same fixes.
TEST(MtkDecoderTest, TraceTellsWhatEachRecordWas) {
    // The trace prints record times as local time, so the zone is pinned to keep the expected time
    // string fixed on any machine.
    testing::ScopedTimeZone zone("UTC");
    Sector s(kBasic | kReason);
    Fields good = DivBasic(946684800, 37.5f, 127.25f, 1000, 30.0f);
    good.U16(0x8);
    Fields bad = DivBasic(946684805, 37.5f, 127.25f, 1000, 30.0f);
    bad.U16(0x1);
    // Each record has 21 field bytes and a checksum, so the indexes in the trace are 512 + 22 =
    // 534 and 512 + 44 = 556. The good record's reason 0x8 traces the button line, and the bad
    // record's reason 0x1 traces the time-criteria line.
    s.Record(good).Record(bad, 0x00, false);

    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    const auto traced = Decode(s.Bytes(), "DIV3000");
    const std::string trace = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);

    // Tracing must not change the result; this relies on DecodedRecord comparing with ==.
    EXPECT_EQ(traced, Decode(s.Bytes(), "DIV3000"));
    for (const char* line :
         {"Local Time : 2000-01-01  00:00:00\r\n", "Latitude : 37.500000\r\n",
          "Longitude : 127.250000\r\n", "Speed : 360\r\n", "Height : 30\r\n",
          "Recorded by the Button BIT\r\n", "Recorded by the time criteria BIT\r\n",
          "============== checksum is different ==============\r\n",
          "index : 534 / count : 556 / record count :1 / total count : 0\r\n",
          "index : 556 / count : 556 / record count :2 / total count : 0\r\n"}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    }
    char checksums[80];
    // The calculated checksum in the trace is the true XOR of the bad record's fields, printed
    // next to the 00 that was stored.
    std::snprintf(checksums, sizeof checksums,
                  "calculated checksum : %02X / received checksum : 00\r\n", Xor(bad.Bytes()));
    EXPECT_NE(trace.find(checksums), std::string::npos) << checksums;
    // The time 946684800 is 0x386D4380 and 37.5f is 0x42160000; written low byte first, they are
    // the first eight record bytes in this hex dump.
    EXPECT_NE(trace.find("80 43 6D 38 00 00 16 42 "), std::string::npos) << "record bytes in hex";
}

// The speed and the height are read, and traced, in the order of their fields:
// on the ZI-770 the height comes first.
TEST(MtkDecoderTest, SpeedAndHeightAreTracedInTheOrderOfTheirFields) {
    Sector div(kBasic);
    div.Record(DivBasic(100, 37.5f, 127.0f, 1000, 30.0f));
    Sector zi(kBasic);
    zi.Record(ZiBasic(100, 37.5, 127.0, 31.0f, 12.34f), true);
    const struct {
        const char* model;
        std::vector<std::uint8_t> memory;
        const char* first;
        const char* second;
    } cases[] = {
        {"DIV3000", div.Bytes(), "Speed : 360\r\n", "Height : 30\r\n"},
        {"ZI-770", zi.Bytes(), "Height : 31\r\n", "Speed : 123\r\n"},
    };
    for (const auto& c : cases) {
        SetTraceEnabled(true);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Decode(c.memory, c.model).size(), 1u) << c.model;
        const std::string trace = ::testing::internal::GetCapturedStderr();
        SetTraceEnabled(false);
        const std::size_t first = trace.find(c.first);
        ASSERT_NE(first, std::string::npos) << c.model << trace;
        // The second line is searched from the position of the first, so finding it proves it
        // comes later in the trace.
        EXPECT_NE(trace.find(c.second, first), std::string::npos) << c.model << trace;
    }
}

// Only a model with a log memory layout has its memory decoded: the bytes of
// any other (or of a model the program does not know) are not guessed at with
// another model's layout, and decode to nothing, as an empty image does.
TEST(MtkDecoderTest, ModelsWithoutALayoutDecodeNothing) {
    Sector s(kBasic);
    s.Record(DivBasic(100, 37.5f, 127.0f, 1000, 30.0f));
    ASSERT_EQ(Decode(s.Bytes(), "DIV3000").size(), 1u);
    // The model lookup is exact: the lowercase name and the empty name find no layout, just like
    // unknown names.
    for (const char* model : {"ZIV3000Erev", "RA260", "NOT-A-LOGGER", "div3000", ""}) {
        Recorder r;
        SetTraceEnabled(true);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(Decode(s.Bytes(), model, &r).empty()) << model;
        const std::string trace = ::testing::internal::GetCapturedStderr();
        SetTraceEnabled(false);
        // With no layout, DecodeStart carries 0 sectors even though the image has one.
        EXPECT_EQ(r.events, (std::vector<Event>{{ProtocolEvent::DecodeStart, 0},
                                                {ProtocolEvent::DecodeDone, 0}}))
            << model;
        // 532 is the whole image, a 512-byte header plus one 20-byte record, reported in the trace
        // as not decoded.
        EXPECT_NE(trace.find("532 bytes not decoded"), std::string::npos) << model << trace;
    }
}

// Damaged memory decodes what it can: never a crash, never a read outside the
// data (the sanitizer build checks that), and the events keep their shape.
class DamagedImageTest : public ::testing::TestWithParam<const char*> {};

// Because ASSERT_FALSE is inside a void helper, a failure returns only from this helper, and the
// caller goes on. DecodeStart must carry ceil(size / 65536) sectors, for example 4 for 3 × 65536 +
// 17 bytes. Each progress offset must stay within the size of the sector most recently started.
void CheckEventShape(const Recorder& r, std::size_t size) {
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.front().event, ProtocolEvent::DecodeStart);
    EXPECT_EQ(r.events.front().value, static_cast<std::int64_t>((size + 65535) / 65536));
    EXPECT_EQ(r.events.back().event, ProtocolEvent::DecodeDone);
    std::int64_t sectorSize = 0;
    for (const Event& e : r.events) {
        if (e.event == ProtocolEvent::SectorStart) {
            sectorSize = e.value;
        } else if (e.event == ProtocolEvent::SectorProgress) {
            EXPECT_LE(e.value, sectorSize);
        }
    }
}

TEST_P(DamagedImageTest, NeverCrashes) {
    const std::string kind = GetParam();
    for (const std::string model : {"DIV3000", "ZI-770"}) {
        // A fixed seed, recreated for each model, gives both layouts the same random images on
        // every run.
        std::mt19937 random(7);
        std::vector<std::vector<std::uint8_t>> images;
        Sector s(kBasic | kReason);
        for (std::uint32_t i = 0; i < 200; ++i) {
            // These records carry 21 field bytes in DIV3000 form, so the ZI-770 pass reads them
            // misaligned, which is further damage on purpose.
            Fields f = DivBasic(i, 37.0f, 127.0f, i, 10.0f);
            f.U16(1);
            s.Record(f);
        }
        s.Fill();
        if (kind == "truncated") {
            // Cuts inside the header, at the header boundary, inside the first record, and one
            // byte short of a full sector.
            for (std::size_t cut : {0u, 1u, 300u, 511u, 512u, 513u, 530u, 4000u, 65535u}) {
                images.emplace_back(s.Bytes().begin(), s.Bytes().begin() + static_cast<long>(cut));
            }
        } else if (kind == "random") {
            for (int n = 0; n < 20; ++n) {
                // Each image is 65536 to 135535 bytes, so it spans two or three sectors, and the
                // last one is partial.
                std::vector<std::uint8_t> m(65536 + random() % 70000);
                for (auto& b : m) {
                    b = static_cast<std::uint8_t>(random());
                }
                WriteU32(m.data() + 508, 0xBBBBBBBB);  // so the sector is decoded at all
                images.push_back(std::move(m));
            }
        } else if (kind == "all-ff") {
            images.emplace_back(3 * 65536 + 17, 0xFF);
        } else if (kind == "all-zero") {
            std::vector<std::uint8_t> m(65536, 0x00);
            WriteU32(m.data() + 508, 0xBBBBBBBB);  // format word 0: one-byte records
            images.push_back(std::move(m));
        } else if (kind == "bad-signatures") {
            // Signatures that differ from 0xBBBBBBBB by one bit, fill values and a byte shift.
            for (const std::uint32_t sig : {0u, 0xBBBBBBBAu, 0xFFFFFFFFu, 0x0BBBBBBBu}) {
                std::vector<std::uint8_t> m = s.Bytes();
                WriteU32(m.data() + 508, sig);
                images.push_back(std::move(m));
            }
        } else if (kind == "format-all-bits") {
            std::vector<std::uint8_t> m = s.Bytes();
            // With every bit set the DIV3000 layout reads 53-byte records over data written as
            // 22-byte records.
            WriteU32(m.data() + 2, 0xFFFFFFFF);
            images.push_back(m);
            Sector changed(kBasic);
            // A type-2 marker switches to the all-bits format partway through the sector; the
            // record bytes copied after it come from s.
            changed.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f)).Marker(2, 0xFFFFFFFF);
            changed.Append(
                std::vector<std::uint8_t>(s.Bytes().begin() + 512, s.Bytes().begin() + 9000));
            images.push_back(changed.Bytes());
        } else if (kind == "markers-at-the-end") {
            Sector m(kBasic);
            m.Record(DivBasic(1, 37.0f, 127.0f, 0, 1.0f));
            std::vector<std::uint8_t> marker(16, 0xAA);
            std::vector<std::uint8_t> bytes = m.Bytes();
            // Only 10 of the 16 marker bytes, so the marker is cut by the end of the data.
            bytes.insert(bytes.end(), marker.begin(), marker.begin() + 10);  // cut marker
            images.push_back(bytes);
            std::vector<std::uint8_t> text = m.Bytes();
            const std::string t = "HOLUXGR241LOG";
            // 13 of the 20 text-marker bytes.
            text.insert(text.end(), t.begin(), t.end());  // cut marker text
            images.push_back(text);
        }
        ASSERT_FALSE(images.empty());
        for (const auto& image : images) {
            SCOPED_TRACE(model + " " + std::to_string(image.size()));
            Recorder r;
            const auto d = Decode(image, model, &r);
            CheckEventShape(r, image.size());
            for (const DecodedRecord& rec : d) {
                // Whatever damaged bytes produce, non-finite coordinates must never reach a
                // returned fix.
                EXPECT_TRUE(std::isfinite(rec.lat) && std::isfinite(rec.lon));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, DamagedImageTest,
                         ::testing::Values("truncated", "random", "all-ff", "all-zero",
                                           "bad-signatures", "format-all-bits",
                                           "markers-at-the-end"),
                         [](const auto& param) {
                             std::string name = param.param;
                             // Test parameter names may hold only letters, digits and underscores,
                             // so the hyphens are removed.
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace movra
