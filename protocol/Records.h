#pragma once

// The two fixed-layout records that cross the logger link: one entry of a
// $PHLX logger's history list, and one decoded fix. Both are little-endian wire
// formats; the reserved bytes are kept so that a record read and written again
// comes out byte for byte the same.

#include <array>
#include <cstddef>
#include <cstdint>

namespace movra {

struct TrackHistory {
    static constexpr std::size_t kSize = 64;

    std::array<std::uint8_t, 16> reserved0{};
    std::uint32_t startTime = 0;  // device seconds on the wire; converted time once stored
    std::array<std::uint8_t, 8> reserved1{};
    std::int32_t logIndex = 0;  // first record of the history in the logger's memory
    std::int32_t logCount = 0;  // records in the history; negative marks an unusable history
    std::array<std::uint8_t, 28> reserved2{};

    static TrackHistory Read(const std::uint8_t* bytes);  // kSize bytes
    void Write(std::uint8_t* bytes) const;                // kSize bytes

    bool operator==(const TrackHistory&) const = default;
};

struct DecodedRecord {
    static constexpr std::size_t kSize = 32;

    std::uint32_t time = 0;   // seconds since 1970-01-01 00:00:00 UTC
    float lat = 0.0f;         // degrees, north positive; 0 means no position
    float lon = 0.0f;         // degrees, east positive; 0 means no position
    std::int16_t height = 0;  // metres
    std::uint16_t speed = 0;  // tenths of km/h
    std::array<std::uint8_t, 8> reserved0{};
    std::uint32_t extra = 0;
    std::array<std::uint8_t, 2> reserved1{};
    std::uint8_t buttonMark = 0;  // 1 when the fix was recorded by the device's button
    std::uint8_t reserved2 = 0;

    static DecodedRecord Read(const std::uint8_t* bytes);  // kSize bytes
    void Write(std::uint8_t* bytes) const;                 // kSize bytes

    bool operator==(const DecodedRecord&) const = default;
};

}  // namespace movra
