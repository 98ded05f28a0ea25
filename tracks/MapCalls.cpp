#include "tracks/MapCalls.h"

#include <cstdio>

namespace movra {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

std::string ColorText(std::uint32_t color) {
    const unsigned red = color & 0xFF;
    const unsigned green = (color >> 8) & 0xFF;
    const unsigned blue = (color >> 16) & 0xFF;
    return Format("#%06X", (red << 16) | (green << 8) | blue);
}

std::string ClearCall() { return "clear()"; }

std::string AddLogPolyLineCall(std::uint32_t color) {
    return "addLogPolyLine('" + ColorText(color) + "')";
}

std::string PushRawPosCall(int id, float lat, float lon) {
    return Format("pushRawPos('%d','%.09lf','%.09lf')", id, static_cast<double>(lat),
                  static_cast<double>(lon));
}

std::string PushPoiCall(int number, float lat, float lon) {
    return Format("pushPOI('%d','%.09lf','%.09lf')", number, static_cast<double>(lat),
                  static_cast<double>(lon));
}

std::string UpdateCall() { return "update()"; }

std::string ShowRawPathCall(int id, int shown) { return Format("showRawPath('%d','%d')", id, shown); }

std::string SetBoundsCall(int id) { return Format("setBounds('%d')", id); }

std::vector<std::string> DrawTracksCalls(const std::vector<Track>& tracks, const DrawOptions& options) {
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

}  // namespace movra
