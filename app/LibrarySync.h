#pragma once

// The document's side of the trip library: what happens to the window's
// tracks (a logger read, a drive file, a loaded file, an address answer, a
// panel edit, a merge, a clear, stored trips opened again) told to the trip
// keeper by the document's own track identities. The controller reports the
// events and asks the two questions' extra lines; what is stored and how is
// the keeper's (app/TripKeeper.h).
//
// The keeper follows the settings: Configure is called whenever they change
// (loaded, applied, taken from a loaded .dat), not at every use.
//
// Without a keeper (`movra`, which stores only when asked with --library)
// every call here does nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "app/TrackDocument.h"
#include "app/TripKeeper.h"
#include "app/TripLibraryView.h"
#include "library/TripLibrary.h"
#include "tracks/FileLoad.h"
#include "tracks/Track.h"

namespace movra {

class LibrarySync {
public:
    // `keeper` may be null.
    LibrarySync(TripKeeper* keeper, TrackDocument& document);

    // The settings as they are now: the library's file, whether it is on, the
    // current vehicle.
    void Configure(const SettingsStore& settings);

    TripKeeper* keeper() const { return keeper_; }

    // ---- Tracks that entered the document ----

    // The tracks from `first` on came from a logger reporting `model` (empty
    // when it said none); kept for the erase question too.
    void LoggerRead(std::size_t first, const std::string& model);
    // The last track came from a file of the logger's drive (`files`, the
    // drive's listing).
    void DriveFileRead(const std::vector<LogFileEntry>& files);
    // The tracks from `first` on came from the file `path` (.dat or GPX).
    void FileLoaded(std::size_t first, const std::string& path);

    // ---- What happens to them ----

    // The addresses of the track at `index` came in.
    void AddressesFound(int index);
    // Every track's addresses known by now (before the tracks go, or at the
    // end of the lookups).
    void KeepAddresses();
    // The panel edited the track at `index` (nothing for the field not
    // edited).
    void LabelsEdited(int index, const std::optional<std::string>& usage,
                      const std::optional<std::string>& purpose);
    // The document merged tracks; the merge is its last track.
    void Merged(const TrackDocument::Merged& merged);
    // The document is about to be cleared.
    void Cleared();

    // ---- Stored trips opened again ----

    // The stored trips as tracks; the error's message when they cannot be
    // read, nothing at all without a library.
    std::optional<LibraryResult<std::vector<Track>>> LoadStored(const std::vector<TripId>& trips);
    // The tracks from `first` on are the stored `trips` (same order).
    void Adopted(std::size_t first, const std::vector<TripId>& trips);

    // ---- The tax log ----

    // The business-vehicle log of every stored trip of the current vehicle
    // on the days `tracks` cover (the first start's day to the last end's),
    // the odometer chain continued from every earlier trip, with its warnings
    // or the message why it could not be made; nothing without a library or
    // when no track has a time.
    std::optional<TripLibraryView::Log> StoredLogOf(const std::vector<Track>& tracks,
                                                    const LogHeader& header);

    // ---- The questions' extra lines ----

    // The line under the erase question; empty without a keeper.
    std::string EraseNote();
    // True when clearing the document would lose work that nothing keeps:
    // `unsavedWork` (the document's rule) and a track not in the library.
    bool ClearLosesWork(bool unsavedWork) const;

private:
    void Keep(std::size_t first, const TripSource& source, bool loggerRead);

    TripKeeper* keeper_;
    TrackDocument& document_;
};

}  // namespace movra
