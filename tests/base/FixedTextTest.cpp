// The fixed-point texts must be printf's, digit for digit: the CSV columns,
// the track texts and the map calls were always written with "%.6f", "%.3f"
// and "%.09lf", and files written before must compare equal with files
// written now. The reference is the C library's snprintf in the C locale.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "base/FixedText.h"

namespace movra {
namespace {

std::string Printf(double value, int decimals) {
    char buffer[kFixedTextRoom + 16];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Compares one value at every count of decimals the program uses and a few more.
void ExpectPrintfDigits(double value) {
    for (int decimals : {0, 1, 2, 3, 6, 7, 9, 12, 17}) {
        ASSERT_EQ(FixedText(value, decimals), Printf(value, decimals))
            << "value bits 0x" << std::hex << std::bit_cast<std::uint64_t>(value) << std::dec
            << ", " << decimals << " decimals";
    }
}

TEST(FixedTextTest, KnownTextsOfThePointsAndTracks) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        // Stored floats print their exact value, not the decimal that was read.
        {static_cast<double>(37.5665f), 6, "37.566502"},
        {static_cast<double>(126.978f), 6, "126.977997"},
        {static_cast<double>(127.1f), 9, "127.099998474"},
        {37.5, 9, "37.500000000"},
        {123 / 10.0, 6, "12.300000"},
        {13553.29 / 1000.0, 3, "13.553"},
        // Exact ties go to the even digit: 1/128 * 10^6 = 7812.5.
        {0.0078125, 6, "0.007812"},
        {0.0234375, 6, "0.023438"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.0625, 3, "0.062"},  // 62.5
        {0.1875, 3, "0.188"},  // 187.5
        {-0.0625, 3, "-0.062"},
        // The sign stays when the value rounds to zero, as printf keeps it.
        {-0.0, 6, "-0.000000"},
        {-1e-9, 6, "-0.000000"},
        {0.0, 6, "0.000000"},
        {1e-300, 6, "0.000000"},
        {std::numeric_limits<double>::denorm_min(), 9, "0.000000000"},
        {-4294967296.0, 6, "-4294967296.000000"},
        {1e20, 3, "100000000000000000000.000"},
        {std::numeric_limits<double>::infinity(), 6, "inf"},
        {-std::numeric_limits<double>::infinity(), 6, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), 6, "-nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value;
        EXPECT_EQ(FixedText(c.value, c.decimals), Printf(c.value, c.decimals)) << c.value;
    }
}

TEST(FixedTextTest, DecimalsOutsideTheRangeAreClamped) {
    EXPECT_EQ(FixedText(1.25, -3), "1");
    EXPECT_EQ(FixedText(0.1, 60), Printf(0.1, 40));
}

TEST(FixedTextTest, ValuesOfEveryMagnitudeAndEveryTieGiveTheDigitsOfPrintf) {
    for (double value : {0.0,
                         -0.0,
                         1.0,
                         -1.0,
                         0.5,
                         0.05,
                         0.005,
                         0.0005,
                         0.00005,
                         0.000005,
                         0.0000005,
                         0.00000005,
                         0.000000005,
                         0.0000000005,
                         9.9999995,
                         0.9999995,
                         999999.9999995,
                         17592186044415.5,
                         17592186044416.0,
                         35184372088832.0,
                         4503599627370495.5,
                         9007199254740993.0,
                         std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::lowest()}) {
        ExpectPrintfDigits(value);
        ExpectPrintfDigits(-value);
    }
    // Every multiple of a power of two that ties at some count of decimals:
    // odd / 2^k is a tie at k - 1 decimals and below (x 10^d has a half).
    for (int k = 1; k <= 40; ++k) {
        for (std::int64_t odd = 1; odd < 4000; odd += 2) {
            ExpectPrintfDigits(std::ldexp(static_cast<double>(odd), -k));
            ExpectPrintfDigits(std::ldexp(static_cast<double>(odd + 1000000), -k));
        }
    }
}

TEST(FixedTextTest, RandomFloatsAndDoublesGiveTheDigitsOfPrintf) {
    std::mt19937_64 random(20240513);
    // Points: floats widened (positions, heights, speeds), then tenths.
    for (int i = 0; i < 50000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        const auto f = std::bit_cast<float>(bits);
        ExpectPrintfDigits(static_cast<double>(f));
        ExpectPrintfDigits(static_cast<double>(f) / 10.0);
    }
    // Any double, and doubles of the sizes a track has (degrees, metres).
    std::uniform_real_distribution<double> degrees(-180.0, 180.0);
    for (int i = 0; i < 20000; ++i) {
        ExpectPrintfDigits(std::bit_cast<double>(random()));
        ExpectPrintfDigits(degrees(random));
    }
}

}  // namespace
}  // namespace movra
