/*
 * Converts the two link records to and from raw bytes by reading or writing each field at its
 * fixed offset. Reserved spans are copied unchanged, so Read followed by Write reproduces the
 * input exactly. No length is checked: the pointer must reach kSize bytes. The static_asserts at
 * the end tie the field widths to each kSize.
 */
#include "protocol/Records.h"

#include <algorithm>

#include "base/ByteOrder.h"

namespace movra {

namespace {
// N comes from the array's declared type, so each reserved span copies exactly its own width.
template <std::size_t N>
void CopyIn(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
    std::copy_n(from, N, to.begin());
}
template <std::size_t N>
void CopyOut(std::uint8_t* to, const std::array<std::uint8_t, N>& from) {
    std::copy_n(from.begin(), N, to);
}
}  // namespace

TrackHistory TrackHistory::Read(const std::uint8_t* b) {
    TrackHistory h;
    CopyIn(h.reserved0, b);
    // Layout: reserved 0-15, startTime 16, reserved 20-27, logIndex 28, logCount 32, reserved
    // 36-63.
    h.startTime = ReadU32(b + 16);
    CopyIn(h.reserved1, b + 20);
    h.logIndex = ReadI32(b + 28);
    h.logCount = ReadI32(b + 32);
    CopyIn(h.reserved2, b + 36);
    return h;
}

void TrackHistory::Write(std::uint8_t* b) const {
    CopyOut(b, reserved0);
    WriteU32(b + 16, startTime);
    CopyOut(b + 20, reserved1);
    WriteI32(b + 28, logIndex);
    WriteI32(b + 32, logCount);
    CopyOut(b + 36, reserved2);
}

DecodedRecord DecodedRecord::Read(const std::uint8_t* b) {
    DecodedRecord r;
    r.time = ReadU32(b);
    r.lat = ReadF32(b + 4);
    r.lon = ReadF32(b + 8);
    r.height = ReadI16(b + 12);
    r.speed = ReadU16(b + 14);
    CopyIn(r.reserved0, b + 16);
    r.extra = ReadU32(b + 24);
    CopyIn(r.reserved1, b + 28);
    r.buttonMark = b[30];
    r.reserved2 = b[31];
    return r;
}

void DecodedRecord::Write(std::uint8_t* b) const {
    WriteU32(b, time);
    WriteF32(b + 4, lat);
    WriteF32(b + 8, lon);
    WriteI16(b + 12, height);
    WriteU16(b + 14, speed);
    CopyOut(b + 16, reserved0);
    WriteU32(b + 24, extra);
    CopyOut(b + 28, reserved1);
    b[30] = buttonMark;
    b[31] = reserved2;
}

static_assert(16 + 4 + 8 + 4 + 4 + 28 == TrackHistory::kSize);
static_assert(4 + 4 + 4 + 2 + 2 + 8 + 4 + 2 + 1 + 1 == DecodedRecord::kSize);

}  // namespace movra
