#pragma once

// Conversion between the program's UTF-8 texts and the Korean code page (CP949)
// that the .dat files, the CSV files, the settings head and the settings file use.

#include <cstddef>
#include <string>
#include <string_view>

namespace movra {

// UTF-8 → CP949. A character CP949 cannot hold becomes '?'.
std::string Utf8ToCp949(std::string_view utf8);

// CP949 → UTF-8. A byte sequence that is not CP949 becomes U+FFFD.
std::string Cp949ToUtf8(std::string_view cp949);

// Cuts CP949 bytes to at most `maxBytes`, never inside a two-byte character.
std::string CutCp949(std::string_view cp949, std::size_t maxBytes);

// Cuts UTF-8 text to at most `maxBytes`, never inside a character.
std::string CutUtf8(std::string_view utf8, std::size_t maxBytes);

}  // namespace movra
