#include <gtest/gtest.h>

#include "emulator/LinePacer.h"

namespace movra::emulator {
namespace {

using std::chrono::milliseconds;

// Times on a clock of our own: the pacer only ever sees what it is given.
const LinePacer::Clock::time_point kStart{};

TEST(LinePacerTest, ABusyLineEarnsTenBitsPerByte) {
    LinePacer pacer(115200);  // 11520 bytes a second
    pacer.Tick(kStart, true);
    EXPECT_EQ(pacer.Allowance(999), 0u);
    pacer.Tick(kStart + milliseconds(10), true);
    EXPECT_EQ(pacer.Allowance(999), 115u);
    pacer.Spend(100);
    pacer.Tick(kStart + milliseconds(11), true);
    EXPECT_EQ(pacer.Allowance(999), 26u);  // 15.2 left, 11.52 more
}

TEST(LinePacerTest, AnIdleLineSavesNothingAndABusyOneCatchesUpAtMost20Ms) {
    LinePacer pacer(38400);  // 3840 bytes a second
    pacer.Tick(kStart, false);
    pacer.Tick(kStart + milliseconds(1000), false);
    EXPECT_EQ(pacer.Allowance(999), 0u);
    // A reply after the pause: the first turn only notices the line is busy.
    pacer.Tick(kStart + milliseconds(1001), true);
    EXPECT_EQ(pacer.Allowance(999), 3u);
    // A serving thread that was held up long gets 20 ms worth, no more.
    pacer.Tick(kStart + milliseconds(1500), true);
    EXPECT_EQ(pacer.Allowance(999), 76u);
}

TEST(LinePacerTest, AVerySlowLineStillSendsAByteAtATime) {
    LinePacer pacer(300);  // 30 bytes a second: 20 ms earn 0.6 bytes
    pacer.Tick(kStart, true);
    pacer.Tick(kStart + milliseconds(500), true);
    EXPECT_EQ(pacer.Allowance(999), 1u);
}

TEST(LinePacerTest, AnUnpacedLineSendsWhatItIsOffered) {
    LinePacer pacer(0);
    EXPECT_FALSE(pacer.Paced());
    pacer.Tick(kStart, false);
    EXPECT_EQ(pacer.Allowance(65536), 65536u);
    pacer.Spend(65536);
    EXPECT_EQ(pacer.Allowance(65536), 65536u);
    EXPECT_EQ(pacer.WaitMs(true), 20);

    pacer.SetBaud(9600);
    EXPECT_TRUE(pacer.Paced());
    EXPECT_EQ(pacer.WaitMs(true), 1);
    EXPECT_EQ(pacer.WaitMs(false), 20);
}

}  // namespace
}  // namespace movra::emulator
