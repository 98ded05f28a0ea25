// The emulator's MediaTek memory images, read back by the program's decoder:
// the fixes that went in must come out, field for field, in both layouts.

#include <gtest/gtest.h>

#include <string>

#include "base/ByteOrder.h"
#include "emulator/DemoDrive.h"
#include "emulator/MtkImage.h"
#include "protocol/MtkDecoder.h"
#include "tests/emulator/ExpectedRecords.h"

namespace movra {
namespace {

using emulator::Fix;
using emulator::FixList;
using emulator::MtkImageOptions;
using emulator::MtkLayout;
using emulator::Zi770Star;

using testing::Expected;
using testing::ExpectedAll;

const char* ModelOf(MtkLayout layout) {
    // Every layout other than Zi770 is decoded as the DIV3000 model.
    return layout == MtkLayout::Zi770 ? "ZI-770" : "DIV3000";
}

// Long enough for several sectors in either layout.
FixList LongDrive() {
    emulator::DemoDriveOptions options;
    // A fixed seed keeps the drive, and so every expected record, the same on each run.
    options.seed = 11;
    options.trips = 8;
    options.fixIntervalSeconds = 1;
    return emulator::MakeDemoDrive(options);
}

struct RoundTripCase {
    const char* name;
    MtkLayout layout;
    Zi770Star star;
};

class MtkRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(MtkRoundTripTest, DecodingGivesBackTheFixes) {
    const FixList fixes = LongDrive();
    MtkImageOptions options;
    options.layout = GetParam().layout;
    options.star = GetParam().star;
    // Halfway through the drive the format changes, so decoding must follow a format switch in
    // mid-log.
    options.formatChangeAt = fixes.size() / 2;
    const emulator::MtkImage image = emulator::BuildMtkImage(fixes, options);

    ASSERT_GE(image.bytes.size(), 3 * kMtkSectorSize) << "the drive should fill several sectors";
    // With padTo left unset, the image ends where the data ends.
    EXPECT_EQ(image.usedBytes, image.bytes.size());
    EXPECT_EQ(image.records, fixes.size());

    const auto decoded =
        DecodeLogMemory(image.bytes, FindLoggerModel(ModelOf(options.layout)), nullptr);
    ASSERT_EQ(decoded.size(), fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        // ASSERT stops at the first mismatching fix instead of reporting every later one.
        ASSERT_EQ(decoded[i], Expected(fixes[i])) << "fix " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MtkRoundTripTest,
    ::testing::Values(RoundTripCase{"Div3000", MtkLayout::Div3000, Zi770Star::Always},
                      RoundTripCase{"Zi770Star", MtkLayout::Zi770, Zi770Star::Always},
                      RoundTripCase{"Zi770NoStar", MtkLayout::Zi770, Zi770Star::Never},
                      RoundTripCase{"Zi770Mixed", MtkLayout::Zi770, Zi770Star::Alternate}),
    [](const auto& param) { return std::string(param.param.name); });

// The values where a careless inverse of the device's conversion rules goes
// wrong: tenths that need the next unit up, heights just below a whole metre,
// negative heights, the fast end of the speed range.
TEST(MtkImageTest, ConversionEdgesRoundTrip) {
    FixList fixes;
    const double speeds[] = {0.0, 0.1, 0.7, 1.0, 12.34, 36.0, 99.9, 123.4, 250.0, 6553.5};
    const double heights[] = {0.0, 0.99, 1.0, -0.5, -12.75, 44.9999999, 123.4, 8848.9, 32767.0};
    std::int64_t t = 1715555400;
    for (const double s : speeds) {
        for (const double h : heights) {
            // There are 10 speeds times 9 heights, giving 90 fixes one second apart. Expected
            // values include 12.34 km/h → 123, 6553.5 → 65535 (the uint16 top), -0.5 m → 0, -12.75
            // → -12 and 44.9999999 → 44, since heights are truncated toward zero.
            fixes.push_back({t++, 37.5 + s / 1000, 127.0 - h / 100000, h, s, false});
        }
    }
    for (const MtkLayout layout : {MtkLayout::Div3000, MtkLayout::Zi770}) {
        MtkImageOptions options;
        options.layout = layout;
        const auto image = emulator::BuildMtkImage(fixes, options);
        const auto decoded =
            DecodeLogMemory(image.bytes, FindLoggerModel(ModelOf(layout)), nullptr);
        ASSERT_EQ(decoded.size(), fixes.size());
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            EXPECT_EQ(decoded[i].speed, Expected(fixes[i]).speed)
                << ModelOf(layout) << " speed " << fixes[i].speedKmh;
            EXPECT_EQ(decoded[i].height, Expected(fixes[i]).height)
                << ModelOf(layout) << " height " << fixes[i].heightM;
        }
    }
}

TEST(MtkImageTest, SectorsHaveHeadersCountsAndPadding) {
    const FixList fixes = LongDrive();
    MtkImageOptions options;
    options.formatChangeAt = fixes.size() / 2;
    // The image is padded out to 16 sectors, leaving a tail of unused bytes.
    options.padTo = 16 * kMtkSectorSize;
    const auto image = emulator::BuildMtkImage(fixes, options);
    ASSERT_EQ(image.bytes.size(), options.padTo);
    ASSERT_LT(image.usedBytes, image.bytes.size());

    std::size_t counted = 0;
    bool formatChanged = false;
    // Only sectors that hold data are walked. The padding after usedBytes is checked separately.
    for (std::size_t s = 0; s * kMtkSectorSize < image.usedBytes; ++s) {
        const std::uint8_t* sector = image.bytes.data() + s * kMtkSectorSize;
        EXPECT_EQ(ReadU32(sector + 508), 0xBBBBBBBBu) << s;
        // A sector starts with its record count (u16) and its format (u32 at offset 2). The counts
        // must add up to the number of fixes.
        counted += ReadU16(sector);
        formatChanged |= ReadU32(sector + 2) == emulator::kMtkDetailedFormat;
    }
    EXPECT_EQ(counted, fixes.size());
    EXPECT_TRUE(formatChanged) << "a later sector header carries the changed format";
    for (std::size_t i = image.usedBytes; i < image.bytes.size(); ++i) {
        ASSERT_EQ(image.bytes[i], 0xFF) << i;
    }
    // The decoder must take nothing from the 0xFF padding.
    EXPECT_EQ(DecodeLogMemory(image.bytes, FindLoggerModel("DIV3000"), nullptr),
              ExpectedAll(fixes));
}

TEST(MtkImageTest, BadChecksumFaultLosesExactlyThatFix) {
    const FixList fixes = emulator::MakeDemoDrive({});
    for (const MtkLayout layout : {MtkLayout::Div3000, MtkLayout::Zi770}) {
        MtkImageOptions options;
        options.layout = layout;
        options.star = Zi770Star::Never;
        options.badChecksumAt = 7;
        const auto image = emulator::BuildMtkImage(fixes, options);
        std::vector<DecodedRecord> expected = ExpectedAll(fixes);
        // Only the record at index 7 is lost. The fixes before and after it must still decode.
        expected.erase(expected.begin() + 7);
        EXPECT_EQ(DecodeLogMemory(image.bytes, FindLoggerModel(ModelOf(layout)), nullptr),
                  expected);
    }
}

TEST(MtkImageTest, NothingLoggedIsNoMemoryInUse) {
    // No fixes gives an empty image, with no sector header and no padding.
    const auto image = emulator::BuildMtkImage({}, {});
    EXPECT_EQ(image.usedBytes, 0u);
    EXPECT_TRUE(image.bytes.empty());
}

}  // namespace
}  // namespace movra
