/*
 * Builds the text calls the map page runs, such as "pushRawPos('3','37.5','127.1')", and plays the
 * drawing of tracks as one ordered stream of such calls. DrawingSequence copies the colours and
 * positions it needs when it is built, then hands out one call per Next, so a caller can send them
 * a few at a time. Rest and the *Calls functions drain the same sequence into a vector. The named
 * *Drawing functions differ only in the options they pass: the first track id, whether markers
 * follow and whether a clear() comes first.
 */
#include "tracks/MapCalls.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/FixedText.h"

namespace movra {
namespace {

std::string Int(int value) {
    return std::to_string(value);
}

// "function('id','lat','lon')", a position as the map receives it: the 32-bit
// float widened exactly and written with nine decimals, so the float nearest
// 127.1 reads 127.099998474. Written into one buffer and made a string once:
// a full memory draws half a million of them.
void WritePointCall(std::string& call, std::string_view function, int id, float lat, float lon) {
    // Room for the function name, the "('','','')" punctuation, up to 16 id characters and the two
    // fixed-point numbers.
    char buffer[2 * kFixedTextRoom + 64];
    char* out = buffer;
    std::memcpy(out, function.data(), function.size());
    out += function.size();
    std::memcpy(out, "('", 2);
    out += 2;
    out = std::to_chars(out, out + 16, id).ptr;
    std::memcpy(out, "','", 3);
    // AppendFixed returns the end of what it wrote, so the next piece is copied there.
    out = AppendFixed(out + 3, static_cast<double>(lat), 9);
    std::memcpy(out, "','", 3);
    out = AppendFixed(out + 3, static_cast<double>(lon), 9);
    std::memcpy(out, "')", 2);
    out += 2;
    // assign reuses the capacity `call` already has, which is why Next passes the caller's string
    // in rather than building a new one.
    call.assign(buffer, out);
}

std::string PointCall(std::string_view function, int id, float lat, float lon) {
    std::string call;
    WritePointCall(call, function, id, lat, lon);
    return call;
}

}  // namespace

// Colours are stored with red in the low byte, then green, then blue; the top byte is dropped on
// both paths.
std::uint32_t ReadableTrackColor(std::uint32_t color) {
    const double r = double(color & 0xFF);
    const double g = double((color >> 8) & 0xFF);
    const double b = double((color >> 16) & 0xFF);
    // Perceived lightness, 0 to 255 (the weights add up to 1, so white gives 255).
    const double lightness = 0.299 * r + 0.587 * g + 0.114 * b;
    if (lightness <= kMostTrackLightness) {
        return color & 0xFFFFFF;
    }
    // Scales all three channels by the same factor, so the hue stays and the lightness lands on
    // the limit; white becomes a gray with every channel equal to round(kMostTrackLightness).
    const double f = kMostTrackLightness / lightness;
    const auto scaled = [f](double v) { return std::uint32_t(std::lround(v * f)); };
    return scaled(r) | (scaled(g) << 8) | (scaled(b) << 16);
}

std::string ColorText(std::uint32_t color) {
    const unsigned red = color & 0xFF;
    const unsigned green = (color >> 8) & 0xFF;
    const unsigned blue = (color >> 16) & 0xFF;
    char buffer[16];
    // Swaps the stored low-byte-red order into "#RRGGBB"; the stored red 0x0000FF becomes
    // "#FF0000".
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

DrawingSequence::DrawingSequence(const std::vector<Track>& tracks, const DrawOptions& options)
    : base_(options.base), stage_(options.clearFirst ? Stage::Clear : Stage::Line) {
    // Counts the points first so that each vector is reserved once.
    std::size_t points = 0;
    for (const Track& track : tracks) {
        points += track.points.size();
    }
    colors_.reserve(tracks.size());
    ends_.reserve(tracks.size());
    positions_.reserve(points);
    // Positions of every track are kept in one flat vector; ends_[i] is the index just past track
    // i, so track i runs from ends_[i-1] (0 for the first) up to ends_[i].
    for (const Track& track : tracks) {
        colors_.push_back(track.color);
        for (const TrackPoint& p : track.points) {
            positions_.push_back({p.lat, p.lon});
        }
        ends_.push_back(positions_.size());
    }
    if (options.markers != nullptr) {
        markers_.reserve(options.markers->size());
        for (const TrackPoint& p : *options.markers) {
            markers_.push_back({p.lat, p.lon});
        }
    }
    // The exact number of calls a fresh sequence gives: an optional clear(), one polyline and one
    // showRawPath per track, one call per point and per marker, and one update().
    size_ = (options.clearFirst ? 1 : 0) + tracks.size() * 2 + points + markers_.size() + 1;
}

// The order is clear(), then for each track its addLogPolyLine and its pushRawPos calls, then
// every pushPOI, then update(), then a showRawPath per track. The loop only repeats when a stage
// has nothing left and hands on to the next stage without a call.
bool DrawingSequence::Next(std::string& call) {
    while (true) {
        switch (stage_) {
            case Stage::Clear:
                call = ClearCall();
                stage_ = Stage::Line;
                return true;
            case Stage::Line:
                if (track_ == colors_.size()) {
                    stage_ = Stage::Marker;
                    // track_ is reused as the marker index here and as the track index again in
                    // the Show stage.
                    track_ = 0;
                    continue;
                }
                call = AddLogPolyLineCall(colors_[track_]);
                point_ = track_ == 0 ? 0 : ends_[track_ - 1];
                stage_ = Stage::Point;
                return true;
            case Stage::Point:
                // A track without points still gets its addLogPolyLine, and this check then moves
                // straight on to the next track.
                if (point_ == ends_[track_]) {
                    ++track_;
                    stage_ = Stage::Line;
                    continue;
                }
                WritePointCall(call, "pushRawPos", base_ + static_cast<int>(track_),
                               positions_[point_].lat, positions_[point_].lon);
                ++point_;
                return true;
            case Stage::Marker:
                if (track_ == markers_.size()) {
                    stage_ = Stage::Update;
                    continue;
                }
                // Marker numbers start at 0 whatever `base_` is; track ids start at `base_`.
                WritePointCall(call, "pushPOI", static_cast<int>(track_), markers_[track_].lat,
                               markers_[track_].lon);
                ++track_;
                return true;
            case Stage::Update:
                call = UpdateCall();
                stage_ = Stage::Show;
                track_ = 0;
                return true;
            case Stage::Show:
                if (track_ == colors_.size()) {
                    stage_ = Stage::Done;
                    // Done returns false from then on, so extra calls to Next give nothing.
                    return false;
                }
                call = ShowRawPathCall(base_ + static_cast<int>(track_), 1);
                ++track_;
                return true;
            case Stage::Done:
                return false;
        }
    }
}

std::vector<std::string> DrawingSequence::Rest() {
    std::vector<std::string> calls;
    // size_ is exact for a fresh sequence and only too large when Next was called before.
    calls.reserve(size_);
    std::string call;
    while (Next(call)) {
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::string> DrawTracksCalls(const std::vector<Track>& tracks,
                                         const DrawOptions& options) {
    return DrawingSequence(tracks, options).Rest();
}

DrawingSequence AddressLookupDoneDrawing(const std::vector<Track>& tracks,
                                         const std::vector<TrackPoint>& pointsOfInterest) {
    return DrawingSequence(tracks, {.base = 0, .markers = &pointsOfInterest, .clearFirst = false});
}

DrawingSequence DriveFilesLoadedDrawing(const std::vector<Track>& tracks) {
    return DrawingSequence(tracks, {.base = 0, .markers = nullptr, .clearFirst = false});
}

DrawingSequence TracksMergedDrawing(const std::vector<Track>& tracks) {
    return DrawingSequence(tracks, {.base = 0, .markers = nullptr, .clearFirst = true});
}

// The loaded tracks are numbered from `base` upward and no clear() comes first.
DrawingSequence FileLoadedDrawing(const std::vector<Track>& loaded, int base) {
    return DrawingSequence(loaded, {.base = base, .markers = nullptr, .clearFirst = false});
}

std::vector<std::string> AddressLookupDoneCalls(const std::vector<Track>& tracks,
                                                const std::vector<TrackPoint>& pointsOfInterest) {
    return AddressLookupDoneDrawing(tracks, pointsOfInterest).Rest();
}

std::vector<std::string> DriveFilesLoadedCalls(const std::vector<Track>& tracks) {
    return DriveFilesLoadedDrawing(tracks).Rest();
}

std::vector<std::string> TracksMergedCalls(const std::vector<Track>& tracks) {
    return TracksMergedDrawing(tracks).Rest();
}

std::vector<std::string> FileLoadedCalls(const std::vector<Track>& loaded, int base) {
    return FileLoadedDrawing(loaded, base).Rest();
}

std::string TrackVisibilityCall(int index, bool ticked) {
    // A ticked track shows with 1, an unticked one hides with 0.
    return ShowRawPathCall(index, ticked ? 1 : 0);
}

std::string TrackFocusCall(int index) {
    return SetBoundsCall(index);
}

}  // namespace movra
