// The settings that came after the Windows program: how their values read,
// their defaults, and that none of them reaches the settings record, whose
// bytes are the head of every .dat file.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/ExtendedSettings.h"
#include "tests/support/FileTestSupport.h"

namespace movra {
namespace {

using testing_support::ScratchDir;
using testing_support::WriteBytes;

// ParseTrackSplit ignores surrounding whitespace and letter case but accepts only the exact word
// "stop"; anything else, including "stops" and empty text, gives Time.
TEST(ExtendedSettingsTest, ValuesReadAsTheyAreMeant) {
    const struct {
        const char* text;
        TrackSplitMode mode;
    } splits[] = {{"stop", TrackSplitMode::Stop},  {" STOP\t", TrackSplitMode::Stop},
                  {"time", TrackSplitMode::Time},  {"", TrackSplitMode::Time},
                  {"stops", TrackSplitMode::Time}, {"정차", TrackSplitMode::Time}};
    for (const auto& s : splits) {
        EXPECT_EQ(ParseTrackSplit(s.text), s.mode) << s.text;
    }
    const struct {
        const char* text;
        std::int32_t seconds;
    } stops[] = {{"300", 300}, {"120s", 120}, {" 1", 1}, {"0", 300},
                 {"", 300},    {"-5", 300},   {"x", 300}};
    // The leading number is taken ("120s" gives 120, " 1" gives 1); zero, negative, empty or
    // non-numeric text falls back to 300.
    for (const auto& s : stops) {
        EXPECT_EQ(ParseStopTime(s.text), s.seconds) << s.text;
    }
    const struct {
        const char* text;
        std::int32_t seconds;
    } marks[] = {{"120", 120}, {"600", 600}, {" 30s", 30}, {"0", 120}, {"", 120}, {"-1", 120}};
    // The same rule as the stop time, except that the fallback here is 120.
    for (const auto& m : marks) {
        EXPECT_EQ(ParseStopMarkTime(m.text), m.seconds) << m.text;
    }
    // Of the values tried, only "1" turns automatic usage on.
    EXPECT_TRUE(ParseAutoUsage("1"));
    EXPECT_FALSE(ParseAutoUsage("0"));
    EXPECT_FALSE(ParseAutoUsage(""));
    EXPECT_FALSE(ParseAutoUsage("on"));

    const struct {
        const char* text;
        bool on;
    } libraries[] = {{"1", true},   {"", true},    {"0", false}, {" 0", false},
                     {"00", false}, {"yes", true}, {"2", true}};
    // The library stays on unless the value reads as zero ("0", " 0", "00"); empty and other text
    // keep it on.
    for (const auto& l : libraries) {
        EXPECT_EQ(ParseLibraryEnabled(l.text), l.on) << l.text;
    }
    const struct {
        const char* text;
        int month;
    } months[] = {{"1", 1}, {"4", 4}, {"12", 12}, {"13", 1}, {"0", 1}, {"", 1}, {"x", 1}};
    for (const auto& m : months) {
        // Months 1 through 12 are kept; anything out of range, empty or non-numeric gives 1.
        EXPECT_EQ(ParseBusinessYearStart(m.text), m.month) << m.text;
    }
    // Only "individual", in any case and with surrounding whitespace trimmed, gives Individual;
    // all other text, including empty text, gives Corporation.
    EXPECT_EQ(ParseTaxpayer("individual"), Taxpayer::Individual);
    EXPECT_EQ(ParseTaxpayer(" Individual "), Taxpayer::Individual);
    EXPECT_EQ(ParseTaxpayer("corporation"), Taxpayer::Corporation);
    EXPECT_EQ(ParseTaxpayer("개인"), Taxpayer::Corporation);
    EXPECT_EQ(ParseTaxpayer(""), Taxpayer::Corporation);
}

TEST(ExtendedSettingsTest, ReadFromTheSettingsFileWithTheirDefaults) {
    ScratchDir dir;
    const std::string path = dir.File("Setting.ini");
    // A file that does not exist yields exactly the default-constructed settings, whose split is
    // Time with 300 seconds.
    EXPECT_EQ(LoadExtendedSettings(SettingsFile(path)), ExtendedSettings{});
    EXPECT_EQ(ExtendedSettings{}.split, (TrackSplit{TrackSplitMode::Time, 300}));

    // CP949, as the settings dialog writes it; keys in any case.
    WriteBytes(path,
               "[]\r\nEMPOLYEE_NAME=-\r\ncorp_name=(\xC1\xD6)\xB8\xF0\xBA\xEA\xB6\xF3\r\n"
               "BIZ_REG_NUM=123-45-67890\r\nDEPARTMENT=\xBF\xB5\xBE\xF7\xBA\xCE\r\n"
               "CAR_MODEL=\xBD\xEE\xB3\xAA\xC5\xB8\r\nCAR_NUMBER=12\xB0\xA1 3456\r\n"
               "ODOMETER_START=12,345.6\r\nTRACK_SPLIT=stop\r\nTRACK_STOP_TIME=240\r\n"
               "AUTO_USAGE=1\r\n");
    // The file is written in CP949 with keys in mixed case (corp_name); each value must come back
    // as the UTF-8 string expected below, and keys the file leaves out keep their defaults.
    const ExtendedSettings read = LoadExtendedSettings(SettingsFile(path));
    EXPECT_EQ(read.vehicle.corpName, "(주)모브라");
    EXPECT_EQ(read.vehicle.bizRegNum, "123-45-67890");
    EXPECT_EQ(read.vehicle.department, "영업부");
    EXPECT_EQ(read.vehicle.carModel, "쏘나타");
    EXPECT_EQ(read.vehicle.carNumber, "12가 3456");
    EXPECT_EQ(read.vehicle.odometerStart, "12,345.6");
    EXPECT_EQ(read.split, (TrackSplit{TrackSplitMode::Stop, 240}));
    EXPECT_TRUE(read.autoUsage);
    EXPECT_TRUE(read.libraryEnabled);
    EXPECT_EQ(read.libraryPath, "");
    EXPECT_EQ(read.businessYearStart, 1);
    EXPECT_EQ(read.taxpayer, Taxpayer::Corporation);

    // Rewrites the same path with only the library, year, taxpayer and stop mark keys.
    WriteBytes(path,
               "[]\r\nLIBRARY=0\r\nLIBRARY_PATH=trips/\xB3\xBB\xC2\xF7.sqlite\r\n"
               "BUSINESS_YEAR_START=4\r\nTAXPAYER=individual\r\nSTOP_MARK_TIME=300\r\n");
    const ExtendedSettings library = LoadExtendedSettings(SettingsFile(path));
    EXPECT_EQ(library.stopMarkTime, 300);
    // The default stop mark time is 120, while the file above sets 300.
    EXPECT_EQ(ExtendedSettings{}.stopMarkTime, 120);
    EXPECT_FALSE(library.libraryEnabled);
    EXPECT_EQ(library.libraryPath, "trips/내차.sqlite");
    EXPECT_EQ(library.businessYearStart, 4);
    EXPECT_EQ(library.taxpayer, Taxpayer::Individual);
}

// The second file adds every extended key on top of the same common lines; both the loaded records
// and their kSize-byte serializations must still be identical.
TEST(ExtendedSettingsTest, TheSettingsRecordAndSoTheDatHeadDoNotChange) {
    ScratchDir dir;
    const std::string before = dir.File("before.ini");
    const std::string after = dir.File("after.ini");
    const std::string common = "[]\r\nEMPOLYEE_NAME=A\r\nTRACK_CUT_TIME=1800\r\n";
    WriteBytes(before, common);
    WriteBytes(after, common +
                          "CORP_NAME=X\r\nODOMETER_START=5\r\nTRACK_SPLIT=stop\r\n"
                          "TRACK_STOP_TIME=60\r\nAUTO_USAGE=1\r\nLIBRARY=0\r\n"
                          "LIBRARY_PATH=/x.sqlite\r\nBUSINESS_YEAR_START=4\r\n"
                          "TAXPAYER=individual\r\n");
    SettingsRecord a;
    SettingsRecord b;
    SettingsFile(before).Load(a);
    SettingsFile(after).Load(b);
    EXPECT_EQ(a, b);
    // Zero-initialized, so any byte that Write leaves untouched still compares equal.
    std::array<std::uint8_t, SettingsRecord::kSize> headA{};
    std::array<std::uint8_t, SettingsRecord::kSize> headB{};
    a.Write(headA.data());
    b.Write(headB.data());
    EXPECT_EQ(headA, headB);
}

}  // namespace
}  // namespace movra
