#pragma once

// For tools that run a session without a person watching (`movra`, tests): how
// a session ended and the raw data it read, so the tool can exit with the right
// status and keep a dump. The window does not need it; every method has an
// empty default.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/PhlxPackage.h"
#include "protocol/Records.h"

namespace movra {

enum class SessionOutcome {
    TracksReady,         // a read ended: tracks converted and addresses looked up
    NoNewTracks,         // a read ended without a track (no fix with a position)
    NothingStored,       // the logger holds no log (or the image decoded to nothing)
    Erased,              // the logger confirmed the erase
    SelectionCancelled,  // the log file list was cancelled or confirmed empty
    NoDevice,            // no port answered and no logger drive was found, or the manual
                         // port could not be opened
    LinkLost,            // the logger went away in the middle of a conversation
    FilesLoaded,         // a .dat/GPX load or the drive-file loader ended
    FileFailed,          // a file could not be read or written
    FilesPartlyRead,     // a load or the drive-file loader met damaged or unreadable files:
                         // what could be read was taken over and the user was told which
    FileSaved,           // a save command wrote its file
};

class SessionObserver : public PhlxPackageObserver {
public:
    ~SessionObserver() override = default;

    virtual void OnSessionEnded(SessionOutcome /*outcome*/) {}

    // A MediaTek logger's whole log memory, as read, before it is decoded.
    virtual void OnMemoryImageRead(const std::vector<std::uint8_t>& /*image*/,
                                   const std::string& /*deviceModel*/) {}

    // A $PHLX logger's history list and the records of the chosen histories,
    // when the download is complete and before they become tracks.
    virtual void OnHistoryDownloadComplete(const std::vector<TrackHistory>& /*histories*/,
                                           const std::vector<DecodedRecord>& /*records*/) {}

    // Each package a $PHLX logger sends, as it came, under the query it
    // answers (a dump keeps them).
    void OnPhlxPackage(const PhlxPackage& /*package*/) override {}
};

}  // namespace movra
