#pragma once

// The map call texts: every drawing request the program makes is one short
// JavaScript call in a fixed format, run by the map view. A track is known on
// the map by its index in the controller's track list.

#include <cstdint>
#include <string>
#include <vector>

#include "tracks/Track.h"

namespace movra {

// "#RRGGBB" from a colour with red in the low byte.
std::string ColorText(std::uint32_t color);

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
std::vector<std::string> DrawTracksCalls(const std::vector<Track>& tracks,
                                         const DrawOptions& options);

// Where the drawing sequence runs. The first three redraw every track of the
// controller from id 0; a file loader draws only its own tracks, numbered from
// the count of tracks that were already there, and sends no "clear()".
std::vector<std::string> AddressLookupDoneCalls(
    const std::vector<Track>& tracks,
    const std::vector<TrackPoint>& pointsOfInterest);  // with markers
std::vector<std::string> DriveFilesLoadedCalls(const std::vector<Track>& tracks);
std::vector<std::string> TracksMergedCalls(const std::vector<Track>& tracks);  // "clear()" first
std::vector<std::string> FileLoadedCalls(const std::vector<Track>& loaded, int base);

// A tick changed in the track panel: show or hide that track's path.
std::string TrackVisibilityCall(int index, bool ticked);  // "showRawPath('i','1'|'0')"
// A track row was chosen: fit the map to that track.
std::string TrackFocusCall(int index);  // "setBounds('i')"

}  // namespace movra
