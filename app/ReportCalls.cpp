/*
 * Builds the report page's calls from the tracks and the settings. ReportComment forms each row's
 * comment cell. ComputeReportTotals sums the ticked tracks' distances and derives litres and cost
 * from the settings. FillReportCalls strings the header, one row per ticked track and the totals
 * into calls, in the order the page needs them.
 */
#include "app/ReportCalls.h"

#include <utility>

#include "app/JsString.h"
#include "base/FixedText.h"
#include "base/TextNumbers.h"

namespace movra {

std::string ReportComment(const Track& track) {
    std::string comment = track.usage;
    if (!track.purpose.empty()) {
        if (!comment.empty()) {
            comment += "/";
        }
        comment += track.purpose;
    }
    return comment;
}

ReportTotals ComputeReportTotals(const std::vector<Track>& tracks, const SettingsRecord& settings) {
    ReportTotals totals;
    for (const Track& track : tracks) {
        // Any non-zero `selected` counts as ticked; FillReportCalls skips on the same test, so the
        // sum covers exactly the printed rows.
        if (track.selected != 0) {
            totals.distance += LeadingDouble(track.distance);
        }
    }
    totals.efficiency = LeadingDouble(settings.carMileage);
    totals.price = LeadingInt32(settings.oilBill);
    // The guard keeps a zero mileage from dividing: 150 km at 12.5 km/l gives 12 litres, and at a
    // price of 1800 an amount of 21600; with mileage 0, litres and amount are both 0.
    totals.litres = totals.efficiency != 0.0 ? totals.distance / totals.efficiency : 0.0;
    totals.amount = static_cast<double>(totals.price) * totals.litres;
    return totals;
}

std::vector<std::string> FillReportCalls(const std::vector<Track>& tracks,
                                         const SettingsRecord& settings) {
    std::vector<std::string> calls;
    // One call per track at most, plus the five fixed calls: clear, name, end, total and fin.
    calls.reserve(tracks.size() + 5);
    calls.emplace_back("clear()");
    calls.push_back("name_table_list(" + JsQuoted(settings.employeeNumber) + "," +
                    JsQuoted(settings.employeeName) + ")");

    int printed = 0;
    for (const Track& track : tracks) {
        if (track.selected == 0) {
            continue;
        }
        // `printed` counts only ticked tracks, so rows are numbered without gaps: ticked tracks at
        // indices 1 and 4 become rows '0' and '1'. The number is all digits, so it goes in
        // unescaped.
        std::string call = "table_list('" + std::to_string(printed) + "'";
        for (const std::string* text : {&track.startTime, &track.endTime, &track.startAddress,
                                        &track.endAddress, &track.distance}) {
            call += ", " + JsQuoted(*text);
        }
        call += ", " + JsQuoted(ReportComment(track)) + ")";
        calls.push_back(std::move(call));
        ++printed;
    }
    calls.emplace_back("end_table_list()");

    const ReportTotals totals = ComputeReportTotals(tracks, settings);
    calls.push_back("total_table_list('" + FixedText(totals.distance, 2) + "','" +
                    FixedText(totals.efficiency, 2) + "','" + std::to_string(totals.price) + "','" +
                    FixedText(totals.amount, 2) + "')");
    calls.emplace_back("fin_html()");
    return calls;
}

}  // namespace movra
