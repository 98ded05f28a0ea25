// The track panel and its in-place editing list: fills, ticks and the tick-all
// box, row clicks, the usage drop-down and the purpose editor, and the click
// and placement rules of the list control.

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QtTest>

#include "GuiTestSupport.h"
#include "views/CComboListCtrl.h"
#include "views/CInPlaceCombo.h"
#include "views/CInPlaceEdit.h"
#include "views/CInfoDlg.h"
#include "views/CheckBoxHeaderView.h"

using namespace movra;

namespace {

// Builds one track whose text fields embed n, so every row's cells can be told apart and predicted
// in later checks; the digits stay single only for n below 10. Only n == 1 gets a usage, and the
// others keep an empty one, so the usage drop-down can be tried on both a filled and an empty
// cell.
Track MakeTrack(int n) {
    Track track;
    const std::string s = std::to_string(n);
    track.name = "Track2024/05/0" + s + "_08:00";
    track.usage = n == 1 ? "출퇴근용" : "";
    track.purpose = "purpose " + s;
    track.duration = "01시간 0" + s + "분 00초";
    track.distance = s + ".500 KM";
    track.startTime = "2024-05-0" + s + " 08:00:00";
    track.endTime = "2024-05-0" + s + " 09:00:00";
    track.startPosition = "위도:37.5 경도:127.0";
    track.endPosition = "위도:37.6 경도:127.1";
    track.startAddress = "서울 " + s;
    track.endAddress = "경기 " + s;
    // Track 1 gets 0x563412, whose byte order the fill test checks. Other tracks get 0xFF shifted
    // by 0, 8 or 16 bits by n % 3; for example n = 2 gives 0xFF0000.
    track.color = n == 1 ? 0x563412u : 0x0000FFu << (8 * (n % 3));
    return track;
}

// Numbers tracks from 0, so row i of the list always holds MakeTrack(i). Row 1 is therefore the
// one whose usage cell is filled.
std::vector<Track> Tracks(int count) {
    std::vector<Track> tracks;
    for (int i = 0; i < count; ++i) {
        tracks.push_back(MakeTrack(i));
    }
    return tracks;
}

// Centre of a cell in viewport coordinates, which is where QTest mouse events on the viewport must
// be aimed.
QPoint CellCenter(CComboListCtrl* list, int row, int column) {
    return list->visualRect(list->model()->index(row, column)).center();
}

// Asks the list's style where a centred check indicator sits in the column-0 cell of the row. A
// click there lands on the tick box rather than beside it, provided the list draws its box with
// the same centred alignment.
QPoint CheckBoxCenter(CComboListCtrl* list, int row) {
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualRect(list->model()->index(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.displayAlignment = Qt::AlignCenter;
    return list->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
        .center();
}

// Types text as key presses carrying it, one character each (Korean too,
// which QTest::keyClicks does not take).
void Type(QWidget* widget, const QString& text) {
    // Each character goes out as a key press and a key release with key code 0 and the character
    // as the event text, so the receiving widget reads the text rather than a key code.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace

// One test class for the panel. Qt Test calls init() before each test slot and cleanup() after it,
// so every slot starts from an empty, shown and active panel.
class CInfoDlgTest : public QObject {
    Q_OBJECT

private:
    // Owned here and rebuilt for each test, so no fill, edit or focus state carries over from one
    // slot to the next.
    std::unique_ptr<CInfoDlg> panel_;
    // The track list lives inside the panel. The pointer is valid only while panel_ holds a panel,
    // which is between init() and cleanup().
    CComboListCtrl* list() const { return panel_->trackList(); }

    // Clicks the middle of a cell, which is away from the row's tick box in column 0. The optional
    // modifiers let the tests try Ctrl and Shift clicks.
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers,
                          CellCenter(list(), row, column));
    }

private slots:
    void init() {
        panel_ = std::make_unique<CInfoDlg>();
        // The fixed size gives the list and the item list a known layout. Tests that need other
        // geometry resize the panel again.
        panel_->resize(700, 500);
        panel_->show();
        panel_->activateWindow();
        // Waiting until the window is active matters because several tests check keyboard focus
        // (hasFocus, focusWidget), which an inactive window would not give.
        QVERIFY(QTest::qWaitForWindowActive(panel_.get()));
    }
    // Destroying the panel also destroys its list and any in-place editor, so a later test never
    // sees an editor left open.
    void cleanup() { panel_.reset(); }

    void aFillTicksAndReportsEveryRow() {
        QSignalSpy ticks(panel_.get(), &CInfoDlg::trackVisibilityChanged);
        // The spy is attached before the fill, so it sees the fill report each new row as shown.
        panel_->FillTrackList(Tracks(3));
        QCOMPARE(list()->rowCount(), 3);
        QCOMPARE(ticks.count(), 3);
        for (int i = 0; i < 3; ++i) {
            // Column 0 numbers the rows from 1, while the row and the signal index count from 0.
            QCOMPARE(list()->item(i, 0)->text(), QString::number(i + 1));
            QVERIFY(list()->GetCheck(i));
            QCOMPARE(ticks.at(i).at(0).toInt(), i);
            QCOMPARE(ticks.at(i).at(1).toBool(), true);
            // The panel keeps its own copy of the tracks, and a tick is stored there as selected
            // == 1.
            QCOMPARE(panel_->panelTracks()[std::size_t(i)].selected, 1);
        }
        QCOMPARE(panel_->tickState(), 1);
        QVERIFY(list()->checkBoxHeader()->IsChecked());
        // The address columns come before the position columns.
        QCOMPARE(list()->item(2, 9)->text(), QStringLiteral("서울 2"));
        QCOMPARE(list()->item(2, 11)->text(), QStringLiteral("위도:37.5 경도:127.0"));
        // Column 3 is the usage column; it gets a fixed width of 80 at fill.
        QCOMPARE(list()->columnWidth(3), 80);
        QCOMPARE(list()->item(1, 1)->background().color(),
                 QColor(0x12, 0x34, 0x56));  // red in the low byte
    }

    // An empty fill is a no-op. It neither clears the rows nor replaces the panel's copy, and it
    // reports no ticks.
    void aFillWithNoTracksLeavesTheRowsAsTheyAre() {
        panel_->FillTrackList(Tracks(2));
        QSignalSpy ticks(panel_.get(), &CInfoDlg::trackVisibilityChanged);
        // The spy is set up after the first fill, so any count it shows would come from this empty
        // fill alone.
        panel_->FillTrackList({});
        QCOMPARE(list()->rowCount(), 2);
        QCOMPARE(panel_->panelTracks().size(), std::size_t(2));
        QCOMPARE(ticks.count(), 0);
        // Clearing empties the list but keeps the panel's copy.
        panel_->ClearTrackList();
        QCOMPARE(list()->rowCount(), 0);
        QCOMPARE(panel_->panelTracks().size(), std::size_t(2));
    }

    // Addresses that come in after the fill land in their own row and, when
    // that row's details are shown, in the item list; nothing else changes.
    void addressesArrivingLaterFillTheirRowOnly() {
        std::vector<Track> tracks = Tracks(3);
        for (Track& track : tracks) {
            track.startAddress.clear();
            track.endAddress.clear();
        }
        panel_->FillTrackList(tracks);
        // Row 2 is unticked first, so the test can show that later address updates leave tick
        // states alone.
        list()->SetCheck(2, false);
        // Selecting row 1 shows its details in the item list, which is where the new addresses
        // must also appear.
        Click(1, 5);
        QSignalSpy ticks(panel_.get(), &CInfoDlg::trackVisibilityChanged);

        Track answered = tracks[1];
        answered.startAddress = "서울 중구";
        answered.endAddress = "경기 성남시";
        // The usage set here must not reach the list: the check on column 3 expects the filled
        // row's original usage.
        answered.usage = "not taken";  // only the addresses are
        panel_->ShowTrackAddresses(1, answered);
        // Row 2 gets MakeTrack(2)'s addresses back, so its start address becomes the one a plain
        // fill would give.
        panel_->ShowTrackAddresses(2, MakeTrack(2));
        // Row 3 is past the three rows and -1 is before them. Both calls must be ignored without
        // touching any row.
        panel_->ShowTrackAddresses(3, answered);   // no such row
        panel_->ShowTrackAddresses(-1, answered);  // nor this

        QCOMPARE(list()->item(1, 9)->text(), QStringLiteral("서울 중구"));
        QCOMPARE(list()->item(1, 10)->text(), QStringLiteral("경기 성남시"));
        QCOMPARE(list()->item(1, 3)->text(), QString::fromStdString(tracks[1].usage));
        QCOMPARE(list()->item(0, 9)->text(), QString());
        QCOMPARE(list()->item(2, 9)->text(), QStringLiteral("서울 2"));
        // Item rows 5 and 6 hold the start and end address, the same order as the expected list in
        // the row-click test.
        QCOMPARE(panel_->itemList()->item(5, 1)->text(), QStringLiteral("서울 중구"));
        QCOMPARE(panel_->itemList()->item(6, 1)->text(), QStringLiteral("경기 성남시"));
        QCOMPARE(panel_->panelTracks()[1].startAddress, std::string("서울 중구"));
        QVERIFY(!list()->GetCheck(2));
        QVERIFY(list()->GetCheck(1));
        // Address updates emit no visibility signals, even for a row whose tick state differs from
        // the others.
        QCOMPARE(ticks.count(), 0);
    }

    void theHeaderBoxTicksAndUnticksEveryRow() {
        panel_->FillTrackList(Tracks(3));
        QSignalSpy ticks(panel_.get(), &CInfoDlg::trackVisibilityChanged);
        CheckBoxHeaderView* header = list()->checkBoxHeader();
        // CheckBoxRect is given in header-viewport coordinates, so the click goes to the header's
        // viewport and not to the list's.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          header->CheckBoxRect().center());
        // Unticking through the header reports each of the three rows once, all with false.
        QCOMPARE(ticks.count(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!list()->GetCheck(i));
            QCOMPARE(ticks.at(i).at(1).toBool(), false);
        }
        QVERIFY(!header->IsChecked());
        QCOMPARE(panel_->tickState(), 0);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          header->CheckBoxRect().center());
        // The second header click ticks all three rows again, which brings the total to six
        // reports.
        QCOMPARE(ticks.count(), 6);
        QVERIFY(list()->GetCheck(2));
        QVERIFY(header->IsChecked());
    }

    void aTickChangesVisibilityOnly() {
        panel_->FillTrackList(Tracks(3));
        QSignalSpy ticks(panel_.get(), &CInfoDlg::trackVisibilityChanged);
        QSignalSpy focused(panel_.get(), &CInfoDlg::trackFocused);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          CheckBoxCenter(list(), 1));
        QCOMPARE(ticks.count(), 1);
        QCOMPARE(ticks.at(0).at(1).toBool(), false);
        QCOMPARE(focused.count(), 0);  // the map is not fitted to the track just hidden
        QVERIFY(list()->selectionModel()->selectedRows().isEmpty());
        // A double click is two clicks: shown and hidden again, still nothing chosen.
        const QPoint box = CheckBoxCenter(list(), 1);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, box);
        // A built-by-hand double-click event follows the second click, as a platform delivers it.
        // The expected total of 3 shows that this event toggles the box once more, after the click
        // that re-showed the row.
        QMouseEvent second(QEvent::MouseButtonDblClick, box, list()->viewport()->mapToGlobal(box),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &second);
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::NoModifier, box);
        // One report for the first click, one for the second click and one for the double click.
        // The row therefore ends hidden, as it was after the first click.
        QCOMPARE(ticks.count(), 3);
        QVERIFY(!list()->GetCheck(1));
        QCOMPARE(focused.count(), 0);
        // A click beside the box still chooses the row.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          CellCenter(list(), 1, 2));
        // A click in column 2 of the same row selects it and focuses the map once, and it does not
        // touch the tick.
        QCOMPARE(focused.count(), 1);
        QVERIFY(!list()->GetCheck(1));
    }

    void untickingOneRowByHandLeavesTheHeaderBox() {
        panel_->FillTrackList(Tracks(3));
        QSignalSpy ticks(panel_.get(), &CInfoDlg::trackVisibilityChanged);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          CheckBoxCenter(list(), 2));
        QCOMPARE(ticks.count(), 1);
        QCOMPARE(ticks.at(0).at(0).toInt(), 2);
        QCOMPARE(ticks.at(0).at(1).toBool(), false);
        QCOMPARE(panel_->panelTracks()[2].selected, 0);
        QVERIFY(list()->checkBoxHeader()->IsChecked());
        // With one row unticked, the header box (ticked) unticks all.
        QTest::mouseClick(list()->checkBoxHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list()->checkBoxHeader()->CheckBoxRect().center());
        QCOMPARE(ticks.count(), 3);
        QVERIFY(!list()->checkBoxHeader()->IsChecked());
    }

    void aRowClickFocusesTheTrackAndFillsTheItemList() {
        panel_->FillTrackList(Tracks(3));
        QSignalSpy ticks(panel_.get(), &CInfoDlg::trackVisibilityChanged);
        QSignalSpy focused(panel_.get(), &CInfoDlg::trackFocused);
        // Column 5 holds the start time. Clicking there selects the row and fills the item list.
        Click(2, 5);
        QCOMPARE(ticks.count(), 0);  // selecting is no tick
        QCOMPARE(focused.count(), 1);
        QCOMPARE(focused.at(0).at(0).toInt(), 2);
        const QModelIndexList selected = list()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 2);
        const Track track = MakeTrack(2);
        // The nine values in the order the item list shows them. Addresses come before positions
        // here, as they do in the track list.
        const std::string expected[] = {track.name,       track.duration,      track.distance,
                                        track.startTime,  track.endTime,       track.startAddress,
                                        track.endAddress, track.startPosition, track.endPosition};
        // Column 0 of the item list holds the fixed titles, and column 1 holds the chosen track's
        // values.
        for (int row = 0; row < CInfoDlg::kItemRowCount; ++row) {
            QCOMPARE(panel_->itemList()->item(row, 0)->text(), CInfoDlg::ItemTitles().at(row));
            QCOMPARE(panel_->itemList()->item(row, 1)->text(),
                     QString::fromStdString(expected[row]));
        }
        // Column 5 opens no editor, so a plain click on it only selects the row.
        QVERIFY(!list()->IsEditing());  // read-only column
    }

    void theTimeRowsTellHowTheTrackMoved() {
        std::vector<Track> tracks = Tracks(2);
        // Track 1: 5 min driving, 4 min standing, 5 min driving, a fix every 10 s.
        std::int32_t t = 1715555400;
        float lat = 37.5f;
        for (int leg = 0; leg < 3; ++leg) {
            for (int i = 0; i < (leg == 1 ? 24 : 30); ++i, t += 10) {
                // Latitude advances only while moving, so the middle leg is a stand in both speed
                // and position.
                lat += leg == 1 ? 0.0f : 0.001f;
                tracks[1].points.push_back(
                    TrackPoint{t, lat, 127.0f, leg == 1 ? 0.0f : 400.0f, 0.0f, 0.0f});
            }
        }
        panel_->FillTrackList(tracks);
        Click(1, 2);
        // Item row 1 holds the duration. Its tooltip carries the motion summary, which the test
        // searches for a stop count and a top speed.
        const QString tip = panel_->itemList()->item(1, 1)->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("정차 1회")), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("최고속도 40.0 km/h")), qPrintable(tip));
        // The title cell of the distance row shows the same summary tooltip.
        QCOMPARE(panel_->itemList()->item(2, 0)->toolTip(), tip);
        // With 600 as the mark, the 240 s stand is too short to count, so the same track now
        // reports zero stops.
        panel_->SetStopMarkTime(600);  // a stand of 4 min is then no stop
        Click(1, 2);
        QVERIFY(panel_->itemList()->item(1, 1)->toolTip().contains(QStringLiteral("정차 0회")));
        // Track 0 has no points, so the summary falls back to the text for a track without fix
        // times.
        Click(0, 2);  // no fix times
        QVERIFY(panel_->itemList()->item(1, 1)->toolTip().contains(QStringLiteral("시각이 없는")));
    }

    void choosingAUsageReportsIt() {
        panel_->FillTrackList(Tracks(3));
        QSignalSpy usage(panel_.get(), &CInfoDlg::trackUsageEdited);
        // A click on the usage column opens the in-place drop-down, placed exactly over the cell.
        Click(2, CInfoDlg::kUsageColumn);
        CInPlaceCombo* combo = list()->inPlaceCombo();
        QVERIFY(combo && combo->isVisible());
        QCOMPARE(combo->choices(), CInfoDlg::UsageChoices());
        QCOMPARE(combo->geometry(),
                 list()->visualRect(list()->model()->index(2, CInfoDlg::kUsageColumn)));
        // Row 2's usage is empty, so no choice starts selected.
        QCOMPARE(combo->currentIndex(), -1);  // an empty cell selects nothing
        combo->setCurrentIndex(1);
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(usage.count(), 1);
        QCOMPARE(usage.at(0).at(0).toInt(), 2);
        // Choice 1 is the second usage. Return commits it, the row's cell takes its text, and the
        // signal carries row 2.
        QCOMPARE(usage.at(0).at(1).toString(), QStringLiteral("일반업무용"));
        QCOMPARE(panel_->editedUsage(), std::string("일반업무용"));
        QCOMPARE(list()->item(2, CInfoDlg::kUsageColumn)->text(), QStringLiteral("일반업무용"));
        QVERIFY(!combo->isVisible());
        // After the commit the drop-down hides and the keyboard focus goes back to the list.
        QVERIFY(list()->hasFocus());
    }

    // A usage once chosen could not be cleared: the list offers an empty
    // choice after the two usages.
    void aUsageIsClearedWithTheEmptyChoice() {
        panel_->FillTrackList(Tracks(3));
        QSignalSpy usage(panel_.get(), &CInfoDlg::trackUsageEdited);
        QCOMPARE(list()->item(1, CInfoDlg::kUsageColumn)->text(), QStringLiteral("출퇴근용"));
        Click(1, CInfoDlg::kUsageColumn);
        CInPlaceCombo* combo = list()->inPlaceCombo();
        QVERIFY(combo && combo->isVisible());
        // Three entries: the two usages, then an empty one at index 2.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QString());
        combo->setCurrentIndex(2);
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(usage.count(), 1);
        QCOMPARE(usage.at(0).at(0).toInt(), 1);
        // The empty choice reports an empty string for row 1 and clears that cell.
        QCOMPARE(usage.at(0).at(1).toString(), QString());
        QCOMPARE(list()->item(1, CInfoDlg::kUsageColumn)->text(), QString());
    }

    void aChoiceFromTheDroppedListEndsTheEdit() {
        panel_->FillTrackList(Tracks(2));
        QSignalSpy usage(panel_.get(), &CInfoDlg::trackUsageEdited);
        Click(0, CInfoDlg::kUsageColumn);
        CInPlaceCombo* combo = list()->inPlaceCombo();
        // The popup opens by a direct call here rather than a key, so the edit must survive the
        // focus moving into the popup.
        combo->showPopup();
        QAbstractItemView* popup = combo->view();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(list()->IsEditing());  // the popup taking the focus is no end
        // Return on the popup's second entry commits it. The QTRY waits allow for the popup
        // closing and the focus returning after the event loop runs.
        popup->setCurrentIndex(popup->model()->index(1, 0));
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(usage.count(), 1);
        QCOMPARE(usage.at(0).at(1).toString(), QStringLiteral("일반업무용"));
        QTRY_COMPARE(panel_->focusWidget(), list());
        QVERIFY(!combo->isVisible());
    }

    // However the dropped list closes, the edit ends and leaves nothing behind
    // that a later loss of focus could write: Esc in the list cancels it (the
    // cell keeps its text); a list that its window system closes (the program
    // lost the focus, QApplication closed its popups) ends it with the choice
    // made. The latter closes without the combo's hidePopup().
    void theEditEndsHoweverTheDroppedListCloses_data() {
        // The flag chooses between closing the popup with Esc and closing its window directly.
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc in the list") << true;
        QTest::newRow("list closed by the system") << false;
    }
    void theEditEndsHoweverTheDroppedListCloses() {
        QFETCH(bool, escape);
        panel_->FillTrackList(Tracks(3));
        QSignalSpy usage(panel_.get(), &CInfoDlg::trackUsageEdited);
        const QString before = list()->item(1, CInfoDlg::kUsageColumn)->text();
        Click(1, CInfoDlg::kUsageColumn);
        CInPlaceCombo* combo = list()->inPlaceCombo();
        // Row 1 starts at its usage, so Down moves to another choice. The check below confirms
        // that the text really changed.
        QTest::keyClick(combo, Qt::Key_Down);  // the next choice, then the list
        const QString chosen = combo->currentText();
        QVERIFY(chosen != before);
        // F4 opens the dropped list for the combo that has the focus.
        QTest::keyClick(combo, Qt::Key_F4);
        QAbstractItemView* popup = combo->view();
        QTRY_VERIFY(popup->isVisible());
        if (escape) {
            QTest::keyClick(popup, Qt::Key_Escape);
        } else {
            // Closing the popup's window directly skips the combo's hidePopup(), in the same way
            // as a popup that the system closes.
            popup->window()->close();
        }
        QTRY_VERIFY(!popup->isVisible());
        QTRY_VERIFY2(!list()->IsEditing(), "the edit outlived its dropped list");
        const QString expected = escape ? before : chosen;
        // Both ways report exactly once. Esc reports the starting text, and a system close reports
        // the choice made with Down.
        QCOMPARE(usage.count(), 1);
        QCOMPARE(usage.at(0).at(0).toInt(), 1);
        QCOMPARE(usage.at(0).at(1).toString(), expected);
        QCOMPARE(list()->item(1, CInfoDlg::kUsageColumn)->text(), expected);
        QVERIFY(!combo->isVisible());
        QTRY_COMPARE(panel_->focusWidget(), list());
        // The next edit opens and ends as usual.
        Click(2, CInfoDlg::kUsageColumn);
        QVERIFY(list()->IsEditing());
        list()->inPlaceCombo()->setCurrentIndex(0);
        QTest::keyClick(list()->inPlaceCombo(), Qt::Key_Return);
        QCOMPARE(usage.count(), 2);
        QCOMPARE(usage.at(1).at(0).toInt(), 2);
        QCOMPARE(usage.at(1).at(1).toString(), CInfoDlg::UsageChoices().at(0));
    }

    void theUsageDropDownStartsAtTheCellsChoice() {
        panel_->FillTrackList(Tracks(3));
        Click(1, CInfoDlg::kUsageColumn);  // row 1 holds 출퇴근용
        QCOMPARE(list()->inPlaceCombo()->currentText(), QStringLiteral("출퇴근용"));
        // A leading part of a choice's text selects it; here the prefix picks index 1.
        QVERIFY(list()->inPlaceCombo()->SelectString(QStringLiteral("일반")));
        QCOMPARE(list()->inPlaceCombo()->currentIndex(), 1);
    }

    void escapeRestoresTheStartingTextAndStillReports_data() {
        QTest::addColumn<int>("column");
        // The same Esc rule is checked for both editor kinds, the purpose line edit and the usage
        // drop-down.
        QTest::newRow("purpose editor") << CInfoDlg::kPurposeColumn;
        QTest::newRow("usage drop-down") << CInfoDlg::kUsageColumn;
    }
    void escapeRestoresTheStartingTextAndStillReports() {
        QFETCH(int, column);
        panel_->FillTrackList(Tracks(3));
        QSignalSpy purpose(panel_.get(), &CInfoDlg::trackPurposeEdited);
        QSignalSpy usage(panel_.get(), &CInfoDlg::trackUsageEdited);
        const QString before = list()->item(1, column)->text();
        Click(1, column);
        if (column == CInfoDlg::kPurposeColumn) {
            Type(list()->inPlaceEdit(), QStringLiteral("다른 목적"));
            // Esc drops the typed text, yet the edit still reports, with the starting text.
            QTest::keyClick(list()->inPlaceEdit(), Qt::Key_Escape);
        } else {
            list()->inPlaceCombo()->setCurrentIndex(1);
            QTest::keyClick(list()->inPlaceCombo(), Qt::Key_Escape);
        }
        // Only the signal of the edited column is checked for its single report.
        QSignalSpy& spy = column == CInfoDlg::kPurposeColumn ? purpose : usage;
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).toString(), before);
        QCOMPARE(list()->item(1, column)->text(), before);
    }

    void enterCommitsATypedPurpose() {
        panel_->FillTrackList(Tracks(2));
        QSignalSpy purpose(panel_.get(), &CInfoDlg::trackPurposeEdited);
        Click(0, CInfoDlg::kPurposeColumn);
        CInPlaceEdit* edit = list()->inPlaceEdit();
        QVERIFY(edit && edit->isVisible());
        // The whole starting text is selected when the editor opens, so the typed text replaces it
        // rather than being added to it.
        QCOMPARE(edit->selectedText(),
                 QStringLiteral("purpose 0"));  // all selected: typing replaces
        Type(edit, QStringLiteral("거래처 방문"));
        // The keypad Enter key commits the edit, just as Return does elsewhere.
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(purpose.count(), 1);
        QCOMPARE(purpose.at(0).at(0).toInt(), 0);
        QCOMPARE(panel_->editedPurpose(), std::string("거래처 방문"));
        QCOMPARE(list()->item(0, CInfoDlg::kPurposeColumn)->text(), QStringLiteral("거래처 방문"));
    }

    void pastingIntoThePurposeWorks() {
        panel_->FillTrackList(Tracks(1));
        QApplication::clipboard()->setText(QStringLiteral("붙여 넣은 목적"));
        Click(0, CInfoDlg::kPurposeColumn);
        // Ctrl+V pastes the clipboard into the editor. With no filter set, the Korean text comes
        // through whole.
        QTest::keyClick(list()->inPlaceEdit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(list()->inPlaceEdit()->text(), QStringLiteral("붙여 넣은 목적"));
    }

    void clickingAnotherCellEndsTheRunningEditFirst() {
        panel_->FillTrackList(Tracks(3));
        QSignalSpy purpose(panel_.get(), &CInfoDlg::trackPurposeEdited);
        Click(0, CInfoDlg::kPurposeColumn);
        Type(list()->inPlaceEdit(), QStringLiteral("첫째"));
        // Clicking another editable cell first commits the running edit for row 0 with its typed
        // text, then opens a new editor on row 2.
        Click(2, CInfoDlg::kPurposeColumn);
        QCOMPARE(purpose.count(), 1);
        QCOMPARE(purpose.at(0).at(0).toInt(), 0);
        QCOMPARE(purpose.at(0).at(1).toString(), QStringLiteral("첫째"));
        QCOMPARE(list()->inPlaceEdit()->row(), 2);
        QVERIFY(list()->inPlaceEdit()->isVisible());
    }

    void aRefillEndsARunningEditOnItsOwnRow() {
        panel_->FillTrackList(Tracks(2));
        QSignalSpy purpose(panel_.get(), &CInfoDlg::trackPurposeEdited);
        Click(1, CInfoDlg::kPurposeColumn);
        Type(list()->inPlaceEdit(), QStringLiteral("x"));
        // A refill commits the running edit for its row. The new tracks then overwrite that row,
        // so the cell shows the refilled purpose and not the typed one.
        panel_->FillTrackList(Tracks(3));
        QCOMPARE(purpose.count(), 1);
        QCOMPARE(purpose.at(0).at(0).toInt(), 1);
        QCOMPARE(purpose.at(0).at(1).toString(), QStringLiteral("x"));
        QVERIFY(!list()->IsEditing());
        QCOMPARE(list()->item(1, CInfoDlg::kPurposeColumn)->text(), QStringLiteral("purpose 1"));
    }

    void ctrlOrShiftClickOnlySelects_data() {
        QTest::addColumn<int>("modifier");
        QTest::newRow("ctrl") << int(Qt::ControlModifier);
        QTest::newRow("shift") << int(Qt::ShiftModifier);
    }
    void ctrlOrShiftClickOnlySelects() {
        QFETCH(int, modifier);
        panel_->FillTrackList(Tracks(3));
        // With Ctrl or Shift held, a click on an editable cell only selects the row and opens no
        // editor.
        Click(1, CInfoDlg::kPurposeColumn, Qt::KeyboardModifiers(modifier));
        QVERIFY(!list()->IsEditing());
        QVERIFY(list()->selectionModel()->isRowSelected(1, QModelIndex()));
    }

    void aClickBelowTheLastRowChangesNothing() {
        panel_->FillTrackList(Tracks(2));
        // Row 1 is selected first, so the test can show that the empty-area click leaves the
        // selection as it was.
        Click(1, 2);
        QSignalSpy clicked(list(), &CComboListCtrl::itemClicked);
        QWidget* focusBefore = panel_->focusWidget();
        const QRect last = list()->visualRect(list()->model()->index(1, 2));
        // The view must have at least 20 px of empty space below the last row for the click to
        // land there.
        QVERIFY(last.bottom() + 20 < list()->viewport()->height());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(last.center().x(), last.bottom() + 20));
        // The click below the rows hits no item: no itemClicked, no change of the current row or
        // the selection, and no focus change.
        QCOMPARE(clicked.count(), 0);
        QVERIFY(list()->selectionModel()->isRowSelected(1, QModelIndex()));
        QCOMPARE(list()->currentRow(), 1);
        QCOMPARE(panel_->focusWidget(), focusBefore);
    }

    void aNarrowComboColumnOpensNoDropDown() {
        panel_->FillTrackList(Tracks(2));
        // At a width of 9 px the usage column opens no drop-down. At 10 px it does, so 10 is the
        // smallest width that opens one.
        list()->setColumnWidth(CInfoDlg::kUsageColumn, 9);
        Click(0, CInfoDlg::kUsageColumn);
        QVERIFY(!list()->inPlaceCombo() || !list()->inPlaceCombo()->isVisible());
        list()->setColumnWidth(CInfoDlg::kUsageColumn, 10);
        Click(0, CInfoDlg::kUsageColumn);
        QVERIFY(list()->inPlaceCombo() && list()->inPlaceCombo()->isVisible());
    }

    void theDropDownRoomGrowsWithTheChoices_data() {
        QTest::addColumn<int>("choices");
        QTest::addColumn<int>("extraRows");
        // The expected extra rows are 12 for two choices, 19 for nine, and 11 for both ten and
        // thirty.
        QTest::newRow("two") << 2 << 12;
        QTest::newRow("nine") << 9 << 19;
        QTest::newRow("ten") << 10 << 11;
        QTest::newRow("thirty") << 30 << 11;
    }
    void theDropDownRoomGrowsWithTheChoices() {
        QFETCH(int, choices);
        QFETCH(int, extraRows);
        panel_->FillTrackList(Tracks(2));
        QStringList texts;
        for (int i = 0; i < choices; ++i) {
            texts << QStringLiteral("choice %1").arg(i);
        }
        CInPlaceCombo* combo =
            list()->ShowInPlaceCombo(0, CInfoDlg::kUsageColumn, texts, QString(), -1);
        QVERIFY(combo);
        const QRect cell = list()->visualRect(list()->model()->index(0, CInfoDlg::kUsageColumn));
        // The drop area is the cell's height times one plus the extra rows. For example, with 20
        // px cells and two choices it is 20 × 13 = 260 px, starting at the cell's top.
        QCOMPARE(combo->dropRect().height(), cell.height() * (1 + extraRows));
        QCOMPARE(combo->dropRect().top(), cell.top());
        QCOMPARE(combo->count(), choices);
    }

    void aCellPartlyOffToTheRightIsScrolledIn() {
        panel_->resize(420, 400);
        panel_->FillTrackList(Tracks(2));
        for (int column = 0; column < CInfoDlg::kColumnCount; ++column) {
            // The 200 px purpose column among 60 px columns in a 420 px panel straddles the right
            // edge, which the check below confirms.
            list()->setColumnWidth(column, column == CInfoDlg::kPurposeColumn ? 200 : 60);
        }
        const int viewportWidth = list()->viewport()->width();
        const int left = list()->columnViewportPosition(CInfoDlg::kPurposeColumn);
        QVERIFY(left < viewportWidth && left + 200 > viewportWidth);  // partly hidden
        // The click goes 5 px into the column's visible left part, on the row of track 1.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(left + 5, CellCenter(list(), 1, 0).y()));
        CInPlaceEdit* edit = list()->inPlaceEdit();
        QVERIFY(edit && edit->isVisible());
        // Opening the editor scrolled the view right, so that the whole cell and its editor fit
        // inside the viewport.
        QVERIFY(list()->horizontalScrollBar()->value() > 0);
        const QRect cell = list()->visualRect(list()->model()->index(1, CInfoDlg::kPurposeColumn));
        QCOMPARE(edit->geometry(), cell);
        QVERIFY(cell.left() >= 0 && cell.right() < viewportWidth);
        // Scrolling again ends the edit rather than leaving it over another cell.
        QSignalSpy purpose(panel_.get(), &CInfoDlg::trackPurposeEdited);
        // Scrolling back commits the edit once and hides the editor, rather than leaving it over
        // another cell.
        list()->horizontalScrollBar()->setValue(0);
        QCOMPARE(purpose.count(), 1);
        QVERIFY(!edit->isVisible());
    }

    // The item view scrolls the pressed cell into view on its own, one
    // double-click interval (plus 100 ms) after the press. Scrolling ends a
    // running edit, so that late scroll must not come after a press that opened
    // an editor.
    void anEditorOutlivesTheViewsLateScrollAfterThePress_data() {
        QTest::addColumn<bool>("wideCell");
        QTest::addColumn<int>("column");
        QTest::newRow("purpose on a partly visible bottom row")
            << false << int(CInfoDlg::kPurposeColumn);
        QTest::newRow("usage on a partly visible bottom row")
            << false << int(CInfoDlg::kUsageColumn);
        QTest::newRow("purpose cell wider than the view") << true << int(CInfoDlg::kPurposeColumn);
    }
    void anEditorOutlivesTheViewsLateScrollAfterThePress() {
        QFETCH(bool, wideCell);
        QFETCH(int, column);
        // Thirty tracks overflow the list vertically, so rows can be cut by the bottom edge.
        panel_->FillTrackList(Tracks(30));
        int row = 0;
        QPoint at;
        if (wideCell) {
            panel_->resize(420, 400);
            // A zero wait lets the event loop apply the resize and relayout before the geometry is
            // read.
            QTest::qWait(0);
            // The column is 200 px wider than the viewport, so the view wants to scroll it even
            // though its left edge is visible.
            list()->setColumnWidth(column, list()->viewport()->width() + 200);
            list()->horizontalScrollBar()->setValue(0);
            const int left = list()->columnViewportPosition(column);
            QVERIFY(left >= 0 && left < list()->viewport()->width());
            at = QPoint(left + 5, CellCenter(list(), row, 0).y());
        } else {
            // A panel height at which the bottom edge cuts through a row.
            bool cut = false;
            // Tries up to 60 panel heights, 1 px apart, until the viewport's bottom edge cuts a
            // row.
            for (int extra = 0; extra < 60 && !cut; ++extra) {
                panel_->resize(700, 500 + extra);
                QTest::qWait(0);
                const int height = list()->viewport()->height();
                row = list()->rowAt(height - 1);
                const int top = list()->rowViewportPosition(row);
                // The row counts as cut if more than 4 px of it show above the edge but its bottom
                // passes the edge. The click then goes halfway down its visible part, (top +
                // height) / 2.
                cut = row >= 0 && top < height - 4 && top + list()->rowHeight(row) > height;
                at = QPoint(list()->columnViewportPosition(column) + 5, (top + height) / 2);
            }
            QVERIFY2(cut, "no panel height cuts the bottom row");
            QVERIFY(at.x() > 0 && at.x() < list()->viewport()->width());
        }
        QSignalSpy purpose(panel_.get(), &CInfoDlg::trackPurposeEdited);
        QSignalSpy usage(panel_.get(), &CInfoDlg::trackUsageEdited);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QWidget* editor = column == CInfoDlg::kUsageColumn
                              ? static_cast<QWidget*>(list()->inPlaceCombo())
                              : static_cast<QWidget*>(list()->inPlaceEdit());
        QVERIFY(editor && editor->isVisible());
        QVERIFY(list()->IsEditing());
        const int vertical = list()->verticalScrollBar()->value();
        const int horizontal = list()->horizontalScrollBar()->value();

        // The view's late scroll was started by the press; a timer started
        // after it with a longer interval falls due after it, and the event
        // loop runs due timers in that order.
        bool passed = false;
        // The wait is the double-click interval plus 300 ms, which is longer than the view's
        // interval plus 100 ms.
        QTimer::singleShot(QApplication::doubleClickInterval() + 300, Qt::PreciseTimer,
                           [&passed] { passed = true; });
        // The 60 s timeout only bounds the wait; the flag normally turns true once the single-shot
        // timer fires.
        QTRY_VERIFY_WITH_TIMEOUT(passed, 60000);

        QVERIFY2(list()->IsEditing(), "the view's late scroll after the press ended the edit");
        QVERIFY(editor->isVisible());
        // No report during the wait, and neither scroll bar moved, so the editor stayed put over
        // its cell.
        QCOMPARE(purpose.count() + usage.count(), 0);
        QCOMPARE(list()->verticalScrollBar()->value(), vertical);
        QCOMPARE(list()->horizontalScrollBar()->value(), horizontal);
        QCOMPARE(editor->geometry().topLeft(),
                 list()->visualRect(list()->model()->index(row, column)).topLeft());
        // Return still commits, and the report names the row that was pressed.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(purpose.count() + usage.count(), 1);
        QSignalSpy& spy = column == CInfoDlg::kUsageColumn ? usage : purpose;
        QCOMPARE(spy.at(0).at(0).toInt(), row);
    }

    void aPointOnAColumnBoundaryBelongsToTheLeftColumn() {
        panel_->FillTrackList(Tracks(1));
        list()->horizontalScrollBar()->setValue(0);
        // The x position where column 1 starts is the boundary point that the hit test is asked
        // about.
        const int boundary = list()->columnViewportPosition(1);
        const int y = CellCenter(list(), 0, 0).y();
        int row = -1;
        int column = -1;
        // HitTestCell gives that boundary pixel to column 0. One pixel to the right it gives
        // column 1, and the row stays 0 in both cases.
        QVERIFY(list()->HitTestCell(QPoint(boundary, y), &row, &column));
        QCOMPARE(column, 0);
        QVERIFY(list()->HitTestCell(QPoint(boundary + 1, y), &row, &column));
        QCOMPARE(column, 1);
        QCOMPARE(row, 0);
    }

    void aFilterRefusesOtherCharactersAndMixedPastes() {
        panel_->FillTrackList(Tracks(1));
        // Only the characters in the filter string may be entered into the in-place editor.
        list()->SetEditFilter(QStringLiteral("0123456789"));
        Click(0, CInfoDlg::kPurposeColumn);
        CInPlaceEdit* edit = list()->inPlaceEdit();
        // Typing "1a2" drops only the 'a', so the other two characters are kept.
        Type(edit, QStringLiteral("1a2"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QApplication::clipboard()->setText(QStringLiteral("3x"));
        // A paste containing any refused character is rejected whole. "3x" adds nothing, while
        // "34" is added in full.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QApplication::clipboard()->setText(QStringLiteral("34"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("1234"));
        // Backspace is not filtered and still removes the last character.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("123"));
    }

    void theItemListIsExactlyNineRowsHighAtTheBottom() {
        panel_->resize(500, 600);
        QTest::qWait(0);
        // The rows' own height sets the item list's size, so the expected values follow whatever
        // font the platform uses.
        const int h = panel_->itemList()->rowHeight(0);
        const QRect items = panel_->itemList()->geometry();
        // Nine rows plus 4 px, flush with the panel's bottom edge and as wide as the panel. The
        // track list takes all the height above it.
        QCOMPARE(items.height(), 9 * h + 4);
        QCOMPARE(items.bottom(), panel_->height() - 1);
        QCOMPARE(items.width(), 500);
        QCOMPARE(list()->geometry(), QRect(0, 0, 500, 600 - (9 * h + 4)));
        // With a 500 px panel the value column gets 500 - 124 = 376 px, next to the fixed 120 px
        // title column.
        QCOMPARE(panel_->itemList()->columnWidth(1), 500 - 124);
        QCOMPARE(panel_->itemList()->columnWidth(0), 120);
        // All nine rows are in sight.
        QVERIFY(panel_->itemList()->rowViewportPosition(8) + h <=
                panel_->itemList()->viewport()->height());
    }
};

MOVRA_GUI_TEST_MAIN(CInfoDlgTest)
#include "CInfoDlgTest.moc"
