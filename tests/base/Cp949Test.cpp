#include <gtest/gtest.h>

#include <string>

#include "base/Cp949.h"

namespace movra {
namespace {

TEST(Cp949Test, KoreanTextRoundTrips) {
    const std::string text = "출퇴근용 거래처 방문, 서울";
    const std::string bytes = Utf8ToCp949(text);
    EXPECT_EQ(bytes.substr(0, 2), "\xC3\xE2");  // 출
    EXPECT_EQ(Cp949ToUtf8(bytes), text);
}

TEST(Cp949Test, UnmappableAndBrokenInputIsReplacedNotDropped) {
    EXPECT_EQ(Utf8ToCp949("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");                                  // an emoji has no CP949 form
    EXPECT_EQ(Cp949ToUtf8("a\xB0"), "a\xEF\xBF\xBD");  // a lead byte cut off at the end
}

TEST(Cp949Test, CutsNeverSplitACharacter) {
    const std::string bytes = Utf8ToCp949("가나다");  // six bytes
    EXPECT_EQ(CutCp949(bytes, 5), bytes.substr(0, 4));
    EXPECT_EQ(CutCp949(bytes, 6), bytes);
    EXPECT_EQ(CutUtf8("가나", 5), "가");
    EXPECT_EQ(CutUtf8("ab", 5), "ab");
}

}  // namespace
}  // namespace movra
