#pragma once

// Drives from JSON files, for `--fixes-json`: an array of fixes, or an object
// with such an array under "fixes". Each fix has "time" (UTC seconds since 1970,
// or text like "2024-05-13T08:10:00Z"), "lat", "lon", and optionally "height"
// (m), "speed" (km/h) and "button" (true/false).

#include <optional>
#include <string>
#include <string_view>

#include "emulator/Fix.h"

namespace movra::emulator {

std::optional<FixList> ParseFixesJson(std::string_view text, std::string& error);
std::optional<FixList> ReadFixesJsonFile(const std::string& path, std::string& error);

}  // namespace movra::emulator
