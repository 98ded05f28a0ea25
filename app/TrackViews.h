#pragma once

// Where the tracks are shown: the track panel and the map. The window
// implements it with its panel and its map view, the tests with a recorder;
// `movra` has neither, and the controller then builds no map calls at all.
// All calls come on the UI thread.

#include <string>
#include <vector>

#include "tracks/MapCalls.h"
#include "tracks/Track.h"

namespace movra {

class TrackViews {
public:
    virtual ~TrackViews() = default;

    // The track panel. FillTrackList with an empty list leaves the rows as
    // they are. A fill ticks every row; the panel reports each tick change
    // through the controller's OnTrackVisibilityChanged, as it does for the
    // user's ticks.
    virtual void FillTrackList(const std::vector<Track>& tracks) = 0;
    virtual void ClearTrackList() = 0;
    // The start and end address of the track at `index` have come in after the
    // list was filled: its row (and its details, when shown) take them.
    virtual void ShowTrackAddresses(int /*index*/, const Track& /*track*/) {}

    // Map calls ("clear()", "addLogPolyLine('#RRGGBB')", ...), run in the
    // given order. One batch per drawing step so the map view can send it in
    // one go.
    virtual void RunMapScripts(const std::vector<std::string>& calls) = 0;
    // A drawing sequence: the same calls in the same order. A view that takes
    // them at once gets them as one list; the map view sends them in pieces.
    virtual void RunMapDrawing(DrawingSequence drawing) { RunMapScripts(drawing.Rest()); }
};

}  // namespace movra
