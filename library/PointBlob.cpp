/*
 * Turns a trip's points into the compact byte string described in the header and back. FieldsOf
 * and PointOf move a point to and from five raw 32-bit patterns, Zigzag and Unzigzag fold each
 * wrapped difference into an unsigned number, and EncodePoints and DecodePoints each carry the
 * previous point's fields, so every field is written, and rebuilt, against the one before.
 */
#include "library/PointBlob.h"

#include <array>
#include <bit>

namespace movra {
namespace {

constexpr std::size_t kFields = 5;
using Fields = std::array<std::uint32_t, kFields>;

Fields FieldsOf(const TrackPoint& point) {
    // The time goes from int32 to uint32 and the floats go through bit_cast, so every pattern,
    // NaNs and negative zero included, comes back unchanged in PointOf.
    return {static_cast<std::uint32_t>(point.time), std::bit_cast<std::uint32_t>(point.lat),
            std::bit_cast<std::uint32_t>(point.lon), std::bit_cast<std::uint32_t>(point.speed),
            std::bit_cast<std::uint32_t>(point.altitude)};
}

TrackPoint PointOf(const Fields& fields) {
    TrackPoint point;
    point.time = static_cast<std::int32_t>(fields[0]);
    point.lat = std::bit_cast<float>(fields[1]);
    point.lon = std::bit_cast<float>(fields[2]);
    point.speed = std::bit_cast<float>(fields[3]);
    point.altitude = std::bit_cast<float>(fields[4]);
    return point;
}

std::uint32_t Zigzag(std::uint32_t difference) {
    const auto value = static_cast<std::int32_t>(difference);
    // The arithmetic shift gives all ones for a negative difference and zero otherwise, so -1
    // (0xFFFFFFFF) becomes 0xFFFFFFFE ^ 0xFFFFFFFF = 1, and +1 becomes 2.
    return (difference << 1) ^ static_cast<std::uint32_t>(value >> 31);
}

std::uint32_t Unzigzag(std::uint32_t z) {
    // The low bit picks all ones or zero to xor with z >> 1, so 3 gives 1 ^ 0xFFFFFFFF, the
    // pattern of -2.
    return (z >> 1) ^ (0u - (z & 1u));
}

}  // namespace

std::string EncodePoints(const std::vector<TrackPoint>& points) {
    std::string blob;
    blob.reserve(points.size() * 10);
    Fields previous{};
    for (const TrackPoint& point : points) {
        const Fields fields = FieldsOf(point);
        for (std::size_t k = 0; k < kFields; ++k) {
            // Unsigned subtraction wraps modulo 2^32, so any two patterns have a difference, and
            // adding it back in DecodePoints restores the field exactly.
            std::uint32_t z = Zigzag(fields[k] - previous[k]);
            // Seven bits a byte, low bits first: 300 goes out as 0xAC, then 0x02.
            while (z >= 0x80u) {
                blob += static_cast<char>(static_cast<std::uint8_t>(z | 0x80u));
                z >>= 7;
            }
            blob += static_cast<char>(static_cast<std::uint8_t>(z));
        }
        previous = fields;
    }
    return blob;
}

std::optional<std::vector<TrackPoint>> DecodePoints(std::string_view blob) {
    std::vector<TrackPoint> points;
    // This is an upper bound, because every point takes at least five bytes.
    points.reserve(blob.size() / 4);
    Fields fields{};
    std::size_t i = 0;
    while (i < blob.size()) {
        for (std::size_t k = 0; k < kFields; ++k) {
            std::uint32_t z = 0;
            for (int shift = 0;; shift += 7) {
                if (i >= blob.size() || shift > 28) {
                    return std::nullopt;
                }
                const auto byte = static_cast<std::uint8_t>(blob[i++]);
                // The fifth byte holds only bits 28 to 31, so it must be at most 0x0F; having no
                // continuation bit, it also ends the number.
                if (shift == 28 && byte > 0x0Fu) {
                    return std::nullopt;  // beyond 32 bits
                }
                z |= static_cast<std::uint32_t>(byte & 0x7Fu) << shift;
                if ((byte & 0x80u) == 0) {
                    break;
                }
            }
            fields[k] += Unzigzag(z);
        }
        // A point is added only after all five fields are read, so a blob cut inside a point is
        // refused. An empty blob gives no points, not nothing.
        points.push_back(PointOf(fields));
    }
    return points;
}

}  // namespace movra
