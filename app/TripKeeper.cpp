/*
 * Links the document's track identities to trips stored in a trip library file, and keeps that
 * file in step with imports, label edits, late addresses, merges and the note shown before erasing
 * a logger. Configure sets whether the library is on, which file and which vehicle; Library()
 * opens the file only on first need and keeps it open. trips_ maps an identity to its stored trip,
 * and addressed_ holds identities whose addresses the store already has. Outcomes go to the trace
 * and the status bar.
 */
#include "app/TripKeeper.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/LibrarySettings.h"
#include "base/Trace.h"

namespace movra {

namespace {

// A message text with its %d numbers filled in.
template <typename... Numbers>
std::string Formatted(const char* format, Numbers... numbers) {
    // The first call only measures. The second writes into a buffer one byte larger for the
    // terminating zero, which resize then cuts off. A failed or empty measure returns the format
    // unchanged.
    const int length = std::snprintf(nullptr, 0, format, numbers...);
    if (length <= 0) {
        return format;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, numbers...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

const char* OutcomeText(ImportOutcome outcome) {
    switch (outcome) {
        case ImportOutcome::Added:
            return "added";
        case ImportOutcome::AlreadyStored:
            return "already stored";
        case ImportOutcome::Deleted:
            return "stored and deleted";
        case ImportOutcome::Overlaps:
            return "overlaps a stored trip";
        case ImportOutcome::NoTime:
            return "has no time";
    }
    return "?";
}

// An address worth keeping: a lookup that found nothing says "No Data".
bool KnownAddress(const std::string& address) {
    return !address.empty() && address != "No Data";
}

}  // namespace

TripKeeper::TripKeeper(UserInterface& ui) : TripKeeper(ui, Options{}) {}

TripKeeper::TripKeeper(UserInterface& ui, Options options)
    : ui_(ui), options_(std::move(options)) {}

TripKeeper::~TripKeeper() = default;

void TripKeeper::Configure(const ExtendedSettings& settings, const SettingsRecord& record,
                           const std::string& settingsFilePath) {
    enabled_ = settings.libraryEnabled;
    const std::string file = LibraryFileFor(settings, settingsFilePath);
    // refused_ is not cleared here, so a refused file stays refused for this keeper's life even
    // after switching away and back.
    if (file != file_) {
        // Another file: what was kept of the document belongs to the old one.
        library_.reset();
        stored_.reset();
        trips_.clear();
        addressed_.clear();
        file_ = file;
    }
    const Vehicle vehicle = VehicleFromSettings(settings, record);
    // A changed vehicle only drops the cached stored vehicle, so the next use registers it again
    // in the same library.
    if (!(vehicle == vehicle_)) {
        vehicle_ = vehicle;
        stored_.reset();
    }
}

TripLibrary* TripKeeper::Library() {
    if (!enabled_ || refused_.count(file_) != 0) {
        return nullptr;
    }
    if (library_) {
        return library_.get();
    }
    TripLibrary::Options options;
    options.busyTimeoutMs = options_.busyTimeoutMs;
    options.clock = options_.clock;
    auto opened = TripLibrary::Open(file_, options);
    if (!opened) {
        const LibraryError& error = opened.error();
        tracef("library %s refused: %s\r\n", file_.c_str(), error.english.c_str());
        // A busy file is not added to refused_; only a status is shown, and the next call tries to
        // open it afresh.
        if (error.kind == LibraryErrorKind::Busy) {
            // Another program is busy with it: the next use tries again.
            Status(error.message);
            return nullptr;
        }
        // Said once; the window works on without it.
        refused_.insert(file_);
        ui_.ShowMessage(error.message + "\n운행기록 보관함 없이 계속합니다.", kLibraryCaption,
                        MessageIcon::Warning, MessageButtons::Ok);
        return nullptr;
    }
    library_ = std::move(opened).value();
    return library_.get();
}

std::optional<Vehicle> TripKeeper::CurrentVehicle() {
    TripLibrary* library = Library();
    if (library == nullptr) {
        return std::nullopt;
    }
    // The vehicle is looked up once per file and vehicle. A failure leaves stored_ empty, so the
    // next call asks again.
    if (!stored_) {
        auto vehicle = library->EnsureVehicle(vehicle_);
        if (!vehicle) {
            Failed(vehicle.error(), "vehicle");
            return std::nullopt;
        }
        stored_ = *vehicle;
    }
    return stored_;
}

std::optional<ImportReport> TripKeeper::Import(std::span<const Track> tracks,
                                               std::span<const std::uint64_t> ids,
                                               const TripSource& source) {
    if (tracks.empty()) {
        return std::nullopt;
    }
    const std::optional<Vehicle> vehicle = CurrentVehicle();
    if (!vehicle) {
        return std::nullopt;
    }
    // CurrentVehicle succeeding means Library() returned the open library, so library_ is set
    // here.
    auto report = library_->Import(vehicle->id, tracks, source);
    if (!report) {
        Failed(report.error(), "import");
        return std::nullopt;
    }
    // Report entries are matched to tracks and ids by position, up to the shorter of the report
    // and the ids. Only tracks added now or found already stored get a trip. One that came with a
    // real address is marked addressed, so AddressesKnown never writes over it.
    for (std::size_t i = 0; i < report->tracks.size() && i < ids.size(); ++i) {
        const TrackImport& track = report->tracks[i];
        if (track.outcome == ImportOutcome::Added ||
            track.outcome == ImportOutcome::AlreadyStored) {
            trips_[ids[i]] = track.trip;
            if (KnownAddress(tracks[i].startAddress) || KnownAddress(tracks[i].endAddress)) {
                addressed_.insert(ids[i]);
            }
        }
        if (track.outcome != ImportOutcome::Added) {
            tracef("library: track %zu (%s) %s%s\r\n", i, tracks[i].name.c_str(),
                   OutcomeText(track.outcome),
                   track.trip != 0 ? (" (trip " + std::to_string(track.trip) + ")").c_str() : "");
        }
    }
    tracef("library: %s %s into %s, vehicle %s\r\n", SourceKindText(source.kind),
           source.name.c_str(), file_.c_str(), vehicle->number.c_str());
    Status(ImportText(*report));
    return std::move(report).value();
}

void TripKeeper::NoteLoggerRead(std::span<const Track> tracks, bool imported) {
    LoggerRead read;
    read.tracks.assign(tracks.begin(), tracks.end());
    // Vehicle 0 stands for no vehicle looked up yet; EraseNote then answers with the import-failed
    // text.
    read.vehicle = stored_ ? stored_->id : 0;
    read.imported = imported;
    lastRead_ = std::move(read);
}

void TripKeeper::LabelsEdited(std::uint64_t id, const std::optional<std::string>& usage,
                              const std::optional<std::string>& purpose) {
    const auto trip = TripOf(id);
    // The trip lookup comes first, so an edit to an unlinked track never opens the library.
    if (!trip || Library() == nullptr) {
        return;
    }
    auto changed = library_->SetLabels(*trip, usage, purpose);
    if (!changed) {
        Failed(changed.error(), "label");
    }
}

void TripKeeper::AddressesKnown(std::uint64_t id, const Track& track) {
    const auto trip = TripOf(id);
    // Addresses are written once per identity. addressed_ is set only after a successful fill, so
    // a failure lets a later lookup try again. A "No Data" side goes in as an empty string.
    if (!trip || addressed_.count(id) != 0 ||
        (!KnownAddress(track.startAddress) && !KnownAddress(track.endAddress)) ||
        Library() == nullptr) {
        return;
    }
    auto filled =
        library_->FillAddresses(*trip, KnownAddress(track.startAddress) ? track.startAddress : "",
                                KnownAddress(track.endAddress) ? track.endAddress : "");
    if (!filled) {
        Failed(filled.error(), "addresses");
        return;
    }
    addressed_.insert(id);
}

void TripKeeper::Merged(const std::vector<std::uint64_t>& goneIds, std::uint64_t mergedId,
                        const Track& merged) {
    std::vector<TripId> parts;
    // Every gone identity is dropped from both maps whatever happens next. The merged track stays
    // unlinked when the library is out or fewer than two stored trips were merged.
    for (const std::uint64_t id : goneIds) {
        // A file loaded twice gives two tracks of one stored trip.
        if (const auto trip = TripOf(id);
            trip && std::find(parts.begin(), parts.end(), *trip) == parts.end()) {
            parts.push_back(*trip);
        }
        trips_.erase(id);
        addressed_.erase(id);
    }
    if (parts.empty() || Library() == nullptr) {
        return;
    }
    if (parts.size() < 2) {
        // One stored part alone: the merge overlaps it and cannot replace it.
        Status(
            "운행기록 보관함: 합친 트랙 중 보관함에 있는 트랙이 하나뿐이라 보관함은 그대로 "
            "둡니다.");
        return;
    }
    auto trip = library_->ReplaceByMerge(parts, merged);
    if (!trip) {
        Failed(trip.error(), "merge");
        return;
    }
    trips_[mergedId] = *trip;
    if (KnownAddress(merged.startAddress) || KnownAddress(merged.endAddress)) {
        addressed_.insert(mergedId);
    }
    Status("운행기록 보관함: 트랙 " + std::to_string(parts.size()) +
           "개를 합친 트랙으로 바꿨습니다.");
}

void TripKeeper::Adopt(std::uint64_t id, TripId trip, const Track& track) {
    trips_[id] = trip;
    if (KnownAddress(track.startAddress) || KnownAddress(track.endAddress)) {
        addressed_.insert(id);
    }
}

void TripKeeper::Forget() {
    trips_.clear();
    addressed_.clear();
}

std::optional<TripId> TripKeeper::TripOf(std::uint64_t id) const {
    const auto found = trips_.find(id);
    return found == trips_.end() ? std::nullopt : std::optional<TripId>(found->second);
}

std::string TripKeeper::EraseNote() {
    // Checks run in order: library off, library not openable, no logger read yet, read not
    // imported or without a vehicle, then the stored count.
    if (!enabled_) {
        return kEraseLibraryOffText;
    }
    if (Library() == nullptr) {
        return kEraseLibraryUnavailableText;
    }
    if (!lastRead_) {
        return kEraseNeverReadText;
    }
    if (!lastRead_->imported || lastRead_->vehicle == 0) {
        return kEraseImportFailedText;
    }
    auto check = library_->CheckStored(lastRead_->vehicle, lastRead_->tracks);
    if (!check) {
        Failed(check.error(), "check");
        return kEraseImportFailedText;
    }
    // Example: 10 tracks with time, 2 without and 11 stored give a total of 12 and 1 missing, so
    // the some-not-stored text gets 12 and 1. Missing at or below 0 gives the all-stored text.
    const int total = check->tracks + check->noTime;
    const int missing = total - check->stored;
    if (missing <= 0) {
        return Formatted(kEraseAllStoredFormat, total);
    }
    return Formatted(kEraseSomeNotStoredFormat, total, missing);
}

std::string TripKeeper::ImportText(const ImportReport& report) {
    std::string text = "운행기록 보관함: " + std::to_string(report.added) + "개 추가";
    // Example: 3 added, 2 already stored and 1 without time, with skipped() at 3, read "운행기록 보관함:
    // 3개 추가, 3개 건너뜀 (이미 저장됨 2개, 시간 없음 1개)". Only nonzero reasons are listed, separated by commas.
    if (report.skipped() > 0) {
        text += ", " + std::to_string(report.skipped()) + "개 건너뜀 (";
        std::string reasons;
        const std::pair<int, const char*> parts[] = {
            {report.alreadyStored, "이미 저장됨"},
            {report.deleted, "삭제된 운행"},
            {report.overlapping, "저장된 운행과 겹침"},
            {report.noTime, "시간 없음"},
        };
        for (const auto& [count, what] : parts) {
            if (count > 0) {
                reasons += (reasons.empty() ? "" : ", ") + std::string(what) + " " +
                           std::to_string(count) + "개";
            }
        }
        text += reasons + ")";
    }
    return text;
}

void TripKeeper::Status(const std::string& text) {
    trace(text + "\r\n");
    ui_.ShowStatus(text);
}

void TripKeeper::Failed(const LibraryError& error, const char* what) {
    tracef("library %s failed: %s\r\n", what, error.english.c_str());
    // The English text goes only to the trace. The user sees the error's own message, or a general
    // one when it has none.
    Status(error.message.empty() ? std::string("운행기록 보관함을 바꾸지 못했습니다.")
                                 : error.message);
}

}  // namespace movra
