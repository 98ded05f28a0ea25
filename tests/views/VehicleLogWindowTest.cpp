// The business-vehicle log from the main window, as a user gets it: the save
// command's fifth filter writes the workbook, and the print command's window
// shows, prints and saves the log beside the driving record.

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/Cp949.h"
#include "tests/tracks/XlsxReadBack.h"
#include "tests/views/GuiTestSupport.h"
#include "tracks/LogFile.h"
#include "tracks/VehicleLogXlsx.h"
#include "views/CComboListCtrl.h"
#include "views/CDrivingRecordDlg.h"
#include "views/CInfoDlg.h"
#include "views/CMovraViewerDlg.h"

namespace movra {

namespace {

// Every trip starts and ends at the same timestamp and shares positions, addresses and a 30-minute
// duration. Only date, distance, usage and purpose vary, and selected is set to 1.
Track Trip(const char* start, const char* distance, const char* usage, const char* purpose) {
    Track track;
    track.name = std::string("Track") + start;
    track.usage = usage;
    track.purpose = purpose;
    track.duration = "00시간 30분 00초";
    track.distance = distance;
    track.startTime = start;
    track.endTime = start;
    track.startPosition = "위도:37.566500 경도:126.978000";
    track.endPosition = "위도:37.497900 경도:127.027600";
    track.startAddress = "서울특별시 중구 세종대로 110";
    track.endAddress = "서울특별시 강남구 강남대로 396";
    track.points = {{0, 37.5665f, 126.978f, 0, 0, 0}, {0, 37.4979f, 127.0276f, 0, 0, 0}};
    track.selected = 1;
    return track;
}

// Runs pdftotext with -layout, writing to standard output. If it does not finish within 30
// seconds, an empty string is returned, so the contains checks fail and print that empty text.
QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    return process.waitForFinished(30000) ? QString::fromUtf8(process.readAllStandardOutput())
                                          : QString();
}

}  // namespace

class VehicleLogWindowTest : public QObject {
    Q_OBJECT

private slots:
    void savedAndPrintedFromTheWindow() {
        // The settings are appended to the offline settings as CP949 bytes with CRLF line ends.
        // The ODOMETER_START of 20000 is the first reading the workbook shows in D7.
        testing::WriteSettingsFile(
            QByteArray(testing::kOfflineSettings) +
            "EMPOLYEE_NAME=" + QByteArray::fromStdString(Utf8ToCp949("이영희")) + "\r\nCORP_NAME=" +
            QByteArray::fromStdString(Utf8ToCp949("(주)모브라")) + "\r\nCAR_NUMBER=12" +
            QByteArray::fromStdString(Utf8ToCp949("가")) + "3456\r\nODOMETER_START=20000\r\n");
        QTemporaryDir dir;
        // A loaded .dat file brings its own driver (its settings head), as
        // the driving record shows; the vehicle comes from Setting.ini.
        SettingsRecord head;
        head.employeeName = "김철수";
        const std::string dat = dir.filePath(QStringLiteral("week.dat")).toStdString();
        // The .dat file is written directly, not through the window, with the later trip first and
        // an empty usage on the third trip. Its settings head sets only the employee name.
        QVERIFY(SaveLogFile(
                    dat,
                    {Trip("2024-05-14 08:00:00", "12.000 KM", "출퇴근용", "출근"),
                     Trip("2024-05-13 08:00:00", "10.000 KM", "일반업무용", "거래처 \"A\" 방문"),
                     Trip("2024-05-13 20:00:00", "3.000 KM", "", "개인 용무")},
                    head, false)
                    .ok);

        CMovraViewerDlg window;
        std::vector<std::string> notices;
        std::vector<std::string> leftOut;
        // Prompts are matched by prefix through rfind(..., 0) == 0. Any unmatched text is kept as
        // a notice and answered Ok.
        window.SetMessageResponder([&](const std::string& text, const std::string&, MessageIcon,
                                       MessageButtons) -> std::optional<MessageAnswer> {
            if (text.rfind("선택한 항목만", 0) == 0) {
                return MessageAnswer::Yes;  // the ticked tracks only
            }
            if (text.rfind("운행기록부에 선택한 트랙만", 0) == 0) {
                leftOut.push_back(text);  // what that leaves out: yes, all the same
                return MessageAnswer::Yes;
            }
            notices.push_back(text);
            return MessageAnswer::Ok;
        });
        std::optional<FileChoice> nextFile;
        std::vector<FileFilter> offered;
        // The outer optional is always engaged and carries whatever nextFile holds when the window
        // asks. offered keeps the filters of the latest call.
        window.SetFileResponder([&](bool, const std::vector<FileFilter>& filters) {
            offered = filters;
            return std::optional<std::optional<FileChoice>>(nextFile);
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Loading finishes asynchronously, so the spy is set up before the trigger and polled
        // afterwards.
        QSignalSpy ended(&window, &CMovraViewerDlg::sessionEnded);
        nextFile = FileChoice{dat, 0};
        window.action(CMovraViewerDlg::kCmdLoadLogFile)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
        QCOMPARE(window.controller().tracks().size(), std::size_t(3));
        // Row 2 is the third trip, the errand; unticking it keeps it out of a ticked-only save.
        window.infoPanel()->trackList()->SetCheck(2, false);  // the private errand

        // ---- "로그파일 저장하기" with the fifth filter. ----
        nextFile = FileChoice{dir.filePath(QStringLiteral("운행기록부")).toStdString(), 4};
        window.action(CMovraViewerDlg::kCmdSaveLogFile)->trigger();
        QCOMPARE(offered.size(), std::size_t(5));
        QCOMPARE(CMovraViewerDlg::QtFilterText(offered[4]),
                 QStringLiteral("업무용승용차 운행기록부 (*.xlsx)"));
        QCOMPARE(notices, std::vector<std::string>{std::string(kVehicleLogSaved)});
        // Because the ticked-only save leaves one track out, a second prompt is raised, and it
        // must name that count.
        QCOMPARE(leftOut.size(), std::size_t(1));
        QVERIFY(leftOut[0].find("트랙 1개가 빠집니다") != std::string::npos);
        const QString xlsx = dir.filePath(QStringLiteral("운행기록부.xlsx"));
        const testing::XlsxSheet sheet = testing::ReadXlsx(xlsx.toStdString());
        QVERIFY2(sheet.read, sheet.output.c_str());
        QCOMPARE(sheet.Text("E2"), std::string("(주)모브라"));
        // Rows are sorted by date. The earlier business trip at row 7 starts from the odometer's
        // 20000 and puts its 10 km in H; the later commute at row 8 puts its 12 km in G.
        QCOMPARE(sheet.Text("A7"), std::string("2024-05-13(월)"));
        QCOMPARE(sheet.Text("C7"), std::string("김철수"));
        QCOMPARE(sheet.Number("D7"), 20000.0);
        QCOMPARE(sheet.Number("H7"), 10.0);
        // The purpose's double quotes must come through as written; only the cell's start is
        // checked, so further text may follow.
        QVERIFY2(sheet.Text("I7").rfind("거래처 \"A\" 방문", 0) == 0, sheet.Text("I7").c_str());
        QCOMPARE(sheet.Text("A8"), std::string("2024-05-14(화)"));
        QCOMPARE(sheet.Number("G8"), 12.0);
        QCOMPARE(sheet.Text("A9"), std::string("합계"));  // the unticked errand is not there

        // ---- "프린트": the report window offers both records; the log lists
        // every trip, the unticked errand too (a tick is for the map). ----
        window.action(CMovraViewerDlg::kCmdPrint)->trigger();
        CDrivingRecordDlg* report = window.report();
        QVERIFY(report->isVisible());
        QCOMPARE(report->record(), CDrivingRecordDlg::Record::DrivingRecord);
        // setCurrentIndex does not emit activated, so the test emits it by hand, as a user's pick
        // in the combo would.
        report->recordChoice()->setCurrentIndex(1);
        emit report->recordChoice()->activated(1);
        QCOMPARE(report->windowTitle(), QStringLiteral("업무용승용차 운행기록부 - 미리보기"));
        const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
        // The chooser is replaced so the save goes to this path with no file dialog.
        report->SetPdfPathChooser([&](QWidget*) { return pdf; });
        QSignalSpy saved(report, &CDrivingRecordDlg::pdfSaved);
        QTest::mouseClick(report->pdfButton(), Qt::LeftButton);
        QVERIFY(saved.wait(60000));
        // The PDF is written asynchronously; the second pdfSaved argument must be true.
        QVERIFY(saved.first().at(1).toBool());
        const QString text = PdfText(pdf);
        // The odometer runs from 20000 plus 10, 3 and 12 km in date order, giving 20010.0, 20013.0
        // and 20025.0. The printed log therefore counts the unticked errand's 3 km.
        for (const char* word : {"업무용승용차 운행기록부", "(주)모브라", "12가3456", "20010.0",
                                 "20013.0", "20025.0", "88.0", "개인 용무"}) {
            QVERIFY2(text.contains(QString::fromUtf8(word)), qPrintable(text));
        }

        // The driving record is still there, and printed on its own.
        report->ShowRecord(CDrivingRecordDlg::Record::DrivingRecord);
        const QString record = dir.filePath(QStringLiteral("record.pdf"));
        report->SetPdfPathChooser([&](QWidget*) { return record; });
        QSignalSpy recordSaved(report, &CDrivingRecordDlg::pdfSaved);
        QTest::mouseClick(report->pdfButton(), Qt::LeftButton);
        QVERIFY(recordSaved.wait(60000));
        const QString recordText = PdfText(record);
        QVERIFY2(recordText.contains(QStringLiteral("마일리지")), qPrintable(recordText));
        QVERIFY2(!recordText.contains(QStringLiteral("업무용승용차")), qPrintable(recordText));

        report->hide();
        // notices and leftOut are declared after window and so are destroyed before it. A
        // responder with no captures, answering No, replaces the old one for any prompt raised
        // later.
        window.SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
    }
};

}  // namespace movra

MOVRA_GUI_TEST_MAIN(movra::VehicleLogWindowTest)
#include "VehicleLogWindowTest.moc"
