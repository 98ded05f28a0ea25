/*
 * Each reader builds its value from the bytes least significant first, and each writer stores it
 * the same way, so results do not depend on the host's byte order. The wider, signed and floating
 * forms are built on the 16- and 32-bit ones. `p` must point at 2, 4 or 8 bytes that can be read
 * or written, and nothing here checks that.
 */
#pragma once

// Little-endian field access for the fixed-layout wire and file records. Records
// are read and written field by field through these, never by casting bytes onto
// a struct.

#include <bit>
#include <cstdint>
#include <cstring>

namespace movra {

// Bytes 0x34, 0x12 read as 0x1234; both bytes are promoted to int before the shift.
inline std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The first four bytes are the low word, so the bytes 01 00 00 00 00 00 00 00 read as 1.
inline std::uint64_t ReadU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadU32(p)) |
           (static_cast<std::uint64_t>(ReadU32(p + 4)) << 32);
}
// The unsigned value's bits are taken as two's complement: the bytes 0xFF, 0xFF give -1.
inline std::int16_t ReadI16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(ReadU16(p));
}
inline std::int32_t ReadI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(ReadU32(p));
}
// bit_cast reinterprets the 32 stored bits as the float, so a value written by WriteF32 reads back
// bit for bit.
inline float ReadF32(const std::uint8_t* p) {
    return std::bit_cast<float>(ReadU32(p));
}
inline double ReadF64(const std::uint8_t* p) {
    return std::bit_cast<double>(ReadU64(p));
}

inline void WriteU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void WriteU64(std::uint8_t* p, std::uint64_t v) {
    WriteU32(p, static_cast<std::uint32_t>(v));
    WriteU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void WriteI16(std::uint8_t* p, std::int16_t v) {
    WriteU16(p, static_cast<std::uint16_t>(v));
}
inline void WriteI32(std::uint8_t* p, std::int32_t v) {
    WriteU32(p, static_cast<std::uint32_t>(v));
}
inline void WriteF32(std::uint8_t* p, float v) {
    WriteU32(p, std::bit_cast<std::uint32_t>(v));
}
inline void WriteF64(std::uint8_t* p, double v) {
    WriteU64(p, std::bit_cast<std::uint64_t>(v));
}

}  // namespace movra
