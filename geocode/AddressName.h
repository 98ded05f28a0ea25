#pragma once

// Reading the geocoding service's answer: the address of a point is the first
// "address_name" in the answer (the service lists its best match first).

#include <cstddef>
#include <string>
#include <string_view>

namespace movra {

// An address is kept whole up to this many characters (Unicode code points),
// as the track panel and the .dat file have always allowed.
inline constexpr std::size_t kMaxAddressCharacters = 1023;

// The first non-empty text value of an "address_name" key, in document order and
// at any depth, cut to kMaxAddressCharacters. "No Data" when the answer is not
// one complete JSON document (empty, cut off, not UTF-8, not JSON) or holds no
// such value (an error object, an empty result list).
std::string ParseAddressName(std::string_view answer);

// Cuts UTF-8 text to at most `maxCharacters` code points, never inside one.
std::string CutToCharacters(std::string_view utf8, std::size_t maxCharacters);

}  // namespace movra
