// "운행기록 보관함" from the main window, on a library filled beforehand as
// `movra library import` would: the vehicle and period chosen, the trips and
// totals shown, ticked trips opened in the panel, a trip deleted after the
// question, shown on request and restored, an odometer reading entered, the
// period's log written and shown in the report window; and the current
// vehicle switched from the status line.
//
// With MOVRA_SCREENSHOT_LIBRARY=<file.png> the dialog is saved as a picture
// (the README's picture of the 보관함 is taken that way).

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/TripKeeper.h"
#include "base/LocalTime.h"
#include "tests/tracks/XlsxReadBack.h"
#include "tests/views/GuiTestSupport.h"
#include "tracks/Conversion.h"
#include "views/CDrivingRecordDlg.h"
#include "views/CMovraViewerDlg.h"
#include "views/CStatisticsView.h"
#include "views/CTripLibraryDlg.h"

namespace movra {

namespace {

std::int64_t At(int year, int month, int day, int hour, int minute = 0) {
    // `LocalInstant` yields an optional. Any time it can't form becomes 0, so the trips built from
    // it are never left unset.
    return LocalInstant(year, month, day, hour, minute, 0).value_or(0);
}

// A drive as a read makes it: a fix a minute, heading north-east.
Track Drive(std::int64_t start, int minutes, double km, std::string usage, std::string purpose,
            std::string from, std::string to) {
    // Builds `minutes + 1` fixes one minute apart. For example, 35 minutes gives 36 points from
    // `start` to `start + 2100` s, each 0.001 further in latitude and 0.0015 in longitude.
    Track track;
    for (int i = 0; i <= minutes; ++i) {
        TrackPoint point;
        // Times are stored as 32-bit seconds, so `start` must fit in `int32`.
        point.time = static_cast<std::int32_t>(start + 60 * i);
        point.lat = 37.55f + 0.001f * static_cast<float>(i);
        point.lon = 126.97f + 0.0015f * static_cast<float>(i);
        point.speed = 450.0f;
        track.points.push_back(point);
    }
    // The distance is given in metres, so 18.4 km is summarized as 18400, independent of the point
    // spacing.
    SummarizeTrack(track, km * 1000.0);
    track.usage = std::move(usage);
    track.purpose = std::move(purpose);
    track.startAddress = std::move(from);
    track.endAddress = std::move(to);
    return track;
}

std::string LibraryFile() {
    // The library file lies in the test folder under the same name that `init` writes as
    // `LIBRARY_PATH`, so the window opens this very file.
    return testing::TestConfigDir().filePath(QStringLiteral("trips.sqlite")).toStdString();
}

// Two vehicles; the first with a week of May 2024 and one trip in June.
void FillLibrary() {
    // Removing the file first makes every fill start from an empty library.
    std::filesystem::remove(LibraryFile());
    auto opened = TripLibrary::Open(LibraryFile());
    QVERIFY(opened.ok());
    TripLibrary& library = *opened.value();
    Vehicle car;
    car.number = "12AB3456";
    car.model = "Sonata";
    car.department = "영업부";
    car.driver = "김철수";
    car.odometerStart = 200000;
    auto stored = library.EnsureVehicle(car);
    QVERIFY(stored.ok());
    // Five trips fall in May of 2024 (three on the 13th, one each on the 15th and 18th) and one in
    // June. The 18 May trip has no usage and no purpose.
    const std::vector<Track> week = {
        Drive(At(2024, 5, 13, 8), 35, 18.4, "출퇴근용", "출근", "서울 마포구 월드컵로 212",
              "서울 중구 세종대로 110"),
        Drive(At(2024, 5, 13, 14), 50, 26.9, "일반업무용", "거래처 방문", "서울 중구 세종대로 110",
              "경기 성남시 분당구 판교역로 166"),
        Drive(At(2024, 5, 13, 19), 40, 19.1, "출퇴근용", "퇴근", "서울 중구 세종대로 110",
              "서울 마포구 월드컵로 212"),
        Drive(At(2024, 5, 15, 10), 30, 12.2, "일반업무용", "은행 업무", "서울 중구 세종대로 110",
              "서울 영등포구 여의대로 108"),
        Drive(At(2024, 5, 18, 11), 45, 31.5, "", "", "서울 마포구 월드컵로 212",
              "경기 고양시 일산동구 중앙로 1261"),
        Drive(At(2024, 6, 3, 9), 30, 15.0, "일반업무용", "", "서울 중구 세종대로 110",
              "서울 강남구 테헤란로 152"),
    };
    // All six are added to the first vehicle. The `added` count of 6 shows that none were treated
    // as duplicates.
    auto report = library.Import(stored->id, week, TripSource{SourceKind::Logger, "RA260", 0});
    QVERIFY(report.ok());
    QCOMPARE(report->added, 6);
    // Changed after it had been set: the row is marked.
    QVERIFY(
        library.SetLabels(report->tracks[3].trip, std::nullopt, std::string("은행 · 세무서")).ok());
    Vehicle other;
    other.number = "34CD5678";
    other.model = "Ray";
    auto second = library.EnsureVehicle(other);
    QVERIFY(second.ok());
    // The second vehicle gets a single May trip, so switching vehicles later shows one row.
    const std::vector<Track> delivery = {
        Drive(At(2024, 5, 14, 9), 20, 8.0, "일반업무용", "배송", "", "")};
    QVERIFY(library.Import(second->id, delivery, TripSource{SourceKind::Logger, "RA260", 0}).ok());
}

}  // namespace

class CTripLibraryDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Besides the offline base, this points the library at `trips.sqlite` and makes "12AB3456"
        // the current car, which the dialog selects when it opens.
        testing::WriteSettingsFile(QByteArray(testing::kOfflineSettings) +
                                   "LIBRARY_PATH=trips.sqlite\r\nCAR_NUMBER=12AB3456\r\n"
                                   "CAR_MODEL=Sonata\r\nCORP_NAME=Movra\r\n");
    }

    void theLibraryFromTheWindow() {
        FillLibrary();
        CMovraViewerDlg window;
        std::vector<std::string> messages;
        // Records each message. It answers Ok to boxes with only an OK button and Yes otherwise,
        // so the delete question below is confirmed.
        window.SetMessageResponder([&](const std::string& text, const std::string&, MessageIcon,
                                       MessageButtons buttons) -> std::optional<MessageAnswer> {
            messages.push_back(text);
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes;
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.OnCommand(CMovraViewerDlg::kCmdTripLibrary);
        CTripLibraryDlg* dialog = window.tripLibrary();
        QVERIFY(dialog && dialog->isVisible());
        // Both vehicles are offered, and the one named by `CAR_NUMBER` is selected.
        QCOMPARE(dialog->vehicleChoice()->count(), 2);
        QCOMPARE(dialog->vehicle()->number, std::string("12AB3456"));  // the current one
        // The statistics have their page beside the list.
        QCOMPARE(dialog->tabs()->count(), 2);
        QCOMPARE(dialog->tabs()->widget(1), dialog->statisticsArea());
        QVERIFY(dialog->statisticsArea()->layout() != nullptr);

        QSignalSpy shown(dialog, &CTripLibraryDlg::tripsShown);
        dialog->SetPeriodChoice(PeriodChoice{PeriodKind::Month, 2024, 5, {}, {}});
        QVERIFY(!shown.isEmpty());
        // Five rows: the June trip and the other vehicle's trip are outside the choice.
        QCOMPARE(dialog->tripTable()->rowCount(), 5);
        // The chart shows the same trips, over every month of the period.
        QCOMPARE(dialog->statisticsView()->parentWidget(), dialog->statisticsArea());
        // The chart follows each period change: one month for a month choice, twelve for a
        // calendar year.
        QCOMPARE(dialog->statisticsView()->table().months.size(), std::size_t(1));
        QCOMPARE(dialog->statisticsView()->table().total.Trips(), 5);
        dialog->SetPeriodChoice(PeriodChoice{PeriodKind::CalendarYear, 2024, 5, {}, {}});
        QCOMPARE(dialog->statisticsView()->table().months.size(), std::size_t(12));
        QCOMPARE(dialog->statisticsView()->table().months[0].Trips(), 0);  // January, empty
        // For the whole year, the chart's total equals the six table rows, while May alone (index
        // 4) holds five of them.
        QCOMPARE(dialog->statisticsView()->table().total.Trips(), dialog->tripTable()->rowCount());
        QCOMPARE(dialog->statisticsView()->table().months[4].Trips(), 5);  // May
        dialog->SetPeriodChoice(PeriodChoice{PeriodKind::Month, 2024, 5, {}, {}});
        QTableWidget* table = dialog->tripTable();
        // Rows run oldest first, so row 0 is the 13 May trip at 08:00.
        QCOMPARE(table->item(0, CTripLibraryDlg::kStartColumn)->text(),
                 QStringLiteral("2024-05-13 08:00:00"));
        QCOMPARE(table->item(0, CTripLibraryDlg::kDistanceColumn)->text(), QStringLiteral("18.4"));
        QCOMPARE(table->item(3, CTripLibraryDlg::kPurposeColumn)->text(),
                 QStringLiteral("은행 · 세무서"));
        QCOMPARE(table->item(3, CTripLibraryDlg::kEditedColumn)->text(), QStringLiteral("수정"));
        QCOMPARE(table->item(0, CTripLibraryDlg::kEditedColumn)->text(), QString());
        QCOMPARE(table->item(1, CTripLibraryDlg::kEndAddressColumn)->text(),
                 QStringLiteral("경기 성남시 분당구 판교역로 166"));
        // Of the 108.1 km driven in May, the commute and general-business trips make 76.6 km, and
        // 76.6 / 108.1 gives 70.9%.
        QVERIFY2(dialog->totalsLabel()->text().contains(QStringLiteral("업무사용비율 70.9%")),
                 qPrintable(dialog->totalsLabel()->text()));

        dialog->SetPeriodChoice(PeriodChoice{PeriodKind::CalendarYear, 2024, 1, {}, {}});
        QCOMPARE(dialog->tripTable()->rowCount(), 6);
        // A dates choice counts both ends: 15 to 18 May takes in the trips on the 15th and 18th,
        // two rows.
        dialog->SetPeriodChoice(
            PeriodChoice{PeriodKind::Dates, 2024, 1, {2024, 5, 15}, {2024, 5, 18}});
        QCOMPARE(dialog->tripTable()->rowCount(), 2);
        dialog->SetPeriodChoice(PeriodChoice{PeriodKind::Month, 2024, 5, {}, {}});

        // The screenshot: the week as the user sees it.
        const QString screenshot = qEnvironmentVariable("MOVRA_SCREENSHOT_LIBRARY");
        // The picture is only taken when the variable is set, after a fixed size and a short wait
        // for the dialog to lay itself out.
        if (!screenshot.isEmpty()) {
            dialog->resize(1180, 560);
            QTest::qWait(300);
            QVERIFY(dialog->grab().save(screenshot));
        }

        // Ticked trips open in the panel.
        dialog->SetTicked(0, true);
        dialog->SetTicked(1, true);
        dialog->OpenTicked();
        QCOMPARE(window.controller().tracks().size(), std::size_t(2));
        QCOMPARE(window.controller().tracks()[1].purpose, std::string("거래처 방문"));
        QVERIFY(!window.HasUnsavedTracks());  // they are kept in the library

        // Deleted after the question, shown on request, restored.
        messages.clear();
        // Rows 0 and 1 are unticked first, so only row 4, the 18 May trip, is deleted, and the
        // question counts one trip.
        dialog->SetTicked(0, false);
        dialog->SetTicked(1, false);
        dialog->SetTicked(4, true);
        dialog->DeleteTicked();
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(messages[0].find("운행 1개를") != std::string::npos);
        QCOMPARE(dialog->tripTable()->rowCount(), 4);
        // Showing deleted trips brings the row back in place as row 4, marked in the state column.
        dialog->SetShowDeleted(true);
        QCOMPARE(dialog->tripTable()->rowCount(), 5);
        QCOMPARE(dialog->tripTable()->item(4, CTripLibraryDlg::kStateColumn)->text(),
                 QStringLiteral("삭제됨"));
        dialog->SetTicked(4, true);
        // Restoring clears the mark, so with deleted trips hidden again all five rows stay.
        dialog->RestoreTicked();
        QCOMPARE(dialog->tripTable()->item(4, CTripLibraryDlg::kStateColumn)->text(), QString());
        dialog->SetShowDeleted(false);
        QCOMPARE(dialog->tripTable()->rowCount(), 5);

        // An odometer reading, checked as typed.
        messages.clear();
        dialog->readingDate()->setDate(QDate(2024, 5, 31));
        // A reading that isn't a plain number is refused, with a message quoting the text as
        // typed. The grouped decimal that follows is taken and listed as 20112.0 km.
        dialog->readingText()->setText(QStringLiteral("2만"));
        dialog->EnterReading();
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(messages[0].find("\"2만\"") != std::string::npos);
        dialog->readingText()->setText(QStringLiteral("20,112.0"));
        dialog->EnterReading();
        QVERIFY2(dialog->readingsLabel()->text().contains(QStringLiteral("2024-05-31 20112.0 km")),
                 qPrintable(dialog->readingsLabel()->text()));

        // The period's log: the workbook, and the report window's page.
        messages.clear();
        const std::string xlsx =
            testing::TestConfigDir().filePath(QStringLiteral("may.xlsx")).toStdString();
        // The workbook's E2 carries the `CORP_NAME` from `init`. With five trip rows, the totals
        // row lands on row 12.
        QVERIFY(dialog->WriteLog(xlsx));
        const testing::XlsxSheet sheet = testing::ReadXlsx(xlsx);
        QVERIFY2(sheet.read, sheet.output.c_str());
        QCOMPARE(sheet.Text("E2"), std::string("Movra"));
        QCOMPARE(sheet.Number("D7"), 20000.0);
        QCOMPARE(sheet.Text("A12"), std::string("합계"));  // five rows
        // `ShowLog` opens the window's report on the vehicle log record.
        dialog->ShowLog();
        QVERIFY(window.report()->isVisible());
        QCOMPARE(window.report()->record(), CDrivingRecordDlg::Record::VehicleLog);
        window.report()->hide();

        // A file loaded while the 보관함 is open shows up in it at once.
        dialog->SetPeriodChoice(PeriodChoice{PeriodKind::Month, 2024, 7, {}, {}});
        QCOMPARE(dialog->tripTable()->rowCount(), 0);
        const QString gpx = testing::TestConfigDir().filePath(QStringLiteral("july.gpx"));
        {
            std::ofstream out(gpx.toStdString(), std::ios::binary);
            out << "<gpx><trk><trkseg>"
                   "<trkpt lat=\"37.55\" lon=\"126.97\"><time>2024-07-01T00:00:00Z</time></trkpt>"
                   "<trkpt lat=\"37.60\" lon=\"127.02\"><time>2024-07-01T00:40:00Z</time></trkpt>"
                   "</trkseg></trk></gpx>";
        }
        QSignalSpy ended(&window, &CMovraViewerDlg::sessionEnded);
        window.OpenFiles({gpx});
        // Loading runs asynchronously, so the test waits up to 30 s for the session to end, then
        // for the table to refresh.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
        QTRY_COMPARE(dialog->tripTable()->rowCount(), 1);

        // Another vehicle in the dialog is only looked at.
        dialog->SetPeriodChoice(PeriodChoice{PeriodKind::Month, 2024, 5, {}, {}});
        // Selecting the other vehicle in the dialog shows its one May trip, while the controller's
        // current vehicle stays the first.
        dialog->SelectVehicle("34CD5678");
        QCOMPARE(dialog->tripTable()->rowCount(), 1);
        QCOMPARE(window.controller().extendedSettings().vehicle.carNumber, std::string("12AB3456"));
        dialog->hide();

        // The status line shows the current vehicle; its menu switches it.
        QToolButton* button = window.vehicleButton();
        QCOMPARE(button->text(), QStringLiteral("차량: 12AB3456 Sonata"));
        // The menu is filled on request. Entry 1 is the second vehicle, and triggering it changes
        // both the controller's vehicle and the button text.
        window.FillVehicleMenu();
        QList<QAction*> vehicles = button->menu()->actions();
        QVERIFY(vehicles.size() >= 2);
        QCOMPARE(vehicles[1]->text(), QStringLiteral("34CD5678 Ray"));
        vehicles[1]->trigger();
        QCOMPARE(window.controller().extendedSettings().vehicle.carNumber, std::string("34CD5678"));
        QCOMPARE(button->text(), QStringLiteral("차량: 34CD5678 Ray"));
        // From here on every question is answered No, replacing the responder that refers to the
        // local `messages`.
        window.SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
    }

    void offOrRefusedTheWindowWorksOn() {
        // With `LIBRARY=0` the command opens no dialog and shows one message naming that setting.
        testing::WriteSettingsFile(QByteArray(testing::kOfflineSettings) + "LIBRARY=0\r\n");
        {
            CMovraViewerDlg window;
            std::vector<std::string> messages;
            window.SetMessageResponder([&](const std::string& text, auto&&...) {
                messages.push_back(text);
                return std::optional<MessageAnswer>(MessageAnswer::Ok);
            });
            window.OnCommand(CMovraViewerDlg::kCmdTripLibrary);
            QCOMPARE(window.tripLibrary(), nullptr);
            QCOMPARE(messages.size(), std::size_t(1));
            QVERIFY(messages[0].find("LIBRARY=0") != std::string::npos);
            window.SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
        }

        // `init` writes the settings back with the library path. The library file is then replaced
        // by plain text, which the window can't open as a library.
        init();
        std::filesystem::remove(LibraryFile());
        {
            std::ofstream out(LibraryFile(), std::ios::binary);
            out << "a spreadsheet, not a library";
        }
        CMovraViewerDlg window;
        std::vector<std::string> messages;
        window.SetMessageResponder([&](const std::string& text, auto&&...) {
            messages.push_back(text);
            return std::optional<MessageAnswer>(MessageAnswer::Ok);
        });
        window.OnCommand(CMovraViewerDlg::kCmdTripLibrary);
        // The command is run twice but the message is shown once. The message names the library
        // file's path.
        window.OnCommand(CMovraViewerDlg::kCmdTripLibrary);
        QCOMPARE(messages.size(), std::size_t(1));  // said once
        QVERIFY(messages[0].find(LibraryFile()) != std::string::npos);
        QCOMPARE(window.tripLibrary(), nullptr);
        // The file still holds exactly its text, so the failed open left it as it was.
        std::ifstream in(LibraryFile(), std::ios::binary);
        QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}),
                 std::string("a spreadsheet, not a library"));
        window.SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
    }
};

}  // namespace movra

MOVRA_GUI_TEST_MAIN(movra::CTripLibraryDlgTest)
#include "CTripLibraryDlgTest.moc"
