/*
 * Coordinates the viewer window's commands with the download session, the file loaders, the
 * address chain and the trip library around one shared track document and settings store. Commands
 * ask their questions through the ui service and then start a session, a load or a save; the
 * collaborators report back through the On* methods. Arriving tracks follow one path: the user may
 * clear the old ones, the new ones are appended and identified, the library is told, the panel is
 * filled and the map drawn. NotifyEnded then tells the observer how it ended. The views and
 * observer services may be null, and every call to them checks.
 */
#include "app/MovraViewerController.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/LibrarySettings.h"
#include "tracks/Conversion.h"
#include "tracks/MapCalls.h"

namespace movra {

// The address chain reports each track's addresses and its own end through the two callbacks,
// which route to OnTrackAddressesFound and OnAddressesDone; the session and the loaders report
// back to this controller.
MovraViewerController::MovraViewerController(Services services)
    : services_(services),
      settings_(services.profile),
      progress_(services.progress),
      session_(DownloadSession::Services{services.link, services.timers, services.workers,
                                         services.ui, progress_, services.wait, services.ports,
                                         services.drives, services.observer},
               document_.model(), *this),
      library_(services.trips, document_),
      addresses_(
          AddressChain::Services{services.workers, progress_, services.addresses}, document_,
          [this] { OnAddressesDone(); }, [this](int index) { OnTrackAddressesFound(index); }),
      loaders_(
          FileLoaders::Services{services.workers, progress_, services.wait, services.addresses},
          *this) {}

MovraViewerController::~MovraViewerController() = default;

// The library, the search and rollover options and the address service are configured after the
// settings are loaded. Listen comes last, once every option is set.
void MovraViewerController::SetUp() {
    services_.ui.SetCaption(kProgramCaption);
    session_.SetPortMode(settings_.AutoFindPort(), settings_.ManualPort());
    settings_.Load();
    library_.Configure(settings_);
    session_.SetGenericSearch(settings_.extended().mtkSearch);
    session_.SetWeekRollover(settings_.extended().weekRollover);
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
    // The note is added only when a keeper exists, so without a library the question is the plain
    // text.
    if (library_.keeper() != nullptr) {
        // Erasing is where a year is lost: say whether the last read is kept.
        question += "\n\n" + library_.EraseNote();
    }
    const MessageAnswer answer = services_.ui.ShowMessage(question, kApplicationName,
                                                          MessageIcon::None, MessageButtons::YesNo);
    // Any answer other than No goes on to erase.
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
    // The filter index picked in the dialog is taken as the LoadFilter.
    LoadFile(choice->path, static_cast<LoadFilter>(choice->filterIndex));
}

void MovraViewerController::LoadFile(const std::string& path, LoadFilter filter) {
    // The path is stored before the question, so it stays set whatever the answer. Only a log-file
    // or GPX filter starts a load, and answering No to the clear keeps the open tracks, with the
    // new ones appended after them.
    lastFilePath_ = LoadedFilePath(path, filter);
    ConfirmAndClear();
    if (filter == LoadFilter::LogFile || filter == LoadFilter::Gpx) {
        loaders_.LoadFile(lastFilePath_, filter == LoadFilter::Gpx);
    }
}

void MovraViewerController::LoadNamedFile(const std::string& path) {
    lastFilePath_ = path;
    ConfirmAndClear();
    // The format is judged by the file name alone.
    loaders_.LoadFile(lastFilePath_, IsGpxFileName(path));
}

void MovraViewerController::SaveLogFileCommand() {
    // Yes means only the ticked tracks, No means all of them, and Cancel stops before the file
    // dialog.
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
    // Only a business-vehicle log of ticked tracks asks again. For example, with five tracks of
    // which two are unticked, the question names 2, and any answer but Yes cancels the save.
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
    // The tax log is handed over as a callable, built through TaxLog with the same selectedOnly
    // flag.
    const TrackFileSave save = SaveTrackFile(
        path, format, document_.tracks(), settings_.record(), [&] { return TaxLog(selectedOnly); },
        selectedOnly);
    // The path is kept even when the save gave no result.
    lastFilePath_ = save.path;
    if (!save.result) {
        // With no result, nothing is shown and the observer is not told.
        return false;
    }
    const SaveResult& result = *save.result;
    // Only a successful .dat save marks the document saved; other formats leave its unsaved state
    // as it was.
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
    // A cancelled dialog changes nothing; otherwise the settings are applied even when writing
    // them fails.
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
    // The library is configured after Apply so it sees the new settings.
    library_.Configure(settings_);
    // The manual port only changes when the manual option was chosen.
    const std::string manualPort =
        choice.autoFindPort ? session_.supervisor().manualPort() : choice.manualPort;
    // With auto find chosen, the supervisor's current manual port is passed on, so the earlier
    // manual choice survives.
    session_.SetPortMode(choice.autoFindPort, manualPort);
    session_.SetGenericSearch(settings_.extended().mtkSearch);
    session_.SetWeekRollover(settings_.extended().weekRollover);
    ConfigureAddressLookup();
}

void MovraViewerController::PrintCommand() {
    // The driving record shows the ticked tracks; the tax log lists every
    // trip, whatever is ticked.
    services_.ui.ShowReports(document_.tracks(), settings_.record(), TaxLog(false));
}

VehicleLog MovraViewerController::TaxLog(bool selectedOnly) {
    // Only the full log can come from the library; a log of the ticked tracks is always made from
    // the open tracks.
    if (!selectedOnly) {
        // The tax log lists every trip of its period: with the library, every
        // stored trip of the days the open tracks cover, whatever else was
        // read or loaded on them before.
        std::optional<TripLibraryView::Log> stored =
            library_.StoredLogOf(document_.tracks(), LogHeaderFromSettings(settings_.extended()));
        // Without a library, the log is made from the open tracks with no message.
        if (stored) {
            // Each warning is shown in its own box before the log is used.
            for (const std::string& warning : stored->warnings) {
                services_.ui.ShowMessage(warning, kLibraryCaption, MessageIcon::Warning,
                                         MessageButtons::Ok);
            }
            if (stored->log) {
                return std::move(*stored->log);
            }
            // Made from the open tracks instead, after saying why.
            services_.ui.ShowMessage(stored->problem, kLibraryCaption, MessageIcon::Warning,
                                     MessageButtons::Ok);
        }
    }
    // Reached with selectedOnly, without a library, or when the library could not make the log.
    return MakeVehicleLog(selectedOnly);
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
    // The user may clear the old tracks first; then the rollover-corrected records become tracks.
    ConfirmAndClear();
    ConvertLogToTracks(session_.CorrectWeekRollover(std::move(records)));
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
            // A refused download ends the selection as cancelled.
            if (!session_.DownloadHistories(ticked)) {
                NotifyEnded(SessionOutcome::SelectionCancelled);
            }
            break;
        case LogListMode::DriveFiles: {
            std::vector<LogFileEntry>& files = document_.model().driveFiles;
            std::vector<LogFileEntry> chosen;
            // Indices outside the listing are dropped; if none remain, the selection counts as
            // cancelled.
            for (int index : ticked) {
                if (index >= 0 && static_cast<std::size_t>(index) < files.size()) {
                    chosen.push_back(files[static_cast<std::size_t>(index)]);
                }
            }
            if (chosen.empty()) {
                NotifyEnded(SessionOutcome::SelectionCancelled);
                return;
            }
            // The listing is narrowed to the chosen files, copied here before chosen is moved to
            // the loaders; DriveFileRead later takes the drive root from this listing.
            files = chosen;
            // The first index the drive's tracks will get, used by OnDriveFilesLoaded to fill
            // labels from places.
            driveTracksFrom_ = document_.tracks().size();
            const int count = static_cast<int>(files.size());
            // Both progress ranges run over the number of chosen files.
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
    // A merge needs at least two ticked tracks.
    if (ticked.size() < 2) {
        return;
    }
    library_.KeepAddresses();  // the parts' addresses, before they go
    const std::optional<TrackDocument::Merged> merged = document_.Merge(ticked);
    // The document may refuse the merge; then nothing else changes.
    if (!merged) {
        return;
    }
    // The address chain and the library learn which identities went and which one is the merge.
    // Then the map is cleared and every track redrawn.
    addresses_.Merged(merged->goneIds, merged->mergedId);
    library_.Merged(*merged);
    ShowOnMap([] { return std::vector<std::string>{ClearCall()}; });
    FillPanel();
    DrawOnMap([&] { return DrawingSequence(document_.tracks(), DrawOptions{}); });
}

void MovraViewerController::OnTrackVisibilityChanged(int index, bool ticked) {
    // The map is only told when the document accepted the change.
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
    // The library receives only the edited field, and places are remembered only when the document
    // took the edit.
    if (document_.SetUsage(index, usage)) {
        library_.LabelsEdited(index, usage, std::nullopt);
        RememberPlaces(index);
    }
}

void MovraViewerController::OnTrackPurposeEdited(int index, const std::string& purpose) {
    if (document_.SetPurpose(index, purpose)) {
        library_.LabelsEdited(index, std::nullopt, purpose);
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
    // Without AUTO_USAGE, the new tracks keep the labels they came with.
    if (!settings_.extended().autoUsage) {
        return;
    }
    std::vector<Track>& tracks = document_.tracks();
    // Only tracks from firstNewTrack on are filled, so older tracks keep their labels.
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
            // Passed on with an empty list and 0.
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
    // Unlike the memory paths, no clear question is asked here.
    ConvertLogToTracks(records);
}

void MovraViewerController::OnMemoryDecoded(std::vector<DecodedRecord> records) {
    // Corrected by the session already.
    ConfirmAndClear();
    ConvertLogToTracks(records);
}

void MovraViewerController::OnSessionEnded(SessionOutcome outcome) {
    NotifyEnded(outcome);
}

void MovraViewerController::ConvertLogToTracks(const std::vector<DecodedRecord>& records) {
    // Taken before conversion, so it is the index of the first track the conversion adds.
    const std::size_t firstNewTrack = document_.tracks().size();
    const ConversionResult result = movra::ConvertLogToTracks(
        document_.model(), records, settings_.record().trackCutTime, settings_.extended().split);
    // LoggerRead reads the identity at each new index, so IdentifyNewTracks must run before it.
    document_.IdentifyNewTracks();
    FillFromPlaces(firstNewTrack);
    // Only a read that added tracks reaches the library, under the model the logger reported.
    if (result.tracksAdded > 0) {
        library_.LoggerRead(firstNewTrack, session_.protocol().reportedModel());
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
    // Drawn before the lookups start, with the points of interest from the document's model.
    DrawOnMap([&] {
        return AddressLookupDoneDrawing(document_.tracks(), document_.model().pointsOfInterest);
    });
    // Each address answer arrives through OnTrackAddressesFound, and the end through
    // OnAddressesDone.
    addresses_.Start();
}

void MovraViewerController::OnTrackAddressesFound(int index) {
    // The library is told first, even when no views exist.
    library_.AddressesFound(index);
    // The index is checked here for the view; LibrarySync checks it again.
    if (services_.views != nullptr && document_.ValidIndex(index)) {
        services_.views->ShowTrackAddresses(index,
                                            document_.tracks()[static_cast<std::size_t>(index)]);
    }
}

void MovraViewerController::OnAddressesDone() {
    // The panel and the map have the tracks already; the user's ticks and
    // edits since then stay as they are.
    library_.KeepAddresses();
    NotifyEnded(SessionOutcome::TracksReady);
}

void MovraViewerController::OnDriveFileRead(Track track) {
    // Each drive file adds one track at the end, and DriveFileRead keeps that last track.
    document_.tracks().push_back(std::move(track));
    document_.IdentifyNewTracks();
    library_.DriveFileRead(document_.model().driveFiles);
}

void MovraViewerController::OnDriveFilesLoaded(const std::vector<std::string>& problems,
                                               int tracksRead) {
    // Clamped: if the document now holds fewer tracks than when the reads started, no track is
    // filled.
    FillFromPlaces(std::min(driveTracksFrom_, document_.tracks().size()));
    FillPanel();
    DrawOnMap([&] { return DriveFilesLoadedDrawing(document_.tracks()); });
    if (problems.empty()) {
        NotifyEnded(SessionOutcome::FilesLoaded);
        return;
    }
    // The problems are joined, one to a line, into a single warning.
    std::string text;
    for (const std::string& problem : problems) {
        if (!text.empty()) {
            text += '\n';
        }
        text += problem;
    }
    services_.ui.ShowMessage(text, kLoadLogCaption, MessageIcon::Warning, MessageButtons::Ok);
    // If some tracks were read, it counts as a partial read; if none were, as a failure.
    NotifyEnded(tracksRead > 0 ? SessionOutcome::FilesPartlyRead : SessionOutcome::FileFailed);
}

void MovraViewerController::OnFileLoaded(LoadResult result, bool waitShown) {
    if (result.status == LoadStatus::OpenFailed) {
        // The wait box is hidden only when the loader showed it.
        if (waitShown) {
            services_.wait.HideWait();
        }
        // An empty message or caption falls back to the standard open-failure texts.
        services_.ui.ShowMessage(result.message.empty() ? kCannotOpenLogText : result.message,
                                 result.caption.empty() ? kLoadLogCaption : result.caption,
                                 MessageIcon::Exclamation, MessageButtons::Ok);
        NotifyEnded(SessionOutcome::FileFailed);
        return;
    }
    // A loaded .dat file brings the settings of the computer that saved it
    // (its track cut time included); the settings file itself is not written.
    if (result.settings) {
        // The library follows the settings taken from the file.
        settings_.TakeRecordOfLoadedFile(*result.settings);
        library_.Configure(settings_);
    }
    // Drawn with the numbers the tracks get now: another load may have
    // finished while this one ran.
    if (!result.tracks.empty()) {
        // For example, with three tracks open, the loaded ones are drawn as numbers 3 onward,
        // before they are appended.
        DrawOnMap([&] {
            return FileLoadedDrawing(result.tracks, static_cast<int>(document_.tracks().size()));
        });
    }
    // Taken after drawing and just before the append, so it indexes the first loaded track.
    const std::size_t firstLoaded = document_.tracks().size();
    document_.AppendLoaded(std::move(result.tracks));
    // An empty path or nothing appended leaves the library unchanged.
    library_.FileLoaded(firstLoaded, result.path);
    if (!document_.tracks().empty()) {
        FillPanel();
    }
    // Hidden here whether or not it was shown.
    services_.wait.HideWait();
    // A message with a loaded file means trouble: a damaged file counts as partly read, and any
    // other status as failed.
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
    // With no tracks open, nothing is asked and nothing cleared.
    if (document_.tracks().empty()) {
        return;
    }
    std::string question = kConfirmClearText;
    // The extra line appears only when there is unsaved work and some track is not in the library.
    if (library_.ClearLosesWork(document_.HasUnsavedWork(ReadingFromLogger()))) {
        // Work that is neither saved nor in the library goes with a Yes.
        question += "\n\n" + std::string(kClearLosesChangesText);
    }
    const MessageAnswer answer = services_.ui.ShowMessage(question, kApplicationName,
                                                          MessageIcon::None, MessageButtons::YesNo);
    // No keeps the open tracks; callers go on and append the new ones after them.
    if (answer == MessageAnswer::Yes) {
        ClearTracks();
    }
}

void MovraViewerController::ClearTracks() {
    // Lookups still out are for tracks that are gone: the chain ends here, and
    // its answers land nowhere.
    library_.KeepAddresses();  // those that came before the chain ends
    // Order matters: addresses are stored before the chain ends, and the keeper forgets before the
    // document is emptied; then the panel and the map are cleared.
    addresses_.End();
    library_.Cleared();
    document_.Clear();
    if (services_.views != nullptr) {
        services_.views->ClearTrackList();
    }
    ShowOnMap([] { return std::vector<std::string>{ClearCall()}; });
}

// ---- The trip library ----

bool MovraViewerController::SwitchVehicle(const Vehicle& vehicle) {
    const SettingsForm shown = settings_.Form();
    SettingsForm edited = shown;
    // Only the vehicle fields of the current form are replaced; everything else is saved as shown.
    edited.texts[std::string(kCarNumberKey.key)] = vehicle.number;
    edited.texts[std::string(kCarModelKey.key)] = vehicle.model;
    edited.texts[std::string(kDepartmentKey.key)] = vehicle.department;
    edited.texts[std::string(kEmployeeNameKey.key)] = vehicle.driver;
    // An odometer start of 0 leaves the field empty instead of writing a zero.
    edited.texts[std::string(kOdometerStartKey.key)] =
        vehicle.odometerStart == 0 ? std::string() : TenthsText(vehicle.odometerStart);
    const SettingsChoice choice = settings_.Choose(shown, edited);
    // Applied even when writing fails; the return tells the caller whether it was saved.
    const bool written = SaveSettings(choice);
    ApplySettings(choice);
    return written;
}

void MovraViewerController::OpenStoredTrips(const std::vector<TripId>& trips) {
    if (trips.empty()) {
        return;
    }
    // No result means there is no library, and the call ends silently; a result holding an error
    // is shown.
    auto stored = library_.LoadStored(trips);
    if (!stored) {
        return;
    }
    LibraryResult<std::vector<Track>>& loaded = *stored;
    if (!loaded) {
        services_.ui.ShowMessage(loaded.error().message, kLibraryCaption, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
        return;
    }
    // Asked only after the trips were read, so a failed read never clears the open tracks.
    ConfirmAndClear();
    std::vector<Track> tracks = std::move(loaded).value();
    for (Track& track : tracks) {
        // Each stored track gets a fresh drawing colour.
        track.color = DrawTrackColor();
    }
    // The index the first stored track will take, used for both the drawing and Adopted.
    const std::size_t first = document_.tracks().size();
    DrawOnMap([&] { return FileLoadedDrawing(tracks, static_cast<int>(first)); });
    // They are kept in the library: nothing of them is unsaved work.
    document_.AppendLoaded(std::move(tracks));
    // Adopted links each new track to its stored trip by position.
    library_.Adopted(first, trips);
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
    // Uses the same rule as the clear question.
    return document_.HasUnsavedWork(ReadingFromLogger());
}

void MovraViewerController::FillPanel() {
    if (services_.views != nullptr) {
        services_.views->FillTrackList(document_.tracks());
    }
}

void MovraViewerController::ShowOnMap(const std::function<std::vector<std::string>()>& calls) {
    if (services_.views != nullptr) {
        // The callable runs only when a view exists, so nothing is built without one.
        services_.views->RunMapScripts(calls());
    }
}

void MovraViewerController::DrawOnMap(const std::function<DrawingSequence()>& drawing) {
    if (services_.views != nullptr) {
        services_.views->RunMapDrawing(drawing());
    }
}

}  // namespace movra
