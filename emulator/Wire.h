#pragma once

// The logger side of the wire format, written from the format itself and not
// from the host's code, so a mistake on one side cannot hide in the other:
// NMEA-style sentences with their checksum, and little-endian record bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace movra::emulator {

// Exclusive-or of the bytes of `text` up to the first '*' (or its end), every
// '$' left out.
std::uint8_t NmeaChecksum(std::string_view text);

// "$" + family + body + "*" + two upper-case hex digits + CR LF. With
// `corruptChecksum` the two digits are deliberately wrong.
std::string MakeSentence(std::string_view family, std::string_view body,
                         bool corruptChecksum = false);

// Upper-case hex text of bytes, two digits each.
std::string HexText(std::span<const std::uint8_t> bytes);

// Appends little-endian fields to a byte vector.
class LeWriter {
public:
    explicit LeWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Fill(std::size_t count, std::uint8_t v) { out_.insert(out_.end(), count, v); }
    void Bytes(std::span<const std::uint8_t> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    void Text(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

private:
    std::vector<std::uint8_t>& out_;
};

// Overwrites a little-endian field in place (headers whose values are known only
// once their sector is full).
void PutU16At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t v);
void PutU32At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v);

}  // namespace movra::emulator
