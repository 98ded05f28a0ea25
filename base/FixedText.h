#pragma once

// Numbers with a fixed count of decimals, as printf's "%.Nf" writes them, but
// always with a '.' for the decimal point. The track texts ("%.3f KM",
// "위도:%f 경도:%f"), the CSV columns and the map calls must read the same
// whatever LC_NUMERIC the desktop toolkit has set, or a saved distance stops
// parsing back.
//
// Same digits as printf: the exact binary value rounded to the decimals, a tie
// to the even digit (glibc's rounding in the default rounding mode), the sign
// kept when the value rounds to zero ("-0.000000"), "nan", "-nan", "inf" and
// "-inf" as printf spells them.

#include <cstddef>
#include <string>

namespace movra {

// Room AppendFixed may need: the widest double in fixed notation has 309
// integer digits, then the point and at most 40 decimals.
inline constexpr std::size_t kFixedTextRoom = 400;

// Writes `value` with `decimals` decimals (clamped to 0..40) at `out`, which
// must have kFixedTextRoom characters of room; returns the end of the text.
// Millions of CSV columns and map calls go through here: for the values a
// track holds it works in integers, without the C library's printf.
char* AppendFixed(char* out, double value, int decimals);

inline std::string FixedText(double value, int decimals) {
    char buffer[kFixedTextRoom];
    return std::string(buffer, AppendFixed(buffer, value, decimals));
}

}  // namespace movra
