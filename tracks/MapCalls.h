#pragma once

// The map call texts: every drawing request the program makes is one short
// JavaScript call in a fixed format, run by the map view. A track is known on
// the map by its index in the controller's track list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tracks/Track.h"

namespace movra {

// "#RRGGBB" from a colour with red in the low byte.
std::string ColorText(std::uint32_t color);

// The colour a track is drawn and shown in: its own colour, darkened as a
// whole (same hue) when it is lighter than kMostTrackLightness (0.299 R +
// 0.587 G + 0.114 B), so that no track vanishes on white or on a map. The map
// page darkens in the same way; the track keeps its colour in every file.
inline constexpr double kMostTrackLightness = 150.0;
std::uint32_t ReadableTrackColor(std::uint32_t color);

std::string ClearCall();                                    // "clear()"
std::string AddLogPolyLineCall(std::uint32_t color);        // "addLogPolyLine('#RRGGBB')"
std::string PushRawPosCall(int id, float lat, float lon);   // "pushRawPos('%d','%.09lf','%.09lf')"
std::string PushPoiCall(int number, float lat, float lon);  // "pushPOI('%d','%.09lf','%.09lf')"
std::string UpdateCall();                                   // "update()"
std::string ShowRawPathCall(int id, int shown);             // "showRawPath('%d','%d')"
std::string SetBoundsCall(int id);                          // "setBounds('%d')"

struct DrawOptions {
    int base = 0;                                      // map id of the first track
    const std::vector<TrackPoint>* markers = nullptr;  // points of interest; null draws none
    bool clearFirst = false;                           // "clear()" before everything (merge)
};

// The track drawing sequence: per track its polyline and points, then the
// markers, one "update()", then one "showRawPath(id,'1')" per track.
//
// Made one call at a time from its own copy of the positions: a full logger
// memory is half a million calls, which the map view hands to its page in
// pieces while the tracks they came from may already have changed.
class DrawingSequence {
public:
    DrawingSequence(const std::vector<Track>& tracks, const DrawOptions& options);

    // Calls in the whole sequence.
    std::size_t size() const { return size_; }
    // The next call, written over `call`; false when every call has been made.
    bool Next(std::string& call);
    // The calls not made yet, in order.
    std::vector<std::string> Rest();

private:
    enum class Stage { Clear, Line, Point, Marker, Update, Show, Done };
    struct Position {
        float lat;
        float lon;
    };

    std::vector<std::uint32_t> colors_;  // per track
    std::vector<std::size_t> ends_;      // per track: where its points end in positions_
    std::vector<Position> positions_;    // every track's points, track after track
    std::vector<Position> markers_;
    int base_ = 0;
    std::size_t size_ = 0;
    Stage stage_ = Stage::Clear;
    std::size_t track_ = 0;  // Line, Point, Show: the track; Marker: the marker
    std::size_t point_ = 0;
};

std::vector<std::string> DrawTracksCalls(const std::vector<Track>& tracks,
                                         const DrawOptions& options);

// Where the drawing sequence runs. The first three redraw every track of the
// controller from id 0; a file loader draws only its own tracks, numbered from
// the count of tracks that were already there, and sends no "clear()".
DrawingSequence AddressLookupDoneDrawing(
    const std::vector<Track>& tracks,
    const std::vector<TrackPoint>& pointsOfInterest);  // with markers
DrawingSequence DriveFilesLoadedDrawing(const std::vector<Track>& tracks);
DrawingSequence TracksMergedDrawing(const std::vector<Track>& tracks);  // "clear()" first
DrawingSequence FileLoadedDrawing(const std::vector<Track>& loaded, int base);

// The same sequences as lists of calls.
std::vector<std::string> AddressLookupDoneCalls(const std::vector<Track>& tracks,
                                                const std::vector<TrackPoint>& pointsOfInterest);
std::vector<std::string> DriveFilesLoadedCalls(const std::vector<Track>& tracks);
std::vector<std::string> TracksMergedCalls(const std::vector<Track>& tracks);
std::vector<std::string> FileLoadedCalls(const std::vector<Track>& loaded, int base);

// A tick changed in the track panel: show or hide that track's path.
std::string TrackVisibilityCall(int index, bool ticked);  // "showRawPath('i','1'|'0')"
// A track row was chosen: fit the map to that track.
std::string TrackFocusCall(int index);  // "setBounds('i')"

}  // namespace movra
