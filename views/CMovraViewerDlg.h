#pragma once

// The main window: menu 129 and toolbar 131 above, the map view on the left
// and the track panel on the right. It owns the controller with everything the
// controller talks through (the serial link, the timers, the worker runner,
// the ports, the drives, the profile, the address lookup) and every child
// window. It answers the controller's questions (message boxes, the selection
// dialogs, the file and settings dialogs, the report, the caption) and hands
// the panel and the map calls on; the progress and wait windows take the
// controller's calls themselves.
//
// Layout: below the toolbar the client width W is split into the map,
// (2 * W) / 3 wide, and the panel at x = (2 * W) / 3, W / 3 wide; "맵화면 크게"
// gives the map the full width over the panel, "맵화면 작게" takes it back.
// The border between them can be dragged (a double click puts it back); the
// share the user gave the map, the window's size and place and the column
// widths the user set are kept in the profile for the next run.
//
// Closing the window (or "끝내기") while tracks that came from a logger, a
// merge or an edit have not been saved asks first: Yes runs the save command
// and closes once it has saved, No closes, Cancel stays.

#include <QMainWindow>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MovraViewerController.h"
#include "app/SessionObserver.h"
#include "app/TrackViews.h"
#include "app/TripKeeper.h"
#include "app/TripLibraryView.h"
#include "app/UserInterface.h"
#include "app/WorkerRunner.h"
#include "platform/GeocodeLookup.h"
#include "platform/QtProfile.h"
#include "platform/QtSerialLink.h"
#include "platform/QtTimerService.h"
#include "platform/RemovableDrives.h"
#include "platform/SerialPorts.h"
#include "views/MapPageServer.h"

class QAction;
class QToolBar;
class QToolButton;

namespace movra {

class CMapDlg;
class CInfoDlg;
class CProgressDlg;
class CWaitDlg;
class CDrivingRecordDlg;
class CLogFileListDlg;
class CTrackListDlg;
class CTripLibraryDlg;
class CStatisticsDlg;
class CProfileView;
class SplitHandle;

class CMovraViewerDlg : public QMainWindow,
                        public UserInterface,
                        public TrackViews,
                        private SessionObserver {
    Q_OBJECT

public:
    // The command ids of menu 129 and toolbar 131.
    enum CommandId : int {
        kCmdReadLog = 32771,
        kCmdEraseLog = 32772,
        kCmdLoadLogFile = 32773,
        kCmdSaveLogFile = 32774,
        kCmdExit = 32775,
        kCmdMapBigger = 32776,
        kCmdMapSmaller = 32777,
        kCmdMergeTracks = 32778,
        kCmdPrint = 32779,
        kCmdSettings = 32780,
        kCmdTripLibrary = 32781,
        kCmdAbout = 57664,
        // The view bar beside the toolbar.
        kCmdSpeedColours = 32790,
        kCmdStatistics = 32791,
        kCmdProfile = 32792,
    };

    // The save question asked on closing with unsaved tracks.
    static constexpr const char* kUnsavedTracksText =
        "저장하지 않은 트랙이 있습니다.\n종료하기 전에 저장하시겠습니까?";

    explicit CMovraViewerDlg(QWidget* parent = nullptr);
    ~CMovraViewerDlg() override;

    // False when the window could not be set up (no toolbar); it is then closed.
    bool IsSetUp() const { return setUp_; }

    // Runs a command of the menu or the toolbar.
    void OnCommand(int id);

    // Opens .dat and GPX files (by their extension; anything else is taken
    // for a .dat file) one after another, each as the load command opens the
    // file chosen in its dialog; the tracks of the later files join those of
    // the first.
    void OpenFiles(const QStringList& paths);

    QAction* action(int id) const;
    QToolBar* toolBar() const { return toolBar_; }
    // The view bar: colour by speed (remembered in the profile) and "통계".
    QToolBar* viewBar() const { return viewBar_; }
    bool speedColours() const { return speedColours_; }
    CStatisticsDlg* statisticsDialog() const { return statistics_; }
    // The speed profile under the map ("속도 그래프", remembered; hidden at first).
    CProfileView* profileView() const { return profileView_; }
    bool profileShown() const { return profileShown_; }
    // Runs the drawings over the tracks (stops, marker tooltips, speed
    // colours) now rather than on the next turn.
    void RefreshMapOverlays();
    // The toolbar's command ids, left to right.
    std::vector<int> ToolBarCommands() const;
    bool mapEnlarged() const { return mapEnlarged_; }
    // The map's share of the width the user dragged the border to; none: two thirds.
    std::optional<double> mapShare() const { return mapShare_; }
    SplitHandle* splitHandle() const { return splitHandle_; }

    MovraViewerController& controller() { return *controller_; }
    CMapDlg* mapView() const { return map_; }
    CInfoDlg* infoPanel() const { return panel_; }
    CProgressDlg* progressDialog() const { return progress_; }
    CWaitDlg* waitDialog() const { return wait_; }
    CDrivingRecordDlg* report() const { return report_; }
    CLogFileListDlg* logFileList() const { return logFileList_; }
    CTrackListDlg* trackListDialog() const { return trackList_; }
    // "운행기록 보관함", made when first asked for.
    CTripLibraryDlg* tripLibrary() const { return tripLibrary_; }
    // The current vehicle in the status line; its menu switches it.
    QToolButton* vehicleButton() const { return vehicleButton_; }
    // The vehicles the button's menu offers: the library's (opened then).
    void FillVehicleMenu();
    void UpdateVehicleButton();
    MapPageServer& mapServer() { return mapServer_; }

    // Whether closing now would ask to save first: the controller's
    // HasUnsavedChanges.
    bool HasUnsavedTracks() const;

    // Answers for the modal questions without showing them (tests, scripted
    // demos). A responder that returns nothing lets the real dialog show.
    using MessageResponder = std::function<std::optional<MessageAnswer>(
        const std::string& text, const std::string& caption, MessageIcon icon,
        MessageButtons buttons)>;
    using FileResponder = std::function<std::optional<std::optional<FileChoice>>(
        bool save, const std::vector<FileFilter>& filters)>;
    using SettingsResponder = std::function<std::optional<std::optional<SettingsForm>>(
        const SettingsForm& shown, const std::vector<std::string>& ports)>;
    void SetMessageResponder(MessageResponder responder) {
        messageResponder_ = std::move(responder);
    }
    void SetFileResponder(FileResponder responder) { fileResponder_ = std::move(responder); }
    void SetSettingsResponder(SettingsResponder responder) {
        settingsResponder_ = std::move(responder);
    }

    // The Qt file dialog filter for one of the program's filters:
    // "Logs Files (*.dat)", "All Files (*)".
    static QString QtFilterText(const FileFilter& filter);

    // ---- UserInterface ----
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void ShowLogFileListFromHistories(const std::vector<TrackHistory>& histories) override;
    void ShowLogFileListFromDriveFiles(const std::vector<LogFileEntry>& files) override;
    void ShowTrackList(const std::vector<Track>& tracks) override;
    void SetCaption(const std::string& caption) override;
    std::optional<FileChoice> ChooseFileToOpen(const std::vector<FileFilter>& filters) override;
    std::optional<FileChoice> ChooseFileToSave(const std::vector<FileFilter>& filters) override;
    std::optional<SettingsForm> RunSettingsDialog(const SettingsForm& shown,
                                                  const std::vector<std::string>& ports) override;
    void ShowReport(const std::vector<Track>& tracks, const SettingsRecord& settings) override;
    void ShowReports(const std::vector<Track>& tracks, const SettingsRecord& settings,
                     const VehicleLog& vehicleLog) override;
    void ShowStatus(const std::string& text) override;

    // ---- TrackViews: the panel and the map view ----
    void FillTrackList(const std::vector<Track>& tracks) override;
    void ClearTrackList() override;
    void ShowTrackAddresses(int index, const Track& track) override;
    void RunMapScripts(const std::vector<std::string>& calls) override;
    void RunMapDrawing(DrawingSequence drawing) override;

signals:
    // A session or file job of the controller ended (for tests and demos).
    void sessionEnded(int outcome);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenu();
    bool CreateToolBar();
    void CreateChildWindows();
    void CreateStatusLine();
    void ShowTripLibrary();
    // The 보관함, when it is open, reads its trips again.
    void RefreshTripLibrary();
    void CreateViewBar();
    void SetSpeedColours(bool on);
    void ShowStatistics();
    void SetProfileShown(bool shown);
    void ShowProfileOf(int index);
    void OnProfileHovered(int index, std::size_t fix);
    void OnTrackFixPicked(int track, int fix);
    void ScheduleMapOverlays();
    void LayOut();
    void SetMapEnlarged(bool enlarged);
    void OnSplitDragged(int x);
    void OpenNextFile();
    void UpdateMapSizeCommands();
    std::optional<FileChoice> ChooseFile(bool save, const std::vector<FileFilter>& filters);
    // Asks before closing; true when the window may close.
    bool ConfirmClose();

    // SessionObserver
    void OnSessionEnded(SessionOutcome outcome) override;

    // The controller's surroundings, in the order they must be built (and, in
    // reverse, taken down: the controller before the runner joins its jobs).
    QObject workerContext_;
    platform::SystemPorts ports_;
    platform::RemovableDrives drives_;
    platform::QtProfile profile_;
    std::unique_ptr<platform::GeocodeLookup> lookup_;
    platform::QtSerialLink link_;
    platform::QtTimerService timers_;
    ThreadWorkerRunner workers_;
    MapPageServer mapServer_;
    std::unique_ptr<TripKeeper> trips_;
    std::unique_ptr<MovraViewerController> controller_;

    QWidget* client_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::map<int, QAction*> actions_;
    CProgressDlg* progress_ = nullptr;
    CMapDlg* map_ = nullptr;
    CInfoDlg* panel_ = nullptr;
    CWaitDlg* wait_ = nullptr;
    CDrivingRecordDlg* report_ = nullptr;
    CLogFileListDlg* logFileList_ = nullptr;
    CTrackListDlg* trackList_ = nullptr;
    CTripLibraryDlg* tripLibrary_ = nullptr;
    QToolButton* vehicleButton_ = nullptr;
    SplitHandle* splitHandle_ = nullptr;
    QToolBar* viewBar_ = nullptr;
    CStatisticsDlg* statistics_ = nullptr;
    CProfileView* profileView_ = nullptr;
    bool profileShown_ = false;
    bool speedColours_ = false;
    bool overlaysDue_ = false;
    // The speed classes last sent: sent again only when the tracks changed.
    std::size_t speedSignature_ = 0;

    bool setUp_ = false;
    bool mapEnlarged_ = false;
    std::optional<double> mapShare_;

    // The save asked for by the close question, and how it ended.
    bool saving_ = false;
    std::optional<SessionOutcome> saveOutcome_;

    // Files of OpenFiles still to open, and the one being opened.
    QStringList filesToOpen_;
    QString fileBeingOpened_;
    bool openedAFile_ = false;

    MessageResponder messageResponder_;
    FileResponder fileResponder_;
    SettingsResponder settingsResponder_;
};

}  // namespace movra
