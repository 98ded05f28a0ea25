// The log file list and the track list: fills, ticks, the tick-all box and
// what OK and Cancel report.

#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <vector>

#include "tests/views/GuiTestSupport.h"
#include "views/CLogFileListDlg.h"
#include "views/CTickListCtrl.h"
#include "views/CTrackListDlg.h"

namespace movra {

namespace {

// Builds a device history with only startTime and logCount set; every other field keeps its
// default. A negative logCount stands for an unusable entry.
TrackHistory History(std::uint32_t startTime, std::int32_t logCount) {
    TrackHistory history;
    history.startTime = startTime;
    history.logCount = logCount;
    return history;
}

// Every track gets the same start and end times, so rows built from it differ only in name and
// distance, which are the cells the track-list checks compare.
Track MakeTrack(const char* name, const char* distance) {
    Track track;
    track.name = name;
    track.startTime = "2024-03-05 08:10:00";
    track.endTime = "2024-03-05 09:00:00";
    track.distance = distance;
    return track;
}

// Collects one row's cell texts from left to right. Every cell of the row must hold an item, since
// each item is dereferenced without a check.
QStringList RowTexts(const CTickListCtrl& list, int row) {
    QStringList cells;
    for (int column = 0; column < list.columnCount(); ++column) {
        cells << list.item(row, column)->text();
    }
    return cells;
}

// Reads each row's tick from top to bottom, so a vector index equals its row number and can be
// compared with a literal list.
std::vector<bool> Ticks(const CTickListCtrl& list) {
    std::vector<bool> ticks;
    for (int row = 0; row < list.rowCount(); ++row) {
        ticks.push_back(list.IsRowTicked(row));
    }
    return ticks;
}

// What selectionMade reported, if anything.
struct SelectionReport {
    // Stays None until a report is copied in; the tests compare it with the mode of the fill that
    // preceded OK or cancel.
    LogListMode mode = LogListMode::None;
    std::vector<int> ticked;
};

}  // namespace

class SelectionDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The dialog is built with no parent and filled without being shown, so only its fill is
    // tested here.
    void historiesFillTheDeviceMode() {
        CLogFileListDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("로그파일 목록"));
        // 2024-03-05 08:10 and 2023-12-31 23:59 in Seoul.
        dialog.FillFromHistories(
            {History(1709593800, 100), History(1704034740, -1), History(1709593800, 0)});
        const CTickListCtrl& list = *dialog.list();
        QCOMPARE(dialog.mode(), LogListMode::DeviceHistories);
        QCOMPARE(list.rowCount(), 3);
        // A row holds the index and name, the size and the usable mark. The expected size is 32
        // times logCount: 100 gives 3200, -1 gives -32 and 0 gives 0.
        QCOMPARE(RowTexts(list, 0), (QStringList{"[000] Track-20240305-08:10", "3200", "O"}));
        // An unusable history: negative size, "X", left unticked...
        QCOMPARE(RowTexts(list, 1), (QStringList{"[001] Track-20231231-23:59", "-32", "X"}));
        QCOMPARE(RowTexts(list, 2), (QStringList{"[002] Track-20240305-08:10", "0", "O"}));
        // Default ticks follow the mark: both O rows are ticked and the X row is not. A zero size
        // still counts as usable.
        QCOMPARE(Ticks(list), (std::vector<bool>{true, false, true}));
        // ...and the tick-all box is ticked all the same.
        QVERIFY(list.tickHeader()->IsTicked());
        // Each of the first row's three cells is expected to be centred.
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(list.item(0, column)->textAlignment(), int(Qt::AlignCenter));
        }
    }

    void driveFilesFillTheDriveMode() {
        CLogFileListDlg dialog;
        // A history fill comes first, so the drive-file fill must replace both the rows and the
        // mode: one history then two files leaves two rows, not three.
        dialog.FillFromHistories({History(1709593800, 5)});
        dialog.FillFromDriveFiles({{"/media/logger/track/20240305.log", 4096},
                                   {"/media/logger/track/big.log", 3000000000u}});
        const CTickListCtrl& list = *dialog.list();
        QCOMPARE(dialog.mode(), LogListMode::DriveFiles);
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(RowTexts(list, 0), (QStringList{"/media/logger/track/20240305.log", "4096", "O"}));
        // A size past 2 GB is the file's, not a negative number.
        QCOMPARE(RowTexts(list, 1).at(1), QStringLiteral("3000000000"));
        // Both drive files start ticked, whatever their size.
        QCOMPARE(Ticks(list), (std::vector<bool>{true, true}));
    }

    void columnsFollowTheListWidth() {
        CLogFileListDlg logs;
        // Log columns share the base width less 20 in halves, thirds and sixths with integer
        // division. A base of 620 gives w = 600 and sections of 300, 200 and 100.
        const int w = logs.columnBaseWidth() - 20;
        QVERIFY(w > 100);
        QCOMPARE(logs.list()->horizontalHeader()->sectionSize(0), w / 2);
        QCOMPARE(logs.list()->horizontalHeader()->sectionSize(1), w / 3);
        QCOMPARE(logs.list()->horizontalHeader()->sectionSize(2), w / 6);
        CTrackListDlg tracks;
        QCOMPARE(tracks.list()->columnCount(), 4);
        // The four track columns take equal quarters of the base width less 6; a base of 406 gives
        // 100 each.
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(tracks.list()->horizontalHeader()->sectionSize(column),
                     (tracks.columnBaseWidth() - 6) / 4);
        }
    }

    void okReportsTheTickedRowsAndCancelReportsNone() {
        QWidget owner;
        CLogFileListDlg dialog(&owner);
        std::vector<SelectionReport> reports;
        // Every emission is recorded, so a size of one proves that OK, and later each way of
        // cancelling, emits exactly once.
        connect(&dialog, &CLogFileListDlg::selectionMade, this,
                [&](LogListMode mode, const std::vector<int>& ticked) {
                    reports.push_back({mode, ticked});
                });
        dialog.FillFromHistories({History(1709593800, 1), History(1709593800, 2),
                                  History(1709593800, -1), History(1709593800, 3)});
        dialog.show();
        // The defaults are ticked, ticked, unticked (logCount -1) and ticked. Unticking row 1 and
        // ticking row 2 leaves rows 0, 2 and 3, in ascending order.
        dialog.list()->SetRowTicked(1, false);
        dialog.list()->SetRowTicked(2, true);  // an "X" row may be forced
        QTest::mouseClick(Button(dialog, "확인"), Qt::LeftButton);
        // OK hides the dialog. It also stores the reported rows, which selection() returns
        // afterwards.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports[0].mode, LogListMode::DeviceHistories);
        QCOMPARE(reports[0].ticked, (std::vector<int>{0, 2, 3}));
        QCOMPARE(dialog.selection(), (std::vector<int>{0, 2, 3}));

        // Cancel, Esc and the close box: SelectionMade with nothing; the selection
        // of the last OK stays.
        auto cancelWays = std::vector<std::function<void()>>{
            [&] { QTest::mouseClick(Button(dialog, "취소"), Qt::LeftButton); },
            [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
            [&] { dialog.close(); },
        };
        // Each way starts from a fresh one-row drive-file fill and a shown, exposed dialog, so the
        // cancel acts on a visible window. The report carries the latest fill's mode, while
        // selection() keeps the last OK's rows.
        for (const auto& cancel : cancelWays) {
            reports.clear();
            dialog.FillFromDriveFiles({{"/a/track/1.log", 1}});
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            cancel();
            QVERIFY(!dialog.isVisible());
            QCOMPARE(reports.size(), size_t(1));
            QCOMPARE(reports[0].mode, LogListMode::DriveFiles);
            QVERIFY(reports[0].ticked.empty());
            QCOMPARE(dialog.selection(), (std::vector<int>{0, 2, 3}));
        }

        // OK with nothing ticked reports an empty list too.
        reports.clear();
        dialog.show();
        // The one drive-file row from the last fill is still there, and unticking it leaves
        // nothing ticked.
        dialog.list()->SetRowTicked(0, false);
        // accept() takes the same path as the OK button. This time it overwrites selection() with
        // the empty list instead of keeping the earlier rows.
        dialog.accept();
        QCOMPARE(reports.size(), size_t(1));
        QVERIFY(reports[0].ticked.empty());
        QVERIFY(dialog.selection().empty());
    }

    void tickAllBox() {
        CTrackListDlg dialog;
        dialog.FillFromTracks(
            {MakeTrack("a", "1.000 KM"), MakeTrack("b", "2.000 KM"), MakeTrack("c", "3.000 KM")});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CTickListCtrl& list = *dialog.list();
        CTickHeader& header = *list.tickHeader();
        // Clicks the centre of the box's rectangle, given in the header viewport's coordinates.
        auto clickBox = [&] {
            QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, header.TickBoxRect().center());
        };
        // A fresh fill ticks every row and the tick-all box.
        QCOMPARE(Ticks(list), (std::vector<bool>{true, true, true}));
        QVERIFY(header.IsTicked());
        // Ticked box: every row unticked, then the box too.
        clickBox();
        QCOMPARE(Ticks(list), (std::vector<bool>{false, false, false}));
        QVERIFY(!header.IsTicked());
        // Unticked box over a list with one row ticked: every row ticked.
        list.SetRowTicked(1, true);
        clickBox();
        QCOMPARE(Ticks(list), (std::vector<bool>{true, true, true}));
        QVERIFY(header.IsTicked());
        // A click on the header beside the box is no tick-all.
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                          QPoint(header.sectionViewportPosition(2) + 10, header.height() / 2));
        // The left edge of section 2 plus 10 pixels lies outside the box, so the click leaves
        // every tick as it was.
        QCOMPARE(Ticks(list), (std::vector<bool>{true, true, true}));

        // An empty list: the box is ticked after the fill and stays ticked.
        dialog.FillFromTracks({});
        // An empty fill ticks the box, and a click with no rows leaves it ticked instead of
        // toggling it.
        QVERIFY(header.IsTicked());
        clickBox();
        QVERIFY(header.IsTicked());
    }

    void trackListReportsOnlyOk() {
        QWidget owner;
        CTrackListDlg dialog(&owner);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("트랙 목록"));
        std::vector<std::vector<int>> reports;
        // mergeConfirmed carries the ticked rows and is expected from OK alone.
        connect(&dialog, &CTrackListDlg::mergeConfirmed, this,
                [&](const std::vector<int>& ticked) { reports.push_back(ticked); });
        const std::vector<Track> tracks = {MakeTrack("Track2024/03/05_08:10", "10.000 KM"),
                                           MakeTrack("b", "2.000 KM"), MakeTrack("c", "3.000 KM")};
        dialog.FillFromTracks(tracks);
        // The cells are name, start time, end time and distance, copied unchanged; the slashes and
        // the underscore in the name are kept.
        QCOMPARE(RowTexts(*dialog.list(), 0),
                 (QStringList{"Track2024/03/05_08:10", "2024-03-05 08:10:00", "2024-03-05 09:00:00",
                              "10.000 KM"}));
        dialog.show();
        dialog.list()->SetRowTicked(1, false);
        // Both reject() and close() hide the dialog without emitting, even after a tick was
        // changed.
        dialog.reject();
        dialog.show();
        dialog.close();
        QVERIFY(reports.empty());
        QVERIFY(!dialog.isVisible());

        // Refilled for the next merge: every row ticked again.
        dialog.FillFromTracks(tracks);
        dialog.show();
        // Refilling undoes the earlier unticking of row 1.
        QCOMPARE(Ticks(*dialog.list()), (std::vector<bool>{true, true, true}));
        dialog.list()->SetRowTicked(1, false);
        // Unticking row 1 of three leaves rows 0 and 2, both in the report and in selection().
        QTest::mouseClick(Button(dialog, "확인"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(reports, (std::vector<std::vector<int>>{{0, 2}}));
        QCOMPARE(dialog.selection(), (std::vector<int>{0, 2}));
    }

private:
    // Finds a button by its exact UTF-8 text. qFatal ends the test process when none matches, so
    // the nullptr return after it is never reached.
    static QPushButton* Button(QWidget& dialog, const char* text) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(text)) {
                return button;
            }
        }
        qFatal("no button %s", text);
        return nullptr;
    }
};

}  // namespace movra

MOVRA_GUI_TEST_MAIN(movra::SelectionDialogsTest)
#include "SelectionDialogsTest.moc"
