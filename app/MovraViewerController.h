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

namespace movra {

// The modes of the log file list dialog.
enum class LogListMode : std::int32_t { None = 0, DeviceHistories = 1, DriveFiles = 2 };

// The file kinds of the load command, in the order of its filter list
// "Logs Files (*.dat)|*.dat|GPX Files (*.gpx) |*.gpx|All Files (*.*)|*.*||".
enum class LoadFilter : int { LogFile = 0, Gpx = 1, AllFiles = 2 };

// The file kinds of the save command, in the order of its filter list
// "Logs Files (*.dat)|*.dat|파일리스트 (*.csv)|*.csv|경로추출 (*.csv)|*.csv|All Files (*.*)|*.*||".
// Gpx is not in the window's dialog; `movra` writes it.
enum class SaveFormat : int { LogFile = 0, FileListCsv = 1, PathCsv = 2, AllFiles = 3, Gpx = 4 };

// Message texts and captions that more than one place uses.
inline constexpr const char* kConfirmClearText =
    "기존의 불러온 데이터를 삭제하시겠습니까?\n[아니오]를 선택시 불러온 데이터가 유지됩니다.";
inline constexpr const char* kNoLogText = "저장된 로그정보가 없습니다";
inline constexpr const char* kReadLogCaption = "로그 읽기";
inline constexpr const char* kEraseDoneText = "기기의 모든 로그정보를 삭제 완료하였습니다";
inline constexpr const char* kEraseCaption = "로그정보 삭제";
inline constexpr const char* kEraseQuestionText =
    "현재 연결된 기기의 모든 로그 정보가 삭제됩니다.\n정말 삭제하시겠습니까?";
inline constexpr const char* kErasingWaitText =
    "기기의 모든 로그정보를 삭제하고 있습니다.\n잠시만 기다려주세요";
inline constexpr const char* kLoadingWaitText = "로그 파일을 추출중입니다.\n잠시만 기다려주세요.";
inline constexpr const char* kCannotOpenLogText = "로그파일을 열 수 없습니다";
inline constexpr const char* kLoadLogCaption = "로그파일 불러오기";
inline constexpr const char* kCannotSaveLogText = "로그파일을 저장할 수 없습니다";
inline constexpr const char* kSaveLogCaption = "로그파일 저장하기";
inline constexpr const char* kSaveDoneText = "로그파일 저장을 완료하였습니다";
inline constexpr const char* kSaveSelectedQuestionText =
    "선택한 항목만 저장하시겠습니까?\n[예]:선택한 항목만 저장\n[아니오]:전체 항목 저장\n[취소]: "
    "저장하지 않음";
// A logger that goes away in the middle of a conversation (unplugged, hang-up).
inline constexpr const char* kLinkLostText = "기기와의 연결이 끊어졌습니다.";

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

    // 32771: search for a logger and read its log.
    void ReadLogCommand();
    // 32772: asks first; unless the answer is No, searches and erases.
    void EraseLogCommand();
    // A session without the question (`movra erase --yes`).
    void StartSession(PendingOperation operation);

    // 32773: the open-file dialog, then LoadFile.
    void LoadLogFileCommand();
    // Loading a chosen file: the extension rule of the filter, the
    // confirm-and-clear question, then the .dat or GPX loader on a worker.
    void LoadFile(const std::string& path, LoadFilter filter);

    // 32774: the selected-only question and the save dialog, then SaveTracks.
    void SaveLogFileCommand();
    // Writes the tracks (only the ticked ones with `selectedOnly`) in `format`
    // to `path` (the extension rule of the format applied) and tells the user.
    // Returns false when nothing could be written.
    bool SaveTracks(const std::string& path, SaveFormat format, bool selectedOnly);

    // 32778: shows the track list for merging.
    void MergeTracksCommand();
    // 32780: the settings dialog; ApplySettings with its choice unless cancelled.
    void SettingsCommand();
    void ApplySettings(const SettingsChoice& choice);
    // 32779: the driving record report.
    void PrintCommand();

    // Decodes a MediaTek memory image of `deviceModel` as if it had just been
    // read from a logger (`movra decode`).
    void DecodeMemoryImage(std::vector<std::uint8_t> image, const std::string& deviceModel);

    // ---- Views reporting back (events 8, 23 to 26, 32) ----

    // Event 8: the log file list closed. `ticked` holds the ticked row indices
    // in increasing order; Cancel passes an empty list.
    void OnSelectionMade(LogListMode mode, const std::vector<int>& ticked);
    // Event 32: the track list's OK with the ticked track indices.
    void OnMergeConfirmed(const std::vector<int>& ticked);
    // Events 23 to 26 from the track panel; `index` is the row = track index.
    void OnTrackVisibilityChanged(int index, bool ticked);
    void OnTrackFocused(int index);
    void OnTrackUsageEdited(int index, const std::string& usage);
    void OnTrackPurposeEdited(int index, const std::string& purpose);

    // ---- ProtocolSink (the protocol; the decoder's reports, posted back) ----
    // Also takes the events of the drive-file loader (5, 30, 31).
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
    const LoggerProtocol& protocol() const { return protocol_; }
    const DeviceSessionSupervisor& supervisor() const { return supervisor_; }
    int addressIndex() const { return addressIndex_; }
    const std::string& lastFilePath() const { return lastFilePath_; }
    // True while an address lookup chain, a decoder or a file loader is running.
    bool busy() const { return addressChainRunning_ || pendingWorkers_ > 0; }

private:
    // SessionHost
    void OnSessionEnded(SessionOutcome outcome) override;

    // Event reactions.
    void FirstCommand();
    void OnHistoryList(std::int64_t count);
    void OnDownloadComplete();
    void OnMtkReadDone();
    void OnDecodeDone(std::vector<DecodedRecord> decoded);
    void OnAddressesResolved(std::uint64_t chain, AddressRequest request);
    void OnDriveFilesLoaded();
    void OnTracksLoaded(std::vector<Track> loaded);

    void ConfirmAndClear();
    void ClearTracks();
    void ConvertLogToTracks(const std::vector<DecodedRecord>& records);
    void StartAddressLookup();
    void RedrawMap(bool withMarkers, bool clearFirst);
    void StartDecoder(std::vector<std::uint8_t> image, std::string deviceModel);
    void StartLogFileLoader(const std::string& path);
    void StartGpxLoader(const std::string& path);
    void WriteSentence(std::string_view sentence);
    bool ValidTrackIndex(int index) const;
    // Wraps a report so that it runs only while this controller exists.
    UiTask Guarded(std::function<void(MovraViewerController&)> report) const;

    Services services_;
    TrackModel model_;
    SettingsRecord settings_;
    LoggerProtocol protocol_;
    DeviceSessionSupervisor supervisor_;

    int addressIndex_ = 0;
    std::uint64_t addressChain_ = 0;  // a new conversion restarts the chain
    bool addressChainRunning_ = false;
    int pendingWorkers_ = 0;
    std::string lastFilePath_;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace movra
