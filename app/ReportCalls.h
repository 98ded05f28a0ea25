#pragma once

// The driving record report is an HTML page the program fills by calling its
// functions; this builds those call texts from the tracks and the settings,
// with no page in sight, so the numbers and the order can be checked without
// a browser. The report view only runs them.
//
// Every text handed to the page goes in as an escaped string literal
// (app/JsString.h): an address or a purpose holding a quote shows as written
// instead of breaking its call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra {

// The "운행목적/Comment" cell: usage, then "/" and the purpose when both are
// there, else whichever is there.
std::string ReportComment(const Track& track);

struct ReportTotals {
    double distance = 0.0;    // km, the sum over the printed tracks
    double efficiency = 0.0;  // km per litre, from carMileage
    std::int32_t price = 0;   // KRW per litre, the integer part of oilBill
    double litres = 0.0;      // distance / efficiency; 0 when the efficiency is 0
    double amount = 0.0;      // price × litres
};

// The totals for the ticked tracks.
ReportTotals ComputeReportTotals(const std::vector<Track>& tracks, const SettingsRecord& settings);

// The calls that build the report, in the order the page needs them:
// "clear()", "name_table_list(...)", one "table_list(...)" per ticked track
// (numbered from 0 in print order), "end_table_list()",
// "total_table_list('%.2f','%.2f','%d','%.2f')" and "fin_html()".
std::vector<std::string> FillReportCalls(const std::vector<Track>& tracks,
                                         const SettingsRecord& settings);

// The page's print function.
inline constexpr std::string_view kReportPrintCall = "Print()";

}  // namespace movra
