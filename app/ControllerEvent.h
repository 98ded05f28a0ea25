#pragma once

// The controller's own events: what the program around the logger reports to
// it (the address lookup, the drive-file loader, the dialogs and the track
// panel). The logger's events are ProtocolEvent (protocol/ProtocolEvent.h),
// the file loaders' FileLoadEvent (tracks/FileLoad.h). The numbers continue
// the program's one list of event codes, so that no code means two things in
// a trace or a note.

#include <cstdint>

namespace movra {

enum class ControllerEvent : int {
    SelectionMade = 8,            // the log file list closed (OnSelectionMade)
    AddressesResolved = 19,       // a track's addresses came back (the lookup's answer)
    FileLoadStarted = 20,         // a file is being read: the wait window goes up
    RunMapScript = 21,            // a loader's map calls (ShowOnMap)
    TracksLoaded = 22,            // a loader's tracks (OnTracksLoaded)
    TrackVisibilityChanged = 23,  // the panel's tick (OnTrackVisibilityChanged)
    TrackFocused = 24,            // the panel's row click (OnTrackFocused)
    TrackUsageEdited = 25,        // the panel's usage (OnTrackUsageEdited)
    TrackPurposeEdited = 26,      // the panel's purpose (OnTrackPurposeEdited)
    AddressProgress = 30,         // tracks whose addresses are done
    DriveFilesLoaded = 31,        // the drive-file loader has finished
    MergeConfirmed = 32,          // the track list's OK (OnMergeConfirmed)
};

}  // namespace movra
