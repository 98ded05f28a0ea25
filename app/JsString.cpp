#include "app/JsString.h"

#include <cstdint>

namespace movra {

namespace {

// Upper-case hex digits indexed by a nibble value 0 to 15.
constexpr char kHex[] = "0123456789ABCDEF";

// Writes a two-digit \xHH escape of the low byte of value; for '<' (0x3C) that is \x3C.
void AppendHexByte(std::string& out, unsigned value) {
    out += "\\x";
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
}

// Length of the UTF-8 sequence starting at text[i] and its code point, or 0
// when the bytes there are not a well-formed sequence (overlong forms,
// surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as malformed.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // For example, C0 80 is rejected here: lead C0 gives length 2 and code 0, which is below min
    // 0x80, so the overlong form is refused.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string JsEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(utf8, i, code);
        if (length == 0) {
            out += "\\uFFFD";
            ++i;
            continue;
        }
        switch (code) {
            case U'\\':
                out += "\\\\";
                break;
            case U'\'':
                out += "\\'";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'<':
                AppendHexByte(out, '<');
                break;
            case 0x2028:
                out += "\\u2028";
                break;
            case 0x2029:
                out += "\\u2029";
                break;
            default:
                // The remaining C0 controls and DEL become \xHH, e.g. 0x1B as \x1B.
                if (code < 0x20 || code == 0x7F) {
                    AppendHexByte(out, static_cast<unsigned>(code));
                } else {
                    out.append(utf8.substr(i, length));
                }
        }
        i += length;
    }
    return out;
}

std::string JsQuoted(std::string_view utf8) {
    std::string out = "'";
    out += JsEscape(utf8);
    out += '\'';
    return out;
}

}  // namespace movra
