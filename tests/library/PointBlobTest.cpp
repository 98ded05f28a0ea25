/*
 * Checks the point blob codec: EncodePoints writes each point's time, lat, lon, speed and altitude
 * as the zigzag LEB128 of its difference from the previous point, with each float taken by its
 * 32-bit pattern, and DecodePoints reads that back or answers an empty optional. The tests pin the
 * exact bytes, the size of a long regular track, bit-exact floats including NaN and signed zero,
 * and which malformed blobs must be refused.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/PointBlob.h"

namespace movra {
namespace {

TEST(PointBlobTest, DifferencesOfTheFieldsAsZigzagLeb128) {
    const std::vector<TrackPoint> points = {{300, 1.0f, -2.0f, 0.0f, 0.0f, 7.0f},
                                            {299, 1.0f, -2.0f, 0.0f, 0.0f, 0.0f}};
    // The length 19 is needed because the bytes hold zeros, which would end a plain C string
    // early: the first point takes 2+5+5+1+1 = 14 bytes and the second five one-byte differences.
    const std::string expected(
        // 300 -> zigzag 600 = 0x258: 0xD8 0x04
        "\xD8\x04"
        // 1.0f = 0x3F800000 -> 0x7F000000: 0x80 0x80 0x80 0xF8 0x07
        "\x80\x80\x80\xF8\x07"
        // -2.0f = 0xC0000000, as int32 negative -> zigzag 0x7FFFFFFF
        "\xFF\xFF\xFF\xFF\x07"
        "\x00\x00"
        // the second point: time -1 -> 1, everything else the same
        "\x01\x00\x00\x00\x00",
        19);
    EXPECT_EQ(EncodePoints(points), expected);
    // `extra` is not kept: it is read by nothing.
    std::vector<TrackPoint> kept = points;
    kept[0].extra = 0.0f;
    // The decoded first point carries extra 0 even though 7 went in, so the comparison is made
    // against a copy with that field cleared.
    EXPECT_EQ(DecodePoints(expected), kept);
}

TEST(PointBlobTest, AFixASecondTakesAboutNineBytes) {
    std::vector<TrackPoint> points;
    for (int i = 0; i < 1000; ++i) {
        // Time steps by one second and the coordinates creep slowly, so each difference is small;
        // this is what keeps 1000 points under 10000 bytes.
        points.push_back(TrackPoint{1715555400 + i, 37.5f + 0.0001f * static_cast<float>(i),
                                    127.0f + 0.00008f * static_cast<float>(i),
                                    static_cast<float>(400 + i % 7),
                                    35.0f + static_cast<float>(i % 3)});
    }
    const std::string blob = EncodePoints(points);
    // The bound is under ten bytes per point, so a change to the encoding that widens the typical
    // difference by a byte will fail here.
    EXPECT_LT(blob.size(), points.size() * 10);
    EXPECT_EQ(DecodePoints(blob), points);
}

// The second point moves time from 1715555400 to -1, a large negative difference, and the floats
// cover NaN, infinities, negative zero, the smallest denormal and the largest finite value.
TEST(PointBlobTest, EveryFloatComesBackBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<TrackPoint> points = {
        {1715555400, 37.5665f, 126.978f, 412.0f, 38.25f, 0.0f},
        {-1, -0.0f, nan, inf, -inf, 0.0f},
        {0, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 0.0f,
         -12.5f, 0.0f},
    };
    const std::optional<std::vector<TrackPoint>> back = DecodePoints(EncodePoints(points));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& a = points[i];
        const TrackPoint& b = (*back)[i];
        EXPECT_EQ(a.time, b.time) << i;
        for (auto field :
             {&TrackPoint::lat, &TrackPoint::lon, &TrackPoint::speed, &TrackPoint::altitude}) {
            // Bit patterns are compared rather than floats because NaN never equals itself and
            // -0.0f equals 0.0f, so a float comparison would both fail on NaN and miss a lost
            // sign.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.*field),
                      std::bit_cast<std::uint32_t>(b.*field))
                << i;
        }
    }
}

// Empty input is not an error: no points encode to no bytes, and no bytes decode to an empty
// vector, not to an empty optional.
TEST(PointBlobTest, NoPointsAndBrokenBlobs) {
    EXPECT_EQ(EncodePoints({}), "");
    ASSERT_TRUE(DecodePoints("").has_value());
    EXPECT_TRUE(DecodePoints("")->empty());
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"four fields of five", std::string(4, '\0')},
        {"a number that runs off the end", std::string("\x00\x00\x00\x00\x80", 5)},
        {"a number beyond 32 bits", std::string("\x80\x80\x80\x80\x10\x00\x00\x00\x00", 9)},
        {"six bytes of continuation", std::string("\x80\x80\x80\x80\x80\x00\x00\x00\x00\x00", 10)},
        {"a point and a bit", std::string(6, '\0')},
    };
    // Every case must be refused as a whole: a field cut short, a last byte with its continuation
    // bit set, a fifth byte of 0x10 whose value lands at bit 32 (4 × 7 = 28, plus 4), a sixth byte
    // where five suffice for 32 bits, and six zero bytes, which are one full point and one byte
    // left over.
    for (const auto& b : broken) {
        EXPECT_FALSE(DecodePoints(b.bytes).has_value()) << b.what;
    }
}

}  // namespace
}  // namespace movra
