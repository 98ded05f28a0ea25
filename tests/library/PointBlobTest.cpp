#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/PointBlob.h"

namespace movra {
namespace {

TEST(PointBlobTest, TwentyLittleEndianBytesAPointFieldByField) {
    const std::vector<TrackPoint> points = {{0x01020304, 1.0f, -2.0f, 0.5f, 100.0f, 7.0f}};
    const std::string blob = EncodePoints(points);
    ASSERT_EQ(blob.size(), kStoredPointBytes);
    const std::string expected(
        "\x04\x03\x02\x01"   // time
        "\x00\x00\x80\x3f"   // 1.0f
        "\x00\x00\x00\xc0"   // -2.0f
        "\x00\x00\x00\x3f"   // 0.5f
        "\x00\x00\xc8\x42",  // 100.0f
        20);
    EXPECT_EQ(blob, expected);
}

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
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.*field),
                      std::bit_cast<std::uint32_t>(b.*field))
                << i;
        }
    }
}

TEST(PointBlobTest, NoPointsAndBrokenLengths) {
    EXPECT_EQ(EncodePoints({}), "");
    ASSERT_TRUE(DecodePoints("").has_value());
    EXPECT_TRUE(DecodePoints("")->empty());
    EXPECT_FALSE(DecodePoints(std::string(19, '\0')).has_value());
    EXPECT_FALSE(DecodePoints(std::string(41, '\0')).has_value());
}

}  // namespace
}  // namespace movra
