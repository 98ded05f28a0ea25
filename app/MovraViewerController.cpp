#include "app/MovraViewerController.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/Trace.h"
#include "tracks/Conversion.h"
#include "tracks/MapCalls.h"
#include "tracks/WeekRollover.h"

namespace movra {

MovraViewerController::MovraViewerController(Services services)
    : services_(services),
      settings_(services.profile),
      progress_(services.progress),
      session_(DownloadSession::Services{services.link, services.timers, services.workers,
                                         services.ui, progress_, services.wait, services.ports,
                                         services.drives, services.observer},
               document_.model(), *this),
      addresses_(
          AddressChain::Services{services.workers, progress_, services.addresses}, document_,
          [this] { OnAddressesDone(); }, [this](int index) { OnTrackAddressesFound(index); }),
      loaders_(
          FileLoaders::Services{services.workers, progress_, services.wait, services.addresses},
          *this) {}

MovraViewerController::~MovraViewerController() = default;

void MovraViewerController::SetUp() {
    services_.ui.SetCaption(kProgramCaption);
    session_.SetPortMode(settings_.AutoFindPort(), settings_.ManualPort());
    settings_.Load();
    session_.SetGenericSearch(settings_.extended().mtkSearch);
    placesPath_ = PlaceMemoryFilePath();
    places_.Load(placesPath_);
    ConfigureAddressLookup();
    session_.Listen();
}

void MovraViewerController::ConfigureAddressLookup() {
    if (services_.addresses != nullptr) {
        services_.addresses->SetService(settings_.GeocodeUrl(), settings_.GeocodeKey());
    }
}

// ---- Commands ----

void MovraViewerController::ReadLogCommand() {
    StartSession(PendingOperation::Read);
}

void MovraViewerController::EraseLogCommand() {
    std::string question = kEraseQuestionText;
    if (TripKeeper* keeper = tripKeeper()) {
        // Erasing is where a year is lost: say whether the last read is kept.
        question += "\n\n" + keeper->EraseNote();
    }
    const MessageAnswer answer = services_.ui.ShowMessage(question, kApplicationName,
                                                          MessageIcon::None, MessageButtons::YesNo);
    if (answer != MessageAnswer::No) {
        StartSession(PendingOperation::Erase);
    }
}

void MovraViewerController::StartSession(PendingOperation operation) {
    session_.Start(operation);
}

void MovraViewerController::LoadLogFileCommand() {
    const std::optional<FileChoice> choice = services_.ui.ChooseFileToOpen(LoadFilters());
    if (!choice) {
        return;
    }
    LoadFile(choice->path, static_cast<LoadFilter>(choice->filterIndex));
}

void MovraViewerController::LoadFile(const std::string& path, LoadFilter filter) {
    lastFilePath_ = LoadedFilePath(path, filter);
    ConfirmAndClear();
    if (filter == LoadFilter::LogFile || filter == LoadFilter::Gpx) {
        loaders_.LoadFile(lastFilePath_, filter == LoadFilter::Gpx);
    }
}

void MovraViewerController::LoadNamedFile(const std::string& path) {
    lastFilePath_ = path;
    ConfirmAndClear();
    loaders_.LoadFile(lastFilePath_, IsGpxFileName(path));
}

void MovraViewerController::SaveLogFileCommand() {
    const MessageAnswer answer =
        services_.ui.ShowMessage(kSaveSelectedQuestionText, kApplicationName, MessageIcon::None,
                                 MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::Cancel) {
        return;
    }
    const std::optional<FileChoice> choice = services_.ui.ChooseFileToSave(SaveFilters());
    if (!choice) {
        return;
    }
    if (SaveFormatOfFilter(choice->filterIndex) == SaveFormat::VehicleLog &&
        answer == MessageAnswer::Yes) {
        // The tax log counts every trip: leaving some out changes its totals
        // and its ratio, which the user must know before it is written.
        const auto unticked = std::count_if(document_.tracks().begin(), document_.tracks().end(),
                                            [](const Track& t) { return t.selected == 0; });
        if (unticked > 0 &&
            services_.ui.ShowMessage(FormatCount(kVehicleLogLeavesOutFormat, unticked),
                                     kSaveLogCaption, MessageIcon::Warning,
                                     MessageButtons::YesNo) != MessageAnswer::Yes) {
            return;
        }
    }
    SaveTracks(choice->path, SaveFormatOfFilter(choice->filterIndex), answer == MessageAnswer::Yes);
}

bool MovraViewerController::SaveTracks(const std::string& path, SaveFormat format,
                                       bool selectedOnly) {
    const TrackFileSave save = SaveTrackFile(
        path, format, document_.tracks(), settings_.record(),
        [&] { return MakeVehicleLog(selectedOnly); }, selectedOnly);
    lastFilePath_ = save.path;
    if (!save.result) {
        return false;
    }
    const SaveResult& result = *save.result;
    if (format == SaveFormat::LogFile && result.ok) {
        document_.Saved(selectedOnly);
    }
    services_.ui.ShowMessage(result.message, result.caption,
                             result.ok ? MessageIcon::None : MessageIcon::Exclamation,
                             MessageButtons::Ok);
    NotifyEnded(result.ok ? SessionOutcome::FileSaved : SessionOutcome::FileFailed);
    return result.ok;
}

void MovraViewerController::MergeTracksCommand() {
    services_.ui.ShowTrackList(document_.tracks());
}

void MovraViewerController::SettingsCommand() {
    std::vector<std::string> ports;
    services_.ports.AppendSerialPorts(ports);
    const SettingsForm shown = settings_.Form();
    const std::optional<SettingsForm> edited = services_.ui.RunSettingsDialog(shown, ports);
    if (edited) {
        const SettingsChoice choice = settings_.Choose(shown, *edited);
        SaveSettings(choice);
        ApplySettings(choice);
    }
}

bool MovraViewerController::SaveSettings(const SettingsChoice& choice) {
    const bool written = settings_.Save(choice);
    if (!written) {
        // The settings still apply until the program ends; say that they
        // will be gone at the next start.
        services_.ui.ShowMessage(FormatMessage(kCannotSaveSettingsFormat, settings_.File().path()),
                                 kSettingsCaption, MessageIcon::Warning, MessageButtons::Ok);
    }
    return written;
}

void MovraViewerController::ApplySettings(const SettingsChoice& choice) {
    settings_.Apply(choice);
    // The manual port only changes when the manual option was chosen.
    const std::string manualPort =
        choice.autoFindPort ? session_.supervisor().manualPort() : choice.manualPort;
    session_.SetPortMode(choice.autoFindPort, manualPort);
    session_.SetGenericSearch(settings_.extended().mtkSearch);
    ConfigureAddressLookup();
}

void MovraViewerController::PrintCommand() {
    // The driving record shows the ticked tracks; the tax log lists every
    // trip, whatever is ticked.
    services_.ui.ShowReports(document_.tracks(), settings_.record(), MakeVehicleLog(false));
}

VehicleLog MovraViewerController::MakeVehicleLog(bool selectedOnly) const {
    return BuildVehicleLog(document_.tracks(), settings_.record(), settings_.extended().vehicle,
                           selectedOnly);
}

void MovraViewerController::DecodeMemoryImage(std::vector<std::uint8_t> image,
                                              const LoggerModel& model) {
    session_.Decode(std::move(image), &model);
}

void MovraViewerController::ConvertDownloadedRecords(std::vector<DecodedRecord> records) {
    ConfirmAndClear();
    ConvertLogToTracks(records);
}

// ---- Views reporting back ----

void MovraViewerController::OnSelectionMade(LogListMode mode, const std::vector<int>& ticked) {
    if (ticked.empty()) {
        // Cancel (or OK with nothing ticked): the logger stays connected and
        // nothing is sent.
        NotifyEnded(SessionOutcome::SelectionCancelled);
        return;
    }
    ConfirmAndClear();
    switch (mode) {
        case LogListMode::DeviceHistories:
            if (!session_.DownloadHistories(ticked)) {
                NotifyEnded(SessionOutcome::SelectionCancelled);
            }
            break;
        case LogListMode::DriveFiles: {
            std::vector<LogFileEntry>& files = document_.model().driveFiles;
            std::vector<LogFileEntry> chosen;
            for (int index : ticked) {
                if (index >= 0 && static_cast<std::size_t>(index) < files.size()) {
                    chosen.push_back(files[static_cast<std::size_t>(index)]);
                }
            }
            if (chosen.empty()) {
                NotifyEnded(SessionOutcome::SelectionCancelled);
                return;
            }
            files = chosen;
            driveTracksFrom_ = document_.tracks().size();
            const int count = static_cast<int>(files.size());
            services_.progress.SetOverallRange(count);
            services_.progress.SetAddressRange(count);
            loaders_.ReadDriveFiles(std::move(chosen));
            break;
        }
        case LogListMode::None:
        default:
            services_.progress.ShowProgress();
            break;
    }
}

void MovraViewerController::OnMergeConfirmed(const std::vector<int>& ticked) {
    if (ticked.size() < 2) {
        return;
    }
    KeepAddresses();  // the parts' addresses, before they go
    const std::optional<TrackDocument::Merged> merged = document_.Merge(ticked);
    if (!merged) {
        return;
    }
    addresses_.Merged(merged->goneIds, merged->mergedId);
    if (TripKeeper* keeper = tripKeeper()) {
        keeper->Merged(merged->goneIds, merged->mergedId, document_.tracks().back());
    }
    ShowOnMap([] { return std::vector<std::string>{ClearCall()}; });
    FillPanel();
    DrawOnMap([&] { return DrawingSequence(document_.tracks(), DrawOptions{}); });
}

void MovraViewerController::OnTrackVisibilityChanged(int index, bool ticked) {
    if (document_.SetTicked(index, ticked)) {
        ShowOnMap([&] { return std::vector<std::string>{TrackVisibilityCall(index, ticked)}; });
    }
}

void MovraViewerController::OnTrackFocused(int index) {
    if (document_.ValidIndex(index)) {
        ShowOnMap([&] { return std::vector<std::string>{TrackFocusCall(index)}; });
    }
}

void MovraViewerController::OnTrackUsageEdited(int index, const std::string& usage) {
    if (document_.SetUsage(index, usage)) {
        if (TripKeeper* keeper = tripKeeper()) {
            keeper->LabelsEdited(document_.IdAt(static_cast<std::size_t>(index)), usage,
                                 std::nullopt);
        }
        RememberPlaces(index);
    }
}

void MovraViewerController::OnTrackPurposeEdited(int index, const std::string& purpose) {
    if (document_.SetPurpose(index, purpose)) {
        if (TripKeeper* keeper = tripKeeper()) {
            keeper->LabelsEdited(document_.IdAt(static_cast<std::size_t>(index)), std::nullopt,
                                 purpose);
        }
        RememberPlaces(index);
    }
}

void MovraViewerController::RememberPlaces(int index) {
    // Remembered whether or not AUTO_USAGE is on, so that switching it on
    // later has the places the user labelled before.
    if (places_.Remember(document_.tracks()[static_cast<std::size_t>(index)])) {
        places_.Save(placesPath_);
    }
}

void MovraViewerController::FillFromPlaces(std::size_t firstNewTrack) {
    if (!settings_.extended().autoUsage) {
        return;
    }
    std::vector<Track>& tracks = document_.tracks();
    for (std::size_t i = firstNewTrack; i < tracks.size(); ++i) {
        places_.Apply(tracks[i]);
    }
}

// ---- What the collaborators report ----

void MovraViewerController::OnControllerEvent(ControllerEvent event, std::int64_t value) {
    switch (event) {
        case ControllerEvent::FileLoadStarted:
            loaders_.OnFileLoadEvent(FileLoadEvent::Opened, value);
            break;
        case ControllerEvent::AddressProgress:
            services_.progress.SetAddressPos(ProgressValue(value));
            break;
        case ControllerEvent::DriveFilesLoaded:
            loaders_.DriveFilesDone({}, 0);
            break;
        // These carry more than a number and come through their own methods:
        // AddressesResolved with the addresses, the loaders' RunMapScript and
        // TracksLoaded, the dialogs' SelectionMade and MergeConfirmed, and the
        // panel's track events.
        default:
            break;
    }
}

void MovraViewerController::OnHistoriesRead(const std::vector<DecodedRecord>& records) {
    ConvertLogToTracks(records);
}

void MovraViewerController::OnMemoryDecoded(std::vector<DecodedRecord> records) {
    ConvertDownloadedRecords(std::move(records));
}

void MovraViewerController::OnSessionEnded(SessionOutcome outcome) {
    NotifyEnded(outcome);
}

void MovraViewerController::ConvertLogToTracks(const std::vector<DecodedRecord>& records) {
    const std::size_t firstNewTrack = document_.tracks().size();
    // Every logger read and memory decode comes here: the fixes a firmware
    // dated 1024 weeks early are moved before they become tracks.
    std::optional<std::vector<DecodedRecord>> corrected;
    if (settings_.extended().weekRollover) {
        const std::int64_t reference = rolloverReference_ != 0
                                           ? rolloverReference_
                                           : static_cast<std::int64_t>(std::time(nullptr));
        std::size_t moved = 0;
        corrected = CorrectWeekRollover(records, reference, moved);
        tracef("GPS week rollover: %zu of %zu fixes moved 1024 weeks later\r\n", moved,
               records.size());
    }
    const ConversionResult result =
        movra::ConvertLogToTracks(document_.model(), corrected ? *corrected : records,
                                  settings_.record().trackCutTime, settings_.extended().split);
    document_.IdentifyNewTracks();
    FillFromPlaces(firstNewTrack);
    if (TripKeeper* keeper = tripKeeper(); keeper != nullptr && result.tracksAdded > 0) {
        const std::string& model = session_.protocol().reportedModel();
        const bool kept = KeepNewTracks(
            firstNewTrack, TripSource{SourceKind::Logger, model.empty() ? "logger" : model, 0});
        keeper->NoteLoggerRead(std::span<const Track>(document_.tracks()).subspan(firstNewTrack),
                               kept);
    }
    if (result.tracksAdded == 0) {
        // Nothing to look up or show; the download's progress display must
        // not stay up waiting for a lookup that never starts.
        progress_.Release(SharedProgress::kDownload);
        NotifyEnded(SessionOutcome::NoNewTracks);
        return;
    }
    // The download became tracks; their lookups take the progress window on.
    progress_.HandOver(SharedProgress::kDownload);
    // Shown now, not after the lookups: with a slow or unreachable address
    // service they take seconds a track. Each answer fills its row as it lands.
    FillPanel();
    DrawOnMap([&] {
        return AddressLookupDoneDrawing(document_.tracks(), document_.model().pointsOfInterest);
    });
    addresses_.Start();
}

void MovraViewerController::OnTrackAddressesFound(int index) {
    if (TripKeeper* keeper = tripKeeper(); keeper != nullptr && document_.ValidIndex(index)) {
        const auto at = static_cast<std::size_t>(index);
        keeper->AddressesKnown(document_.IdAt(at), document_.tracks()[at]);
    }
    if (services_.views != nullptr && document_.ValidIndex(index)) {
        services_.views->ShowTrackAddresses(index,
                                            document_.tracks()[static_cast<std::size_t>(index)]);
    }
}

void MovraViewerController::OnAddressesDone() {
    // The panel and the map have the tracks already; the user's ticks and
    // edits since then stay as they are.
    KeepAddresses();
    NotifyEnded(SessionOutcome::TracksReady);
}

void MovraViewerController::OnDriveFileRead(Track track) {
    document_.tracks().push_back(std::move(track));
    document_.IdentifyNewTracks();
    if (tripKeeper() != nullptr) {
        const std::vector<LogFileEntry>& files = document_.model().driveFiles;
        // The drive's root: "<root>/track/<file>".
        const std::string root =
            files.empty()
                ? std::string()
                : std::filesystem::path(files.front().path).parent_path().parent_path().string();
        KeepNewTracks(document_.tracks().size() - 1,
                      TripSource{SourceKind::Drive, root.empty() ? "logger drive" : root, 0});
    }
}

void MovraViewerController::OnDriveFilesLoaded(const std::vector<std::string>& problems,
                                               int tracksRead) {
    FillFromPlaces(std::min(driveTracksFrom_, document_.tracks().size()));
    FillPanel();
    DrawOnMap([&] { return DriveFilesLoadedDrawing(document_.tracks()); });
    if (problems.empty()) {
        NotifyEnded(SessionOutcome::FilesLoaded);
        return;
    }
    std::string text;
    for (const std::string& problem : problems) {
        if (!text.empty()) {
            text += '\n';
        }
        text += problem;
    }
    services_.ui.ShowMessage(text, kLoadLogCaption, MessageIcon::Warning, MessageButtons::Ok);
    NotifyEnded(tracksRead > 0 ? SessionOutcome::FilesPartlyRead : SessionOutcome::FileFailed);
}

void MovraViewerController::OnFileLoaded(LoadResult result, bool waitShown) {
    if (result.status == LoadStatus::OpenFailed) {
        if (waitShown) {
            services_.wait.HideWait();
        }
        services_.ui.ShowMessage(result.message.empty() ? kCannotOpenLogText : result.message,
                                 result.caption.empty() ? kLoadLogCaption : result.caption,
                                 MessageIcon::Exclamation, MessageButtons::Ok);
        NotifyEnded(SessionOutcome::FileFailed);
        return;
    }
    // A loaded .dat file brings the settings of the computer that saved it
    // (its track cut time included); the settings file itself is not written.
    if (result.settings) {
        settings_.TakeRecordOfLoadedFile(*result.settings);
    }
    // Drawn with the numbers the tracks get now: another load may have
    // finished while this one ran.
    if (!result.tracks.empty()) {
        DrawOnMap([&] {
            return FileLoadedDrawing(result.tracks, static_cast<int>(document_.tracks().size()));
        });
    }
    const std::size_t firstLoaded = document_.tracks().size();
    document_.AppendLoaded(std::move(result.tracks));
    if (tripKeeper() != nullptr && !result.path.empty()) {
        std::int64_t modified = 0;
        std::error_code error;
        const auto time = std::filesystem::last_write_time(result.path, error);
        if (!error) {
            modified = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(time).time_since_epoch())
                           .count();
        }
        KeepNewTracks(firstLoaded,
                      TripSource{IsGpxFileName(result.path) ? SourceKind::Gpx : SourceKind::LogFile,
                                 std::filesystem::path(result.path).filename().string(), modified});
    }
    if (!document_.tracks().empty()) {
        FillPanel();
    }
    services_.wait.HideWait();
    if (!result.message.empty()) {
        services_.ui.ShowMessage(result.message,
                                 result.caption.empty() ? kLoadLogCaption : result.caption,
                                 MessageIcon::Exclamation, MessageButtons::Ok);
        NotifyEnded(result.status == LoadStatus::Damaged ? SessionOutcome::FilesPartlyRead
                                                         : SessionOutcome::FileFailed);
        return;
    }
    NotifyEnded(SessionOutcome::FilesLoaded);
}

void MovraViewerController::ConfirmAndClear() {
    if (document_.tracks().empty()) {
        return;
    }
    std::string question = kConfirmClearText;
    if (TripKeeper* keeper = tripKeeper();
        keeper != nullptr && document_.HasUnsavedWork(ReadingFromLogger())) {
        // Work that is neither saved nor in the library goes with a Yes.
        bool allKept = true;
        for (std::size_t i = 0; allKept && i < document_.tracks().size(); ++i) {
            allKept = keeper->TripOf(document_.IdAt(i)).has_value();
        }
        if (!allKept) {
            question += "\n\n" + std::string(kClearLosesChangesText);
        }
    }
    const MessageAnswer answer = services_.ui.ShowMessage(question, kApplicationName,
                                                          MessageIcon::None, MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes) {
        ClearTracks();
    }
}

void MovraViewerController::ClearTracks() {
    // Lookups still out are for tracks that are gone: the chain ends here, and
    // its answers land nowhere.
    KeepAddresses();  // those that came before the chain ends
    addresses_.End();
    if (TripKeeper* keeper = tripKeeper()) {
        keeper->Forget();
    }
    document_.Clear();
    if (services_.views != nullptr) {
        services_.views->ClearTrackList();
    }
    ShowOnMap([] { return std::vector<std::string>{ClearCall()}; });
}

// ---- The trip library ----

TripKeeper* MovraViewerController::tripKeeper() {
    if (services_.trips != nullptr) {
        services_.trips->Configure(settings_.extended(), settings_.record(),
                                   settings_.File().path());
    }
    return services_.trips;
}

bool MovraViewerController::KeepNewTracks(std::size_t first, const TripSource& source) {
    TripKeeper* keeper = tripKeeper();
    const std::vector<Track>& tracks = document_.tracks();
    if (keeper == nullptr || first >= tracks.size()) {
        return false;
    }
    std::vector<std::uint64_t> ids;
    for (std::size_t i = first; i < tracks.size(); ++i) {
        ids.push_back(document_.IdAt(i));
    }
    return keeper->Import(std::span<const Track>(tracks).subspan(first), ids, source).has_value();
}

void MovraViewerController::KeepAddresses() {
    TripKeeper* keeper = tripKeeper();
    if (keeper == nullptr) {
        return;
    }
    const std::vector<Track>& tracks = document_.tracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        keeper->AddressesKnown(document_.IdAt(i), tracks[i]);
    }
}

bool MovraViewerController::SwitchVehicle(const Vehicle& vehicle) {
    const SettingsForm shown = settings_.Form();
    SettingsForm edited = shown;
    edited.texts[std::string(kCarNumberKey.key)] = vehicle.number;
    edited.texts[std::string(kCarModelKey.key)] = vehicle.model;
    edited.texts[std::string(kDepartmentKey.key)] = vehicle.department;
    edited.texts[std::string(kEmployeeNameKey.key)] = vehicle.driver;
    edited.texts[std::string(kOdometerStartKey.key)] =
        vehicle.odometerStart == 0 ? std::string() : TenthsText(vehicle.odometerStart);
    const SettingsChoice choice = settings_.Choose(shown, edited);
    const bool written = SaveSettings(choice);
    ApplySettings(choice);
    return written;
}

void MovraViewerController::OpenStoredTrips(const std::vector<TripId>& trips) {
    TripKeeper* keeper = tripKeeper();
    TripLibrary* library = keeper != nullptr ? keeper->Library() : nullptr;
    if (library == nullptr || trips.empty()) {
        return;
    }
    auto loaded = library->LoadTracks(trips);
    if (!loaded) {
        services_.ui.ShowMessage(loaded.error().message, kLibraryCaption, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
        return;
    }
    ConfirmAndClear();
    std::vector<Track> tracks = std::move(loaded).value();
    for (Track& track : tracks) {
        track.color = DrawTrackColor();
    }
    const std::size_t first = document_.tracks().size();
    DrawOnMap([&] { return FileLoadedDrawing(tracks, static_cast<int>(first)); });
    // They are kept in the library: nothing of them is unsaved work.
    document_.AppendLoaded(std::move(tracks));
    for (std::size_t i = first; i < document_.tracks().size(); ++i) {
        keeper->Adopt(document_.IdAt(i), trips[i - first], document_.tracks()[i]);
    }
    FillPanel();
    NotifyEnded(SessionOutcome::FilesLoaded);
}

// ---- Helpers ----

void MovraViewerController::NotifyEnded(SessionOutcome outcome) {
    if (services_.observer != nullptr) {
        services_.observer->OnSessionEnded(outcome);
    }
}

bool MovraViewerController::HasUnsavedChanges() const {
    return document_.HasUnsavedWork(ReadingFromLogger());
}

void MovraViewerController::FillPanel() {
    if (services_.views != nullptr) {
        services_.views->FillTrackList(document_.tracks());
    }
}

void MovraViewerController::ShowOnMap(const std::function<std::vector<std::string>()>& calls) {
    if (services_.views != nullptr) {
        services_.views->RunMapScripts(calls());
    }
}

void MovraViewerController::DrawOnMap(const std::function<DrawingSequence()>& drawing) {
    if (services_.views != nullptr) {
        services_.views->RunMapDrawing(drawing());
    }
}

}  // namespace movra
