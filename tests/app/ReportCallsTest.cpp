/*
 * These tests cover FillReportCalls, which turns tracks and a SettingsRecord into an ordered list
 * of script call texts: clear(), then name_table_list with the employee number and name, one
 * table_list per ticked track, end_table_list(), total_table_list and fin_html(). The totals are
 * distance, efficiency, price and amount, and the tests fit amount = distance / efficiency × price
 * (15.5 / 12.5 × 1600 = 1984). Every text argument is quoted and escaped, and the numbers are
 * formatted independently of the C locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "app/ReportCalls.h"
#include "tests/support/DecimalCommaLocale.h"

namespace movra {
namespace {

// Every track shares the same name, times and addresses. Only the distance text, the labels and
// the tick differ, and a ticked track gets selected = 1.
Track MakeTrack(std::string distance, bool ticked, std::string usage = "",
                std::string purpose = "") {
    Track track;
    track.name = "Track2024/03/05_08:10";
    track.usage = std::move(usage);
    track.purpose = std::move(purpose);
    track.distance = std::move(distance);
    track.startTime = "2024-03-05 08:10:00";
    track.endTime = "2024-03-05 09:02:41";
    track.startAddress = "서울특별시 중구 세종대로 110";
    track.endAddress = "경기도 성남시 분당구 판교역로 235";
    track.selected = ticked ? 1 : 0;
    return track;
}

// Efficiency and price are passed as text, just as a settings file holds them. The employee fields
// default to "-".
SettingsRecord Settings(std::string mileage, std::string oil, std::string number = "-",
                        std::string name = "-") {
    SettingsRecord settings;
    settings.carMileage = std::move(mileage);
    settings.oilBill = std::move(oil);
    settings.employeeNumber = std::move(number);
    settings.employeeName = std::move(name);
    return settings;
}

// With only unticked tracks, nothing is printed between name_table_list and end_table_list.
TEST(ReportCallsTest, NoTickedTrackGivesTheTablesWithoutRows) {
    const std::vector<Track> tracks = {MakeTrack("10.000 KM", false)};
    EXPECT_EQ(
        FillReportCalls(tracks, Settings("0.0", "0")),
        (std::vector<std::string>{"clear()", "name_table_list('-','-')", "end_table_list()",
                                  "total_table_list('0.00','0.00','0','0.00')", "fin_html()"}));
    // The efficiency and the price still show without tracks.
    EXPECT_EQ(FillReportCalls({}, Settings("12.5", "1600")).at(3),
              "total_table_list('0.00','12.50','1600','0.00')");
}

// Rows are numbered by position among the ticked tracks only: '0' and '1', with unticked tracks
// skipped. The total is 10 + 5.5 = 15.50 km, and 15.5 / 12.5 × 1600 gives 1984.00.
TEST(ReportCallsTest, TickedTracksInOrderNumberedFromZero) {
    const std::vector<Track> tracks = {
        MakeTrack("100.000 KM", false),  // unticked: neither printed nor counted
        MakeTrack("10.000 KM", true, "출퇴근용", "거래처 방문"),
        MakeTrack("999.000 KM", false),
        MakeTrack("5.500 KM", true),
    };
    const std::vector<std::string> calls =
        FillReportCalls(tracks, Settings("12.5", "1600", "A-1024", "김철수"));
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "clear()");
    EXPECT_EQ(calls[1], "name_table_list('A-1024','김철수')");
    EXPECT_EQ(calls[2],
              "table_list('0', '2024-03-05 08:10:00', '2024-03-05 09:02:41', "
              "'서울특별시 중구 세종대로 110', '경기도 성남시 분당구 판교역로 235', '10.000 KM', "
              "'출퇴근용/거래처 방문')");
    // An rfind at position 0 checks only that the text starts with this prefix.
    EXPECT_EQ(calls[3].rfind("table_list('1', ", 0), 0u) << calls[3];
    // With neither usage nor purpose, the comment argument is an empty quoted string.
    EXPECT_NE(calls[3].find("'5.500 KM', '')"), std::string::npos) << calls[3];
    EXPECT_EQ(calls[4], "end_table_list()");
    EXPECT_EQ(calls[5], "total_table_list('15.50','12.50','1600','1984.00')");
    EXPECT_EQ(calls[6], "fin_html()");
}

// Both labels are joined with a slash. A single label stands alone with no slash, and no labels
// give an empty comment.
TEST(ReportCallsTest, Comment) {
    struct Case {
        const char* usage;
        const char* purpose;
        const char* comment;
    };
    for (const Case& c : {Case{"출퇴근용", "거래처 방문", "출퇴근용/거래처 방문"},
                          Case{"", "거래처 방문", "거래처 방문"},
                          Case{"일반업무용", "", "일반업무용"}, Case{"", "", ""}}) {
        EXPECT_EQ(ReportComment(MakeTrack("1 KM", true, c.usage, c.purpose)), c.comment)
            << c.usage << " / " << c.purpose;
    }
}

// Worked cases: a price of 1650.7 reads as 1650, so 10 / 10 × 1650 = 1650.00. An efficiency of "-"
// counts as 0. "KM" and "No Data" add 0 km. 0.005 + 0.001 = 0.006 prints as 0.01, and 0.006 / 3 ×
// 1500 = 3.00. The price " 1500" is read past its leading space.
TEST(ReportCallsTest, TotalsFollowTheRulesOfTheCLibraryNumbers) {
    struct Case {
        std::vector<const char*> distances;
        const char* mileage;
        const char* oil;
        const char* call;
    };
    const std::vector<Case> cases = {
        // A price is read as an integer, an efficiency as a decimal.
        {{"10.000 KM"}, "10", "1650.7", "total_table_list('10.00','10.00','1650','1650.00')"},
        // An efficiency of 0 (or no number at all) gives no litres and no amount.
        {{"15.500 KM"}, "0.0", "1600", "total_table_list('15.50','0.00','1600','0.00')"},
        {{"15.500 KM"}, "-", "1600", "total_table_list('15.50','0.00','1600','0.00')"},
        // A distance without a leading number counts 0.
        {{"KM", "No Data", "2.25 KM"},
         "4.5",
         "2000",
         "total_table_list('2.25','4.50','2000','1000.00')"},
        // Two decimals as printf rounds them.
        {{"0.005 KM", "0.001 KM"}, "3", " 1500", "total_table_list('0.01','3.00','1500','3.00')"},
    };
    for (const Case& c : cases) {
        std::vector<Track> tracks;
        for (const char* distance : c.distances) {
            tracks.push_back(MakeTrack(distance, true));
        }
        // The total comes after clear, name_table_list and one row per track, so it sits at index
        // 3 + the number of tracks.
        EXPECT_EQ(FillReportCalls(tracks, Settings(c.mileage, c.oil)).at(3 + tracks.size()), c.call)
            << c.mileage << " " << c.oil;
    }
}

// The desktop toolkit switches LC_NUMERIC to the user's; a decimal comma must
// not creep into the call texts or into reading "12.5".
TEST(ReportCallsTest, NumbersDoNotFollowTheLocale) {
    const std::vector<Track> tracks = {MakeTrack("10.000 KM", true), MakeTrack("5.500 KM", true)};
    testing::DecimalCommaLocale comma(LC_NUMERIC);
    MOVRA_NEED_DECIMAL_COMMA(comma);
    // The call is built while the decimal-comma locale is active, and the locale is restored
    // before the check. Index 5 is the total when there are two rows.
    const std::string call = FillReportCalls(tracks, Settings("12.5", "1600")).at(5);
    comma.Restore();
    EXPECT_EQ(call, "total_table_list('15.50','12.50','1600','1984.00')") << comma.name();
}

// Single quote, backslash and double quote are escaped with a backslash, and a newline becomes \n.
// '<' becomes \x3C, so "</script>" cannot end up as a literal closing tag in the call text.
TEST(ReportCallsTest, QuotesInTextsAreEscapedNotCut) {
    std::vector<Track> tracks = {MakeTrack("1.000 KM", true, "", "O'Neil 방문\n</script>")};
    tracks[0].endAddress = "경기도 \"성남\"";
    const std::vector<std::string> calls =
        FillReportCalls(tracks, Settings("1", "1", "7'7", "홍\\길동"));
    EXPECT_EQ(calls[1], "name_table_list('7\\'7','홍\\\\길동')");
    EXPECT_NE(calls[2].find("'경기도 \\\"성남\\\"'"), std::string::npos) << calls[2];
    EXPECT_NE(calls[2].find("'O\\'Neil 방문\\n\\x3C/script>')"), std::string::npos) << calls[2];
}

}  // namespace
}  // namespace movra
