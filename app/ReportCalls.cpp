#include "app/ReportCalls.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/JsString.h"
#include "app/SettingsFile.h"
#include "tracks/FixedText.h"

namespace movra {

double ReportNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes no '+' and reads a '-' of its own: a second sign is no
    // number, as for atof.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') {
        return 0.0;
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // atof gives HUGE_VAL for too large a number and 0 for too small a one;
        // from_chars leaves the value alone. Too small: a negative exponent or
        // no non-zero digit before the decimal point.
        const std::string_view number(text.data() + i,
                                      static_cast<std::size_t>(result.ptr - (text.data() + i)));
        const std::size_t exponent = number.find_first_of("eE");
        const bool negativeExponent = exponent != std::string_view::npos &&
                                      exponent + 1 < number.size() && number[exponent + 1] == '-';
        const std::string_view whole = number.substr(0, std::min(number.find('.'), exponent));
        const bool tiny =
            negativeExponent || whole.find_first_of("123456789") == std::string_view::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (result.ec != std::errc{}) {
        return 0.0;
    }
    return negative ? -value : value;
}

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
        if (track.selected != 0) {
            totals.distance += ReportNumber(track.distance);
        }
    }
    totals.efficiency = ReportNumber(settings.carMileage);
    totals.price = SettingNumber(settings.oilBill);
    totals.litres = totals.efficiency != 0.0 ? totals.distance / totals.efficiency : 0.0;
    totals.amount = static_cast<double>(totals.price) * totals.litres;
    return totals;
}

std::vector<std::string> FillReportCalls(const std::vector<Track>& tracks,
                                         const SettingsRecord& settings) {
    std::vector<std::string> calls;
    calls.reserve(tracks.size() + 5);
    calls.emplace_back("clear()");
    calls.push_back("name_table_list(" + JsQuoted(settings.employeeNumber) + "," +
                    JsQuoted(settings.employeeName) + ")");

    int printed = 0;
    for (const Track& track : tracks) {
        if (track.selected == 0) {
            continue;
        }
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
