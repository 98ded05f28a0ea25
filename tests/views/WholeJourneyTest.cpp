// The user's whole job in the window, end to end: read an emulated logger,
// tick and edit tracks in the panel, merge two through the track list, save
// the .dat file, clear and load it back, export both CSV lists, and save the
// driving record as PDF. Each step is checked where the user would see it or
// in the file it writes.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include "app/ReportCalls.h"
#include "base/Cp949.h"
#include "base/FixedText.h"
#include "emulator/DemoDrive.h"
#include "emulator/LoggerEmulator.h"
#include "tests/geocode/LoopbackServer.h"
#include "tests/support/ServedLogger.h"
#include "tests/views/GuiTestSupport.h"
#include "views/CComboListCtrl.h"
#include "views/CDrivingRecordDlg.h"
#include "views/CInPlaceCombo.h"
#include "views/CInPlaceEdit.h"
#include "views/CInfoDlg.h"
#include "views/CLogFileListDlg.h"
#include "views/CMovraViewerDlg.h"
#include "views/CTickListCtrl.h"
#include "views/CTrackListDlg.h"

using namespace movra;

namespace {

// Addresses with a quote in them: they must survive the panel, the files and
// the report's script calls unchanged.
test::HttpReply AnswerWithAQuote(const test::HttpRequest& request) {
    // Puts the first eight characters of the request's x query item into the road address, so
    // replies differ for different x values. The address is spliced into the JSON unescaped, which
    // the apostrophe allows.
    const QUrlQuery query(QUrl(QString::fromStdString(request.target)).query());
    const std::string address = "서울 O'Brien길 " + query.queryItemValue("x").left(8).toStdString();
    return test::HttpReply{
        200,
        R"({"meta":{"total_count":1},"documents":[{"road_address":{"address_name":")" + address +
            R"("},"address":{"address_name":"lot"}}]})",
        false};
}

// Types text as key presses carrying it (Korean too).
void Type(QWidget* widget, const QString& text) {
    // Each QChar goes out as a press and a release with key code 0 and the character as the event
    // text, so the widget takes it as typed text.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void ClickCell(CComboListCtrl* list, int row, int column) {
    const QModelIndex index = list->model()->index(row, column);
    // Scrolling first gives an off-screen cell a rectangle inside the viewport, and the click
    // lands at that rectangle's centre.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(index).center());
}

QString ReadCp949(const QString& path) {
    QFile file(path);
    // An empty string comes back when the file cannot be opened, so the contains checks fail and
    // print that empty text.
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromStdString(Cp949ToUtf8(file.readAll().toStdString()));
}

QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The exit status is not checked; whatever standard output exists after at most 30 seconds is
    // returned, which is empty if pdftotext never started.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The eleven texts of each track, and its positions.
struct TrackTexts {
    std::vector<std::string> texts;
    // Positions are compared as exact floats, so a save followed by a load must keep each value
    // unchanged.
    std::vector<std::pair<float, float>> points;
    // The defaulted equality compares the texts and then the points, member by member.
    bool operator==(const TrackTexts&) const = default;
};

std::vector<TrackTexts> Texts(const std::vector<Track>& tracks) {
    std::vector<TrackTexts> out;
    for (const Track& t : tracks) {
        // The texts are taken in a fixed field order, so two tracks compare equal only if each
        // field matches in place.
        TrackTexts texts{{t.name, t.usage, t.purpose, t.duration, t.distance, t.startTime,
                          t.endTime, t.startPosition, t.endPosition, t.startAddress, t.endAddress},
                         {}};
        for (const TrackPoint& p : t.points) {
            texts.points.emplace_back(p.lat, p.lon);
        }
        out.push_back(std::move(texts));
    }
    return out;
}

}  // namespace

class WholeJourneyTest : public QObject {
    Q_OBJECT

private slots:
    void readEditMergeSaveLoadExportPrint() {
        // Four demo trips make the logger offer four histories, which the row count of the log
        // list depends on.
        emulator::DemoDriveOptions demo;
        demo.trips = 4;
        movra::testing::ServedLogger pty(emulator::EmulatorConfig{}, emulator::MakeDemoDrive(demo));
        QVERIFY2(pty.opened(), pty.error().c_str());

        // Every geocode request to this server is answered through AnswerWithAQuote.
        test::LoopbackServer geocoder(AnswerWithAQuote);
        // The driver's data in the settings file, as Windows wrote it (CP949).
        testing::WriteSettingsFile(
            QByteArray("[]\r\nMAP_TILE_URL=\r\nGEOCODE_KEY=test\r\nCAR_MILEAGE=12.5\r\n"
                       "OIL_BILL=1600\r\nEMPOLYEE_NUM=A-1024\r\nEMPOLYEE_NAME=") +
            QByteArray::fromStdString(Utf8ToCp949("김철수")) + "\r\nGEOCODE_URL=" +
            QByteArray::fromStdString(test::LoopbackUrl(geocoder.Port())) + "\r\n");
        // The pty's device path goes into MOVRA_EXTRA_PORTS, and all three variables are set
        // before the read command runs.
        qputenv("MOVRA_EXTRA_PORTS", QByteArray::fromStdString(pty.device()));
        qputenv("MOVRA_SYSTEM_PORTS", "0");
        qputenv("MOVRA_DRIVE_ROOTS", "");

        QTemporaryDir dir;
        CMovraViewerDlg window;
        std::vector<std::string> notices;
        window.SetMessageResponder([&](const std::string& text, const std::string&, MessageIcon,
                                       MessageButtons) -> std::optional<MessageAnswer> {
            // No to the ticked-only prompt saves every track, and Yes to the load prompt clears
            // the window first. Any other text is kept as a notice.
            if (text.rfind("선택한 항목만", 0) == 0) {
                return MessageAnswer::No;  // save every track
            }
            if (text.rfind("기존의 불러온 데이터를", 0) == 0) {
                return MessageAnswer::Yes;  // clear before loading
            }
            notices.push_back(text);
            return MessageAnswer::Ok;
        });
        std::optional<FileChoice> nextFile;
        // Always answers, with whatever nextFile holds at the moment of the call.
        window.SetFileResponder([&](bool, const std::vector<FileFilter>&) {
            return std::optional<std::optional<FileChoice>>(nextFile);
        });
        window.resize(1400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The spy exists before any command runs, so no sessionEnded emission is missed.
        QSignalSpy ended(&window, &CMovraViewerDlg::sessionEnded);
        const MovraViewerController& controller = window.controller();

        // ---- Read the logger: every history as the list ticks them. ----
        window.action(CMovraViewerDlg::kCmdReadLog)->trigger();
        CLogFileListDlg* logs = window.logFileList();
        // The list opens only after the emulated logger answers, hence the polling wait.
        QTRY_VERIFY_WITH_TIMEOUT(logs->isVisible(), 30000);
        QCOMPARE(logs->list()->rowCount(), 4);
        // OK with the default ticks reads all four histories. Reading plus geocoding may take up
        // to a minute.
        QTest::mouseClick(Button(logs, "확인"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
        QCOMPARE(ended.takeFirst().first().toInt(), int(SessionOutcome::TracksReady));
        QCOMPARE(controller.tracks().size(), std::size_t(4));
        // The geocoder's address, apostrophe included, reaches the track unchanged.
        QVERIFY(controller.tracks()[0].startAddress.find("O'Brien") != std::string::npos);

        // ---- Tick and edit in the panel. ----
        CComboListCtrl* rows = window.infoPanel()->trackList();
        // Unticking in the panel is expected to set the controller's selected field to 0 at once.
        rows->SetCheck(2, false);
        QCOMPARE(controller.tracks()[2].selected, 0);
        // A click on a usage cell opens the in-place combo, and Return commits index 0.
        ClickCell(rows, 0, CInfoDlg::kUsageColumn);
        QVERIFY(rows->inPlaceCombo() && rows->inPlaceCombo()->isVisible());
        rows->inPlaceCombo()->setCurrentIndex(0);
        QTest::keyClick(rows->inPlaceCombo(), Qt::Key_Return);
        ClickCell(rows, 0, CInfoDlg::kPurposeColumn);
        QVERIFY(rows->inPlaceEdit() && rows->inPlaceEdit()->isVisible());
        // The purpose is typed key by key and committed with Enter; its double quotes must
        // survive.
        Type(rows->inPlaceEdit(), QStringLiteral("거래처 \"A\" 방문"));
        QTest::keyClick(rows->inPlaceEdit(), Qt::Key_Enter);
        QCOMPARE(controller.tracks()[0].usage, std::string("출퇴근용"));
        QCOMPARE(controller.tracks()[0].purpose, std::string("거래처 \"A\" 방문"));

        // ---- Merge tracks 0 and 1 through the track list. ----
        const std::vector<Track> before = controller.tracks();
        window.action(CMovraViewerDlg::kCmdMergeTracks)->trigger();
        CTrackListDlg* merge = window.trackListDialog();
        QVERIFY(merge->isVisible());
        // Unticking rows 2 and 3 leaves tracks 0 and 1 to merge, so four tracks less two plus one
        // gives three. The merged track is last, with the first's name plus " (1)", its purpose,
        // and both point lists.
        merge->list()->SetRowTicked(2, false);
        merge->list()->SetRowTicked(3, false);
        QTest::mouseClick(Button(merge, "확인"), Qt::LeftButton);
        QVERIFY(!merge->isVisible());
        QCOMPARE(controller.tracks().size(), std::size_t(3));
        const Track merged = controller.tracks().back();
        QCOMPARE(merged.name, before[0].name + " (1)");
        QCOMPARE(merged.purpose, before[0].purpose);
        QCOMPARE(merged.points.size(), before[0].points.size() + before[1].points.size());
        QCOMPARE(rows->rowCount(), 3);

        // ---- Save the .dat file (every track), clear, load it back. ----
        const std::vector<TrackTexts> saved = Texts(controller.tracks());
        // Filter 0 writes the .dat file, with the extension appended to the given path.
        nextFile = FileChoice{dir.filePath("trips").toStdString(), 0};
        window.action(CMovraViewerDlg::kCmdSaveLogFile)->trigger();
        QTRY_VERIFY(!notices.empty());
        QCOMPARE(notices.back(), std::string("로그파일 저장을 완료하였습니다"));
        QVERIFY(QFile::exists(dir.filePath("trips.dat")));
        // Cleared so that the wait below sees only the load's signal.
        ended.clear();

        nextFile = FileChoice{dir.filePath("trips.dat").toStdString(), 0};
        window.action(CMovraViewerDlg::kCmdLoadLogFile)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
        QCOMPARE(ended.takeFirst().first().toInt(), int(SessionOutcome::FilesLoaded));
        // The reloaded tracks must match the snapshot exactly, positions included.
        QVERIFY(Texts(controller.tracks()) == saved);
        QCOMPARE(rows->rowCount(), 3);
        // Loading ticks every track again; untick the first as the user would.
        rows->SetCheck(0, false);

        // ---- Both CSV lists. ----
        nextFile = FileChoice{dir.filePath("list").toStdString(), 1};
        // Filters 1 and 2 write the list CSV and the path CSV, read back as CP949. Only tracks 1
        // and 2 are ticked now, the merged track among them.
        window.action(CMovraViewerDlg::kCmdSaveLogFile)->trigger();
        nextFile = FileChoice{dir.filePath("path").toStdString(), 2};
        window.action(CMovraViewerDlg::kCmdSaveLogFile)->trigger();
        const QString list = ReadCp949(dir.filePath("list.csv"));
        const QString path = ReadCp949(dir.filePath("path.csv"));
        QVERIFY2(list.contains(QString::fromStdString(merged.name)), qPrintable(list));
        QVERIFY2(list.contains(QStringLiteral("O'Brien")), qPrintable(list));
        // The path file must have more lines than the two ticked tracks have points together.
        QVERIFY(path.count(QLatin1Char('\n')) >
                int(controller.tracks()[1].points.size() + controller.tracks()[2].points.size()));

        // ---- The driving record, saved as PDF. ----
        window.action(CMovraViewerDlg::kCmdPrint)->trigger();
        CDrivingRecordDlg* report = window.report();
        QVERIFY(report->isVisible());
        const QString pdf = dir.filePath("record.pdf");
        report->SetPdfPathChooser([&](QWidget*) { return pdf; });
        QSignalSpy pdfSaved(report, &CDrivingRecordDlg::pdfSaved);
        QTest::mouseClick(report->pdfButton(), Qt::LeftButton);
        QVERIFY(pdfSaved.wait(60000));
        QVERIFY(pdfSaved.first().at(1).toBool());
        const QString text = PdfText(pdf);
        // The expected totals are computed from the controller's tracks and settings and formatted
        // with two decimals, so the check follows the data instead of fixed numbers.
        const ReportTotals totals = ComputeReportTotals(controller.tracks(), controller.settings());
        QVERIFY(totals.distance > 0);
        QVERIFY2(text.contains(QStringLiteral("김철수")), qPrintable(text));
        QVERIFY2(text.contains(QString::fromStdString(FixedText(totals.distance, 2))),
                 qPrintable(text));
        QVERIFY2(text.contains(QString::fromStdString(FixedText(totals.amount, 2))),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("O'Brien")), qPrintable(text));
        // The unticked first track is not in the record: two entries only.
        QVariant rowCount;
        // The query answers through a callback, so the test polls until a value arrives. One row
        // plus two for each of the two ticked tracks gives 5.
        report->Query(QStringLiteral("document.querySelector('table.tracks').rows.length"),
                      [&](const QVariant& value) { rowCount = value; });
        QTRY_VERIFY(rowCount.isValid());
        QCOMPARE(rowCount.toInt(), 1 + 2 * 2);
        // Nothing went wrong on the way: the three saves reported success only.
        QCOMPARE(notices, (std::vector<std::string>{"로그파일 저장을 완료하였습니다",
                                                    "파일리스트 저장을 완료하였습니다",
                                                    "경로추출 파일 저장을 완료하였습니다"}));

        // notices is declared after window and is destroyed first, so the capturing responder is
        // replaced by one that answers No before teardown.
        report->hide();
        window.SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
    }

private:
    // The pointer form of the button lookup; qFatal ends the run when no button has exactly this
    // text.
    static QPushButton* Button(QWidget* dialog, const char* text) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(text)) {
                return button;
            }
        }
        qFatal("no button %s", text);
        return nullptr;
    }
};

MOVRA_GUI_TEST_MAIN(WholeJourneyTest)
#include "WholeJourneyTest.moc"
