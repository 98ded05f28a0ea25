#include "tracks/MapCalls.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tracks/FixedText.h"

namespace movra {
namespace {

std::string Int(int value) {
    return std::to_string(value);
}

// "function('id','lat','lon')", a position as the map receives it: the 32-bit
// float widened exactly and written with nine decimals, so the float nearest
// 127.1 reads 127.099998474. Written into one buffer and made a string once:
// a full memory draws half a million of them.
std::string PointCall(std::string_view function, int id, float lat, float lon) {
    char buffer[2 * kFixedTextRoom + 64];
    char* out = buffer;
    std::memcpy(out, function.data(), function.size());
    out += function.size();
    std::memcpy(out, "('", 2);
    out += 2;
    out = std::to_chars(out, out + 16, id).ptr;
    std::memcpy(out, "','", 3);
    out = AppendFixed(out + 3, static_cast<double>(lat), 9);
    std::memcpy(out, "','", 3);
    out = AppendFixed(out + 3, static_cast<double>(lon), 9);
    std::memcpy(out, "')", 2);
    out += 2;
    return std::string(buffer, out);
}

}  // namespace

std::string ColorText(std::uint32_t color) {
    const unsigned red = color & 0xFF;
    const unsigned green = (color >> 8) & 0xFF;
    const unsigned blue = (color >> 16) & 0xFF;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%06X", (red << 16) | (green << 8) | blue);
    return buffer;
}

std::string ClearCall() {
    return "clear()";
}

std::string AddLogPolyLineCall(std::uint32_t color) {
    return "addLogPolyLine('" + ColorText(color) + "')";
}

std::string PushRawPosCall(int id, float lat, float lon) {
    return PointCall("pushRawPos", id, lat, lon);
}

std::string PushPoiCall(int number, float lat, float lon) {
    return PointCall("pushPOI", number, lat, lon);
}

std::string UpdateCall() {
    return "update()";
}

std::string ShowRawPathCall(int id, int shown) {
    return "showRawPath('" + Int(id) + "','" + Int(shown) + "')";
}

std::string SetBoundsCall(int id) {
    return "setBounds('" + Int(id) + "')";
}

std::vector<std::string> DrawTracksCalls(const std::vector<Track>& tracks,
                                         const DrawOptions& options) {
    std::size_t count = 2 + tracks.size() * 2 + (options.markers ? options.markers->size() : 0);
    for (const Track& track : tracks) {
        count += track.points.size();
    }
    std::vector<std::string> calls;
    calls.reserve(count);
    if (options.clearFirst) {
        calls.push_back(ClearCall());
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const int id = options.base + static_cast<int>(i);
        calls.push_back(AddLogPolyLineCall(tracks[i].color));
        for (const TrackPoint& p : tracks[i].points) {
            calls.push_back(PushRawPosCall(id, p.lat, p.lon));
        }
    }
    if (options.markers) {
        for (std::size_t k = 0; k < options.markers->size(); ++k) {
            const TrackPoint& p = (*options.markers)[k];
            calls.push_back(PushPoiCall(static_cast<int>(k), p.lat, p.lon));
        }
    }
    calls.push_back(UpdateCall());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        calls.push_back(ShowRawPathCall(options.base + static_cast<int>(i), 1));
    }
    return calls;
}

std::vector<std::string> AddressLookupDoneCalls(const std::vector<Track>& tracks,
                                                const std::vector<TrackPoint>& pointsOfInterest) {
    return DrawTracksCalls(tracks, {.base = 0, .markers = &pointsOfInterest, .clearFirst = false});
}

std::vector<std::string> DriveFilesLoadedCalls(const std::vector<Track>& tracks) {
    return DrawTracksCalls(tracks, {.base = 0, .markers = nullptr, .clearFirst = false});
}

std::vector<std::string> TracksMergedCalls(const std::vector<Track>& tracks) {
    return DrawTracksCalls(tracks, {.base = 0, .markers = nullptr, .clearFirst = true});
}

std::vector<std::string> FileLoadedCalls(const std::vector<Track>& loaded, int base) {
    return DrawTracksCalls(loaded, {.base = base, .markers = nullptr, .clearFirst = false});
}

std::string TrackVisibilityCall(int index, bool ticked) {
    return ShowRawPathCall(index, ticked ? 1 : 0);
}

std::string TrackFocusCall(int index) {
    return SetBoundsCall(index);
}

}  // namespace movra
