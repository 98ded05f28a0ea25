#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tracks/Geodesy.h"

namespace movra {
namespace {

// Reference values computed independently from the projection formulas with
// their literals, in double precision (python3):
//
//   import math
//   PI = 3.14159265358979
//   a = 6378137.0; b = 6356752.3142
//   k0 = 0.9996; lam0 = 2.22529479629277; phi0 = 0.663225115757845
//   FN = 2000000.0; FE = 1000000.0
//   es = 1.0 - (b / a) ** 2
//   e0 = 1.0 - 0.25 * es * (1.0 + es / 64.0 * (3.0 + 1.25 * es))
//   e1 = 0.375 * es * (1.0 + 0.25 * es * (1.0 + 0.46875 * es))
//   e2 = 0.05859375 * es * es * (1.0 + 0.75 * es)
//   e3 = es ** 3 * 35.0 / 3072.0
//   def M(p): return a * (e0 * p - e1 * math.sin(2 * p) + e2 * math.sin(4 * p) - e3 * math.sin(6 *
//   p)) ml0 = M(phi0) eps = es / (1.0 - es) def tm(lon, lat):
//       lam = lon * PI / 180.0; phi = lat * PI / 180.0
//       dl = lam - lam0; A = math.cos(phi) * dl; C = eps * math.cos(phi) ** 2
//       T = math.tan(phi) ** 2; N = a / math.sqrt(1.0 - es * math.sin(phi) ** 2)
//       x = k0 * N * A * (1 + A * A / 6 * (1 - T + C + A * A / 20 * (5 - 18 * T + T * T + 72 * C
//           - 58 * eps))) + FE
//       y = k0 * (M(phi) - ml0 + N * math.tan(phi) * (A * A * (0.5 + A * A / 24 * (5 - T + 9 * C
//           + 4 * C * C + A * A / 30 * (61 - 58 * T + T * T + 600 * C - 330 * eps))))) + FN
//       return x, y
//   print("%.4f %.4f" % tm(126.978, 37.5665))
struct GridCase {
    const char* place;
    double lon;
    double lat;
    double easting;
    double northing;
};

const GridCase kGridCases[] = {
    {"grid origin", 127.5, 38.0, 1000000.0000, 2000000.0000},
    {"Seoul City Hall", 126.978, 37.5665, 953901.1653, 1952032.0048},
    {"Busan", 129.0756, 35.1796, 1143467.3797, 1688281.4862},
    {"Jeju", 126.5312, 33.4996, 910010.5457, 1501278.9976},
    {"Ulleungdo", 130.9057, 37.4844, 1301139.0799, 1948245.6384},
    {"Baengnyeongdo", 124.7106, 37.9697, 754973.6630, 2000309.3956},
    {"Sokcho", 128.5918, 38.207, 1095588.4253, 2023530.8589},
};

CoordinateConverter UtmK() {
    CoordinateConverter converter;
    EXPECT_TRUE(converter.SetSource(CoordinateConverter::kWgs84, CoordinateConverter::kGeographic));
    EXPECT_TRUE(converter.SetTarget(CoordinateConverter::kWgs84, CoordinateConverter::kUtmK));
    return converter;
}

TEST(GeodesyTest, ProjectsAcrossKoreaToWithinAMillimetreOfTheReference) {
    const CoordinateConverter converter = UtmK();
    for (const GridCase& c : kGridCases) {
        double x = 0.0;
        double y = 0.0;
        converter.Convert(c.lon, c.lat, x, y);
        EXPECT_NEAR(x, c.easting, 0.001) << c.place;
        EXPECT_NEAR(y, c.northing, 0.001) << c.place;
    }
}

TEST(GeodesyTest, ProjectTmTakesRadiansWithTheProgramsPi) {
    const CoordinateConverter converter = UtmK();
    double x = 0.0;
    double y = 0.0;
    converter.ProjectTM(126.978 * kPi / 180.0, 37.5665 * kPi / 180.0, x, y);
    EXPECT_NEAR(x, 953901.1653, 0.001);
    EXPECT_NEAR(y, 1952032.0048, 0.001);
}

TEST(GeodesyTest, StepDistancesOnTheGrid) {
    const CoordinateConverter converter = UtmK();
    // 0.001° of latitude on the central meridian: tm(127.5, 38.001) above gives a
    // northing of 2000110.9523, i.e. about 111 m at scale 0.9996.
    EXPECT_NEAR(GridDistance(converter, 127.5, 38.0, 127.5, 38.001), 110.9523, 0.001);
    EXPECT_EQ(GridDistance(converter, 126.978, 37.5665, 126.978, 37.5665), 0.0);
}

// The conversion of a track keeps the terms of the last latitude; every
// number must still be the plain conversion's, bit for bit, or saved distances
// would change. Runs of one latitude (standing, driving due east or west), a
// latitude met again after others, and the two zeros, which the sine tells
// apart.
TEST(GeodesyTest, ConversionInOrderGivesThePlainConversionsBits) {
    const CoordinateConverter converter = UtmK();
    struct Fix {
        double lon;
        double lat;
    };
    std::vector<Fix> fixes = {
        {126.978, 37.5665}, {126.979, 37.5665}, {126.980, 37.5665}, {126.980, 37.5666},
        {126.980, 37.5666}, {126.981, 37.5665}, {127.5, 38.0},      {124.7106, 37.9697},
        {127.0, 0.0},       {127.0, -0.0},      {127.0, 0.0},       {129.0756, 35.1796},
    };
    // And a stretch of float positions as a log gives them, every latitude
    // repeated a few times.
    for (int i = 0; i < 300; ++i) {
        fixes.push_back({static_cast<double>(127.0f + 0.0001f * static_cast<float>(i)),
                         static_cast<double>(37.5f + 0.00003f * static_cast<float>(i / 3))});
    }
    CoordinateConverter::LatitudeMemo memo;
    for (const Fix& fix : fixes) {
        double plainX = 0.0;
        double plainY = 0.0;
        converter.Convert(fix.lon, fix.lat, plainX, plainY);
        double x = 0.0;
        double y = 0.0;
        converter.Convert(fix.lon, fix.lat, x, y, memo);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(plainX))
            << fix.lon << " " << fix.lat;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(y), std::bit_cast<std::uint64_t>(plainY))
            << fix.lon << " " << fix.lat;
    }

    CoordinateConverter geographic;
    ASSERT_TRUE(
        geographic.SetTarget(CoordinateConverter::kWgs84, CoordinateConverter::kGeographic));
    CoordinateConverter::LatitudeMemo geographicMemo;
    double x = 0.0;
    double y = 0.0;
    geographic.Convert(127.25, 37.75, x, y, geographicMemo);
    EXPECT_EQ(x, 127.25);
    EXPECT_EQ(y, 37.75);
}

TEST(GeodesyTest, UnknownEllipsoidOrSystemIsRefusedAndChangesNothing) {
    CoordinateConverter converter = UtmK();
    EXPECT_FALSE(converter.SetTarget(2, CoordinateConverter::kUtmK));
    EXPECT_FALSE(converter.SetTarget(CoordinateConverter::kWgs84, 5));
    EXPECT_FALSE(converter.SetSource(0, CoordinateConverter::kGeographic));
    EXPECT_FALSE(converter.SetSource(CoordinateConverter::kWgs84, CoordinateConverter::kUtmK));
    double x = 0.0;
    double y = 0.0;
    converter.Convert(127.5, 38.0, x, y);
    EXPECT_NEAR(x, 1000000.0, 0.001);
    EXPECT_NEAR(y, 2000000.0, 0.001);

    CoordinateConverter geographic;
    ASSERT_TRUE(
        geographic.SetTarget(CoordinateConverter::kWgs84, CoordinateConverter::kGeographic));
    geographic.Convert(127.25, 37.75, x, y);
    EXPECT_EQ(x, 127.25);
    EXPECT_EQ(y, 37.75);
}

}  // namespace
}  // namespace movra
