// Feeds the geocoding answer reader any bytes: it must not crash, and whatever
// it returns is either "No Data" or valid UTF-8 of at most 1023 characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "geocode/AddressName.h"

namespace {

// Counts characters by the top bits of each lead byte and checks only that the right number of
// 10xxxxxx continuation bytes follow. For example, "\xEC\x84\x9C" has lead 0xEC, and 0xEC >> 4 is
// 0xE, so it gives length 3 and one character.
bool IsUtf8(std::string_view text, std::size_t& characters) {
    characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // A stray continuation byte or a 11111xxx lead gives length 0. A sequence cut off by the
        // end of the text, such as a lone 0xE0 as the last byte, runs past size.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string address =
        movra::ParseAddressName(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t characters = 0;
    // An empty answer fails as well, because the reader must answer "No Data" rather than nothing.
    // The abort is what makes the fuzzer report the input.
    if (!IsUtf8(address, characters) || characters > movra::kMaxAddressCharacters ||
        address.empty()) {
        std::abort();
    }
    return 0;
}
