/*
 * Checks how PHLX and PMTK sentences are built and parsed. The builders add '$', a two-digit
 * checksum and CRLF, refuse sentences over kMaxSentenceLength, and trace what they build when
 * tracing is on. GetSentenceField, FindThirdField and HexDigitValue take fields and digits back
 * out of received text.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Trace.h"
#include "protocol/Sentence.h"

namespace movra {
namespace {

struct BuildCase {
    const char* family;
    std::string body;
    std::string expected;
};

std::string Build(const BuildCase& c) {
    // Any family other than "PMTK" goes to the PHLX builder.
    return std::string(c.family) == "PMTK" ? BuildPmtkSentence(c.body) : BuildPhlxSentence(c.body);
}

TEST(SentenceTest, BuildersWriteChecksumAndLineEnd) {
    // Each expected checksum is the XOR of the characters after '$' up to the first '*'. For
    // example, "PHLX81" gives 0x05, hence "*05" in the last case.
    const BuildCase cases[] = {
        {"PHLX", "810", "$PHLX810*35\r\n"},
        {"PMTK", "182,2,8", "$PMTK182,2,8*33\r\n"},
        {"PHLX", "900,902,3", "$PHLX900,902,3*3D\r\n"},
        // A '$' in the body contributes nothing to the checksum.
        {"PHLX", "8$10", "$PHLX8$10*35\r\n"},
        // The checksum stops at the first '*'.
        {"PHLX", "81*0", "$PHLX81*0*05\r\n"},
    };
    for (const BuildCase& c : cases) {
        EXPECT_EQ(Build(c), c.expected) << c.body;
    }
    // '$' + "PHLX" + "810" + "*35" + CRLF makes 13 characters.
    EXPECT_EQ(BuildPhlxSentence("810").size(), 13u);
    EXPECT_EQ(BuildProductQuery(), "$PTSI000,TSI*4C\r\n");
}

TEST(SentenceTest, SentenceOverTheLimitIsNotBuilt) {
    // "$PHLX" + body + "*XX\r\n": a 117-character body makes exactly 127.
    EXPECT_EQ(BuildPhlxSentence(std::string(117, '1')).size(), kMaxSentenceLength);
    // One character over the limit gives an empty string, not a cut-down sentence.
    EXPECT_EQ(BuildPhlxSentence(std::string(118, '1')), "");
    EXPECT_EQ(BuildPmtkSentence(std::string(500, '1')), "");
}

TEST(SentenceTest, BuildersTraceLabelAndSentence) {
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    BuildProductQuery();
    BuildPhlxSentence("810");
    const std::string traced = ::testing::internal::GetCapturedStderr();
    // Switched off only after the capture ends, so later tests write nothing to stderr.
    SetTraceEnabled(false);
    // Only the product query traces a label line first, and each traced sentence gets one more
    // CRLF after its own.
    EXPECT_EQ(traced,
              "[PC]==>[DEVICE] : READ PRODUCT\r\n$PTSI000,TSI*4C\r\n\r\n"
              "$PHLX810*35\r\n\r\n");
}

TEST(SentenceTest, FieldsEndAtCommaAndStar) {
    const std::string package = "$PHLX902,1,512,1A2B3C4D*5E\r\n";
    const struct {
        std::string sentence;
        int n;
        std::string expected;
    } cases[] = {
        {package, 0, "$PHLX902"},
        {package, 1, "1"},
        {package, 2, "512"},
        {package, 3, "1A2B3C4D"},
        {package, 4, ""},  // "5E" lies after the '*'
        {"$PHLX601,3*24\r\n", 1, "3"},
        {"$PHLX601,3*24\r\n", 2, ""},
        {"$PHLX601,,7*00\r\n", 1, ""},
        {"$PHLX601,,7*00\r\n", 2, "7"},
        {"", 0, ""},
        {"", 3, ""},
        {package, -1, ""},
        {std::string("$PHLX852,AB\0CD,1*00", 19), 1, "AB"},  // text ends at a NUL
        {"$PHLX852," + std::string(300, 'M') + "*00\r\n", 1, std::string(kMaxFieldLength, 'M')},
    };
    // Field 0 keeps the leading '$' and the name. An index that is negative or past the last field
    // gives "", and a longer field is cut to kMaxFieldLength.
    for (const auto& c : cases) {
        EXPECT_EQ(GetSentenceField(c.sentence, c.n), c.expected) << c.sentence << " field " << c.n;
    }
}

TEST(SentenceTest, ThirdFieldIsFoundOnlyBeforeTheStar) {
    const std::string data = "$PMTK182,8,00000000,0A0B0C*12\r\n";
    // The offset points just after the third comma, where "0A0B0C" begins.
    ASSERT_TRUE(FindThirdField(data).has_value());
    EXPECT_EQ(data.substr(*FindThirdField(data), 6), "0A0B0C");
    // A '*' before the third comma ends the search.
    EXPECT_FALSE(FindThirdField("$PMTK182,8*,00,0A0B\r\n").has_value());
    EXPECT_FALSE(FindThirdField("$PMTK182,8,00").has_value());
    EXPECT_FALSE(FindThirdField("").has_value());
}

TEST(SentenceTest, HexDigitValueKnowsOnlyUpperCase) {
    // Lowercase and non-hex characters give 0, the same value as the digit '0'.
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 0},
                                          {'f', 0}, {'G', 0}, {'*', 0},  {'\0', 0}, {',', 0}};
    for (const auto& [c, value] : cases) {
        EXPECT_EQ(HexDigitValue(c), value) << c;
    }
}

}  // namespace
}  // namespace movra
