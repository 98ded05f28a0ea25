/*
 * The program's main window: it builds the menus, the two toolbars, the child windows and the
 * status line, then hands itself and those windows to a MovraViewerController as the services it
 * works through. Menu and toolbar actions reach the controller through OnCommand, and the
 * controller calls back here to show messages, file choosers, the settings dialog, the lists and
 * the reports, and to run map scripts and drawings. The map, the info panel, the split handle and
 * the speed profile share the client widget and are placed by LayOut on every resize. After any
 * map scripts or drawing, the stop, marker and speed-colour overlays are sent again once per
 * event-loop turn. Files named on the command line open one at a time, each after the session of
 * the one before has ended.
 */
#include "views/CMovraViewerDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/Messages.h"
#include "base/Trace.h"
#include "library/TripStatistics.h"
#include "platform/QueuedPoster.h"
#include "tracks/Conversion.h"
#include "tracks/Motion.h"
#include "tracks/Profile.h"
#include "tracks/VehicleLog.h"
#include "views/CAboutDlg.h"
#include "views/CComboListCtrl.h"
#include "views/CDrivingRecordDlg.h"
#include "views/CInfoDlg.h"
#include "views/CLogFileListDlg.h"
#include "views/CMapDlg.h"
#include "views/CProfileView.h"
#include "views/CProgressDlg.h"
#include "views/CSettingDlg.h"
#include "views/CStatisticsDlg.h"
#include "views/CTrackListDlg.h"
#include "views/CTripLibraryDlg.h"
#include "views/CWaitDlg.h"
#include "views/DialogSupport.h"
#include "views/ProgramImages.h"
#include "views/SplitHandle.h"
#include "views/Version.h"

namespace movra {

namespace {

// QString::fromStdString reads the text as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A toolbar entry: the command whose menu action the button shares, and the icon name handed to
// ToolbarIcon.
struct ToolButton {
    int id;
    const char* icon;
};

// Toolbar 131, left to right; the erase command has no button.
constexpr ToolButton kToolButtons[] = {
    {CMovraViewerDlg::kCmdReadLog, "read_log"},
    {CMovraViewerDlg::kCmdLoadLogFile, "load_log_file"},
    {CMovraViewerDlg::kCmdSaveLogFile, "save_log_file"},
    {CMovraViewerDlg::kCmdMapBigger, "map_bigger"},
    {CMovraViewerDlg::kCmdMapSmaller, "map_smaller"},
    {CMovraViewerDlg::kCmdMergeTracks, "merge_tracks"},
    {CMovraViewerDlg::kCmdSettings, "settings"},
    {CMovraViewerDlg::kCmdPrint, "print"},
};

}  // namespace

CMovraViewerDlg::CMovraViewerDlg(QWidget* parent)
    : QMainWindow(parent),
      lookup_(std::make_unique<platform::GeocodeLookup>()),
      workers_(platform::QueuedPoster(&workerContext_)) {
    InitProgramImages();
    setWindowIcon(ApplicationIcon());

    client_ = new QWidget(this);
    client_->installEventFilter(this);
    setCentralWidget(client_);

    // CreateMenu has to come first: CreateToolBar takes the menu's actions with actions_.at, which
    // throws for an id not yet added.
    CreateMenu();
    if (!CreateToolBar()) {
        // Without its toolbar the window cannot be laid out; it ends at once.
        close();
        return;
    }
    // The child windows come before the controller, because its Services dereference progress_ and
    // wait_.
    CreateChildWindows();
    trips_ = std::make_unique<TripKeeper>(*this);
    // Needs map_ and client_ from CreateChildWindows: it connects the map's pick signal and puts
    // the profile view in the client area.
    CreateViewBar();
    // Made last, after everything it refers to. Until this line controller_ is null, which is why
    // the slots connected above check it before use.
    controller_ = std::make_unique<MovraViewerController>(
        MovraViewerController::Services{.link = link_,
                                        .timers = timers_,
                                        .workers = workers_,
                                        .ui = *this,
                                        .progress = *progress_,
                                        .wait = *wait_,
                                        .ports = ports_,
                                        .drives = drives_,
                                        .profile = profile_,
                                        .views = this,
                                        .addresses = lookup_.get(),
                                        .observer = this,
                                        .trips = trips_.get()});
    // The map page and its tiles as the settings have them.
    const SettingsStore& settings = controller_->settingsStore();
    // mapServer_ gets its tiles before MapPageAddress builds the page address from it.
    mapServer_.SetTiles(MapTileSettings::From(settings.MapTiles()));
    map_->Navigate(MapPageAddress(mapServer_, settings.MapPageUrl()));

    // The dialog's size in dialog units, below the toolbar.
    QSize size = DialogUnitsToPixels(this, 777, 397);
    // The menu and toolbar heights are added so the client area, not the whole window, gets the
    // dialog-unit size. The result is then kept within the primary screen's available area, when
    // there is a screen.
    size.rheight() += toolBar_->sizeHint().height() + menuBar()->sizeHint().height();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableSize());
    }
    resize(size);
    // What the user made of the window last time.
    const WindowState memory = settings.ReadWindowState();
    // An empty geometry means nothing was saved; otherwise the saved geometry replaces the size
    // computed above.
    if (!memory.geometry.empty()) {
        restoreGeometry(QByteArray::fromStdString(memory.geometry));
    }
    // An empty share leaves LayOut at its default of two thirds for the map.
    mapShare_ = memory.split;
    panel_->SetUserColumnWidths(memory.columnWidths);

    // Lays the window out once and enables the one size command that applies.
    SetMapEnlarged(false);
    setWindowTitle(QString::fromLatin1(kVersionText));
    // The profile's port values, the settings file and the caption.
    controller_->SetUp();
    CreateStatusLine();
    // Only a window that got this far asks about unsaved tracks and remembers its state when it
    // closes; after the early return above it stays false.
    setUp_ = true;
}

CMovraViewerDlg::~CMovraViewerDlg() {
    // The child windows outlive this object's own part (Qt takes them down
    // later); nothing they report may reach it from now on.
    for (QObject* child : {static_cast<QObject*>(panel_), static_cast<QObject*>(logFileList_),
                           static_cast<QObject*>(trackList_)}) {
        // A window whose constructor returned early has no panel or lists, so any of these can be
        // null.
        if (child) {
            child->disconnect(this);
            child->blockSignals(true);
        }
    }
    // Lookups still waiting for the service end now; the controller stops its
    // timers and cuts its workers' reports off; the runner then joins them.
    if (lookup_) {
        lookup_->CancelAll();
    }
    // Reset here, while the services it holds references to (link_, timers_, workers_, lookup_,
    // the child windows) are still alive as members.
    controller_.reset();
}

void CMovraViewerDlg::CreateMenu() {
    // Each action is filed in actions_ under its command id and also carries the id in its data,
    // which ToolBarCommands reads back. Every trigger goes through OnCommand.
    auto add = [this](QMenu* menu, int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        actions_[id] = action;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("파일(&F)"));
    add(file, kCmdReadLog, QStringLiteral("로그읽기"));
    add(file, kCmdEraseLog, QStringLiteral("로그삭제"));
    file->addSeparator();
    add(file, kCmdLoadLogFile, QStringLiteral("로그파일 불러오기"));
    add(file, kCmdSaveLogFile, QStringLiteral("로그파일 저장하기"));
    file->addSeparator();
    add(file, kCmdPrint, QStringLiteral("프린트(&P)"));
    file->addSeparator();
    add(file, kCmdSettings, QStringLiteral("설정(&S)"));
    file->addSeparator();
    add(file, kCmdExit, QStringLiteral("끝내기(&X)"));
    QMenu* window = menuBar()->addMenu(QStringLiteral("윈도우(&W)"));
    add(window, kCmdMapBigger, QStringLiteral("맵화면 크게"));
    add(window, kCmdMapSmaller, QStringLiteral("맵화면 작게"));
    QMenu* track = menuBar()->addMenu(QStringLiteral("트랙(&T)"));
    add(track, kCmdMergeTracks, QStringLiteral("트랙 합치기"));
    add(track, kCmdTripLibrary, QStringLiteral("운행기록 보관함(&L)..."));
    QMenu* help = menuBar()->addMenu(QStringLiteral("정보(&H)"));
    add(help, kCmdAbout, QStringLiteral("MovraViewer 정보(&A)..."));
}

bool CMovraViewerDlg::CreateToolBar() {
    toolBar_ = addToolBar(QStringLiteral("MovraViewer"));
    if (toolBar_ == nullptr) {
        return false;
    }
    toolBar_->setObjectName(QStringLiteral("toolBar131"));
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(false);
    toolBar_->setAllowedAreas(Qt::TopToolBarArea);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The button is the menu's own action, so enabling it enables both. The tooltip is the menu
    // text without its mnemonic marker: "프린트(&P)" becomes "프린트(P)".
    for (const ToolButton& button : kToolButtons) {
        QAction* action = actions_.at(button.id);
        action->setIcon(ToolbarIcon(QString::fromLatin1(button.icon)));
        action->setToolTip(action->text().remove(QLatin1Char('&')));
        toolBar_->addAction(action);
    }
    return true;
}

void CMovraViewerDlg::CreateChildWindows() {
    // In the order the window has always made them: progress, map, panel,
    // wait, report, log file list, track list.
    progress_ = new CProgressDlg(this);
    progress_->hide();

    map_ = new CMapDlg(client_);
    map_->setObjectName(QStringLiteral("mapView"));
    map_->show();

    panel_ = new CInfoDlg(client_);
    panel_->setObjectName(QStringLiteral("infoPanel"));
    panel_->show();
    // Panel signals are forwarded only while a controller exists, which also covers the time
    // before the constructor creates it.
    connect(panel_, &CInfoDlg::trackVisibilityChanged, this, [this](int index, bool ticked) {
        if (controller_) {
            controller_->OnTrackVisibilityChanged(index, ticked);
        }
    });
    connect(panel_, &CInfoDlg::trackFocused, this, [this](int index) {
        if (controller_) {
            // The panel gets the current stop-mark time before the focused track is shown, so its
            // stops use the value as the settings have it now.
            panel_->SetStopMarkTime(controller_->extendedSettings().stopMarkTime);
            controller_->OnTrackFocused(index);
            ShowProfileOf(index);
        }
    });
    // An open library window is refreshed, so it shows the edited usage at once; the purpose edit
    // below does the same.
    connect(panel_, &CInfoDlg::trackUsageEdited, this, [this](int index, const QString& usage) {
        if (controller_) {
            controller_->OnTrackUsageEdited(index, usage.toStdString());
            RefreshTripLibrary();
        }
    });
    connect(panel_, &CInfoDlg::trackPurposeEdited, this, [this](int index, const QString& purpose) {
        if (controller_) {
            controller_->OnTrackPurposeEdited(index, purpose.toStdString());
            RefreshTripLibrary();
        }
    });

    splitHandle_ = new SplitHandle(client_);
    // The handle reports the dragged x in client coordinates; a reset drops the user's share and
    // goes back to the default split.
    connect(splitHandle_, &SplitHandle::dragged, this, &CMovraViewerDlg::OnSplitDragged);
    connect(splitHandle_, &SplitHandle::reset, this, [this] {
        mapShare_.reset();
        LayOut();
    });

    wait_ = new CWaitDlg(this);
    wait_->hide();
    report_ = new CDrivingRecordDlg(this);
    report_->hide();
    logFileList_ = new CLogFileListDlg(this);
    logFileList_->hide();
    connect(logFileList_, &CLogFileListDlg::selectionMade, this,
            [this](LogListMode mode, const std::vector<int>& ticked) {
                if (controller_) {
                    controller_->OnSelectionMade(mode, ticked);
                }
            });
    trackList_ = new CTrackListDlg(this);
    trackList_->hide();
    connect(trackList_, &CTrackListDlg::mergeConfirmed, this,
            [this](const std::vector<int>& ticked) {
                if (controller_) {
                    controller_->OnMergeConfirmed(ticked);
                    RefreshTripLibrary();
                }
            });
}

// Unlike actions_.at, this gives null for an id that has no action.
QAction* CMovraViewerDlg::action(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

// The command ids in the toolbar's current order, read from the actions' data; empty when there is
// no toolbar.
std::vector<int> CMovraViewerDlg::ToolBarCommands() const {
    std::vector<int> ids;
    if (toolBar_) {
        for (QAction* action : toolBar_->actions()) {
            if (!action->isSeparator()) {
                ids.push_back(action->data().toInt());
            }
        }
    }
    return ids;
}

void CMovraViewerDlg::OnCommand(int id) {
    // The window can exist without a controller when its constructor ended early; commands then do
    // nothing.
    if (!controller_) {
        return;
    }
    switch (id) {
        case kCmdReadLog:
            controller_->ReadLogCommand();
            break;
        case kCmdEraseLog:
            controller_->EraseLogCommand();
            break;
        case kCmdLoadLogFile:
            controller_->LoadLogFileCommand();
            break;
        case kCmdSaveLogFile:
            controller_->SaveLogFileCommand();
            break;
        case kCmdExit:
            close();
            break;
        case kCmdMapBigger:
            SetMapEnlarged(true);
            break;
        case kCmdMapSmaller:
            SetMapEnlarged(false);
            break;
        case kCmdMergeTracks:
            controller_->MergeTracksCommand();
            break;
        case kCmdPrint:
            controller_->PrintCommand();
            break;
        case kCmdTripLibrary:
            ShowTripLibrary();
            break;
        case kCmdSettings: {
            controller_->SettingsCommand();
            // The settings may name another vehicle, so the status line's vehicle label is
            // rebuilt.
            UpdateVehicleButton();
            // A new tile server shows at once, over the tracks already drawn.
            const MapTileSettings tiles =
                MapTileSettings::From(controller_->settingsStore().MapTiles());
            // Only a change of tile url or attribution is sent to the page. mapServer_ takes the
            // new settings either way.
            const bool newGround = tiles.tileUrl != mapServer_.tiles().tileUrl ||
                                   tiles.attribution != mapServer_.tiles().attribution;
            mapServer_.SetTiles(tiles);  // the tile cache's limit too
            if (newGround) {
                map_->SetTiles(tiles.tileUrl, tiles.attribution, mapServer_.TileRoute());
            }
            break;
        }
        case kCmdAbout: {
            // Modal: the window waits until the about box is closed.
            CAboutDlg about(this);
            about.exec();
            break;
        }
        default:
            break;
    }
}

// ---- Files named on the command line ----

void CMovraViewerDlg::OpenFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        // Each path is made absolute when it is queued, so it names the same file whatever the
        // current directory is when its turn comes.
        filesToOpen_ << QFileInfo(path).absoluteFilePath();
    }
    // When a file is already being opened, the chain started from OnSessionEnded picks these up in
    // turn.
    if (fileBeingOpened_.isEmpty()) {
        OpenNextFile();
    }
}

void CMovraViewerDlg::OpenNextFile() {
    // Cleared first, so OnSessionEnded stops chaining once the queue is empty. openedAFile_ is
    // also reset then, which ends ShowMessage's automatic No.
    fileBeingOpened_.clear();
    if (!controller_ || filesToOpen_.isEmpty()) {
        openedAFile_ = false;
        return;
    }
    fileBeingOpened_ = filesToOpen_.takeFirst();
    tracef("opening %s\r\n", qUtf8Printable(fileBeingOpened_));
    // The load ends in OnSessionEnded, which schedules the next file.
    controller_->LoadNamedFile(fileBeingOpened_.toStdString());
}

// ---- Layout ----

void CMovraViewerDlg::SetMapEnlarged(bool enlarged) {
    mapEnlarged_ = enlarged;
    LayOut();
    UpdateMapSizeCommands();
}

void CMovraViewerDlg::UpdateMapSizeCommands() {
    // Only the other size command is available; the menu item and the
    // toolbar button are one action.
    if (QAction* bigger = action(kCmdMapBigger)) {
        bigger->setEnabled(!mapEnlarged_);
    }
    if (QAction* smaller = action(kCmdMapSmaller)) {
        smaller->setEnabled(mapEnlarged_);
    }
}

void CMovraViewerDlg::OnSplitDragged(int x) {
    const int w = client_->width();
    // A window with no client width gives no share, and this also avoids dividing by zero.
    if (w <= 0) {
        return;
    }
    // For example, x = 600 on a 900-pixel client gives a share of about 0.667, which ClampSplit
    // then keeps within its range.
    mapShare_ = WindowState::ClampSplit(double(x) / double(w));
    LayOut();
}

void CMovraViewerDlg::LayOut() {
    // The event filter is installed before the child windows exist, so a resize can arrive before
    // there is anything to place.
    if (!map_ || !panel_ || !splitHandle_) {
        return;
    }
    const int w = client_->width();
    const int h = client_->height();
    // Default split: with w = 900 the map gets 600 pixels and the panel 300. A saved share of 0.5
    // gives 450 and 450.
    int split = (2 * w) / 3;
    int panelWidth = w / 3;
    if (mapShare_) {
        split = std::clamp(int(std::lround(*mapShare_ * w)), 0, w);
        panelWidth = w - split;
    }
    // The panel keeps its place; the enlarged map lies over it. The profile,
    // when shown, takes a strip at the bottom of the map's place.
    panel_->setGeometry(split, 0, panelWidth, h);
    const int mapWidth = mapEnlarged_ ? w : split;
    // The profile strip is a quarter of the height, kept within 100 to 220 pixels: h = 600 gives
    // 150, and h = 1000 gives 220.
    const int profileHeight = profileShown_ && profileView_ ? std::clamp(h / 4, 100, 220) : 0;
    map_->setGeometry(0, 0, mapWidth, h - profileHeight);
    if (profileView_) {
        profileView_->setGeometry(0, h - profileHeight, mapWidth, profileHeight);
    }
    // The handle is centred on the split line and hidden while the map covers the panel.
    splitHandle_->setGeometry(split - SplitHandle::kWidth / 2, 0, SplitHandle::kWidth, h);
    splitHandle_->setVisible(!mapEnlarged_);
    // Stacking order decides what shows: the enlarged map and its profile over the panel, and
    // otherwise the panel and handle over the map's edge.
    if (mapEnlarged_) {
        map_->raise();
        if (profileView_) {
            profileView_->raise();
        }
    } else {
        panel_->raise();
        splitHandle_->raise();
    }
}

bool CMovraViewerDlg::eventFilter(QObject* watched, QEvent* event) {
    // Every resize of the client area lays it out again; the event then goes on to the base class.
    if (watched == client_ && event->type() == QEvent::Resize) {
        LayOut();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Closing ----

bool CMovraViewerDlg::HasUnsavedTracks() const {
    // False when there is no controller.
    return controller_ && controller_->HasUnsavedChanges();
}

bool CMovraViewerDlg::ConfirmClose() {
    // An edit still open in the panel counts as made.
    panel_->trackList()->EndEdit();
    if (!HasUnsavedTracks()) {
        return true;
    }
    // Yes saves first, No closes without saving, and Cancel or Esc keeps the window open.
    const MessageAnswer answer = ShowMessage(kUnsavedTracksText, kApplicationName,
                                             MessageIcon::Question, MessageButtons::YesNoCancel);
    if (answer == MessageAnswer::No) {
        return true;
    }
    if (answer != MessageAnswer::Yes) {
        return false;
    }
    // saving_ makes OnSessionEnded record the save's outcome and keeps it from moving on to the
    // next command-line file. The outcome only counts if the save reports its end before
    // SaveLogFileCommand returns; otherwise saveOutcome_ stays empty and the window stays open.
    saving_ = true;
    saveOutcome_.reset();
    controller_->SaveLogFileCommand();
    saving_ = false;
    // Closes only once something was saved; a cancelled or failed save stays.
    return saveOutcome_ == SessionOutcome::FileSaved;
}

void CMovraViewerDlg::closeEvent(QCloseEvent* event) {
    if (setUp_ && controller_ && !ConfirmClose()) {
        event->ignore();
        return;
    }
    if (setUp_) {
        // The geometry, the split share and the panel's column widths are stored only after the
        // user has agreed to close.
        controller_->RememberWindow(
            WindowState{saveGeometry().toStdString(), mapShare_, panel_->userColumnWidths()});
    }
    // The child windows go with the program.
    for (QWidget* child :
         {static_cast<QWidget*>(progress_), static_cast<QWidget*>(wait_),
          static_cast<QWidget*>(report_), static_cast<QWidget*>(logFileList_),
          static_cast<QWidget*>(trackList_), static_cast<QWidget*>(tripLibrary_)}) {
        if (child) {
            child->hide();
        }
    }
    event->accept();
}

void CMovraViewerDlg::OnSessionEnded(SessionOutcome outcome) {
    // FileFailed counts here only during a close's save; otherwise it ends a command-line file
    // like a load does.
    if (saving_ &&
        (outcome == SessionOutcome::FileSaved || outcome == SessionOutcome::FileFailed)) {
        saveOutcome_ = outcome;
    }
    const bool fileDone = outcome == SessionOutcome::FilesLoaded ||
                          outcome == SessionOutcome::FilesPartlyRead ||
                          outcome == SessionOutcome::FileFailed;
    // A file that could not be read still moves the chain on, so one bad name does not stop the
    // rest.
    if (!fileBeingOpened_.isEmpty() && fileDone && !saving_) {
        tracef("%s: %zu tracks shown\r\n", qUtf8Printable(fileBeingOpened_),
               controller_ ? controller_->tracks().size() : std::size_t(0));
        openedAFile_ = true;
        // The next file once this report has been handled everywhere.
        QTimer::singleShot(0, this, &CMovraViewerDlg::OpenNextFile);
    }
    // A read, a load or a merge may have put trips into the library.
    RefreshTripLibrary();
    // Passed on as a plain int for listeners outside the controller.
    emit sessionEnded(int(outcome));
}

// ---- UserInterface ----

MessageAnswer CMovraViewerDlg::ShowMessage(const std::string& text, const std::string& caption,
                                           MessageIcon icon, MessageButtons buttons) {
    // Files opened together stay together: the later ones join the first.
    if (openedAFile_ && !fileBeingOpened_.isEmpty() && text.rfind(kConfirmClearText, 0) == 0) {
        return MessageAnswer::No;
    }
    if (messageResponder_) {
        // A responder may answer in place of the box; an empty answer lets the real box show.
        if (std::optional<MessageAnswer> answer = messageResponder_(text, caption, icon, buttons)) {
            return *answer;
        }
    }
    QMessageBox box(this);
    box.setWindowTitle(Q(caption.empty() ? std::string(kApplicationName) : caption));
    box.setText(Q(text));
    switch (icon) {
        case MessageIcon::Warning:
        case MessageIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    switch (buttons) {
        case MessageButtons::Ok:
            ok = box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
            box.setDefaultButton(ok);
            box.setEscapeButton(ok);
            break;
        case MessageButtons::YesNo:
            yes = box.addButton(QStringLiteral("예(&Y)"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("아니오(&N)"), QMessageBox::NoRole);
            box.setDefaultButton(yes);
            box.setEscapeButton(no);  // leaving the question changes nothing
            break;
        case MessageButtons::YesNoCancel:
            yes = box.addButton(QStringLiteral("예(&Y)"), QMessageBox::YesRole);
            no = box.addButton(QStringLiteral("아니오(&N)"), QMessageBox::NoRole);
            cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
            box.setDefaultButton(yes);
            box.setEscapeButton(cancel);
            break;
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // No button clicked, or OK, gives the answer that changes nothing for that set of buttons: Ok
    // for OK, No for Yes/No, and Cancel for Yes/No/Cancel.
    if (clicked == nullptr || clicked == ok) {
        return buttons == MessageButtons::Ok      ? MessageAnswer::Ok
               : buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                  : MessageAnswer::Cancel;
    }
    if (clicked == yes) {
        return MessageAnswer::Yes;
    }
    if (clicked == no) {
        return MessageAnswer::No;
    }
    return MessageAnswer::Cancel;
}

void CMovraViewerDlg::ShowStatus(const std::string& text) {
    // Shown for 15 seconds (15000 ms), unless another message replaces it sooner.
    statusBar()->showMessage(Q(text), 15000);
}

// ---- The trip library ----

void CMovraViewerDlg::CreateStatusLine() {
    vehicleButton_ = new QToolButton(this);
    vehicleButton_->setObjectName(QStringLiteral("vehicleButton"));
    // Any click opens the vehicle menu at once; the button itself runs no command.
    vehicleButton_->setPopupMode(QToolButton::InstantPopup);
    vehicleButton_->setAutoRaise(true);
    vehicleButton_->setToolTip(
        QStringLiteral("지금 읽거나 불러오는 운행이 운행기록 보관함에 들어갈 차량"));
    auto* menu = new QMenu(vehicleButton_);
    // The library is opened only when the user looks at its vehicles.
    connect(menu, &QMenu::aboutToShow, this, &CMovraViewerDlg::FillVehicleMenu);
    vehicleButton_->setMenu(menu);
    statusBar()->addPermanentWidget(vehicleButton_);
    // Runs after the controller's SetUp, so the label shows the settings' vehicle.
    UpdateVehicleButton();
}

void CMovraViewerDlg::UpdateVehicleButton() {
    if (!vehicleButton_ || !controller_) {
        return;
    }
    const VehicleData& vehicle = controller_->extendedSettings().vehicle;
    // For example, "차량: " then the car number or "(번호 없음)", and then the model when there is one.
    QString text =
        QStringLiteral("차량: ") +
        (vehicle.carNumber.empty() ? QStringLiteral("(번호 없음)") : Q(vehicle.carNumber));
    if (!vehicle.carModel.empty()) {
        text += QStringLiteral(" ") + Q(vehicle.carModel);
    }
    vehicleButton_->setText(text);
}

void CMovraViewerDlg::FillVehicleMenu() {
    QMenu* menu = vehicleButton_->menu();
    // Rebuilt each time the menu opens, so it lists the library's vehicles as they are now.
    menu->clear();
    TripKeeper* keeper = controller_->tripKeeper();
    std::optional<TripLibraryView> library;
    if (keeper != nullptr) {
        library.emplace(*keeper);
    }
    if (!library || !library->Available()) {
        menu->addAction(QStringLiteral("운행기록 보관함을 사용하지 않습니다"))->setEnabled(false);
        return;
    }
    // The settings' vehicle is one of them.
    const std::vector<Vehicle> vehicles = library->ListVehicles().vehicles;
    const std::string current = controller_->extendedSettings().vehicle.carNumber;
    for (const Vehicle& vehicle : vehicles) {
        QString text = vehicle.number.empty() ? QStringLiteral("(번호 없음)") : Q(vehicle.number);
        if (!vehicle.model.empty()) {
            text += QStringLiteral(" ") + Q(vehicle.model);
        }
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        // The tick goes by number alone: every vehicle whose number equals the settings' number is
        // ticked.
        action->setChecked(vehicle.number == current);
        // The vehicle is captured by value, so it outlives the local list.
        connect(action, &QAction::triggered, this, [this, vehicle] {
            controller_->SwitchVehicle(vehicle);
            UpdateVehicleButton();
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("새 차량은 [설정]에서 자동차등록번호를 입력합니다"))
        ->setEnabled(false);
}

void CMovraViewerDlg::RefreshTripLibrary() {
    // A hidden library window is not refreshed here; ShowTripLibrary refreshes it before it shows
    // again.
    if (tripLibrary_ != nullptr && tripLibrary_->isVisible()) {
        tripLibrary_->Refresh();
    }
}

void CMovraViewerDlg::ShowTripLibrary() {
    TripKeeper* keeper = controller_->tripKeeper();
    if (keeper == nullptr || !keeper->enabled()) {
        ShowMessage(
            "운행기록 보관함을 사용하지 않도록 설정되어 있습니다 (Setting.ini의 LIBRARY=0).",
            kLibraryCaption, MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    if (!TripLibraryView(*keeper).Available()) {
        return;  // the refused file was named when it was opened
    }
    // Created on first use and kept; later calls only refresh it and bring it forward.
    if (!tripLibrary_) {
        tripLibrary_ = new CTripLibraryDlg(*controller_, *this, report_, this);
        tripLibrary_->hide();
    }
    tripLibrary_->Refresh();
    CenterOver(tripLibrary_, this);
    tripLibrary_->show();
    tripLibrary_->raise();
}

void CMovraViewerDlg::FillTrackList(const std::vector<Track>& tracks) {
    panel_->FillTrackList(tracks);
}

void CMovraViewerDlg::ClearTrackList() {
    panel_->ClearTrackList();
}

void CMovraViewerDlg::ShowTrackAddresses(int index, const Track& track) {
    panel_->ShowTrackAddresses(index, track);
}

void CMovraViewerDlg::RunMapScripts(const std::vector<std::string>& calls) {
    map_->ExecuteScripts(calls);
    // Several scripts or drawings in one turn share a single overlay refresh, which runs after
    // them.
    ScheduleMapOverlays();
}

void CMovraViewerDlg::RunMapDrawing(DrawingSequence drawing) {
    map_->ExecuteDrawing(std::move(drawing));
    ScheduleMapOverlays();
}

// ---- What the window draws over the tracks ----

namespace {

// Profile section and keys for the view bar's two ticks, stored as 0 or 1.
constexpr const char* kViewSection = "VIEW";
constexpr const char* kSpeedColoursKey = "SPEED_COLOURS";
constexpr const char* kProfileKey = "PROFILE";

std::string PositionArgument(float value) {
    char buffer[32];
    // Seven decimal places: 37.5 gives "37.5000000". The text holds only digits, a dot and a minus
    // sign, so a call built from it stays plain and goes into a batch.
    std::snprintf(buffer, sizeof buffer, "%.7f", double(value));
    return buffer;
}

QString TimeOfDay(std::int32_t time) {
    // "YYYY-MM-DD hh:mm:ss" -> "hh:mm"
    return QString::fromStdString(LocalTimeText(time).substr(11, 5));
}

char SpeedClass(float kmh) {
    // Speed bands of 20 km/h as one digit: 45 km/h gives 2, so '2'. 150 km/h gives 7, kept at '6',
    // and anything below 20 (negative included) gives '0'.
    return char('0' + std::clamp(int(kmh / 20.0f), 0, 6));
}

}  // namespace

void CMovraViewerDlg::CreateViewBar() {
    viewBar_ = addToolBar(QStringLiteral("보기"));
    viewBar_->setObjectName(QStringLiteral("viewBar"));
    viewBar_->setMovable(true);
    viewBar_->setFloatable(false);
    viewBar_->setAllowedAreas(Qt::TopToolBarArea);
    // Buttons show text only, unlike the main toolbar's icons.
    viewBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* speed = viewBar_->addAction(QStringLiteral("속도별 색상"));
    speed->setData(int(kCmdSpeedColours));
    speed->setCheckable(true);
    speed->setToolTip(QStringLiteral("트랙을 속도에 따라 색칠합니다"));
    actions_[kCmdSpeedColours] = speed;
    speedColours_ = profile_.ReadInt(kViewSection, kSpeedColoursKey, 0) != 0;
    // The tick is set before toggled is connected, so starting up does not write the value back.
    speed->setChecked(speedColours_);
    connect(speed, &QAction::toggled, this, &CMovraViewerDlg::SetSpeedColours);
    QAction* statistics = viewBar_->addAction(QStringLiteral("통계"));
    statistics->setData(int(kCmdStatistics));
    statistics->setToolTip(QStringLiteral("월별·사용용도별 주행거리와 업무사용비율"));
    actions_[kCmdStatistics] = statistics;
    connect(statistics, &QAction::triggered, this, &CMovraViewerDlg::ShowStatistics);
    statistics_ = new CStatisticsDlg(this);
    statistics_->hide();

    QAction* profile = viewBar_->addAction(QStringLiteral("속도 그래프"));
    profile->setData(int(kCmdProfile));
    profile->setCheckable(true);
    profile->setToolTip(QStringLiteral("고른 트랙의 시각별 속도를 지도 아래에 보입니다"));
    actions_[kCmdProfile] = profile;
    // Placed by LayOut in a strip under the map, but only while shown.
    profileView_ = new CProfileView(client_);
    profileView_->setObjectName(QStringLiteral("profileView"));
    profileShown_ = profile_.ReadInt(kViewSection, kProfileKey, 0) != 0;
    profileView_->setVisible(profileShown_);
    profile->setChecked(profileShown_);
    connect(profile, &QAction::toggled, this, &CMovraViewerDlg::SetProfileShown);
    connect(profileView_, &CProfileView::fixHovered, this, &CMovraViewerDlg::OnProfileHovered);
    // Connected here because OnTrackFixPicked needs the profile view, which exists only from this
    // function on.
    connect(map_, &CMapDlg::trackFixPicked, this, &CMovraViewerDlg::OnTrackFixPicked);
}

void CMovraViewerDlg::SetProfileShown(bool shown) {
    // Unchanged state writes nothing; a change is stored, then the map gives up or takes back the
    // strip.
    if (shown == profileShown_) {
        return;
    }
    profileShown_ = shown;
    profile_.WriteInt(kViewSection, kProfileKey, shown ? 1 : 0);
    profileView_->setVisible(shown);
    LayOut();
}

void CMovraViewerDlg::ShowProfileOf(int index) {
    if (!controller_ || index < 0 || index >= int(controller_->tracks().size())) {
        return;
    }
    // Built from the track and the current stop-mark time; the index goes to the page quoted, so
    // the call is plain.
    profileView_->SetProfile(index, MakeProfile(controller_->tracks()[std::size_t(index)],
                                                controller_->extendedSettings().stopMarkTime));
    map_->ExecuteScript("movraProfileTrack('" + std::to_string(index) + "')");
}

void CMovraViewerDlg::OnProfileHovered(int index, std::size_t fix) {
    if (!controller_ || index < 0 || index >= int(controller_->tracks().size())) {
        return;
    }
    const std::vector<TrackPoint>& points = controller_->tracks()[std::size_t(index)].points;
    // A fix past the track's points is ignored.
    if (fix < points.size()) {
        map_->ExecuteScript("movraProfileCursor('" + PositionArgument(points[fix].lat) + "','" +
                            PositionArgument(points[fix].lon) + "')");
    }
}

void CMovraViewerDlg::OnTrackFixPicked(int track, int fix) {
    // The page's numbers are used only when they name the profiled track and a fix inside its
    // profile.
    if (track != profileView_->trackIndex() || fix < 0 ||
        std::size_t(fix) >= profileView_->profile().seconds.size()) {
        return;
    }
    profileView_->SetCursorFix(std::size_t(fix));
    OnProfileHovered(track, std::size_t(fix));
}

void CMovraViewerDlg::SetSpeedColours(bool on) {
    if (on == speedColours_) {
        return;
    }
    speedColours_ = on;
    profile_.WriteInt(kViewSection, kSpeedColoursKey, on ? 1 : 0);
    // Clearing the signature makes the next refresh send the colours, whether they are switched on
    // or off.
    speedSignature_ = 0;
    ScheduleMapOverlays();
}

void CMovraViewerDlg::ShowStatistics() {
    if (!controller_) {
        return;
    }
    const std::vector<Track>& tracks = controller_->tracks();
    // Covers every open track, ticked on the map or not.
    statistics_->ShowTable(
        MakeStatistics(FiguresOfTracks(tracks)),
        QStringLiteral("열린 트랙 %1개의 월별 주행거리 (출발 시각 기준)").arg(tracks.size()));
    CenterOver(statistics_, this);
    statistics_->show();
    statistics_->raise();
}

void CMovraViewerDlg::ScheduleMapOverlays() {
    // overlaysDue_ folds every request of one turn into a single refresh. The deferred call checks
    // it again, because a direct refresh in the meantime clears it.
    if (overlaysDue_) {
        return;
    }
    overlaysDue_ = true;
    QTimer::singleShot(0, this, [this] {
        if (overlaysDue_) {
            RefreshMapOverlays();
        }
    });
}

void CMovraViewerDlg::RefreshMapOverlays() {
    // Sends three calls in order: the stops, the marker titles, then the speed colours when they
    // changed. The scope guard traces the time taken at every return, the early one included.
    overlaysDue_ = false;
    if (!controller_ || !map_) {
        return;
    }
    QElapsedTimer took;
    took.start();
    const auto traceTime = qScopeGuard(
        [&] { tracef("map overlays: %lld ms\r\n", static_cast<long long>(took.elapsed())); });
    const std::vector<Track>& tracks = controller_->tracks();
    // The profile's track went (a clear, a merge, a new read): no profile.
    const int profiled = profileView_->trackIndex();
    // The profile is dropped when its index is past the end, or when its track's point count no
    // longer matches the profile's seconds count, unless the profile is already empty.
    if (profiled >= int(tracks.size()) ||
        (profiled >= 0 &&
         tracks[std::size_t(profiled)].points.size() != profileView_->profile().seconds.size() &&
         !profileView_->profile().empty())) {
        profileView_->SetProfile(-1, TrackProfile{});
    }
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Only tracks with a nonzero selected flag count as shown.
        if (tracks[i].selected != 0) {
            shown.push_back(i);
        }
    }
    // Stops inside and between the shown tracks.
    QJsonArray stops;
    if (!shown.empty()) {
        for (const Stop& stop :
             MapStops(tracks, shown, controller_->extendedSettings().stopMarkTime)) {
            // Each stop is a JSON array of latitude, longitude and label.
            stops.append(
                QJsonArray{double(stop.lat), double(stop.lon),
                           QStringLiteral("정차 %1 ~ %2 (%3)")
                               .arg(TimeOfDay(stop.start), TimeOfDay(stop.end),
                                    QString::fromStdString(StopDurationText(stop.Seconds())))});
        }
    }
    // The argument is JSON, not a quoted string, so this is no plain call and the map sends it by
    // itself.
    QString script = QStringLiteral("movraSetStops(") +
                     QString::fromUtf8(QJsonDocument(stops).toJson(QJsonDocument::Compact)) +
                     QStringLiteral(")");
    map_->ExecuteScript(script.toStdString());

    // What the blue markers are.
    QJsonArray titles;
    const std::vector<TrackPoint>& marks = controller_->pointsOfInterest();
    for (std::size_t k = 0; k < marks.size(); ++k) {
        // A time of 0 means the mark has none.
        const QString when = marks[k].time != 0
                                 ? QString::fromStdString(LocalTimeText(marks[k].time))
                                 : QStringLiteral("시각 없음");
        // Each title is paired with its mark's index in pointsOfInterest.
        titles.append(QJsonArray{double(k), QStringLiteral("로거 버튼 기록 %1\n운행 중 로거의 "
                                                           "버튼을 눌러 표시한 곳")
                                                .arg(when)});
    }
    script = QStringLiteral("movraSetMarkerTitles(") +
             QString::fromUtf8(QJsonDocument(titles).toJson(QJsonDocument::Compact)) +
             QStringLiteral(")");
    map_->ExecuteScript(script.toStdString());

    // Speed colours, sent again only when the tracks changed.
    std::size_t signature = speedColours_ ? 1 : 2;
    for (const Track& track : tracks) {
        // Folds each track's point count into the flag's seed, wrapping on overflow. For example,
        // on with tracks of 10 and 20 points gives 1*1000003+10 = 1000013, then 1000013*1000003+20
        // = 1000016000059. Only counts enter, so changes that keep every count send nothing.
        signature = signature * 1000003u + track.points.size();
    }
    if (signature == speedSignature_) {
        return;
    }
    speedSignature_ = signature;
    // Builds an object from track index to one SpeedClass digit per point, for example
    // {"0":"0123","2":"66"}. Tracks without speeds are left out, and switched off it is {}.
    std::string call = "movraSetSpeedColours({";
    if (speedColours_) {
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const std::vector<float> speeds = PointSpeedsKmh(tracks[i]);
            if (speeds.empty()) {
                continue;
            }
            // The comma goes in only when the text does not still end at the opening brace.
            call += (call.back() == '{' ? "\"" : ",\"") + std::to_string(i) + "\":\"";
            for (const float kmh : speeds) {
                call += SpeedClass(kmh);
            }
            call += '"';
        }
    }
    call += "})";
    map_->ExecuteScript(call);
}

void CMovraViewerDlg::ShowLogFileListFromHistories(const std::vector<TrackHistory>& histories) {
    // The list dialog is modeless and reused: filled, centred over the window, then shown and
    // raised; the next two functions work the same way.
    logFileList_->FillFromHistories(histories);
    CenterOver(logFileList_, this);
    logFileList_->show();
    logFileList_->raise();
}

void CMovraViewerDlg::ShowLogFileListFromDriveFiles(const std::vector<LogFileEntry>& files) {
    logFileList_->FillFromDriveFiles(files);
    CenterOver(logFileList_, this);
    logFileList_->show();
    logFileList_->raise();
}

void CMovraViewerDlg::ShowTrackList(const std::vector<Track>& tracks) {
    trackList_->FillFromTracks(tracks);
    CenterOver(trackList_, this);
    trackList_->show();
    trackList_->raise();
}

void CMovraViewerDlg::SetCaption(const std::string& caption) {
    setWindowTitle(Q(caption));
}

QString CMovraViewerDlg::QtFilterText(const FileFilter& filter) {
    // The label already names its pattern ("GPX Files (*.gpx) "); Qt reads
    // the pattern from the parentheses, so they must end the text. "*.*"
    // means every file, with or without a dot.
    QString label = Q(filter.label).trimmed();
    // A label that is only "(…)" keeps its text, since open must be past the first character.
    const int open = label.lastIndexOf(QLatin1Char('('));
    if (open > 0 && label.endsWith(QLatin1Char(')'))) {
        label = label.left(open).trimmed();
    }
    QString pattern = Q(filter.pattern).trimmed();
    if (pattern == QLatin1String("*.*")) {
        pattern = QStringLiteral("*");
    }
    // For example, "GPX Files (*.gpx) " with "*.gpx;*.txt" gives "GPX Files (*.gpx *.txt)", and a
    // pattern of "*.*" gives "(*)".
    return QStringLiteral("%1 (%2)").arg(label,
                                         pattern.replace(QLatin1Char(';'), QLatin1Char(' ')));
}

std::optional<FileChoice> CMovraViewerDlg::ChooseFile(bool save,
                                                      const std::vector<FileFilter>& filters) {
    if (fileResponder_) {
        // The outer optional says whether the responder answered; the inner one is its choice,
        // empty for a cancel.
        if (std::optional<std::optional<FileChoice>> answer = fileResponder_(save, filters)) {
            return *answer;
        }
    }
    QStringList texts;
    for (const FileFilter& filter : filters) {
        texts << QtFilterText(filter);
    }
    // The first filter starts out selected; Qt writes the user's choice back into it.
    QString selected = texts.isEmpty() ? QString() : texts.first();
    const QString joined = texts.join(QStringLiteral(";;"));
    // A name to start from: the period of the tracks and the car.
    const QString suggested =
        save && controller_
            ? QString::fromStdString(SuggestedFileName(
                  controller_->tracks(), controller_->extendedSettings().vehicle.carNumber))
            : QString();
    // DontConfirmOverwrite: the save dialog itself does not ask about an existing file.
    const QString path =
        save ? QFileDialog::getSaveFileName(this, QStringLiteral("다른 이름으로 저장"), suggested,
                                            joined, &selected, QFileDialog::DontConfirmOverwrite)
             : QFileDialog::getOpenFileName(this, QStringLiteral("열기"), QString(), joined,
                                            &selected);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    FileChoice choice;
    choice.path = path.toStdString();
    // The chosen filter's position in the list; a text not found (-1) counts as 0.
    choice.filterIndex = std::max(0, int(texts.indexOf(selected)));
    return choice;
}

std::optional<FileChoice> CMovraViewerDlg::ChooseFileToOpen(
    const std::vector<FileFilter>& filters) {
    return ChooseFile(false, filters);
}

std::optional<FileChoice> CMovraViewerDlg::ChooseFileToSave(
    const std::vector<FileFilter>& filters) {
    return ChooseFile(true, filters);
}

std::optional<SettingsForm> CMovraViewerDlg::RunSettingsDialog(
    const SettingsForm& shown, const std::vector<std::string>& ports) {
    if (settingsResponder_) {
        // Same double optional as ChooseFile: an unanswered call shows the real dialog.
        if (std::optional<std::optional<SettingsForm>> answer = settingsResponder_(shown, ports)) {
            return *answer;
        }
    }
    return CSettingDlg::Run(this, shown, ports);
}

void CMovraViewerDlg::ShowReport(const std::vector<Track>& tracks, const SettingsRecord& settings) {
    report_->FillReport(tracks, settings);
    CenterOver(report_, this);
    report_->show();
    report_->raise();
}

void CMovraViewerDlg::ShowReports(const std::vector<Track>& tracks, const SettingsRecord& settings,
                                  const VehicleLog& vehicleLog) {
    // The vehicle log is filled first, then the report is filled and shown.
    report_->FillVehicleLog(vehicleLog);
    ShowReport(tracks, settings);
}

}  // namespace movra
