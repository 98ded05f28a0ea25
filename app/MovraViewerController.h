#pragma once

// The logic of the main window CMovraViewerDlg without a window: it owns the
// tracks, the protocol state, the settings and the device session, reacts to
// the logger's events (ProtocolEvent.h), its own (ControllerEvent.h) and the
// file loaders' (FileLoadEvent in tracks/FileLoad.h) and carries out the
// menu commands. It talks to the outside only through the interfaces in this
// folder (the serial link among them), so the Qt window, the `movra` tool and the
// tests drive the very same code.
//
// Threads: everything here runs on the UI thread. Workers (decoder, address
// lookup, file loaders, drive-file loader) get copies of what they read and
// report through the WorkerRunner; their reports do nothing once the
// controller is gone.
//
// Reports come back late and in any order relative to the user's commands, so
// nothing a worker asked about is found again by its index: every track gets
// an identity of its own when it enters the list, and an address lookup
// answers for that identity. A track that was cleared or merged away in the
// meantime takes no answer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/AddressLookup.h"
#include "app/ControllerEvent.h"
#include "app/DeviceSessionSupervisor.h"
#include "app/DriveRootProvider.h"
#include "app/ExtendedSettings.h"
#include "app/Messages.h"
#include "app/PlaceMemory.h"
#include "app/PortProvider.h"
#include "app/Profile.h"
#include "app/ProgressDisplay.h"
#include "app/SerialLink.h"
#include "app/SessionObserver.h"
#include "app/TimerService.h"
#include "app/TrackViews.h"
#include "app/UserInterface.h"
#include "app/WaitDisplay.h"
#include "app/WorkerRunner.h"
#include "protocol/LoggerProtocol.h"
#include "protocol/ProtocolEvent.h"
#include "tracks/FileLoad.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"
#include "tracks/TrackModel.h"
#include "tracks/VehicleLog.h"

namespace movra {

struct LoadResult;

// The modes of the log file list dialog.
enum class LogListMode : std::int32_t { None = 0, DeviceHistories = 1, DriveFiles = 2 };

// The file kinds of the load command, in the order of its filter list
// "Logs Files (*.dat)|*.dat|GPX Files (*.gpx) |*.gpx|All Files (*.*)|*.*||".
enum class LoadFilter : int { LogFile = 0, Gpx = 1, AllFiles = 2 };

// The file kinds of the save command. The first four are the filter list
// "Logs Files (*.dat)|*.dat|파일리스트 (*.csv)|*.csv|경로추출 (*.csv)|*.csv|All Files (*.*)|*.*||"
// in its order; Gpx is not in the window's dialog (`movra` writes it); the
// dialog's fifth filter "업무용승용차 운행기록부 (*.xlsx)" is VehicleLog.
enum class SaveFormat : int {
    LogFile = 0,
    FileListCsv = 1,
    PathCsv = 2,
    AllFiles = 3,
    Gpx = 4,
    VehicleLog = 5
};

// The format of the save dialog's filter at `filterIndex` (0-based).
SaveFormat SaveFormatOfFilter(int filterIndex);

class MovraViewerController : public ProtocolSink,
                              public SerialLinkListener,
                              public TimerListener,
                              private SessionHost {
public:
    struct Services {
        SerialLink& link;
        TimerService& timers;
        WorkerRunner& workers;
        UserInterface& ui;  // questions, dialogs, caption, report
        ProgressDisplay& progress;
        WaitDisplay& wait;
        PortProvider& ports;
        DriveRootProvider& drives;
        Profile& profile;
        TrackViews* views = nullptr;         // null: no panel and no map (`movra`)
        AddressLookup* addresses = nullptr;  // null: addresses stay empty (`movra --no-geocode`)
        SessionObserver* observer = nullptr;
    };

    explicit MovraViewerController(Services services);
    ~MovraViewerController() override;

    MovraViewerController(const MovraViewerController&) = delete;
    MovraViewerController& operator=(const MovraViewerController&) = delete;

    // Set-up, once, after the windows exist: the caption, the two port values
    // of the profile, the settings file, and the listeners of the link and the
    // timers.
    void SetUp();

    // ---- Commands (menu, toolbar, `movra`) ----

    // "로그읽기": search for a logger and read its log.
    void ReadLogCommand();
    // "로그삭제": asks first; unless the answer is No, searches and erases.
    void EraseLogCommand();
    // A session without the question (`movra erase --yes`).
    void StartSession(PendingOperation operation);

    // "로그파일 불러오기": the open-file dialog, then LoadFile.
    void LoadLogFileCommand();
    // Loading a chosen file: the extension rule of the filter, the
    // confirm-and-clear question, then the .dat or GPX loader on a worker.
    void LoadFile(const std::string& path, LoadFilter filter);
    // Loading a file named outside the dialog (the command line, the file
    // manager's "open with"): the file is read as it is named, no extension
    // is appended; a name ending in ".gpx" in any case is read as GPX, any
    // other as a log file. Then as LoadFile: the question, the loader.
    void LoadNamedFile(const std::string& path);

    // "로그파일 저장하기": the selected-only question and the save dialog, then
    // SaveTracks.
    void SaveLogFileCommand();
    // Writes the tracks (only the ticked ones with `selectedOnly`) in `format`
    // to `path` (the extension rule of the format applied) and tells the user.
    // Returns false when nothing could be written.
    bool SaveTracks(const std::string& path, SaveFormat format, bool selectedOnly);

    // "트랙 합치기": shows the track list for merging.
    void MergeTracksCommand();
    // "설정": the settings dialog; unless cancelled, SaveSettings and
    // ApplySettings with its choice.
    void SettingsCommand();
    // Writes the settings file (the record's five values always, the others
    // when changed) and the two profile values; tells the user when the file
    // could not be written. False then.
    bool SaveSettings(const SettingsChoice& choice);
    // The choice takes effect: the record, the later settings, the port mode
    // and the address service.
    void ApplySettings(const SettingsChoice& choice);
    // "프린트": the driving record report.
    void PrintCommand();

    // Decodes a MediaTek memory image of `model` as if it had just been read
    // from a logger (`movra decode`).
    void DecodeMemoryImage(std::vector<std::uint8_t> image, const LoggerModel& model);

    // Turns fixes read from a logger by other means (a kept $PHLX dump) into
    // tracks as a finished download's are: asks before replacing loaded
    // tracks, converts, looks up the addresses one track after the other and
    // fills the panel and the map; the session then ends with TracksReady (or
    // NoNewTracks when no fix has a position).
    void ConvertDownloadedRecords(std::vector<DecodedRecord> records);

    // ---- Views reporting back (SelectionMade, the panel's track events, MergeConfirmed) ----

    // SelectionMade: the log file list closed. `ticked` holds the ticked row indices
    // in increasing order; Cancel passes an empty list.
    void OnSelectionMade(LogListMode mode, const std::vector<int>& ticked);
    // MergeConfirmed: the track list's OK with the ticked track indices.
    void OnMergeConfirmed(const std::vector<int>& ticked);
    // TrackVisibilityChanged, TrackFocused, TrackUsageEdited and
    // TrackPurposeEdited from the track panel; `index` is the row = track index.
    // (An edit is a change only when the text differs: see HasUnsavedChanges.)
    void OnTrackVisibilityChanged(int index, bool ticked);
    void OnTrackFocused(int index);
    void OnTrackUsageEdited(int index, const std::string& usage);
    void OnTrackPurposeEdited(int index, const std::string& purpose);

    // ---- ProtocolSink (the protocol; the decoder's reports, posted back) ----
    // The drive-file loader moves the overall bar with HistoryDone too.
    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) override;
    void OnSentence(ProtocolEvent event, std::string_view sentence) override;

    // The controller's own events that carry one number (FileLoadStarted,
    // AddressProgress, DriveFilesLoaded); the others come with their payload
    // through their own methods and change nothing here.
    void OnControllerEvent(ControllerEvent event, std::int64_t value);
    // A file loader's report, posted back: Opened puts the wait window up,
    // Length and Position drive the progress bar's item range and steps.
    void OnFileLoadEvent(FileLoadEvent event, std::int64_t value);

    // ---- SerialLinkListener ----
    void OnBytesArrived(const std::uint8_t* data, std::size_t count) override;
    void OnLinkLost() override;

    // ---- TimerListener ----
    void OnTimer(int id) override;

    // ---- State ----
    const std::vector<Track>& tracks() const { return model_.tracks; }
    const std::vector<TrackPoint>& pointsOfInterest() const { return model_.pointsOfInterest; }
    const std::vector<LogFileEntry>& driveFiles() const { return model_.driveFiles; }
    const SettingsRecord& settings() const { return settings_; }
    const ExtendedSettings& extendedSettings() const { return extended_; }
    const PlaceMemory& placeMemory() const { return places_; }
    // The business-vehicle log of the tracks (the ticked ones with
    // `selectedOnly`) with the settings in memory.
    VehicleLog MakeVehicleLog(bool selectedOnly) const;
    const LoggerProtocol& protocol() const { return protocol_; }
    const DeviceSessionSupervisor& supervisor() const { return supervisor_; }
    // The index of the track whose addresses are being looked up.
    int addressIndex() const { return addressIndex_; }
    const std::string& lastFilePath() const { return lastFilePath_; }
    // True while an address lookup chain, a decoder or a file loader is running.
    bool busy() const { return addressChainRunning_ || pendingWorkers_ > 0; }
    // True while the address lookup chain runs.
    bool LookingUpAddresses() const { return addressChainRunning_; }
    // True while something read from a logger is still on its way into the
    // tracks: a decoder, the drive-file loader or the address lookup chain.
    bool ReadingFromLogger() const {
        return addressChainRunning_ || decodersRunning_ > 0 || driveLoadersRunning_ > 0;
    }

    // Whether closing now would lose work: there are tracks, and either
    //  - they differ from the tracks as they were last saved or loaded, or
    //  - a read from a logger is still turning into tracks (ReadingFromLogger).
    // "As last saved or loaded" is the track list after the last .dat save that
    // wrote every track (all tracks, or the ticked ones when every track is
    // ticked), the last clear (an empty list), or a .dat or GPX load that
    // appended to a list that was itself as saved. Compared are every text and
    // every point; the tick and the colour are not kept in a file and do not
    // count. So usage and purpose edits, merges, downloads, drive reads and
    // address lookups make it true, and an edit undone makes it false again;
    // a CSV or GPX export and a .dat save of only some tracks leave it as it is.
    bool HasUnsavedChanges() const;

private:
    // SessionHost
    void OnSessionEnded(SessionOutcome outcome) override;
    void OnDeviceLost() override;

    // Event reactions.
    void FirstCommand();
    void OnHistoryList(std::int64_t count);
    void OnDownloadComplete();
    void OnMtkReadDone();
    void OnDecodeDone(std::vector<DecodedRecord> decoded);
    void OnAddressesResolved(std::uint64_t chain, std::uint64_t trackId, AddressRequest request);
    void OnDriveFileRead(Track track);
    void OnDriveFilesLoaded(const std::vector<std::string>& problems, int tracksRead);
    void OnFileLoaded(LoadResult result, bool waitShown);
    void OnTracksLoaded(std::vector<Track> loaded);

    void ConfirmAndClear();
    void ClearTracks();
    void ConvertLogToTracks(const std::vector<DecodedRecord>& records);
    void LookUpNextAddresses();
    void FinishAddressLookup();
    void EndAddressLookup();
    void StartDecoder(std::vector<std::uint8_t> image, const LoggerModel* model);
    void StartFileLoader(const std::string& path, bool gpx);
    void StartDriveFileLoader();
    void AbandonConversation();

    // Track identities, kept beside `model_.tracks` (same length, same order).
    void IdentifyNewTracks();
    int IndexOfTrack(std::uint64_t id) const;
    // The first track in list order still waiting for its lookup; the number
    // of tracks when none is.
    std::size_t NextPendingIndex() const;

    // The progress window serves several jobs at once (a download, the
    // decoder, the address lookups, the drive-file loader); it is hidden only
    // when the last of them is done, so one that ends does not hide it from
    // another that still runs.
    enum ProgressUse : unsigned {
        kProgressDownload = 1,
        kProgressDecoder = 2,
        kProgressAddresses = 4,
        kProgressDriveFiles = 8,
    };
    void ShowProgressFor(unsigned use);
    // The panel and the map, when there are any. The map calls are built only
    // then: `movra` has no map and would throw them away.
    void FillPanel();
    void ShowOnMap(const std::function<std::vector<std::string>()>& calls);
    void DrawOnMap(const std::function<DrawingSequence()>& drawing);
    void ReleaseProgress(unsigned use);
    void WriteSentence(std::string_view sentence);
    void ConfigureAddressLookup();
    void NotifyEnded(SessionOutcome outcome);
    bool ValidTrackIndex(int index) const;
    void RememberPlaces(int index);
    void FillFromPlaces(std::size_t firstNewTrack);

    Services services_;
    TrackModel model_;
    SettingsRecord settings_;
    ExtendedSettings extended_;
    PlaceMemory places_;
    std::string placesPath_;
    std::size_t driveTracksFrom_ = 0;  // the first track the drive-file loader adds
    LoggerProtocol protocol_;
    DeviceSessionSupervisor supervisor_;

    bool listening_ = false;
    std::vector<std::uint64_t> trackIds_;
    std::uint64_t nextTrackId_ = 1;

    int addressIndex_ = 0;
    std::uint64_t addressChain_ = 0;  // a new conversion or a clear starts a new one
    bool addressChainRunning_ = false;
    std::unordered_set<std::uint64_t> addressesPending_;  // tracks still to look up
    unsigned progressUses_ = 0;
    bool sessionWaitShown_ = false;  // the erase or memory read wait window is up

    int pendingWorkers_ = 0;
    int decodersRunning_ = 0;
    int driveLoadersRunning_ = 0;
    std::string lastFilePath_;
    std::vector<Track> savedTracks_;  // as last saved or loaded (HasUnsavedChanges)

    // Reports of workers do nothing once the controller is gone; running jobs
    // see the cancel flag and stop early.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace movra
