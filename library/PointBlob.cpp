#include "library/PointBlob.h"

#include <cstdint>

#include "base/ByteOrder.h"

namespace movra {

static_assert(kStoredPointBytes == 4 + 4 * 4);

std::string EncodePoints(const std::vector<TrackPoint>& points) {
    std::string blob(points.size() * kStoredPointBytes, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(blob.data());
    for (const TrackPoint& point : points) {
        WriteI32(p, point.time);
        WriteF32(p + 4, point.lat);
        WriteF32(p + 8, point.lon);
        WriteF32(p + 12, point.speed);
        WriteF32(p + 16, point.altitude);
        p += kStoredPointBytes;
    }
    return blob;
}

std::optional<std::vector<TrackPoint>> DecodePoints(std::string_view blob) {
    if (blob.size() % kStoredPointBytes != 0) {
        return std::nullopt;
    }
    std::vector<TrackPoint> points(blob.size() / kStoredPointBytes);
    const auto* p = reinterpret_cast<const std::uint8_t*>(blob.data());
    for (TrackPoint& point : points) {
        point.time = ReadI32(p);
        point.lat = ReadF32(p + 4);
        point.lon = ReadF32(p + 8);
        point.speed = ReadF32(p + 12);
        point.altitude = ReadF32(p + 16);
        p += kStoredPointBytes;
    }
    return points;
}

}  // namespace movra
