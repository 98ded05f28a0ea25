/*
 * Builds, in page order, the function-call texts that fill the business-vehicle log page. Every
 * argument goes through JsQuoted, and the arguments are joined with commas.
 */
#include "app/VehicleLogCalls.h"

#include <initializer_list>

#include "app/JsString.h"

namespace movra {
namespace {

// Commas go only between arguments: two arguments give name(a,b), where each of a and b is the
// JsQuoted text.
std::string Call(const char* function, std::initializer_list<std::string> arguments) {
    std::string call = function;
    call += "(";
    bool first = true;
    for (const std::string& argument : arguments) {
        if (!first) {
            call += ",";
        }
        first = false;
        call += JsQuoted(argument);
    }
    return call + ")";
}

// An absent commute or business distance becomes an empty string, so its cell gets ''.
std::string OptionalTenths(const std::optional<std::int64_t>& tenths) {
    return tenths ? TenthsText(*tenths) : std::string();
}

}  // namespace

std::vector<std::string> VehicleLogCalls(const VehicleLog& log) {
    std::vector<std::string> calls;
    // Reserves room for every row plus the fixed calls around them.
    calls.reserve(log.rows.size() + 5);
    calls.emplace_back("clear()");
    // The page's own words are a corporation's; only other words are sent.
    if (log.nameLabel != kCorporationNameLabel || log.periodWord != kCorporationPeriodWord) {
        calls.push_back(Call("log_words", {log.nameLabel, log.periodWord}));
    }
    calls.push_back(Call("log_head", {log.periodFrom, log.periodTo, log.corpName, log.bizRegNum,
                                      log.carModel, log.carNumber}));
    for (const VehicleLogRow& row : log.rows) {
        calls.push_back(Call(
            "log_row", {row.date, row.department, row.driver, TenthsText(row.odometerBefore),
                        TenthsText(row.odometerAfter), TenthsText(row.distance),
                        OptionalTenths(row.commute), OptionalTenths(row.business), row.remark}));
    }
    // The totals follow all rows and come before the note; fin_html() is always the last call.
    calls.push_back(
        Call("log_totals", {TenthsText(log.totalDistance), TenthsText(log.commuteDistance),
                            TenthsText(log.businessOnly), TenthsText(log.businessDistance),
                            RatioText(log.businessRatio)}));
    calls.push_back(Call("log_note", {log.note}));
    calls.emplace_back("fin_html()");
    return calls;
}

}  // namespace movra
