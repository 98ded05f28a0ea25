#pragma once

// The user's document: the tracks with their points of interest, the identity
// each track gets when it enters the list, and whether anything changed since
// the last save or load.
//
// Reports come back late and in any order relative to the user's commands, so
// nothing a worker asked about is found again by its index: every track gets
// an identity of its own when it enters the list (kept beside the list, same
// length, same order), and whoever waits for a track waits for that identity.
// A track cleared or merged away in the meantime is simply not found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracks/Track.h"
#include "tracks/TrackModel.h"

namespace movra {

class TrackDocument {
public:
    TrackModel& model() { return model_; }
    const TrackModel& model() const { return model_; }
    std::vector<Track>& tracks() { return model_.tracks; }
    const std::vector<Track>& tracks() const { return model_.tracks; }

    bool ValidIndex(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < model_.tracks.size();
    }

    // Gives the tracks appended to the list since the last call their
    // identities.
    void IdentifyNewTracks();
    std::uint64_t IdAt(std::size_t index) const { return ids_[index]; }
    // The index of the track with identity `id`; -1 when it is gone.
    int IndexOf(std::uint64_t id) const;

    // Drops every track and point of interest: the list is as saved again
    // (there is nothing to lose).
    void Clear();

    // Tracks from a file are as saved; added to a list that was as saved,
    // the whole list is.
    void AppendLoaded(std::vector<Track> loaded);

    // A .dat save wrote `selectedOnly` or every track: the file holds the
    // user's work when it holds every track.
    void Saved(bool selectedOnly);

    // Replaces the ticked tracks by their merge, last in the list (Merge.h).
    // The merged tracks' identities go; the merged track is a new one.
    struct Merged {
        std::vector<std::uint64_t> goneIds;
        std::uint64_t mergedId = 0;
    };
    std::optional<Merged> Merge(const std::vector<int>& ticked);

    // The panel's edits; false for an index that is no track.
    bool SetTicked(int index, bool ticked);
    bool SetUsage(int index, const std::string& usage);
    bool SetPurpose(int index, const std::string& purpose);

    // Whether closing now would lose work: there are tracks, and either
    //  - they differ from the tracks as they were last saved or loaded, or
    //  - a read from a logger is still turning into tracks (`stillReading`).
    // "As last saved or loaded" is the track list after the last .dat save that
    // wrote every track (all tracks, or the ticked ones when every track is
    // ticked), the last clear (an empty list), or a .dat or GPX load that
    // appended to a list that was itself as saved. Compared are every text and
    // every point; the tick and the colour are not kept in a file and do not
    // count. So usage and purpose edits, merges, downloads, drive reads and
    // address lookups make it true, and an edit undone makes it false again;
    // a CSV or GPX export and a .dat save of only some tracks leave it as it is.
    bool HasUnsavedWork(bool stillReading) const;

private:
    TrackModel model_;
    std::vector<std::uint64_t> ids_;
    std::uint64_t nextId_ = 1;
    std::vector<Track> saved_;  // as last saved or loaded
};

}  // namespace movra
