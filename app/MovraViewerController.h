#pragma once

// The logic of the main window CMovraViewerDlg without a window: it owns the
// tracks, the protocol state, the settings and the device session, reacts to
// every controller event (the codes of ProtocolEvent.h) and carries out the
// menu commands. It talks to the outside only through the interfaces in this
// folder and serial/SerialLink.h, so the Qt window, the `movra` tool and the
// tests drive the very same code.
//
// Threads: everything here runs on the UI thread. Workers (decoder, address
// lookup, file loaders, drive-file loader) get copies of what they read and
// report through the WorkerRunner; their reports do nothing once the
// controller is gone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AddressLookup.h"
#include "app/DeviceSessionSupervisor.h"
#include "app/DriveRootProvider.h"
#include "app/ExtendedSettings.h"
#include "app/Messages.h"
#include "app/PlaceMemory.h"
#include "app/PortProvider.h"
#include "app/Profile.h"
#include "app/SessionObserver.h"
#include "app/TimerService.h"
#include "app/UserInterface.h"
#include "app/WorkerRunner.h"
#include "protocol/LoggerProtocol.h"
#include "protocol/ProtocolEvent.h"
#include "serial/SerialLink.h"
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
        UserInterface& ui;
        PortProvider& ports;
        DriveRootProvider& drives;
        Profile& profile;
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

    // "로그파일 저장하기": the selected-only question and the save dialog, then
    // SaveTracks.
    void SaveLogFileCommand();
    // Writes the tracks (only the ticked ones with `selectedOnly`) in `format`
    // to `path` (the extension rule of the format applied) and tells the user.
    // Returns false when nothing could be written.
    bool SaveTracks(const std::string& path, SaveFormat format, bool selectedOnly);

    // "트랙 합치기": shows the track list for merging.
    void MergeTracksCommand();
    // "설정": the settings dialog; ApplySettings with its choice unless cancelled.
    void SettingsCommand();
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
    void OnTrackVisibilityChanged(int index, bool ticked);
    void OnTrackFocused(int index);
    void OnTrackUsageEdited(int index, const std::string& usage);
    void OnTrackPurposeEdited(int index, const std::string& purpose);

    // ---- ProtocolSink (the protocol; the decoder's reports, posted back) ----
    // Also takes the events of the drive-file loader (HistoryDone,
    // AddressProgress, DriveFilesLoaded).
    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) override;
    void OnSentence(ProtocolEvent event, std::string_view sentence) override;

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
    int addressIndex() const { return addressIndex_; }
    const std::string& lastFilePath() const { return lastFilePath_; }
    // True while an address lookup chain, a decoder or a file loader is running.
    bool busy() const { return addressChainRunning_ || pendingWorkers_ > 0; }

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
    void OnAddressesResolved(std::uint64_t chain, AddressRequest request);
    void OnDriveFilesLoaded();
    void OnFileLoaded(LoadResult result);
    void OnTracksLoaded(std::vector<Track> loaded);

    void ConfirmAndClear();
    void ClearTracks();
    void ConvertLogToTracks(const std::vector<DecodedRecord>& records);
    void StartAddressLookup();
    void FinishAddressLookup();
    void StartDecoder(std::vector<std::uint8_t> image, const LoggerModel* model);
    void StartFileLoader(const std::string& path, bool gpx);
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
    int addressIndex_ = 0;
    std::uint64_t addressChain_ = 0;  // a new conversion restarts the chain
    bool addressChainRunning_ = false;
    int pendingWorkers_ = 0;
    std::string lastFilePath_;

    // Reports of workers do nothing once the controller is gone; running jobs
    // see the cancel flag and stop early.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace movra
