// The main window with the real controller, map page and panel: menu and
// toolbar, layout, the commands wired to their dialogs, what the map holds
// after loads, ticks and clicks, and closing with unsaved tracks.

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "GuiTestSupport.h"
#include "tracks/LogFile.h"
#include "tracks/MapCalls.h"
#include "views/CAboutDlg.h"
#include "views/CComboListCtrl.h"
#include "views/CDrivingRecordDlg.h"
#include "views/CInPlaceEdit.h"
#include "views/CInfoDlg.h"
#include "views/CMapDlg.h"
#include "views/CMovraViewerDlg.h"
#include "views/CSettingDlg.h"
#include "views/CSplashWindow.h"
#include "views/CTrackListDlg.h"

using namespace movra;
using movra::testing::MapState;

namespace {

// Builds a track whose texts, colour and coordinates all depend on n, so tracks written to one
// file differ from each other. For example, n = 2 with 3 points gives the name
// "Track2024/05/12_08:00", the distance "3.000 KM", the colour 0x306090 and fixes at 1715555400,
// …405 and …410.
Track MakeTrack(int n, int points) {
    Track track;
    track.name = "Track2024/05/1" + std::to_string(n) + "_08:00";
    track.duration = "00시간 1" + std::to_string(n) + "분 00초";
    track.distance = std::to_string(n + 1) + ".000 KM";
    track.startTime = "2024-05-1" + std::to_string(n) + " 08:00:00";
    track.endTime = "2024-05-1" + std::to_string(n) + " 08:10:00";
    track.startPosition = "위도:37.500000 경도:127.000000";
    track.endPosition = "위도:37.510000 경도:127.010000";
    track.startAddress = "서울특별시 중구 " + std::to_string(n);
    track.endAddress = "서울특별시 종로구 " + std::to_string(n);
    // Multiplying by n + 1 keeps track 0 from getting colour 0: n = 0 gives 0x102030 and n = 1
    // gives 0x204060.
    track.color = 0x102030u * std::uint32_t(n + 1);
    // Every made track starts ticked, so loaded rows are checked and their paths are visible until
    // a test unticks one.
    track.selected = 1;
    for (int i = 0; i < points; ++i) {
        TrackPoint point;
        // The fixes are five seconds apart: point i = 2 is at 1715555410.
        point.time = 1715555400 + i * 5;
        // The latitude moves with both i and n, so the paths of tracks with different n lie 0.01
        // degree apart instead of on top of each other.
        point.lat = 37.5f + 0.0005f * float(i) + 0.01f * float(n);
        point.lon = 127.0f + 0.0005f * float(i);
        track.points.push_back(point);
    }
    return track;
}

// One message box the window asked for, as recorded by the message responder installed in init;
// the icon is not kept.
struct Shown {
    std::string text;
    std::string caption;
    MessageButtons buttons;
};

// One entry of the "paths" list in the map state, as read by Paths.
struct PathState {
    int id;
    QString color;
    int points;
    bool visible;
};

// Turns the map state's "paths" list into PathState values in the same order, so index i matches
// path i in the checks. A missing "paths" key gives an empty list, and a missing field becomes 0,
// an empty string or false.
QList<PathState> Paths(const QVariantMap& state) {
    QList<PathState> paths;
    for (const QVariant& entry : state.value(QStringLiteral("paths")).toList()) {
        const QVariantMap path = entry.toMap();
        paths.append({path.value("id").toInt(), path.value("color").toString(),
                      path.value("points").toInt(), path.value("visible").toBool()});
    }
    return paths;
}

// Finds the centre of a row's check box in column 0 by asking the list's own style where it places
// the check indicator inside that row's visual rect. A mouse click there toggles the check
// whatever the style's metrics are. The point is in viewport coordinates, as visualRect gives.
QPoint CheckBoxCenter(CComboListCtrl* list, int row) {
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualRect(list->model()->index(row, 0));
    // The flag tells the style that the item has a check indicator to lay out in the rect.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return list->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
        .center();
}

}  // namespace

// Each test function gets a new window from init and loses it in cleanup, while the temporary
// directory lasts for the whole test object.
class CMovraViewerDlgTest : public QObject {
    Q_OBJECT

private:
    // Holds the .dat files the tests write and the targets of saves, so nothing outside the
    // temporary directory is touched.
    QTemporaryDir files_;
    std::unique_ptr<CMovraViewerDlg> window_;
    // Every message the window asked for, in order; it is cleared before each test.
    std::vector<Shown> shown_;
    // Answers looked up by the exact message text; any other question gets the default chosen in
    // the responder.
    std::map<std::string, MessageAnswer> answers_;
    // A queue of file dialog answers, taken from the front; when the queue is empty the dialog
    // counts as cancelled.
    std::vector<std::optional<FileChoice>> fileChoices_;
    // The number of file dialogs opened, cancelled ones included.
    int fileDialogs_ = 0;

    // Saves the tracks with a track cut time of 3600 under files_. It returns the path, or an
    // empty string if the save failed, so a failed write surfaces as a failed load or an
    // empty-path check.
    QString WriteDat(const QString& name, const std::vector<Track>& tracks) {
        const QString path = files_.filePath(name);
        SettingsRecord settings;
        settings.trackCutTime = 3600;
        const SaveResult result = SaveLogFile(path.toStdString(), tracks, settings, false);
        return result.ok ? path : QString();
    }

    // Loads a .dat file through the load command and waits for the loader.
    bool LoadThroughCommand(const QString& path) {
        // The spy is made before the command is triggered, so a sessionEnded emitted during the
        // trigger is still caught.
        QSignalSpy ended(window_.get(), &CMovraViewerDlg::sessionEnded);
        // The answer must be queued before the trigger, because the command calls the file
        // responder from inside trigger().
        fileChoices_.push_back(FileChoice{path.toStdString(), 0});
        window_->action(CMovraViewerDlg::kCmdLoadLogFile)->trigger();
        // Waits up to 20 s. The result is true only if the first ended session reports
        // FilesLoaded; on a timeout the && stops before first() is read.
        return ended.wait(20000) &&
               ended.first().first().toInt() == int(SessionOutcome::FilesLoaded);
    }

    CInfoDlg* panel() const { return window_->infoPanel(); }
    // The track list is reached through the info panel that the window owns.
    CComboListCtrl* list() const { return window_->infoPanel()->trackList(); }

private slots:
    // Before each test this resets the recorded state and builds a new window with responders, so
    // no real message box or file dialog ever opens.
    void init() {
        shown_.clear();
        answers_.clear();
        fileChoices_.clear();
        fileDialogs_ = 0;
        window_ = std::make_unique<CMovraViewerDlg>();
        window_->SetMessageResponder(
            [this](const std::string& text, const std::string& caption, MessageIcon,
                   MessageButtons buttons) -> std::optional<MessageAnswer> {
                // The question is recorded before it is answered, so counts and texts can be
                // checked even for questions with no set answer.
                shown_.push_back({text, caption, buttons});
                const auto found = answers_.find(text);
                if (found != answers_.end()) {
                    return found->second;
                }
                // Without a set answer, an Ok-only box gets Ok and any other box gets No.
                return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
            });
        // The outer optional is filled in every case; an empty inner optional stands for a
        // cancelled dialog.
        window_->SetFileResponder(
            [this](bool,
                   const std::vector<FileFilter>&) -> std::optional<std::optional<FileChoice>> {
                ++fileDialogs_;
                if (fileChoices_.empty()) {
                    return std::optional<FileChoice>();  // cancelled
                }
                std::optional<FileChoice> choice = fileChoices_.front();
                fileChoices_.erase(fileChoices_.begin());
                return choice;
            });
        // The window is shown and made active before each test, because the key and mouse clicks
        // need it to have focus; the QVERIFY fails the test if activation never comes.
        window_->resize(1200, 800);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    // Before the window is destroyed, its message responder is swapped for one that records
    // nothing and answers No. A question asked on destruction, such as the unsaved-track one, is
    // therefore refused.
    void cleanup() {
        if (window_) {
            window_->SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
        }
        window_.reset();
    }

    // Compares each top-level menu's title, then each item's text and data() id in order. Id 0
    // marks a separator, whose text is not checked.
    void theMenuHasEveryCommandInOrder() {
        struct Item {
            QString text;
            int id;  // 0: separator
        };
        const QList<QPair<QString, QList<Item>>> expected = {
            {"파일(&F)",
             {{"로그읽기", 32771},
              {"로그삭제", 32772},
              {"", 0},
              {"로그파일 불러오기", 32773},
              {"로그파일 저장하기", 32774},
              {"", 0},
              {"프린트(&P)", 32779},
              {"", 0},
              {"설정(&S)", 32780},
              {"", 0},
              {"끝내기(&X)", 32775}}},
            {"윈도우(&W)", {{"맵화면 크게", 32776}, {"맵화면 작게", 32777}}},
            {"트랙(&T)", {{"트랙 합치기", 32778}, {"운행기록 보관함(&L)...", 32781}}},
            {"정보(&H)", {{"MovraViewer 정보(&A)...", 57664}}},
        };
        const QList<QAction*> menus = window_->menuBar()->actions();
        // The counts are compared first so the indexing below stays in range.
        QCOMPARE(menus.size(), expected.size());
        for (int m = 0; m < menus.size(); ++m) {
            QCOMPARE(menus[m]->text(), expected[m].first);
            const QList<QAction*> items = menus[m]->menu()->actions();
            QCOMPARE(items.size(), expected[m].second.size());
            for (int i = 0; i < items.size(); ++i) {
                const Item& item = expected[m].second[i];
                QCOMPARE(items[i]->isSeparator(), item.id == 0);
                if (item.id != 0) {
                    QCOMPARE(items[i]->text(), item.text);
                    QCOMPARE(items[i]->data().toInt(), item.id);
                }
            }
        }
    }

    // Checks the toolbar's command ids in order. It also checks that each action has an icon
    // available at the full 32x32 button size.
    void theToolbarHasEightButtonsInOrder() {
        const std::vector<int> expected = {32771, 32773, 32774, 32776, 32777, 32778, 32780, 32779};
        QCOMPARE(window_->ToolBarCommands(), expected);
        QCOMPARE(window_->toolBar()->iconSize(), QSize(32, 32));
        for (QAction* action : window_->toolBar()->actions()) {
            QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
            // actualSize never exceeds the requested size, so equality means the icon is not drawn
            // smaller than the button.
            QCOMPARE(action->icon().actualSize(QSize(32, 32)), QSize(32, 32));
        }
    }

    // At start the map is at its normal size, so only the command that enlarges it is enabled.
    void theCaptionAndTheMapSizeCommandsAtStart() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("MovraViewer v1.7"));
        QVERIFY(window_->action(CMovraViewerDlg::kCmdMapBigger)->isEnabled());
        QVERIFY(!window_->action(CMovraViewerDlg::kCmdMapSmaller)->isEnabled());
        QVERIFY(!window_->mapEnlarged());
    }

    void theMapTakesTwoThirdsAndTheWholeWidthWhenEnlarged() {
        QWidget* client = window_->centralWidget();
        // Adds the frame's extra width so that the client area becomes exactly 1000 pixels wide.
        window_->resize(1000 + (window_->width() - client->width()), 700);
        // QTRY is used because the window system applies the resize asynchronously.
        QTRY_COMPARE(client->width(), 1000);
        const int h = client->height();
        // The map gets 2 * 1000 / 3 = 666 pixels. The panel starts at 666 and is 333 wide, which
        // leaves one pixel at the right edge.
        QCOMPARE(window_->mapView()->geometry(), QRect(0, 0, 666, h));
        QCOMPARE(panel()->geometry(), QRect(666, 0, 333, h));

        // The enlarged map covers the panel's area while the panel's geometry stays as it was.
        window_->action(CMovraViewerDlg::kCmdMapBigger)->trigger();
        QVERIFY(window_->mapEnlarged());
        QCOMPARE(window_->mapView()->geometry(), QRect(0, 0, 1000, h));
        QCOMPARE(panel()->geometry(), QRect(666, 0, 333, h));  // the panel keeps its place
        QVERIFY(!window_->action(CMovraViewerDlg::kCmdMapBigger)->isEnabled());
        QVERIFY(window_->action(CMovraViewerDlg::kCmdMapSmaller)->isEnabled());

        // A resize keeps the enlarged map at the full width.
        window_->resize(window_->width() + 200, 750);
        QTRY_COMPARE(window_->mapView()->width(), client->width());
        QCOMPARE(window_->mapView()->height(), client->height());

        window_->action(CMovraViewerDlg::kCmdMapSmaller)->trigger();
        // Integer division: a client width of 1200, for example, gives a map 800 pixels wide.
        QCOMPARE(window_->mapView()->width(), (2 * client->width()) / 3);
        QVERIFY(window_->action(CMovraViewerDlg::kCmdMapBigger)->isEnabled());
        QVERIFY(!window_->action(CMovraViewerDlg::kCmdMapSmaller)->isEnabled());
    }

    // Three tracks of 12, 7 and 30 points should become three rows and paths with ids 0 to 2 in
    // list order, each keeping its point count.
    void loadedTracksAreListedAndDrawn() {
        const QString path =
            WriteDat("three.dat", {MakeTrack(0, 12), MakeTrack(1, 7), MakeTrack(2, 30)});
        QVERIFY(!path.isEmpty());
        QVERIFY(LoadThroughCommand(path));
        QCOMPARE(list()->rowCount(), 3);
        const QList<PathState> paths = Paths(MapState(*window_->mapView()));
        QCOMPARE(paths.size(), 3);
        const int counts[] = {12, 7, 30};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(paths[i].id, i);
            QCOMPARE(paths[i].points, counts[i]);
            // The loader gives the colours; the map shows the controller's.
            QCOMPARE(paths[i].color, QString::fromStdString(ColorText(
                                         window_->controller().tracks()[std::size_t(i)].color)));
            QVERIFY(paths[i].visible);
        }
        QVERIFY(shown_.empty());  // nothing loaded before: no question
        QVERIFY(!window_->HasUnsavedTracks());
    }

    // Answering No to the clear question keeps the first three tracks. The new ones are appended,
    // so their ids continue at 3 and 4 and there are five rows.
    void aFileLoadedWhileThreeTracksAreShownAddsPathsFromThree() {
        QVERIFY(LoadThroughCommand(
            WriteDat("a.dat", {MakeTrack(0, 5), MakeTrack(1, 5), MakeTrack(2, 5)})));
        answers_[kConfirmClearText] = MessageAnswer::No;
        QVERIFY(LoadThroughCommand(WriteDat("b.dat", {MakeTrack(3, 9), MakeTrack(4, 4)})));
        // Exactly one question is asked, and it offers Yes and No.
        QCOMPARE(shown_.size(), std::size_t(1));
        QCOMPARE(shown_[0].text, std::string(kConfirmClearText));
        QCOMPARE(shown_[0].buttons, MessageButtons::YesNo);
        QCOMPARE(list()->rowCount(), 5);
        const QList<PathState> paths = Paths(MapState(*window_->mapView()));
        QCOMPARE(paths.size(), 5);
        QCOMPARE(paths[3].points, 9);
        QCOMPARE(paths[4].points, 4);
        QCOMPARE(paths[4].id, 4);
    }

    // Answering Yes drops the first three tracks, so only the new track's 9 points remain.
    void yesToTheQuestionClearsBeforeLoading() {
        QVERIFY(LoadThroughCommand(
            WriteDat("a.dat", {MakeTrack(0, 5), MakeTrack(1, 5), MakeTrack(2, 5)})));
        answers_[kConfirmClearText] = MessageAnswer::Yes;
        QVERIFY(LoadThroughCommand(WriteDat("b.dat", {MakeTrack(3, 9)})));
        QCOMPARE(list()->rowCount(), 1);
        const QList<PathState> paths = Paths(MapState(*window_->mapView()));
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths[0].points, 9);
    }

    // The chosen filter index decides the extension added to a path that has none: index 0 adds
    // ".dat" and index 1 adds ".gpx".
    void theLoadCommandAppliesTheExtensionRuleOfTheFilter() {
        fileChoices_.push_back(FileChoice{files_.filePath("trip").toStdString(), 0});
        window_->action(CMovraViewerDlg::kCmdLoadLogFile)->trigger();
        // This is checked right after the trigger: the path is recorded at once, even though the
        // file does not exist.
        QCOMPARE(window_->controller().lastFilePath(), files_.filePath("trip.dat").toStdString());
        // The failure message comes later, so QTRY waits for it up to its default timeout.
        QTRY_VERIFY(!shown_.empty());  // the file is not there
        fileChoices_.push_back(FileChoice{files_.filePath("route").toStdString(), 1});
        window_->action(CMovraViewerDlg::kCmdLoadLogFile)->trigger();
        QCOMPARE(window_->controller().lastFilePath(), files_.filePath("route.gpx").toStdString());
        // A cancelled dialog changes nothing.
        window_->action(CMovraViewerDlg::kCmdLoadLogFile)->trigger();
        // The count of three includes the cancelled dialog.
        QCOMPARE(fileDialogs_, 3);
        QCOMPARE(window_->controller().lastFilePath(), files_.filePath("route.gpx").toStdString());
    }

    // A click on row 2's check box unticks it, and that should reach the controller and hide only
    // path 2. A click on row 1 should then fit the map to path 1 and list that track in the
    // panel's item list.
    void untickingTheThirdRowHidesPathTwoAndARowClickFitsTheMap() {
        QVERIFY(LoadThroughCommand(
            WriteDat("a.dat", {MakeTrack(0, 5), MakeTrack(1, 5), MakeTrack(2, 5)})));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          CheckBoxCenter(list(), 2));
        QVERIFY(!list()->GetCheck(2));
        QCOMPARE(window_->controller().tracks()[2].selected, 0);
        QList<PathState> paths = Paths(MapState(*window_->mapView()));
        QCOMPARE(paths[2].visible, false);
        QCOMPARE(paths[1].visible, true);

        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list()->visualRect(list()->model()->index(1, 2)).center());
        const QVariantMap state = MapState(*window_->mapView());
        // lastBounds holds the id of the path the map was last fitted to.
        QCOMPARE(state.value("lastBounds").toInt(), 1);
        // The name depends only on n, so a zero-point MakeTrack(1, 0) gives the loaded track 1's
        // name.
        QCOMPARE(panel()->itemList()->item(0, 1)->text(),
                 QString::fromStdString(MakeTrack(1, 0).name));
    }

    void editsReachTheControllerAndMustBeSavedBeforeClosing() {
        QVERIFY(LoadThroughCommand(WriteDat("a.dat", {MakeTrack(0, 5), MakeTrack(1, 5)})));
        QVERIFY(!window_->HasUnsavedTracks());
        QTest::mouseClick(
            list()->viewport(), Qt::LeftButton, Qt::NoModifier,
            list()->visualRect(list()->model()->index(1, CInfoDlg::kPurposeColumn)).center());
        CInPlaceEdit* edit = list()->inPlaceEdit();
        QVERIFY(edit && edit->isVisible());
        edit->setText(QStringLiteral("고객 방문"));
        // Return commits the text into the controller's track and marks the tracks as unsaved.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(window_->controller().tracks()[1].purpose, std::string("고객 방문"));
        QVERIFY(window_->HasUnsavedTracks());

        // Cancel stays.
        answers_[CMovraViewerDlg::kUnsavedTracksText] = MessageAnswer::Cancel;
        // close() returns false when the window refuses to close.
        QVERIFY(!window_->close());
        QVERIFY(window_->isVisible());
        // Yes with a cancelled save dialog stays too.
        answers_[CMovraViewerDlg::kUnsavedTracksText] = MessageAnswer::Yes;
        // Yes opens the save dialog; with the choice queue empty it is cancelled, so the window
        // still refuses.
        QVERIFY(!window_->close());
        QVERIFY(window_->isVisible());
        // Yes and a file: saved, then closed.
        const QString saved = files_.filePath("saved");
        fileChoices_.push_back(FileChoice{saved.toStdString(), 0});
        // Filter 0 adds ".dat" to the chosen name, as the file check below shows.
        QVERIFY(window_->close());
        QVERIFY(QFile::exists(saved + ".dat"));
        QVERIFY(!window_->HasUnsavedTracks());
    }

    // Accepting the merge dialog with all rows ticked turns three tracks into one, which leaves
    // one row and one path and makes the tracks unsaved. Answering No to the unsaved question then
    // closes the window without a save dialog.
    void noClosesWithoutSaving() {
        QVERIFY(LoadThroughCommand(
            WriteDat("a.dat", {MakeTrack(0, 5), MakeTrack(1, 5), MakeTrack(2, 5)})));
        // A merge of two tracks is a change of its own.
        window_->action(CMovraViewerDlg::kCmdMergeTracks)->trigger();
        CTrackListDlg* merge = window_->trackListDialog();
        QVERIFY(merge->isVisible());
        merge->accept();  // every row ticked
        QCOMPARE(window_->controller().tracks().size(), std::size_t(1));
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(Paths(MapState(*window_->mapView())).size(), 1);
        QVERIFY(window_->HasUnsavedTracks());
        answers_[CMovraViewerDlg::kUnsavedTracksText] = MessageAnswer::No;
        window_->action(CMovraViewerDlg::kCmdExit)->trigger();  // "끝내기" closes
        QVERIFY(!window_->isVisible());
        // A count of one, the load's dialog, shows that answering No opened no save dialog.
        QCOMPARE(fileDialogs_, 1);  // only the load's
    }

    // Escape and Return sent to the window leave it open. Exit closes it, and with no tracks
    // loaded it asks nothing.
    void exitClosesAndEnterOrEscDoNot() {
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QVERIFY(window_->isVisible());
        window_->action(CMovraViewerDlg::kCmdExit)->trigger();
        QVERIFY(!window_->isVisible());
        QVERIFY(shown_.empty());  // nothing to save, nothing asked
    }

    void eraseAnsweredNoStartsNothing() {
        window_->action(CMovraViewerDlg::kCmdEraseLog)->trigger();
        // The default responder answers No unless the box has only an Ok button, so no erase is
        // started.
        QCOMPARE(shown_.size(), std::size_t(1));
        // The question, then what the trip library holds of the logger: the
        // window has read nothing yet.
        QCOMPARE(shown_[0].text,
                 std::string(kEraseQuestionText) + "\n\n" + std::string(kEraseNeverReadText));
        QCOMPARE(window_->controller().supervisor().pendingOperation(), PendingOperation::None);
    }

    // The settings responder records the offered ports and returns the prepared form as if OK was
    // pressed.
    void settingsPrintAndAboutOpenTheirDialogs() {
        std::vector<std::string> offered;
        SettingsForm choice;
        choice.texts["EMPOLYEE_NAME"] = "홍길동";
        choice.texts["TRACK_CUT_TIME"] = "1800";
        choice.autoFindPort = false;
        choice.manualPort = "/dev/ttyUSB7";
        window_->SetSettingsResponder(
            [&](const SettingsForm&, const std::vector<std::string>& ports)
                -> std::optional<std::optional<SettingsForm>> {
                offered = ports;
                return std::optional<SettingsForm>(choice);
            });
        // The extra port is set only while the command runs, because the responder is called
        // inside trigger(); it should be offered last.
        qputenv("MOVRA_EXTRA_PORTS", "/dev/pts/movra-test");
        window_->action(CMovraViewerDlg::kCmdSettings)->trigger();
        qunsetenv("MOVRA_EXTRA_PORTS");
        QVERIFY(!offered.empty());
        QCOMPARE(offered.back(), std::string("/dev/pts/movra-test"));
        // The fields the form leaves out take the defaults shown here, and the track cut time
        // comes from the text "1800".
        SettingsRecord expected;
        expected.employeeName = "홍길동";
        expected.employeeNumber = "-";
        expected.oilBill = "0";
        expected.carMileage = "0.0";
        expected.trackCutTime = 1800;
        QCOMPARE(window_->controller().settings(), expected);
        QCOMPARE(window_->controller().supervisor().manualPort(), std::string("/dev/ttyUSB7"));

        // A track is loaded before the print command, after which the report window should be
        // visible.
        QVERIFY(LoadThroughCommand(WriteDat("a.dat", {MakeTrack(0, 5)})));
        window_->action(CMovraViewerDlg::kCmdPrint)->trigger();
        QVERIFY(window_->report()->isVisible());

        QString productLine;
        // Because it is due at 0 ms, the timer runs inside the modal loop the About command
        // starts. It reads the product line and then closes the dialog, accepting it only when the
        // title matches. If no modal About dialog is up, productLine stays empty and the
        // comparison fails.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (about) {
                productLine = about->productLine()->text();
                about->windowTitle() == QStringLiteral("MovraViewer 정보") ? about->accept()
                                                                           : about->reject();
            }
        });
        window_->action(CMovraViewerDlg::kCmdAbout)->trigger();
        QCOMPARE(productLine, QStringLiteral("MovraViewer v1.7"));
    }

    // The settings dialog's OK puts a new tile server under the map at once,
    // under the tracks already drawn; no restart.
    void aNewTileServerFromTheSettingsShowsAtOnce() {
        QVERIFY(LoadThroughCommand(WriteDat("a.dat", {MakeTrack(0, 5), MakeTrack(1, 5)})));
        // An empty tile URL means the map starts without a tile server.
        QCOMPARE(MapState(*window_->mapView()).value("tileUrl").toString(), QString());
        const QString url = QStringLiteral("http://127.0.0.1:1/other/{z}/{x}/{y}.png");
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                qobject_cast<QLineEdit*>(dialog->control(CSettingDlg::MapTileUrlEdit))
                    ->setText(url);
                answered = true;
                dialog->accept();
            }
        });
        window_->action(CMovraViewerDlg::kCmdSettings)->trigger();
        // The shared settings file that the accepted dialog wrote is put back to the offline
        // settings before any check can fail, so later tests do not inherit the new server.
        movra::testing::WriteSettingsFile(movra::testing::kOfflineSettings);
        QVERIFY2(answered, "the settings dialog did not open");
        const QVariantMap state = MapState(*window_->mapView());
        QCOMPARE(state.value("tileUrl").toString(), url);
        // Both tracks drawn before the change are still on the map after the tile server is
        // switched.
        QCOMPARE(Paths(state).size(), 2);
    }

    // The dialog only asks; the window's controller stores the answer: the
    // settings file as the dialog used to write it, and the profile.
    void theSettingsOkIsStoredByTheController() {
        // Starts from a file with a bracket line, an empty tile-url line and a note, and from an
        // empty profile. After OK the file should keep those lines in order, add the missing keys
        // after them with CRLF endings, and write the name as the bytes shown rather than as the
        // UTF-8 of the text typed.
        movra::testing::WriteSettingsFile("[]\r\nMAP_TILE_URL=\r\n; a note\r\n");
        QSettings(QStringLiteral("MOVRAWORKS"), QStringLiteral("MovraViewer")).clear();
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                qobject_cast<QLineEdit*>(dialog->control(CSettingDlg::EmployeeNameEdit))
                    ->setText(QStringLiteral("김철수"));
                qobject_cast<QLineEdit*>(dialog->control(CSettingDlg::GeocodeKeyEdit))
                    ->setText(QStringLiteral("new-key"));
                answered = true;
                dialog->accept();
            }
        });
        window_->action(CMovraViewerDlg::kCmdSettings)->trigger();
        QFile file(movra::testing::TestConfigDir().filePath(QStringLiteral("Setting.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // The offline file is restored right after reading, before any check can fail.
        movra::testing::WriteSettingsFile(movra::testing::kOfflineSettings);
        QVERIFY2(answered, "the settings dialog did not open");
        QCOMPARE(bytes, QByteArray("[]\r\nMAP_TILE_URL=\r\n; a note\r\nCAR_MILEAGE=0.0\r\n"
                                   "OIL_BILL=0\r\nEMPOLYEE_NUM=-\r\n"
                                   "EMPOLYEE_NAME=\xB1\xE8\xC3\xB6\xBC\xF6\r\n"
                                   "TRACK_CUT_TIME=3600\r\nGEOCODE_KEY=new-key\r\n"));
        QSettings profile(QStringLiteral("MOVRAWORKS"), QStringLiteral("MovraViewer"));
        // The profile gets the port choices: automatic finding stored as 0, plus a manual-port
        // entry.
        QCOMPARE(profile.value(QStringLiteral("SETTINGS/AUTO_FINDING_COMPORT")).toInt(), 0);
        QVERIFY(profile.contains(QStringLiteral("SETTINGS/MANUAL_COMPORT")));
        QVERIFY(shown_.empty());
        QCOMPARE(window_->controller().settings().employeeName, std::string("김철수"));
    }

    // The rows cover four cases: a label kept as it is, a trailing blank removed, "*.*" in the
    // label rewritten to "*", and a Korean label passed through unchanged.
    void theFilterTextsSuitTheFileDialog_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dat") << "Logs Files (*.dat)"
                             << "*.dat"
                             << "Logs Files (*.dat)";
        QTest::newRow("gpx with a trailing blank") << "GPX Files (*.gpx) "
                                                   << "*.gpx"
                                                   << "GPX Files (*.gpx)";
        QTest::newRow("every file") << "All Files (*.*)"
                                    << "*.*"
                                    << "All Files (*)";
        QTest::newRow("korean label") << "파일리스트 (*.csv)"
                                      << "*.csv"
                                      << "파일리스트 (*.csv)";
    }
    // Builds the Qt file dialog text from a label and a pattern and compares it with the expected
    // text of each data row.
    void theFilterTextsSuitTheFileDialog() {
        QFETCH(QString, label);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(
            CMovraViewerDlg::QtFilterText(FileFilter{label.toStdString(), pattern.toStdString()}),
            expected);
    }

    // Without a picture start-up goes on at once: no splash, not even one
    // turn of the event loop. With one, the splash stays up until its time
    // is up, a click on it notwithstanding.
    void theSplashWaitsItsTimeAndNoPictureNoSplash() {
        QObject context;  // cancels the timers below when the test ends early
        bool loopRan = false;
        QTimer::singleShot(0, &context, [&loopRan] { loopRan = true; });
        // With a null picture ShowSplashScreen returns false. loopRan staying false shows that it
        // returned without processing any events.
        QVERIFY(!CSplashWindow::ShowSplashScreen(QPixmap()));
        QVERIFY2(!loopRan, "without a picture the splash still waited");
        QVERIFY(CSplashWindow::current() == nullptr);

        constexpr int kShownMs = 300;
        // Any non-null picture makes the splash show; a plain filled pixmap is enough.
        QPixmap picture(828, 572);
        picture.fill(Qt::darkBlue);
        // This timer runs once the splash is up and waiting, and clicks it. The check at 270 ms
        // shows that the click does not end the wait early.
        QTimer::singleShot(0, &context, [] {
            if (CSplashWindow* splash = CSplashWindow::current()) {
                QTest::mouseClick(splash, Qt::LeftButton);
            }
        });
        // Started before the splash's own timer and due earlier, so due
        // first: the event loop runs due timers in that order.
        bool upLate = false;
        // The check runs at 300 * 9 / 10 = 270 ms. PreciseTimer keeps it near that time instead of
        // within a coarse timer's slack.
        QTimer::singleShot(kShownMs * 9 / 10, Qt::PreciseTimer, &context, [&upLate] {
            upLate = CSplashWindow::current() != nullptr && CSplashWindow::current()->isVisible();
        });
        // This returns true once the splash has been shown and its time is over, and by then
        // current() is cleared.
        QVERIFY(CSplashWindow::ShowSplashScreen(picture, kShownMs));
        QVERIFY2(upLate, "the splash did not stay up until nine tenths of its time");
        QVERIFY(CSplashWindow::current() == nullptr);
        // The "--no-splash" argument in the argument list asks to skip the splash.
        QVERIFY(CSplashWindow::SkipRequested({"MovraViewer", "--no-splash"}));
    }
};

// The macro gives the test class its main function; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
MOVRA_GUI_TEST_MAIN(CMovraViewerDlgTest)
#include "CMovraViewerDlgTest.moc"
