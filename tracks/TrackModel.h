#pragma once

// The lists the controller keeps for the program's lifetime. A track's index in
// `tracks` is its number on the map and in the track panel.

#include <vector>

#include "tracks/Track.h"

namespace movra {

struct TrackModel {
    std::vector<Track> tracks;                 // in order of creation; loads append
    std::vector<TrackPoint> pointsOfInterest;  // button-marked fixes, in conversion order
    std::vector<LogFileEntry> driveFiles;      // files found on loggers that mount as drives

    // Drops every track with its points and every point of interest. The drive
    // file list stays; so do the panel and the map, which the controller
    // empties itself (the panel's list, then "clear()").
    void ClearTracks();
};

}  // namespace movra
