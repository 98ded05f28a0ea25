#pragma once

// Numbers at the start of a text, read as the C library's atoi and atof read
// them. The loggers' sentence fields, the settings file and the report all
// hold numbers written by programs that read them back with atoi/atof, so a
// text like "  42abc" must keep meaning 42 here too. Unlike the C library,
// these never depend on the C locale (a desktop session may have set a decimal
// comma) and never overflow.

#include <cstdint>
#include <string_view>

namespace movra {

// atoi: leading white space, an optional sign, the leading decimal digits;
// no digits gives 0. Values beyond 32 bits stop at INT32_MIN / INT32_MAX.
std::int32_t LeadingInt32(std::string_view text);

// strtoul with base 16: leading white space, an optional sign, an optional
// "0x" prefix, the leading hexadecimal digits of either case; no digits gives
// 0. A value beyond 32 bits gives 0xFFFFFFFF; a '-' negates modulo 2^32.
std::uint32_t LeadingHex32(std::string_view text);

// atof: leading white space, an optional sign, digits, decimals, exponent; no
// number gives 0. '.' is always the decimal point. Too large a number gives
// ±HUGE_VAL, too small a one 0, as atof does.
double LeadingDouble(std::string_view text);

}  // namespace movra
