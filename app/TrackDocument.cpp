/*
 * Keeps the track list together with an identity list of the same length and order, and a snapshot
 * of the work as last saved or loaded. Any append to the model must be followed by
 * IdentifyNewTracks so the two lists stay in step. Identities come from a counter that only grows,
 * even across Clear, so an identity never names a second track. Load, save and clear decide when
 * the snapshot is replaced, and HasUnsavedWork compares the live list with it.
 */
#include "app/TrackDocument.h"

#include <algorithm>
#include <bit>

#include "tracks/Merge.h"

namespace movra {

namespace {

// Two points are the same when every field holds the same bits (a NaN read
// from a file equals itself).
bool SamePoints(const std::vector<TrackPoint>& a, const std::vector<TrackPoint>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TrackPoint& p = a[i];
        const TrackPoint& q = b[i];
        // Each float field is compared by its 32-bit pattern rather than its value, so a NaN
        // equals itself and a reloaded file can match its snapshot exactly.
        if (p.time != q.time ||
            std::bit_cast<std::uint32_t>(p.lat) != std::bit_cast<std::uint32_t>(q.lat) ||
            std::bit_cast<std::uint32_t>(p.lon) != std::bit_cast<std::uint32_t>(q.lon) ||
            std::bit_cast<std::uint32_t>(p.speed) != std::bit_cast<std::uint32_t>(q.speed) ||
            std::bit_cast<std::uint32_t>(p.altitude) != std::bit_cast<std::uint32_t>(q.altitude) ||
            std::bit_cast<std::uint32_t>(p.extra) != std::bit_cast<std::uint32_t>(q.extra)) {
            return false;
        }
    }
    return true;
}

// What a .dat file and the user's work consist of: every text and every point.
// The tick and the colour are drawn anew on every load.
bool SameWork(const std::vector<Track>& a, const std::vector<Track>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Track& t = a[i];
        const Track& u = b[i];
        if (t.name != u.name || t.usage != u.usage || t.purpose != u.purpose ||
            t.duration != u.duration || t.distance != u.distance || t.startTime != u.startTime ||
            t.endTime != u.endTime || t.startPosition != u.startPosition ||
            t.endPosition != u.endPosition || t.startAddress != u.startAddress ||
            t.endAddress != u.endAddress || !SamePoints(t.points, u.points)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void TrackDocument::IdentifyNewTracks() {
    while (ids_.size() < model_.tracks.size()) {
        ids_.push_back(nextId_++);
    }
}

int TrackDocument::IndexOf(std::uint64_t id) const {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    return found == ids_.end() ? -1 : static_cast<int>(found - ids_.begin());
}

void TrackDocument::Clear() {
    model_.ClearTracks();
    ids_.clear();
    saved_.clear();
}

void TrackDocument::AppendLoaded(std::vector<Track> loaded) {
    // Checked before the append. Loaded tracks count as saved only when the list they join was
    // itself as saved; otherwise the snapshot stays and they show as unsaved work too.
    const bool wasSaved = SameWork(model_.tracks, saved_);
    for (Track& track : loaded) {
        model_.tracks.push_back(std::move(track));
    }
    IdentifyNewTracks();
    if (wasSaved) {
        saved_ = CopyTracks(model_.tracks);
    }
}

void TrackDocument::Saved(bool selectedOnly) {
    // With selectedOnly and any track unticked, the file lacks part of the work, so the snapshot
    // is kept. With every track ticked, or no tracks at all, the file holds everything.
    if (!selectedOnly || std::all_of(model_.tracks.begin(), model_.tracks.end(),
                                     [](const Track& t) { return t.selected != 0; })) {
        saved_ = CopyTracks(model_.tracks);
    }
}

std::optional<TrackDocument::Merged> TrackDocument::Merge(const std::vector<int>& ticked) {
    // On failure the ids are left untouched, so ids_ still matches the unchanged list.
    if (!MergeTracks(model_.tracks, ticked)) {
        return std::nullopt;
    }
    Merged merged;
    std::vector<std::uint64_t> kept;
    // `ticked` holds positions in the list before the merge. Example: ids 1,2,3,4 with ticked 1
    // and 3 and nextId_ 5 keep 1,3 and lose 2,4. The list now holds three tracks, so
    // IdentifyNewTracks adds 5, which becomes mergedId.
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (std::find(ticked.begin(), ticked.end(), static_cast<int>(i)) == ticked.end()) {
            kept.push_back(ids_[i]);
        } else {
            merged.goneIds.push_back(ids_[i]);
        }
    }
    ids_ = std::move(kept);
    IdentifyNewTracks();
    merged.mergedId = ids_.back();
    return merged;
}

bool TrackDocument::SetTicked(int index, bool ticked) {
    if (!ValidIndex(index)) {
        return false;
    }
    model_.tracks[static_cast<std::size_t>(index)].selected = ticked ? 1 : 0;
    return true;
}

bool TrackDocument::SetUsage(int index, const std::string& usage) {
    if (!ValidIndex(index)) {
        return false;
    }
    model_.tracks[static_cast<std::size_t>(index)].usage = usage;
    return true;
}

bool TrackDocument::SetPurpose(int index, const std::string& purpose) {
    if (!ValidIndex(index)) {
        return false;
    }
    model_.tracks[static_cast<std::size_t>(index)].purpose = purpose;
    return true;
}

bool TrackDocument::HasUnsavedWork(bool stillReading) const {
    // An empty list loses nothing, even while a read is still going on.
    if (model_.tracks.empty()) {
        return false;
    }
    return stillReading || !SameWork(model_.tracks, saved_);
}

}  // namespace movra
