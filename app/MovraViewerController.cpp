#include "app/MovraViewerController.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <limits>
#include <utility>

#include "app/SettingsFile.h"
#include "base/Trace.h"
#include "geocode/GeocodeConfig.h"
#include "protocol/MtkDecoder.h"
#include "protocol/Sentence.h"
#include "tracks/Conversion.h"
#include "tracks/CsvExport.h"
#include "tracks/GpxFile.h"
#include "tracks/LogFile.h"
#include "tracks/MapCalls.h"
#include "tracks/Merge.h"
#include "tracks/VehicleLogXlsx.h"

namespace movra {

namespace {

// Event values are counts, sizes and offsets; the dialogs take int.
int ToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

std::string ReadingWaitText(std::size_t bytesRead, std::uint32_t total) {
    char text[128];
    std::snprintf(text, sizeof text, kReadingWaitFormat, static_cast<int>(bytesRead),
                  static_cast<int>(total));
    return text;
}

const std::vector<FileFilter>& LoadFilters() {
    static const std::vector<FileFilter> filters = {{"Logs Files (*.dat)", "*.dat"},
                                                    {"GPX Files (*.gpx) ", "*.gpx"},
                                                    {"All Files (*.*)", "*.*"}};
    return filters;
}

const std::vector<FileFilter>& SaveFilters() {
    static const std::vector<FileFilter> filters = {{"Logs Files (*.dat)", "*.dat"},
                                                    {"파일리스트 (*.csv)", "*.csv"},
                                                    {"경로추출 (*.csv)", "*.csv"},
                                                    {"All Files (*.*)", "*.*"},
                                                    {"업무용승용차 운행기록부 (*.xlsx)", "*.xlsx"}};
    return filters;
}

// Passes the decoder's reports to the UI thread. The decoder already keeps its
// sector progress to about one report per percent; DecodeDone is held back and
// sent with the records once the decoder has returned them. The reports of a
// sector go over together, in their order, when the next sector starts (and
// the last ones by Flush): a full memory has over ten thousand, and one wake
// of the UI thread for each cost more than the decoding.
class PostingSink : public ProtocolSink {
public:
    using Report = std::pair<ProtocolEvent, std::int64_t>;
    using Forward = std::function<void(std::vector<Report>)>;
    explicit PostingSink(Forward forward) : forward_(std::move(forward)) {}

    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) override {
        if (event == ProtocolEvent::DecodeDone) {
            return;
        }
        if (event == ProtocolEvent::DecodeSector) {
            Flush();
        }
        reports_.emplace_back(event, value);
    }
    void OnSentence(ProtocolEvent, std::string_view) override {}

    void Flush() {
        if (!reports_.empty()) {
            forward_(std::move(reports_));
            reports_.clear();
        }
    }

private:
    Forward forward_;
    std::vector<Report> reports_;
};

// Two points are the same when every field holds the same bits (a NaN read
// from a file equals itself).
bool SamePoints(const std::vector<TrackPoint>& a, const std::vector<TrackPoint>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TrackPoint& p = a[i];
        const TrackPoint& q = b[i];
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

// The text of a file problem in the drive-file loader's closing message.
std::string FileProblemText(LoadStatus status, std::size_t pointsKept) {
    switch (status) {
        case LoadStatus::Damaged:
            return GpxDamagedMessage(pointsKept);
        case LoadStatus::NoTrackPoints:
            return std::string(kGpxNoTrackPoints);
        case LoadStatus::OpenFailed:
        case LoadStatus::Ok:
        default:
            return kCannotOpenLogText;
    }
}

}  // namespace

SaveFormat SaveFormatOfFilter(int filterIndex) {
    switch (filterIndex) {
        case 0:
            return SaveFormat::LogFile;
        case 1:
            return SaveFormat::FileListCsv;
        case 2:
            return SaveFormat::PathCsv;
        case 4:
            // After "All Files": the Windows program's four filters keep
            // their places. Index 4 is not Gpx, which the dialog never offers.
            return SaveFormat::VehicleLog;
        default:
            return SaveFormat::AllFiles;
    }
}

MovraViewerController::MovraViewerController(Services services)
    : services_(services),
      protocol_(this),
      supervisor_(
          DeviceSessionSupervisor::Services{services.link, services.timers, services.ui,
                                            services.progress, services.ports, services.drives},
          model_, *this) {
    protocol_.SetPackageObserver(services_.observer);
}

MovraViewerController::~MovraViewerController() {
    // Jobs still running see the flag and stop early; their reports find the
    // alive token gone and do nothing.
    cancel_->store(true);
    if (listening_) {
        services_.link.SetListener(nullptr);
        services_.timers.SetListener(nullptr);
        for (int id = kTimerFastLinkSwitch; id <= kTimerDriveFallback; ++id) {
            services_.timers.KillTimer(id);
        }
    }
}

void MovraViewerController::SetUp() {
    services_.ui.SetCaption(kProgramCaption);

    // The profile holds the settings dialog's option index: 0 is the search
    // over all ports.
    const int option = services_.profile.ReadInt(kProfileSection, kProfileAutoFindingComport, 0);
    const std::string manualPort =
        services_.profile.ReadString(kProfileSection, kProfileManualComport, kDefaultManualPort);
    supervisor_.SetPortMode(option == 0, manualPort);

    LoadSettings(settings_);
    extended_ = LoadExtendedSettings(SettingsFile::Default());
    placesPath_ = PlaceMemoryFilePath();
    places_.Load(placesPath_);
    ConfigureAddressLookup();

    services_.link.SetListener(this);
    services_.timers.SetListener(this);
    listening_ = true;
}

void MovraViewerController::ConfigureAddressLookup() {
    if (services_.addresses != nullptr) {
        services_.addresses->SetService(ReadSetting(kGeocodeUrlSetting, kDefaultGeocodeUrl),
                                        ReadSetting(kGeocodeKeySetting, kDefaultGeocodeKey));
    }
}

// ---- Commands ----

void MovraViewerController::ReadLogCommand() {
    StartSession(PendingOperation::Read);
}

void MovraViewerController::EraseLogCommand() {
    const MessageAnswer answer = services_.ui.ShowMessage(kEraseQuestionText, kApplicationName,
                                                          MessageIcon::None, MessageButtons::YesNo);
    if (answer != MessageAnswer::No) {
        StartSession(PendingOperation::Erase);
    }
}

void MovraViewerController::StartSession(PendingOperation operation) {
    AbandonConversation();
    // A conversation cut off in the middle (a logger pulled during a package)
    // must not leave the framer in binary mode for the next logger.
    protocol_.StartConversation();
    supervisor_.StartSession(operation);
}

void MovraViewerController::LoadLogFileCommand() {
    const std::optional<FileChoice> choice = services_.ui.ChooseFileToOpen(LoadFilters());
    if (!choice) {
        return;
    }
    LoadFile(choice->path, static_cast<LoadFilter>(choice->filterIndex));
}

void MovraViewerController::LoadFile(const std::string& path, LoadFilter filter) {
    lastFilePath_ = path;
    if (filter == LoadFilter::LogFile) {
        lastFilePath_ = AddDatExtension(path);
    } else if (filter == LoadFilter::Gpx) {
        lastFilePath_ = AddGpxExtension(path);
    }
    ConfirmAndClear();
    if (filter == LoadFilter::LogFile) {
        StartFileLoader(lastFilePath_, false);
    } else if (filter == LoadFilter::Gpx) {
        StartFileLoader(lastFilePath_, true);
    }
}

void MovraViewerController::LoadNamedFile(const std::string& path) {
    // Files on a logger's drive made on Windows are often named in capitals
    // ("TRIP.DAT"); the dialog's rule would look for "TRIP.DAT.dat".
    constexpr std::string_view kGpx = ".gpx";
    bool gpx = path.size() >= kGpx.size();
    for (std::size_t i = 0; gpx && i < kGpx.size(); ++i) {
        const char c = path[path.size() - kGpx.size() + i];
        gpx = std::tolower(static_cast<unsigned char>(c)) == kGpx[i];
    }
    lastFilePath_ = path;
    ConfirmAndClear();
    StartFileLoader(lastFilePath_, gpx);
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
    SaveTracks(choice->path, SaveFormatOfFilter(choice->filterIndex), answer == MessageAnswer::Yes);
}

bool MovraViewerController::SaveTracks(const std::string& path, SaveFormat format,
                                       bool selectedOnly) {
    SaveResult result;
    switch (format) {
        case SaveFormat::LogFile:
            lastFilePath_ = AddDatExtension(path);
            result = SaveLogFile(lastFilePath_, model_.tracks, settings_, selectedOnly);
            // The file holds the user's work when it holds every track.
            if (result.ok &&
                (!selectedOnly || std::all_of(model_.tracks.begin(), model_.tracks.end(),
                                              [](const Track& t) { return t.selected != 0; }))) {
                savedTracks_ = CopyTracks(model_.tracks);
            }
            break;
        case SaveFormat::FileListCsv:
            lastFilePath_ = AddCsvExtension(path);
            result = WriteFileListCsv(lastFilePath_, model_.tracks, selectedOnly);
            break;
        case SaveFormat::PathCsv:
            lastFilePath_ = AddCsvExtension(path);
            result = WritePathCsv(lastFilePath_, model_.tracks, selectedOnly);
            break;
        case SaveFormat::Gpx:
            lastFilePath_ = AddGpxExtension(path);
            result = WriteGpx(lastFilePath_, model_.tracks, selectedOnly);
            break;
        case SaveFormat::VehicleLog:
            lastFilePath_ = AddXlsxExtension(path);
            result = WriteVehicleLogXlsx(lastFilePath_, MakeVehicleLog(selectedOnly));
            break;
        case SaveFormat::AllFiles:
        default:
            // "All Files" names no format: nothing is written.
            lastFilePath_ = path;
            return false;
    }
    services_.ui.ShowMessage(result.message, result.caption,
                             result.ok ? MessageIcon::None : MessageIcon::Exclamation,
                             MessageButtons::Ok);
    NotifyEnded(result.ok ? SessionOutcome::FileSaved : SessionOutcome::FileFailed);
    return result.ok;
}

void MovraViewerController::MergeTracksCommand() {
    services_.ui.ShowTrackList(model_.tracks);
}

void MovraViewerController::SettingsCommand() {
    std::vector<std::string> ports;
    services_.ports.AppendSerialPorts(ports);
    const std::optional<SettingsChoice> choice = services_.ui.RunSettingsDialog(ports);
    if (choice) {
        SaveSettings(*choice);
        ApplySettings(*choice);
    }
}

bool MovraViewerController::SaveSettings(const SettingsChoice& choice) {
    const SettingsFile file = SettingsFile::Default();
    bool written = true;
    for (const SettingValue& value : choice.fileValues) {
        // The record's five are written on every OK, as they always were. The
        // others only when the user changed them, so that defaults (and the
        // built-in key) do not get pinned into a file the Windows program
        // shares, and it gets no lines it never had.
        const bool recordKey =
            std::any_of(kRecordSettingKeys.begin(), kRecordSettingKeys.end(),
                        [&](const SettingKey& key) { return key.key == value.key; });
        if (recordKey || value.changed) {
            written = file.Write(value.key, value.value) && written;
        }
    }
    // The option index: 0 is the search over all ports. The port chosen in
    // the list is kept with either option.
    services_.profile.WriteInt(kProfileSection, kProfileAutoFindingComport,
                               choice.autoFindPort ? 0 : 1);
    services_.profile.WriteString(kProfileSection, kProfileManualComport, choice.manualPort);
    if (!written) {
        // The settings still apply until the program ends; say that they
        // will be gone at the next start.
        services_.ui.ShowMessage(FormatMessage(kCannotSaveSettingsFormat, file.path()),
                                 kSettingsCaption, MessageIcon::Warning, MessageButtons::Ok);
    }
    return written;
}

void MovraViewerController::ApplySettings(const SettingsChoice& choice) {
    settings_ = choice.settings;
    extended_ = choice.extended;
    // The manual port only changes when the manual option was chosen.
    const std::string manualPort =
        choice.autoFindPort ? supervisor_.manualPort() : choice.manualPort;
    supervisor_.SetPortMode(choice.autoFindPort, manualPort);
    ConfigureAddressLookup();
}

void MovraViewerController::PrintCommand() {
    // The report window shows the ticked tracks, the log as well.
    services_.ui.ShowReports(model_.tracks, settings_, MakeVehicleLog(true));
}

VehicleLog MovraViewerController::MakeVehicleLog(bool selectedOnly) const {
    return BuildVehicleLog(model_.tracks, settings_, extended_.vehicle, selectedOnly);
}

void MovraViewerController::DecodeMemoryImage(std::vector<std::uint8_t> image,
                                              const LoggerModel& model) {
    StartDecoder(std::move(image), &model);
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
        case LogListMode::DeviceHistories: {
            std::vector<std::int32_t> chosen;
            for (int index : ticked) {
                if (index >= 0 && static_cast<std::size_t>(index) < protocol_.histories().size()) {
                    chosen.push_back(index);
                }
            }
            if (chosen.empty()) {
                NotifyEnded(SessionOutcome::SelectionCancelled);
                return;
            }
            protocol_.StartHistoryDownload(chosen);
            const int count = static_cast<int>(chosen.size());
            services_.progress.SetOverallRange(count);
            services_.progress.SetAddressRange(count);
            ShowProgressFor(kProgressDownload);
            break;
        }
        case LogListMode::DriveFiles: {
            std::vector<LogFileEntry> chosen;
            for (int index : ticked) {
                if (index >= 0 && static_cast<std::size_t>(index) < model_.driveFiles.size()) {
                    chosen.push_back(model_.driveFiles[static_cast<std::size_t>(index)]);
                }
            }
            if (chosen.empty()) {
                NotifyEnded(SessionOutcome::SelectionCancelled);
                return;
            }
            model_.driveFiles = std::move(chosen);
            driveTracksFrom_ = model_.tracks.size();
            const int count = static_cast<int>(model_.driveFiles.size());
            services_.progress.SetOverallRange(count);
            services_.progress.SetAddressRange(count);
            StartDriveFileLoader();
            ShowProgressFor(kProgressDriveFiles);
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
    if (!MergeTracks(model_.tracks, ticked)) {
        return;
    }
    // The merged tracks' identities go; the merged track, last, is a new one.
    std::vector<std::uint64_t> ids;
    bool partWaited = false;
    for (std::size_t i = 0; i < trackIds_.size(); ++i) {
        if (std::find(ticked.begin(), ticked.end(), static_cast<int>(i)) == ticked.end()) {
            ids.push_back(trackIds_[i]);
        } else if (addressesPending_.erase(trackIds_[i]) != 0) {
            partWaited = true;
        }
    }
    trackIds_ = std::move(ids);
    IdentifyNewTracks();
    // It has its first part's start address and its last part's end address:
    // those of its own ends. Only when a part still waited for its lookup does
    // the merged track need one of its own.
    if (addressChainRunning_ && partWaited) {
        addressesPending_.insert(trackIds_.back());
    }
    ShowOnMap([] { return std::vector<std::string>{ClearCall()}; });
    FillPanel();
    DrawOnMap([&] { return DrawingSequence(model_.tracks, DrawOptions{}); });
}

void MovraViewerController::OnTrackVisibilityChanged(int index, bool ticked) {
    if (!ValidTrackIndex(index)) {
        return;
    }
    model_.tracks[static_cast<std::size_t>(index)].selected = ticked ? 1 : 0;
    ShowOnMap([&] { return std::vector<std::string>{TrackVisibilityCall(index, ticked)}; });
}

void MovraViewerController::OnTrackFocused(int index) {
    if (!ValidTrackIndex(index)) {
        return;
    }
    ShowOnMap([&] { return std::vector<std::string>{TrackFocusCall(index)}; });
}

void MovraViewerController::OnTrackUsageEdited(int index, const std::string& usage) {
    if (ValidTrackIndex(index)) {
        model_.tracks[static_cast<std::size_t>(index)].usage = usage;
        RememberPlaces(index);
    }
}

void MovraViewerController::OnTrackPurposeEdited(int index, const std::string& purpose) {
    if (ValidTrackIndex(index)) {
        model_.tracks[static_cast<std::size_t>(index)].purpose = purpose;
        RememberPlaces(index);
    }
}

void MovraViewerController::RememberPlaces(int index) {
    // Remembered whether or not AUTO_USAGE is on, so that switching it on
    // later has the places the user labelled before.
    if (places_.Remember(model_.tracks[static_cast<std::size_t>(index)])) {
        places_.Save(placesPath_);
    }
}

void MovraViewerController::FillFromPlaces(std::size_t firstNewTrack) {
    if (!extended_.autoUsage) {
        return;
    }
    for (std::size_t i = firstNewTrack; i < model_.tracks.size(); ++i) {
        places_.Apply(model_.tracks[i]);
    }
}

// ---- Events ----

void MovraViewerController::OnProtocolEvent(ProtocolEvent event, std::int64_t value) {
    UserInterface& ui = services_.ui;
    ProgressDisplay& progress = services_.progress;
    WaitDisplay& wait = services_.wait;
    switch (event) {
        case ProtocolEvent::ProductIdentified:
            FirstCommand();
            break;
        case ProtocolEvent::EraseDone:
            supervisor_.EndConversation();
            sessionWaitShown_ = false;
            wait.HideWait();
            ui.ShowMessage(kEraseDoneText, kEraseCaption, MessageIcon::None, MessageButtons::Ok);
            NotifyEnded(SessionOutcome::Erased);
            break;
        case ProtocolEvent::HistoryList:
            OnHistoryList(value);
            break;
        case ProtocolEvent::HistoryDone:
            progress.CenterProgress();
            progress.SetOverallPos(ToInt(value));
            break;
        case ProtocolEvent::HistoryStart:
            progress.CenterProgress();
            progress.SetItemRange(ToInt(value));
            break;
        case ProtocolEvent::HistoryProgress:
            progress.CenterProgress();
            progress.SetItemPos(ToInt(value));
            break;
        case ProtocolEvent::DownloadComplete:
            OnDownloadComplete();
            break;
        case ProtocolEvent::MtkLogSize:
            wait.SetWaitText(
                ReadingWaitText(protocol_.memoryImage().size(), protocol_.logAddress()));
            wait.ShowWait();
            sessionWaitShown_ = true;
            break;
        case ProtocolEvent::MtkLogProgress:
            wait.SetWaitText(
                ReadingWaitText(protocol_.memoryImage().size(), protocol_.logAddress()));
            break;
        case ProtocolEvent::MtkReadDone:
            OnMtkReadDone();
            break;
        case ProtocolEvent::DecodeStart:
            progress.SetOverallRange(ToInt(value));
            progress.SetAddressRange(0);
            ShowProgressFor(kProgressDecoder);
            break;
        case ProtocolEvent::DecodeSector:
            progress.SetOverallPos(ToInt(value));
            break;
        case ProtocolEvent::SectorStart:
            progress.SetItemRange(ToInt(value));
            break;
        case ProtocolEvent::SectorProgress:
            progress.SetItemPos(ToInt(value));
            break;
        case ProtocolEvent::FastLinkRequest:
            supervisor_.OnFastLinkRequest();
            break;
        // These carry more than a number and come through their own methods:
        // sentences (WriteSentence, WriteMtkSentence) through OnSentence,
        // DecodeDone with the decoder's records.
        default:
            break;
    }
}

void MovraViewerController::OnControllerEvent(ControllerEvent event, std::int64_t value) {
    switch (event) {
        case ControllerEvent::FileLoadStarted: {
            WaitDisplay& wait = services_.wait;
            wait.SetWaitText(kLoadingWaitText);
            wait.CenterWait();
            wait.ShowWait();
            break;
        }
        case ControllerEvent::AddressProgress:
            services_.progress.SetAddressPos(ToInt(value));
            break;
        case ControllerEvent::DriveFilesLoaded:
            OnDriveFilesLoaded({}, 0);
            break;
        // These carry more than a number and come through their own methods:
        // AddressesResolved with the addresses, the loaders' RunMapScript and
        // TracksLoaded, the dialogs' SelectionMade and MergeConfirmed, and the
        // panel's track events.
        default:
            break;
    }
}

void MovraViewerController::OnFileLoadEvent(FileLoadEvent event, std::int64_t value) {
    ProgressDisplay& progress = services_.progress;
    switch (event) {
        case FileLoadEvent::Opened:
            OnControllerEvent(ControllerEvent::FileLoadStarted, value);
            break;
        case FileLoadEvent::Length:
            progress.CenterProgress();
            progress.SetItemRange(ToInt(value));
            break;
        case FileLoadEvent::Position:
            progress.CenterProgress();
            progress.SetItemPos(ToInt(value));
            break;
    }
}

void MovraViewerController::OnSentence(ProtocolEvent /*event*/, std::string_view sentence) {
    WriteSentence(sentence);
}

void MovraViewerController::WriteSentence(std::string_view sentence) {
    // A sentence while no port is open has nowhere to go and is dropped.
    if (!sentence.empty() && services_.link.IsOpen()) {
        services_.link.Write(sentence);
    }
}

void MovraViewerController::FirstCommand() {
    const PendingOperation operation = supervisor_.pendingOperation();
    if (operation == PendingOperation::None) {
        return;
    }
    // Everything after the first command is driven by the logger's answers. A
    // model the program does not know, or one without the command, is sent
    // nothing.
    const LoggerModel* model = protocol_.model();
    if (!model) {
        return;
    }
    if (operation == PendingOperation::Read) {
        WriteSentence(BuildModelCommand(model->firstRead));
    } else if (model->erase.Exists()) {
        services_.wait.SetWaitText(kErasingWaitText);
        services_.wait.ShowWait();
        sessionWaitShown_ = true;
        WriteSentence(BuildModelCommand(model->erase));
    }
}

void MovraViewerController::OnHistoryList(std::int64_t count) {
    if (count <= 0) {
        supervisor_.EndConversation();
        WriteSentence(BuildPhlxSentence("827", "DISCONNECT"));
        services_.ui.ShowMessage(kNoLogText, kReadLogCaption, MessageIcon::Warning,
                                 MessageButtons::Ok);
        NotifyEnded(SessionOutcome::NothingStored);
        return;
    }
    services_.progress.CenterProgress();
    services_.progress.SetOverallRange(ToInt(count));
    services_.progress.SetAddressRange(0);
    services_.ui.ShowLogFileListFromHistories(protocol_.histories());
}

void MovraViewerController::OnDownloadComplete() {
    supervisor_.EndConversation();
    if (services_.observer != nullptr) {
        services_.observer->OnHistoryDownloadComplete(protocol_.histories(), protocol_.records());
    }
    ConvertLogToTracks(protocol_.records());
}

void MovraViewerController::OnMtkReadDone() {
    supervisor_.EndConversation();
    sessionWaitShown_ = false;
    services_.wait.HideWait();
    if (services_.observer != nullptr) {
        services_.observer->OnMemoryImageRead(protocol_.memoryImage(), protocol_.reportedModel());
    }
    StartDecoder(protocol_.memoryImage(), protocol_.model());
}

void MovraViewerController::StartDecoder(std::vector<std::uint8_t> image,
                                         const LoggerModel* model) {
    ++pendingWorkers_;
    ++decodersRunning_;
    std::weak_ptr<int> alive = alive_;
    MovraViewerController* self = this;
    services_.workers.Run(
        [alive, self, cancel = cancel_, image = std::move(image), model](const PostToUi& post) {
            PostingSink sink([&](std::vector<PostingSink::Report> reports) {
                post([alive, self, reports = std::move(reports)] {
                    for (const auto& [event, value] : reports) {
                        if (alive.lock()) {
                            self->OnProtocolEvent(event, value);
                        }
                    }
                });
            });
            std::vector<DecodedRecord> records = DecodeLogMemory(image, model, &sink, cancel.get());
            // Every report made goes over, also when the decoding was cancelled,
            // as when each went over on its own.
            sink.Flush();
            if (cancel->load()) {
                return;
            }
            post([alive, self, records = std::move(records)]() mutable {
                if (alive.lock()) {
                    self->OnDecodeDone(std::move(records));
                }
            });
        });
}

void MovraViewerController::OnDecodeDone(std::vector<DecodedRecord> decoded) {
    --pendingWorkers_;
    --decodersRunning_;
    if (decodersRunning_ == 0) {
        ReleaseProgress(kProgressDecoder);
    }
    if (decoded.empty()) {
        services_.ui.ShowMessage(kNoLogText, kReadLogCaption, MessageIcon::Warning,
                                 MessageButtons::Ok);
        NotifyEnded(SessionOutcome::NothingStored);
        return;
    }
    ConvertDownloadedRecords(std::move(decoded));
}

void MovraViewerController::ConfirmAndClear() {
    if (model_.tracks.empty()) {
        return;
    }
    const MessageAnswer answer = services_.ui.ShowMessage(kConfirmClearText, kApplicationName,
                                                          MessageIcon::None, MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes) {
        ClearTracks();
    }
}

void MovraViewerController::ClearTracks() {
    // Lookups still out are for tracks that are gone: the chain ends here, and
    // its answers land nowhere.
    EndAddressLookup();
    model_.ClearTracks();
    trackIds_.clear();
    savedTracks_.clear();
    if (services_.views != nullptr) {
        services_.views->ClearTrackList();
    }
    ShowOnMap([] { return std::vector<std::string>{ClearCall()}; });
}

void MovraViewerController::ConvertLogToTracks(const std::vector<DecodedRecord>& records) {
    const std::size_t firstNewTrack = model_.tracks.size();
    const ConversionResult result =
        movra::ConvertLogToTracks(model_, records, settings_.trackCutTime, extended_.split);
    IdentifyNewTracks();
    FillFromPlaces(firstNewTrack);
    if (result.tracksAdded == 0) {
        // Nothing to look up or show; the download's progress display must
        // not stay up waiting for a lookup that never starts.
        ReleaseProgress(kProgressDownload);
        NotifyEnded(SessionOutcome::NoNewTracks);
        return;
    }
    // Every track with points is looked up, from the first, the older ones
    // again too; a chain still running for an earlier conversion is
    // superseded (its answers land nowhere).
    ++addressChain_;
    addressesPending_.clear();
    addressChainRunning_ = true;
    for (std::size_t i = 0; i < model_.tracks.size(); ++i) {
        if (!model_.tracks[i].points.empty()) {
            addressesPending_.insert(trackIds_[i]);
        }
    }
    progressUses_ &= ~static_cast<unsigned>(kProgressDownload);  // the download became tracks
    ShowProgressFor(kProgressAddresses);
    services_.progress.SetAddressRange(static_cast<int>(model_.tracks.size()));
    LookUpNextAddresses();
}

// Starts the lookup of the first track in list order that still waits for
// one, or ends the chain when none does. One lookup at a time.
void MovraViewerController::LookUpNextAddresses() {
    const std::size_t index = NextPendingIndex();
    addressIndex_ = static_cast<int>(index);
    if (index >= model_.tracks.size()) {
        FinishAddressLookup();
        return;
    }
    const Track& track = model_.tracks[index];
    AddressRequest request = MakeAddressRequest(track);
    // Without a lookup service the track keeps whatever addresses it has.
    request.startAddress = track.startAddress;
    request.endAddress = track.endAddress;
    std::weak_ptr<int> alive = alive_;
    MovraViewerController* self = this;
    services_.workers.Run([alive, self, chain = addressChain_, id = trackIds_[index], request,
                           addresses = services_.addresses](const PostToUi& post) mutable {
        if (addresses != nullptr) {
            addresses->LookUpAddresses(request);
        }
        post([alive, self, chain, id, request = std::move(request)]() mutable {
            if (alive.lock()) {
                self->OnAddressesResolved(chain, id, std::move(request));
            }
        });
    });
}

void MovraViewerController::OnAddressesResolved(std::uint64_t chain, std::uint64_t trackId,
                                                AddressRequest request) {
    if (chain != addressChain_ || !addressChainRunning_) {
        return;
    }
    // The answer is for the track it was asked for, wherever that track is
    // now; a track merged away in the meantime takes nothing.
    addressesPending_.erase(trackId);
    const int index = IndexOfTrack(trackId);
    if (index >= 0) {
        Track& track = model_.tracks[static_cast<std::size_t>(index)];
        track.startAddress = std::move(request.startAddress);
        track.endAddress = std::move(request.endAddress);
    }
    services_.progress.SetAddressPos(static_cast<int>(NextPendingIndex()));
    LookUpNextAddresses();
}

void MovraViewerController::FinishAddressLookup() {
    addressChainRunning_ = false;
    addressesPending_.clear();
    ReleaseProgress(kProgressAddresses);
    FillPanel();
    DrawOnMap([&] { return AddressLookupDoneDrawing(model_.tracks, model_.pointsOfInterest); });
    NotifyEnded(SessionOutcome::TracksReady);
}

// The chain stops without finishing: its tracks are gone or another chain
// takes over. Answers still out are dropped.
void MovraViewerController::EndAddressLookup() {
    if (!addressChainRunning_) {
        return;
    }
    ++addressChain_;
    addressChainRunning_ = false;
    addressesPending_.clear();
    ReleaseProgress(kProgressAddresses);
}

void MovraViewerController::StartDriveFileLoader() {
    ++pendingWorkers_;
    ++driveLoadersRunning_;
    std::weak_ptr<int> alive = alive_;
    MovraViewerController* self = this;
    services_.workers.Run([alive, self, files = model_.driveFiles, addresses = services_.addresses,
                           cancel = cancel_](const PostToUi& post) {
        // Runs a report on the UI thread only while the controller exists.
        auto report = [&post, alive, self](std::function<void(MovraViewerController&)> f) {
            post([alive, self, f = std::move(f)] {
                if (alive.lock()) {
                    f(*self);
                }
            });
        };
        // Every file is tried: one that cannot be read does not cost the
        // files after it. The ones not read in full are named at the end.
        std::vector<std::string> problems;
        int n = 0;
        int tracksRead = 0;
        for (const LogFileEntry& entry : files) {
            if (cancel->load()) {
                return;
            }
            ++n;
            Track track;
            const LoadStatus status =
                ParseGpxFile(track, entry.path, [&](FileLoadEvent event, std::int64_t value) {
                    report([event, value](MovraViewerController& c) {
                        c.OnFileLoadEvent(event, value);
                    });
                });
            if (status != LoadStatus::Ok) {
                tracef("%s: %s\r\n", entry.path.c_str(),
                       FileProblemText(status, track.points.size()).c_str());
                problems.push_back(entry.path + ": " +
                                   FileProblemText(status, track.points.size()));
            }
            if (status == LoadStatus::Ok || status == LoadStatus::Damaged) {
                if (addresses != nullptr) {
                    LookUpTrackAddresses(*addresses, track);
                }
                ++tracksRead;
                report([track = std::move(track)](MovraViewerController& c) mutable {
                    c.OnDriveFileRead(std::move(track));
                });
            }
            report([n](MovraViewerController& c) {
                c.OnProtocolEvent(ProtocolEvent::HistoryDone, n);
                c.OnControllerEvent(ControllerEvent::AddressProgress, n);
            });
        }
        report([problems = std::move(problems), tracksRead](MovraViewerController& c) {
            c.OnDriveFilesLoaded(problems, tracksRead);
        });
    });
}

void MovraViewerController::OnDriveFileRead(Track track) {
    model_.tracks.push_back(std::move(track));
    IdentifyNewTracks();
}

void MovraViewerController::OnDriveFilesLoaded(const std::vector<std::string>& problems,
                                               int tracksRead) {
    if (driveLoadersRunning_ > 0) {
        --driveLoadersRunning_;
        --pendingWorkers_;
    }
    // A second read of a logger drive may have started before this one ended.
    if (driveLoadersRunning_ == 0) {
        ReleaseProgress(kProgressDriveFiles);
    }
    // Each file read announced itself with the wait dialog (as a file load
    // does); nothing else would close it after the last one.
    services_.wait.HideWait();
    FillFromPlaces(std::min(driveTracksFrom_, model_.tracks.size()));
    FillPanel();
    DrawOnMap([&] { return DriveFilesLoadedDrawing(model_.tracks); });
    if (problems.empty()) {
        NotifyEnded(SessionOutcome::FilesLoaded);
        return;
    }
    std::string text;
    for (const std::string& problem : problems) {
        text += (text.empty() ? "" : "\n") + problem;
    }
    services_.ui.ShowMessage(text, kLoadLogCaption, MessageIcon::Warning, MessageButtons::Ok);
    NotifyEnded(tracksRead > 0 ? SessionOutcome::FilesPartlyRead : SessionOutcome::FileFailed);
}

void MovraViewerController::StartFileLoader(const std::string& path, bool gpx) {
    ++pendingWorkers_;
    std::weak_ptr<int> alive = alive_;
    MovraViewerController* self = this;
    services_.workers.Run(
        [alive, self, path, gpx, addresses = services_.addresses](const PostToUi& post) {
            // Whether this loader put the wait window up, so that it takes it
            // down again whatever becomes of the file.
            bool waitShown = false;
            LoadCallbacks callbacks;
            callbacks.onEvent = [&](FileLoadEvent event, std::int64_t value) {
                waitShown = waitShown || event == FileLoadEvent::Opened;
                post([alive, self, event, value] {
                    if (alive.lock()) {
                        self->OnFileLoadEvent(event, value);
                    }
                });
            };
            if (addresses != nullptr) {
                callbacks.lookUpAddresses = [addresses](Track& track) {
                    LookUpTrackAddresses(*addresses, track);
                };
            }
            LoadResult result = gpx ? LoadGpxFile(path, callbacks) : LoadLogFile(path, callbacks);
            post([alive, self, result = std::move(result), waitShown]() mutable {
                if (alive.lock()) {
                    self->OnFileLoaded(std::move(result), waitShown);
                }
            });
        });
}

void MovraViewerController::OnFileLoaded(LoadResult result, bool waitShown) {
    --pendingWorkers_;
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
        settings_ = *result.settings;
    }
    // Drawn with the numbers the tracks get now: another load may have
    // finished while this one ran.
    if (!result.tracks.empty()) {
        DrawOnMap([&] {
            return FileLoadedDrawing(result.tracks, static_cast<int>(model_.tracks.size()));
        });
    }
    OnTracksLoaded(std::move(result.tracks));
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

void MovraViewerController::OnTracksLoaded(std::vector<Track> loaded) {
    // Tracks from a file are as saved; added to a list that was as saved, the
    // whole list is.
    const bool wasSaved = SameWork(model_.tracks, savedTracks_);
    for (Track& track : loaded) {
        model_.tracks.push_back(std::move(track));
    }
    IdentifyNewTracks();
    if (wasSaved) {
        savedTracks_ = CopyTracks(model_.tracks);
    }
    if (!model_.tracks.empty()) {
        FillPanel();
    }
    services_.wait.HideWait();
}

// ---- Link and timers ----

void MovraViewerController::OnBytesArrived(const std::uint8_t* data, std::size_t count) {
    supervisor_.OnBytesArrived();
    if (data != nullptr && count > 0) {
        protocol_.FeedBytes(std::span<const std::uint8_t>(data, count));
    }
}

void MovraViewerController::OnLinkLost() {
    if (supervisor_.OnLinkLost()) {
        OnDeviceLost();
    }
}

void MovraViewerController::OnDeviceLost() {
    sessionWaitShown_ = false;
    services_.wait.HideWait();
    ReleaseProgress(kProgressDownload);
    services_.ui.ShowMessage(kLinkLostText, kDeviceConnectCaption, MessageIcon::Warning,
                             MessageButtons::Ok);
    NotifyEnded(SessionOutcome::LinkLost);
}

void MovraViewerController::OnTimer(int id) {
    supervisor_.OnTimer(id);
}

void MovraViewerController::OnSessionEnded(SessionOutcome outcome) {
    NotifyEnded(outcome);
}

void MovraViewerController::NotifyEnded(SessionOutcome outcome) {
    if (services_.observer != nullptr) {
        services_.observer->OnSessionEnded(outcome);
    }
}

bool MovraViewerController::ValidTrackIndex(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < model_.tracks.size();
}

bool MovraViewerController::HasUnsavedChanges() const {
    if (model_.tracks.empty()) {
        return false;
    }
    return ReadingFromLogger() || !SameWork(model_.tracks, savedTracks_);
}

void MovraViewerController::IdentifyNewTracks() {
    while (trackIds_.size() < model_.tracks.size()) {
        trackIds_.push_back(nextTrackId_++);
    }
}

std::size_t MovraViewerController::NextPendingIndex() const {
    std::size_t index = 0;
    while (index < model_.tracks.size() && addressesPending_.count(trackIds_[index]) == 0) {
        ++index;
    }
    return index;
}

int MovraViewerController::IndexOfTrack(std::uint64_t id) const {
    const auto found = std::find(trackIds_.begin(), trackIds_.end(), id);
    return found == trackIds_.end() ? -1 : static_cast<int>(found - trackIds_.begin());
}

void MovraViewerController::FillPanel() {
    if (services_.views != nullptr) {
        services_.views->FillTrackList(model_.tracks);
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

void MovraViewerController::ShowProgressFor(unsigned use) {
    progressUses_ |= use;
    services_.progress.ShowProgress();
}

void MovraViewerController::ReleaseProgress(unsigned use) {
    progressUses_ &= ~use;
    if (progressUses_ == 0) {
        services_.progress.HideProgress();
    }
}

// A new session while another is still talking to a logger (or waiting for
// it): what that one showed goes with it.
void MovraViewerController::AbandonConversation() {
    if (sessionWaitShown_) {
        sessionWaitShown_ = false;
        services_.wait.HideWait();
    }
    if ((progressUses_ & kProgressDownload) != 0) {
        ReleaseProgress(kProgressDownload);
    }
}

}  // namespace movra
