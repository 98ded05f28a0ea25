#pragma once

// The logic of the main window CMovraViewerDlg without a window: the
// conversation. It takes the window's commands (and `movra`'s), the answers
// of the dialogs and the panel, and what its collaborators report, and decides
// what happens next: which question is asked, what is cleared, converted,
// looked up, shown and saved. The work itself belongs to the collaborators:
//
//   SettingsStore     Setting.ini and the profile, the settings in memory
//   TrackDocument     the tracks, their identities, the unsaved-work rule
//   DownloadSession   the search, the logger's events, the memory decoder
//   AddressChain      the start and end addresses of the tracks
//   FileLoaders       .dat and GPX files, the files of a logger's drive
//   TrackFiles        the open and save formats
//   PlaceMemory       usage and purpose remembered by place
//   LibrarySync       the document's events told to the trip library's keeper
//                     (the window's; `movra` has none)
//
// It talks to the outside only through the interfaces in this folder (the
// serial link among them), so the Qt window, the `movra` tool and the tests
// drive the very same code.
//
// Threads: everything here runs on the UI thread. Workers (decoder, address
// lookup, file loaders, drive-file loader) get copies of what they read and
// report through the WorkerRunner; their reports do nothing once the
// controller is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AddressChain.h"
#include "app/AddressLookup.h"
#include "app/ControllerEvent.h"
#include "app/DeviceSessionSupervisor.h"
#include "app/DownloadSession.h"
#include "app/DriveRootProvider.h"
#include "app/FileLoaders.h"
#include "app/LibrarySync.h"
#include "app/Messages.h"
#include "app/PlaceMemory.h"
#include "app/PortProvider.h"
#include "app/Profile.h"
#include "app/ProgressDisplay.h"
#include "app/SerialLink.h"
#include "app/SessionObserver.h"
#include "app/SettingsStore.h"
#include "app/SharedProgress.h"
#include "app/TimerService.h"
#include "app/TrackDocument.h"
#include "app/TrackFiles.h"
#include "app/TrackViews.h"
#include "app/TripKeeper.h"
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

// The modes of the log file list dialog.
enum class LogListMode : std::int32_t { None = 0, DeviceHistories = 1, DriveFiles = 2 };

class MovraViewerController : private DownloadSession::Host, private FileLoaders::Host {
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
        // null: nothing goes into the trip library (`movra`, which stores
        // only when asked with --library)
        TripKeeper* trips = nullptr;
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
    // ApplySettings with the store's reading of its answer.
    void SettingsCommand();
    // Writes the settings file and the two profile values (SettingsStore::Save);
    // tells the user when the file could not be written. False then.
    bool SaveSettings(const SettingsChoice& choice);
    // The choice takes effect: the record, the later settings, the port mode
    // and the address service.
    void ApplySettings(const SettingsChoice& choice);
    // "프린트": the driving record report.
    void PrintCommand();
    // The main window closes: what the user made of it is kept for the next
    // start.
    void RememberWindow(const WindowState& state) { settings_.WriteWindowState(state); }

    // ---- The trip library (with a TripKeeper) ----

    // The keeper, following the settings; null without one.
    TripKeeper* tripKeeper() const { return library_.keeper(); }
    // Makes `vehicle` the current one: its number, model, department, driver
    // and ODOMETER_START become the settings' (written to the settings file).
    // The next read or load goes in under it.
    bool SwitchVehicle(const Vehicle& vehicle);
    // Opens stored trips in the panel and on the map as a file load does
    // (asking first whether to delete the loaded data); their edits go to the
    // library again.
    void OpenStoredTrips(const std::vector<TripId>& trips);

    // Decodes a MediaTek memory image of `model` as if it had just been read
    // from a logger (`movra decode`).
    void DecodeMemoryImage(std::vector<std::uint8_t> image, const LoggerModel& model);
    // The time the 1024-week correction measures against (seconds since
    // 1970); 0, the default, is the time of each conversion (`movra
    // --reference-date` sets a day, for a run that gives the same tracks later).
    void SetRolloverReference(std::int64_t reference) { session_.SetRolloverReference(reference); }

    // Turns fixes read from a logger by other means (a kept $PHLX dump) into
    // tracks as a finished download's are: asks before replacing loaded
    // tracks, converts, fills the panel and the map, then looks up the
    // addresses one track after the other, each row filled as its answer lands;
    // the session then ends with TracksReady (or NoNewTracks when no fix has a
    // position).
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

    // The logger's events and sentences, as the protocol reports them to the
    // download session.
    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) {
        session_.OnProtocolEvent(event, value);
    }
    void OnSentence(ProtocolEvent event, std::string_view sentence) {
        session_.OnSentence(event, sentence);
    }

    // The controller's own events that carry one number (FileLoadStarted,
    // AddressProgress, DriveFilesLoaded); the others come with their payload
    // through their own methods and change nothing here.
    void OnControllerEvent(ControllerEvent event, std::int64_t value);
    // A file loader's report (FileLoaders::OnFileLoadEvent).
    void OnFileLoadEvent(FileLoadEvent event, std::int64_t value) {
        loaders_.OnFileLoadEvent(event, value);
    }

    // ---- State ----
    const std::vector<Track>& tracks() const { return document_.tracks(); }
    // The identity of the track at `index` (TrackDocument), as the trip
    // keeper knows it.
    std::uint64_t trackId(std::size_t index) const { return document_.IdAt(index); }
    const std::vector<TrackPoint>& pointsOfInterest() const {
        return document_.model().pointsOfInterest;
    }
    const std::vector<LogFileEntry>& driveFiles() const { return document_.model().driveFiles; }
    const SettingsStore& settingsStore() const { return settings_; }
    const SettingsRecord& settings() const { return settings_.record(); }
    const ExtendedSettings& extendedSettings() const { return settings_.extended(); }
    const PlaceMemory& placeMemory() const { return places_; }
    // The business-vehicle log of the tracks (the ticked ones with
    // `selectedOnly`) with the settings in memory.
    VehicleLog MakeVehicleLog(bool selectedOnly) const;
    // The log the window prints and saves: of every trip, from the library
    // when there is one (LibrarySync::StoredLogOf, its warnings shown);
    // otherwise, and for only the ticked tracks, MakeVehicleLog.
    VehicleLog TaxLog(bool selectedOnly);
    const LoggerProtocol& protocol() const { return session_.protocol(); }
    const DeviceSessionSupervisor& supervisor() const { return session_.supervisor(); }
    // The index of the track whose addresses are being looked up.
    int addressIndex() const { return addresses_.index(); }
    const std::string& lastFilePath() const { return lastFilePath_; }
    // True while an address lookup chain, a decoder or a file loader is running.
    bool busy() const { return addresses_.running() || session_.decoding() || loaders_.running(); }
    // True while the address lookup chain runs.
    bool LookingUpAddresses() const { return addresses_.running(); }
    // True while something read from a logger is still on its way into the
    // tracks: a decoder, the drive-file loader or the address lookup chain.
    bool ReadingFromLogger() const {
        return addresses_.running() || session_.decoding() || loaders_.readingDrive();
    }

    // Whether closing now would lose work (TrackDocument::HasUnsavedWork with
    // ReadingFromLogger).
    bool HasUnsavedChanges() const;

private:
    // DownloadSession::Host
    void OnHistoriesRead(const std::vector<DecodedRecord>& records) override;
    void OnMemoryDecoded(std::vector<DecodedRecord> records) override;
    void OnSessionEnded(SessionOutcome outcome) override;
    // FileLoaders::Host
    void OnFileLoaded(LoadResult result, bool waitShown) override;
    void OnDriveFileRead(Track track) override;
    void OnDriveFilesLoaded(const std::vector<std::string>& problems, int tracksRead) override;

    void OnAddressesDone();
    void OnTrackAddressesFound(int index);
    void ConfirmAndClear();
    void ClearTracks();
    void ConvertLogToTracks(const std::vector<DecodedRecord>& records);
    void ConfigureAddressLookup();

    // The panel and the map, when there are any. The map calls are built only
    // then: `movra` has no map and would throw them away.
    void FillPanel();
    void ShowOnMap(const std::function<std::vector<std::string>()>& calls);
    void DrawOnMap(const std::function<DrawingSequence()>& drawing);
    void NotifyEnded(SessionOutcome outcome);
    void RememberPlaces(int index);
    void FillFromPlaces(std::size_t firstNewTrack);

    Services services_;
    SettingsStore settings_;
    TrackDocument document_;
    PlaceMemory places_;
    std::string placesPath_;
    SharedProgress progress_;
    DownloadSession session_;
    LibrarySync library_;
    AddressChain addresses_;
    FileLoaders loaders_;

    std::size_t driveTracksFrom_ = 0;  // the first track the drive-file loader adds
    std::string lastFilePath_;
};

}  // namespace movra
