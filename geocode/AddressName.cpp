/*
 * Extracts the first address_name text from a geocoding answer using a SAX walker that sees keys
 * and values in the order they appear in the text, then cuts the result to a character limit. The
 * walker records whether the latest event was an address_name key; the next value event clears
 * that flag, so only a string arriving immediately after the key is kept, and only the first
 * non-empty one.
 */
#include "geocode/AddressName.h"

#include <nlohmann/json.hpp>

#include "geocode/GeocodeConfig.h"

namespace movra {
namespace {

using Json = nlohmann::json;

// Walks the answer as the parser reads it, so "first" means first in the text.
// (The default json object type sorts keys, which would put "address" before
// "road_address" whatever order the service wrote them in.) No tree is built.
class FirstAddressName final : public nlohmann::json_sax<Json> {
public:
    const std::string& Found() const { return found_; }

    bool key(string_t& name) override {
        afterAddressKey_ = name == "address_name";
        return true;
    }
    bool string(string_t& value) override {
        // An empty string is not kept, so a later non-empty address_name can still fill found_.
        if (afterAddressKey_ && found_.empty()) {
            found_ = value;
        }
        return Value();
    }
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    // An object or array opened right after the key counts as the key's value, so strings nested
    // inside it are not taken.
    bool start_object(std::size_t) override { return Value(); }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return Value(); }
    bool end_array() override { return true; }
    // Returning false stops the parse, and sax_parse then returns false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool Value() {
        afterAddressKey_ = false;
        return true;
    }

    bool afterAddressKey_ = false;
    std::string found_;
};

}  // namespace

std::string ParseAddressName(std::string_view answer) {
    FirstAddressName walker;
    bool complete = false;
    try {
        // Both an incomplete parse and a thrown parser exception lead to "No Data".
        complete = Json::sax_parse(answer, &walker);
    } catch (const Json::exception&) {
        complete = false;
    }
    if (!complete || walker.Found().empty()) {
        return std::string(kNoAddress);
    }
    return CutToCharacters(walker.Found(), kMaxAddressCharacters);
}

std::string CutToCharacters(std::string_view utf8, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a code point.
        const bool startsCharacter = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
        // The count is compared before it is incremented. With "añb" and a maximum of 2, the bytes
        // 61 C3 B1 62 are cut at 62, keeping the three bytes of "añ".
        if (startsCharacter && characters++ == maxCharacters) {
            return std::string(utf8.substr(0, i));
        }
    }
    return std::string(utf8);
}

}  // namespace movra
