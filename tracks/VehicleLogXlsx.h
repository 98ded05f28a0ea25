#pragma once

// The business-vehicle log as an Excel workbook (.xlsx, libxlsxwriter): one
// sheet "운행기록부" laid out like the tax office's form, distances as numeric
// cells with one decimal, the table's two header rows repeated on every
// printed page, A4 landscape, one page wide.

#include <optional>
#include <string>
#include <string_view>

#include "tracks/FileLoad.h"
#include "tracks/VehicleLog.h"

namespace movra {

inline constexpr std::string_view kVehicleLogSaveCaption = "업무용승용차 운행기록부 저장하기";
inline constexpr std::string_view kVehicleLogSaveFailed =
    "업무용승용차 운행기록부를 저장할 수 없습니다";
inline constexpr std::string_view kVehicleLogSaved =
    "업무용승용차 운행기록부 저장을 완료하였습니다";

// The save dialog's rule: ".xlsx" is appended unless the file name holds it.
std::string AddXlsxExtension(const std::string& path);

// The workbook's bytes; nothing (and the reason in `error`) when it could not
// be built.
std::optional<std::string> EncodeVehicleLogXlsx(const VehicleLog& log,
                                                std::string* error = nullptr);

// Writes the workbook to `path` through a temporary file beside it.
SaveResult WriteVehicleLogXlsx(const std::string& path, const VehicleLog& log);

// The width of a text in Excel's column units (the width of a '0'): wide
// (Hangul, CJK) characters count two.
double CellTextWidth(std::string_view utf8);

}  // namespace movra
