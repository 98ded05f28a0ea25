/*
 * Forwards the document's track events to the trip keeper, naming each track by the document's
 * identity at its index rather than by position. Every public method does nothing when the keeper
 * is null, and those taking an index check it against the document first. Tracks that entered the
 * document pass through Keep, which pairs them with their identities and a TripSource saying where
 * they came from. Later changes (addresses, labels, merges, clears) are passed on per identity,
 * while the stored log and the two questions read back from the keeper and its library.
 */
#include "app/LibrarySync.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <string_view>

#include "app/TrackFiles.h"

namespace movra {

LibrarySync::LibrarySync(TripKeeper* keeper, TrackDocument& document)
    : keeper_(keeper), document_(document) {}

void LibrarySync::Configure(const SettingsStore& settings) {
    if (keeper_ != nullptr) {
        keeper_->Configure(settings.extended(), settings.record(), settings.File().path());
    }
}

void LibrarySync::Keep(std::size_t first, const TripSource& source, bool loggerRead) {
    const std::vector<Track>& tracks = document_.tracks();
    // This also covers an empty addition: when nothing was appended after first, nothing is
    // imported.
    if (keeper_ == nullptr || first >= tracks.size()) {
        return;
    }
    std::vector<std::uint64_t> ids;
    for (std::size_t i = first; i < tracks.size(); ++i) {
        ids.push_back(document_.IdAt(i));
    }
    // ids[k] belongs to added[k]; both start at first.
    const std::span<const Track> added = std::span<const Track>(tracks).subspan(first);
    // Whether the import succeeded is what NoteLoggerRead is told, and only for logger reads.
    const bool kept = keeper_->Import(added, ids, source).has_value();
    if (loggerRead) {
        keeper_->NoteLoggerRead(added, kept);
    }
}

void LibrarySync::LoggerRead(std::size_t first, const std::string& model) {
    Keep(first, TripSource{SourceKind::Logger, model.empty() ? "logger" : model, 0}, true);
}

void LibrarySync::DriveFileRead(const std::vector<LogFileEntry>& files) {
    if (keeper_ == nullptr || document_.tracks().empty()) {
        return;
    }
    // The drive's root: "<root>/track/<file>".
    const std::string root =
        files.empty()
            ? std::string()
            : std::filesystem::path(files.front().path).parent_path().parent_path().string();
    // Only the last track is kept, the one the controller just appended. The source is the drive
    // root, two levels above a listed file (e.g. /media/log/track/a.dat gives /media/log), or
    // "logger drive" without a listing.
    Keep(document_.tracks().size() - 1,
         TripSource{SourceKind::Drive, root.empty() ? "logger drive" : root, 0}, false);
}

void LibrarySync::FileLoaded(std::size_t first, const std::string& path) {
    if (keeper_ == nullptr || path.empty()) {
        return;
    }
    // The modification time in whole seconds since the system clock's epoch; it stays 0 when the
    // file's time cannot be read.
    std::int64_t modified = 0;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (!error) {
        modified = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::file_clock::to_sys(time).time_since_epoch())
                       .count();
    }
    // The source records the file name only, not its folder.
    Keep(first,
         TripSource{IsGpxFileName(path) ? SourceKind::Gpx : SourceKind::LogFile,
                    std::filesystem::path(path).filename().string(), modified},
         false);
}

void LibrarySync::AddressesFound(int index) {
    if (keeper_ != nullptr && document_.ValidIndex(index)) {
        const auto at = static_cast<std::size_t>(index);
        keeper_->AddressesKnown(document_.IdAt(at), document_.tracks()[at]);
    }
}

void LibrarySync::KeepAddresses() {
    if (keeper_ == nullptr) {
        return;
    }
    const std::vector<Track>& tracks = document_.tracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        keeper_->AddressesKnown(document_.IdAt(i), tracks[i]);
    }
}

void LibrarySync::LabelsEdited(int index, const std::optional<std::string>& usage,
                               const std::optional<std::string>& purpose) {
    if (keeper_ != nullptr && document_.ValidIndex(index)) {
        keeper_->LabelsEdited(document_.IdAt(static_cast<std::size_t>(index)), usage, purpose);
    }
}

void LibrarySync::Merged(const TrackDocument::Merged& merged) {
    if (keeper_ != nullptr && !document_.tracks().empty()) {
        keeper_->Merged(merged.goneIds, merged.mergedId, document_.tracks().back());
    }
}

void LibrarySync::Cleared() {
    if (keeper_ != nullptr) {
        keeper_->Forget();
    }
}

std::optional<LibraryResult<std::vector<Track>>> LibrarySync::LoadStored(
    const std::vector<TripId>& trips) {
    TripLibrary* library = keeper_ != nullptr ? keeper_->Library() : nullptr;
    if (library == nullptr) {
        return std::nullopt;
    }
    return library->LoadTracks(trips);
}

void LibrarySync::Adopted(std::size_t first, const std::vector<TripId>& trips) {
    if (keeper_ == nullptr) {
        return;
    }
    // Pairs tracks and trips in order and stops when either runs out, so extra tracks or extra
    // trips are left alone.
    for (std::size_t i = first; i < document_.tracks().size() && i - first < trips.size(); ++i) {
        keeper_->Adopt(document_.IdAt(i), trips[i - first], document_.tracks()[i]);
    }
}

std::optional<TripLibraryView::Log> LibrarySync::StoredLogOf(const std::vector<Track>& tracks,
                                                             const LogHeader& header) {
    if (keeper_ == nullptr || keeper_->Library() == nullptr) {
        return std::nullopt;
    }
    // The earliest and latest calendar day over every track's start and end; a time whose first
    // ten characters do not parse is skipped.
    std::optional<CalendarDate> first;
    std::optional<CalendarDate> last;
    for (const Track& track : tracks) {
        // "YYYY-MM-DD HH:MM:SS", local time
        const std::optional<CalendarDate> start =
            ParseDate(std::string_view(track.startTime).substr(0, 10));
        const std::optional<CalendarDate> end =
            ParseDate(std::string_view(track.endTime).substr(0, 10));
        for (const auto& day : {start, end}) {
            if (day) {
                first = first ? std::min(*first, *day) : *day;
                last = last ? std::max(*last, *day) : *day;
            }
        }
    }
    const std::optional<Vehicle> vehicle = keeper_->CurrentVehicle();
    // With no parsed day at all, or no current vehicle, there is no log, and the caller builds one
    // from the open tracks.
    if (!first || !vehicle) {
        return std::nullopt;
    }
    // last is set whenever first is, since both are filled together.
    const std::optional<LogPeriod> period = LogPeriod::Dates(*first, *last);
    if (!period) {
        return std::nullopt;
    }
    return TripLibraryView(*keeper_).MakeLog(vehicle->id, *period, header);
}

std::string LibrarySync::EraseNote() {
    return keeper_ != nullptr ? keeper_->EraseNote() : std::string();
}

bool LibrarySync::ClearLosesWork(bool unsavedWork) const {
    if (keeper_ == nullptr || !unsavedWork) {
        return false;
    }
    for (std::size_t i = 0; i < document_.tracks().size(); ++i) {
        // Any one track without a stored trip is enough.
        if (!keeper_->TripOf(document_.IdAt(i)).has_value()) {
            return true;
        }
    }
    return false;
}

}  // namespace movra
