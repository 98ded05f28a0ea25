#pragma once

// The business-vehicle log page (qrc:/report/movraviewer_vehicle_log.htm) is
// filled, like the driving record, by calling its functions; this builds the
// call texts from a VehicleLog. Every text goes in as an escaped string
// literal (app/JsString.h).

#include <string>
#include <vector>

#include "tracks/VehicleLog.h"

namespace movra {

// "clear()", "log_words(nameLabel, periodWord)" when the header's words are
// not a corporation's, "log_head(periodFrom, periodTo, corpName, bizRegNum,
// carModel, carNumber)", one "log_row(date, department, driver, before, after,
// distance, commute, business, remark)" per row (kilometres with one decimal,
// an empty commute or business cell as ''), "log_totals(total, commute,
// business, businessDistance, ratio)", "log_note(note)" and "fin_html()".
std::vector<std::string> VehicleLogCalls(const VehicleLog& log);

}  // namespace movra
