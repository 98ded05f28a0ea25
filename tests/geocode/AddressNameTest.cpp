/*
 * Checks that ParseAddressName returns the first non-empty string value of an "address_name" key
 * in the order it appears in the text, at any depth, with escapes decoded. It returns "No Data"
 * when there is no such value, or when the whole answer is not one well-formed JSON text with
 * valid UTF-8. A second test checks that a long value is kept up to 1023 characters and then cut
 * between characters, not between bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "geocode/AddressName.h"

namespace movra {
namespace {

// One table row: the name becomes the gtest case name, and `answer` is the raw service text that
// is parsed.
struct AnswerCase {
    const char* name;
    std::string answer;
    std::string expected;
};

// The service's answer to coord2address: documents[0] holds the road address
// (or null) and the lot address, each with its "address_name".
const AnswerCase kAnswers[] = {
    {"RoadAddressComesFirstInTheText",
     R"({"meta":{"total_count":1},"documents":[{"road_address":{"address_name":"서울 강남구 강남대로 396","building_name":""},"address":{"address_name":"서울 강남구 역삼동 825-11"}}]})",
     "서울 강남구 강남대로 396"},
    // Sorted keys would put "address" first; the text's order decides.
    {"DocumentOrderNotKeyOrder",
     R"({"documents":[{"road_address":{"address_name":"B road"},"address":{"address_name":"A lot"}}]})",
     "B road"},
    {"NullRoadAddressGivesTheLotAddress",
     R"({"documents":[{"road_address":null,"address":{"address_name":"경기 성남시 분당구 정자동 178-1"}}]})",
     "경기 성남시 분당구 정자동 178-1"},
    {"FullStopBracesColonsAndCommasAreKept",
     R"({"documents":[{"address":{"address_name":"1600 Amphitheatre Pkwy. {Bldg: 4}, Mtn. View"}}]})",
     "1600 Amphitheatre Pkwy. {Bldg: 4}, Mtn. View"},
    {"EscapesAreDecoded",
     R"({"documents":[{"address":{"address_name":"\uc11c\uc6b8 \"A\" \\ B"}}]})",
     "서울 \"A\" \\ B"},
    {"EmptyOrNonTextValuesAreSkipped",
     R"({"x":{"address_name":""},"y":{"address_name":null},"z":{"address_name":{"address_name":"inner"}}})",
     "inner"},
    {"TheKeyNameAsAValueIsNotAKey", R"({"note":"address_name","address_name":"real"})", "real"},
    {"ErrorObject", R"({"errorType":"InvalidArgument","message":"x is out of range"})", "No Data"},
    {"NoDocuments", R"({"meta":{"total_count":0},"documents":[]})", "No Data"},
    {"Empty", "", "No Data"},
    {"NotJson", "<html><body>502 Bad Gateway</body></html>", "No Data"},
    {"CutOffAfterTheAddress", R"({"documents":[{"address":{"address_name":"서울 중구"},"x":)",
     "No Data"},
    {"TrailingGarbage", R"({"address_name":"서울"} {"address_name":"부산"})", "No Data"},
    {"InvalidUtf8", "{\"address_name\":\"\xEC\x84\"}", "No Data"},
    {"DeepNestingIsNotACrash", std::string(100000, '[') + std::string(100000, ']'), "No Data"},
};

// Runs each kAnswers row as its own test, under the row's name.
class AddressNameTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AddressNameTest, FirstAddressNameOfAWholeDocument) {
    EXPECT_EQ(ParseAddressName(GetParam().answer), GetParam().expected);
}

// The lambda names each instance after its row, so every name must be unique and made of letters
// only.
INSTANTIATE_TEST_SUITE_P(Answers, AddressNameTest, testing::ValuesIn(kAnswers),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AddressNameLengthTest, KeptWholeUpTo1023CharactersThenCutAtACharacterBoundary) {
    std::string address;
    for (int i = 0; i < 600; ++i) {
        address += "가a";  // 1200 characters, 4800 bytes
    }
    // 1023 characters: 511 pairs and one more "가" (3 bytes).
    const std::string longest = address.substr(0, 511 * 4 + 3);
    // Wraps the text in the smallest answer that holds a value, so only the length rule decides
    // the result.
    const auto answer = [](const std::string& text) {
        return R"({"address_name":")" + text + R"("})";
    };
    // The 1200-character value is cut to 1023 characters. That is 2047 bytes, so the limit counts
    // characters, and the cut drops the "a" that would be the 1024th.
    EXPECT_EQ(ParseAddressName(answer(address)), longest);
    EXPECT_EQ(ParseAddressName(answer(longest)), longest);
    // A 1024-character value loses just its last character.
    EXPECT_EQ(ParseAddressName(answer(longest + "a")), longest);
}

}  // namespace
}  // namespace movra
