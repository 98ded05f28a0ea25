/*
 * Formats the logger's side of the wire: NMEA-style sentence framing with an exclusive-or checksum
 * written as two upper-case hex digits, plain hex text, and LeWriter's little-endian integer and
 * float fields, plus helpers that overwrite a field already written. Multi-byte values are always
 * split lowest byte first.
 */
#include "emulator/Wire.h"

#include <bit>

namespace movra::emulator {

// Example: "$AB" gives 'A' ^ 'B' = 0x41 ^ 0x42 = 0x03.
std::uint8_t NmeaChecksum(std::string_view text) {
    std::uint8_t sum = 0;
    for (const char c : text) {
        if (c == '*') {
            break;
        }
        // '$' is skipped, so passing the whole sentence gives the same sum as passing only its
        // body.
        if (c != '$') {
            sum ^= static_cast<std::uint8_t>(c);
        }
    }
    return sum;
}

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, std::uint8_t b) {
    // The high nibble comes first: 0x3C becomes "3C".
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0xF];
}
}  // namespace

std::string MakeSentence(std::string_view family, std::string_view body, bool corruptChecksum) {
    std::string s;
    s.reserve(family.size() + body.size() + 6);
    s += '$';
    s += family;
    s += body;
    std::uint8_t sum = NmeaChecksum(s);
    if (corruptChecksum) {
        // Any non-zero exclusive-or mask changes the sum, so the digits written never match the
        // text.
        sum = static_cast<std::uint8_t>(sum ^ 0x5A);
    }
    s += '*';
    AppendHexByte(s, sum);
    s += "\r\n";
    return s;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        AppendHexByte(out, b);
    }
    return out;
}

void LeWriter::U16(std::uint16_t v) {
    // Each cast keeps the low byte: 0x1234 is written as 34 12.
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void LeWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void LeWriter::U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void LeWriter::F32(float v) {
    // bit_cast writes the float's bit pattern unchanged: 1.0f is 0x3F800000, which goes out as 00
    // 00 80 3F.
    U32(std::bit_cast<std::uint32_t>(v));
}

void LeWriter::F64(double v) {
    U64(std::bit_cast<std::uint64_t>(v));
}

void PutU16At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t v) {
    bytes.at(offset) = static_cast<std::uint8_t>(v);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(v >> 8);
}

void PutU32At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace movra::emulator
