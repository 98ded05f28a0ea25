/*
 * Checks that VehicleLogCalls turns a VehicleLog into the ordered list of page calls: clear,
 * log_head, one log_row per row, log_totals, log_note, then fin_html. Distances are held in tenths
 * and printed with one decimal, so 50000 becomes '5000.0' and 124 becomes '12.4'. The ratio 1000
 * prints as '100.0'. A sole proprietor's labels add a log_words call before the head.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/VehicleLogCalls.h"

namespace movra {
namespace {

VehicleLog OneRowLog() {
    VehicleLog log;
    log.periodFrom = "2024-01-01";
    log.periodTo = "2024-12-31";
    log.corpName = "모브라상회";
    VehicleLogRow row;
    row.date = "2024-05-13(월)";
    row.odometerBefore = 50000;
    row.odometerAfter = 50124;
    row.distance = 124;
    row.business = 124;
    row.remark = "거래처 방문";
    log.rows.push_back(row);
    log.totalDistance = 124;
    log.businessOnly = 124;
    log.businessDistance = 124;
    log.businessRatio = 1000;
    return log;
}

// With no name label or period word set, no log_words call is sent, and the note is the default
// kVehicleLogNote.
TEST(VehicleLogCallsTest, ACorporationsLogSendsThePagesOwnWords) {
    const std::vector<std::string> calls = VehicleLogCalls(OneRowLog());
    const std::vector<std::string> expected = {
        "clear()",
        "log_head('2024-01-01','2024-12-31','모브라상회','','','')",
        "log_row('2024-05-13(월)','','','5000.0','5012.4','12.4','','12.4','거래처 방문')",
        "log_totals('12.4','0.0','12.4','12.4','100.0')",
        "log_note('" + std::string(kVehicleLogNote) + "')",
        "fin_html()"};
    EXPECT_EQ(calls, expected);
}

// The extra log_words call at index 1 moves everything after it along by one, so seven calls come
// back and the custom note sits at index 5.
TEST(VehicleLogCallsTest, ASoleProprietorsWordsComeBeforeTheHead) {
    VehicleLog log = OneRowLog();
    log.nameLabel = kIndividualNameLabel;
    log.periodWord = kIndividualPeriodWord;
    log.note = "계기판 기록에 맞춤";
    const std::vector<std::string> calls = VehicleLogCalls(log);
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[1], "log_words('상호','과세기간')");
    EXPECT_EQ(calls[2].substr(0, 9), "log_head(");
    EXPECT_EQ(calls[5], "log_note('계기판 기록에 맞춤')");
}

}  // namespace
}  // namespace movra
