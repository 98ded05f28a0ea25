/*
 * Tests TransferBarText, which builds a 16-character bar, a percentage, done/total in binary
 * units, a rate and the time left. The cases pin the rounding: percentage and bar length are
 * truncated, the time left is rounded up, and the rate shows "--" when the total is 0 or too
 * little time has passed.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/ProgressBar.h"
#include "tests/support/DecimalCommaLocale.h"

namespace movra::cli {
namespace {

TEST(ProgressBarTest, BarPercentBytesRateAndTimeLeft) {
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        double elapsed;
        const char* text;
    };
    // Trace of the second case: 14336/30052 is 47.7%, shown as 47 with 7 of 16 marks (7.6
    // truncated). The rate is 14336 / 1.25 = 11468.8 B/s, or 11.2 KiB/s. The 15716 bytes left take
    // 1.37 s, shown as 00:02.
    const Case cases[] = {
        {0, 30052, 0.0, "[................]   0%  0.0/29.3 KiB  -- B/s  --:-- 남음"},
        {14336, 30052, 1.25, "[#######.........]  47%  14.0/29.3 KiB  11.2 KiB/s  00:02 남음"},
        {30052, 30052, 2.0, "[################] 100%  29.3/29.3 KiB  14.7 KiB/s  00:00 남음"},
        // A full memory at 115200 bit/s: half of it after twelve minutes.
        {8388608, 16777216, 728.2, "[########........]  50%  8.0/16.0 MiB  11.2 KiB/s  12:09 남음"},
        {1000, 16777216, 10.0, "[................]   0%  0.0/16.0 MiB  100 B/s  46:36:03 남음"},
        {512, 1000, 1.0, "[########........]  51%  512/1000 B  512 B/s  00:01 남음"},
        // Nothing announced yet, or too early to tell the rate.
        {0, 0, 3.0, "[................]   0%  0/0 B  -- B/s  --:-- 남음"},
        {2048, 4096, 0.2, "[########........]  50%  2.0/4.0 KiB  -- B/s  --:-- 남음"},
        // More than was announced: full, nothing left.
        {5000, 4096, 1.0, "[################] 100%  4.9/4.0 KiB  4.9 KiB/s  00:00 남음"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransferBarText(c.done, c.total, c.elapsed), c.text)
            << c.done << "/" << c.total << " after " << c.elapsed << " s";
    }
}

// The locale is restored right after the call, so only TransferBarText runs under the decimal
// comma; the text must still use a point.
TEST(ProgressBarTest, NumbersIgnoreADecimalCommaLocale) {
    movra::testing::DecimalCommaLocale comma(LC_NUMERIC);
    MOVRA_NEED_DECIMAL_COMMA(comma);
    const std::string text = TransferBarText(14336, 30052, 1.25);
    comma.Restore();
    EXPECT_EQ(text, "[#######.........]  47%  14.0/29.3 KiB  11.2 KiB/s  00:02 남음");
}

}  // namespace
}  // namespace movra::cli
