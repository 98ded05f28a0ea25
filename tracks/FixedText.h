#pragma once

// Numbers with a fixed count of decimals, as printf's "%.Nf" writes them, but
// always with a '.' for the decimal point. The track texts ("%.3f KM",
// "위도:%f 경도:%f") and the map calls must read the same whatever LC_NUMERIC
// the desktop toolkit has set, or a saved distance stops parsing back.

#include <charconv>
#include <string>

namespace movra {

inline std::string FixedText(double value, int decimals) {
    // The widest double in fixed notation has 309 integer digits.
    char buffer[400];
    if (decimals < 0) {
        decimals = 0;
    } else if (decimals > 40) {
        decimals = 40;
    }
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace movra
