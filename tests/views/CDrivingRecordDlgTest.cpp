// The driving record preview in the real WebEngine: what the report page
// holds after FillReport (read back from the page), texts with quotes and
// markup shown as written, and the report printed and saved as PDF with its
// totals and Korean names in it (read back with pdftotext). The same for the
// business-vehicle log, the window's other record, on landscape sheets.

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/views/GuiTestSupport.h"
#include "views/CDrivingRecordDlg.h"

namespace movra {

namespace {

Track MakeTrack(const char* distance, bool ticked, const char* usage, const char* purpose,
                const char* start) {
    Track track;
    track.name = "Track";
    track.usage = usage;
    track.purpose = purpose;
    track.distance = distance;
    track.startTime = start;
    track.endTime = "2024-03-05 09:02:41";
    track.startAddress = "서울특별시 중구 세종대로 110";
    track.endAddress = "경기도 성남시 분당구 판교역로 235";
    track.selected = ticked ? 1 : 0;
    return track;
}

SettingsRecord Settings() {
    SettingsRecord settings;
    settings.employeeNumber = "A-1024";
    settings.employeeName = "김철수";
    settings.carMileage = "12.5";
    settings.oilBill = "1600";
    return settings;
}

VehicleLog ExampleVehicleLog() {
    std::vector<Track> tracks = {
        MakeTrack("12.350 KM", true, "출퇴근용", "본사, \"A동\" <b>출근</b>",
                  "2024-05-13 08:10:00"),
        MakeTrack("777.000 KM", false, "", "빠짐", "2024-05-13 10:00:00"),
        MakeTrack("10.040 KM", true, "일반업무용", "O'Neil 상사", "2024-05-14 09:00:00"),
    };
    tracks[2].startAddress = "No Data";
    tracks[2].endAddress = "";
    VehicleData vehicle;
    vehicle.corpName = "O'Brien & <i>Sons</i>";
    vehicle.bizRegNum = "123-45-67890";
    vehicle.department = "영업부";
    vehicle.carModel = "쏘나타";
    vehicle.carNumber = "12가 3456";
    vehicle.odometerStart = "12,345.6";
    return BuildVehicleLog(tracks, Settings(), vehicle, true);
}

std::vector<Track> ExampleTracks() {
    return {
        MakeTrack("10.000 KM", true, "출퇴근용", "O'Neil <b>상사</b> \"방문\"",
                  "2024-03-05 08:10:00"),
        MakeTrack("777.000 KM", false, "", "빠짐", "2024-03-05 10:00:00"),
        MakeTrack("5.500 KM", true, "", "", "2024-03-05 11:00:00"),
    };
}

// The cell texts of every row of the tables in the report block.
const char* const kTablesQuery = R"(
    Array.from(document.querySelectorAll('#list_ctrl table')).map(function (table) {
      return Array.from(table.rows).map(function (row) {
        return Array.from(row.cells).map(function (cell) { return cell.textContent; });
      });
    }))";

QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000)) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of each page of a PDF with the box around them, in points.
struct PdfPage {
    QSizeF size;
    QStringList words;
    QRectF inked;
};

QVector<PdfPage> PdfWords(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000)) {
        return {};
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression page(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)")re"));
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QVector<PdfPage> pages;
    for (const QString& part : html.split(QStringLiteral("</page>"))) {
        const QRegularExpressionMatch head = page.match(part);
        if (!head.hasMatch()) {
            continue;
        }
        PdfPage current;
        current.size = QSizeF(head.captured(1).toDouble(), head.captured(2).toDouble());
        for (auto it = word.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            current.words << m.captured(5);
            current.inked |= QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                    QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        }
        pages.push_back(current);
    }
    return pages;
}

// The dark pixels of the first page of a PDF drawn at 40 dpi: how many, and
// the box around them, with the page's size in pixels.
struct Ink {
    int pixels = -1;
    QRect box;
    QSize page;
};

Ink InkOnFirstPage(const QString& pdf, const QString& imageBase) {
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                   QStringLiteral("-singlefile"), pdf, imageBase});
    Ink ink;
    if (!process.waitForFinished(30000)) {
        return ink;
    }
    const QImage image(imageBase + QStringLiteral(".png"));
    ink.pixels = 0;
    ink.page = image.size();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ++ink.pixels;
                ink.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// Ink on the first page, all of it at least 5 mm from every edge.
bool InkWithinMargins(const QString& pdf, const QString& imageBase) {
    const Ink ink = InkOnFirstPage(pdf, imageBase);
    const bool ok =
        ink.pixels > 500 && QRect(QPoint(0, 0), ink.page).adjusted(8, 8, -8, -8).contains(ink.box);
    if (!ok) {
        qWarning("%d inked pixels at %d,%d %dx%d on a page of %dx%d", ink.pixels, ink.box.x(),
                 ink.box.y(), ink.box.width(), ink.box.height(), ink.page.width(),
                 ink.page.height());
    }
    return ok;
}

}  // namespace

class CDrivingRecordDlgTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        dialog_ = std::make_unique<CDrivingRecordDlg>();
        // Filled before the page has loaded: the calls are held, not lost.
        dialog_->FillReport(ExampleTracks(), Settings());
        QVERIFY2(QTest::qWaitFor([&] { return dialog_->IsPageReady() || dialog_->HasPageFailed(); },
                                 30000),
                 "the report page did not answer");
        QVERIFY2(dialog_->IsPageReady(), "the report page could not be loaded");
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("차량운행기록 - 미리보기"));
    }

    void reportHoldsTheTickedTracksAndTheTotals() {
        const QVariantList tables = Query(kTablesQuery).toList();
        QCOMPARE(tables.size(), 3);
        const QVariantList names = tables[0].toList();
        QCOMPARE(Cells(names[0]), (QStringList{"사번 :", "A-1024"}));
        QCOMPARE(Cells(names[1]), (QStringList{"이름 :", "김철수"}));

        const QVariantList rows = tables[1].toList();
        QCOMPARE(rows.size(), 5);  // the header and two rows per printed track
        QCOMPARE(Cells(rows[0]),
                 (QStringList{"트랙", "구분", "시간", "위치", "운행(Km)", "운행목적/Comment"}));
        // Quotes and markup in a purpose show exactly as typed.
        QCOMPARE(Cells(rows[1]),
                 (QStringList{"0", "시작", "2024-03-05 08:10:00", "서울특별시 중구 세종대로 110",
                              "10.000 KM", "출퇴근용/O'Neil <b>상사</b> \"방문\""}));
        QCOMPARE(Cells(rows[2]),
                 (QStringList{"종료", "2024-03-05 09:02:41", "경기도 성남시 분당구 판교역로 235"}));
        // The unticked track is left out; the next printed one is number 1.
        QCOMPARE(Cells(rows[3]).mid(0, 3), (QStringList{"1", "시작", "2024-03-05 11:00:00"}));
        QCOMPARE(Cells(rows[3]).at(5), QString());

        const QVariantList totals = tables[2].toList();
        QCOMPARE(Cells(totals[0]), (QStringList{"총 주행거리(Km)", "15.50"}));
        QCOMPARE(Cells(totals[1]), (QStringList{"평균 연비(Km/L)", "12.50"}));
        QCOMPARE(Cells(totals[2]), (QStringList{"리터당 금액(KRW)", "1600"}));
        QCOMPARE(Cells(totals[3]), (QStringList{"청구금액(KRW)", "1984.00"}));
        // No markup from the texts made it into the page.
        QCOMPARE(Query(QStringLiteral("document.querySelectorAll('#list_ctrl b').length")).toInt(),
                 0);
        QCOMPARE(Query(QStringLiteral("getComputedStyle(document.body).width")).toString(),
                 QStringLiteral("900px"));
    }

    void aFailingCallDoesNotStopTheOthers() {
        dialog_->ExecuteScripts({"clear()", "no_such_function()", "name_table_list('1','x'",
                                 "name_table_list('7','이영희')", "end_table_list()",
                                 "fin_html()"});
        dialog_->ExecuteScript("");
        const QVariantList tables = Query(kTablesQuery).toList();
        QCOMPARE(tables.size(), 2);
        QCOMPARE(Cells(tables[0].toList()[1]), (QStringList{"이름 :", "이영희"}));
        QCOMPARE(tables[1].toList().size(), 1);  // the header row only
    }

    void eachFillReplacesTheReport() {
        std::vector<Track> none = ExampleTracks();
        for (Track& track : none) {
            track.selected = 0;
        }
        dialog_->FillReport(none, Settings());
        const QVariantList tables = Query(kTablesQuery).toList();
        QCOMPARE(tables.size(), 3);
        QCOMPARE(tables[1].toList().size(), 1);
        QCOMPARE(Cells(tables[2].toList()[0]), (QStringList{"총 주행거리(Km)", "0.00"}));
        QCOMPARE(Cells(tables[2].toList()[3]), (QStringList{"청구금액(KRW)", "0.00"}));
        dialog_->FillReport(ExampleTracks(), Settings());
    }

    // A renderer that died takes the report with it: the page is loaded again
    // and shows the last fill, and calls made meanwhile run after it.
    void aPageWhoseRendererDiedIsLoadedAgainAndRefilled() {
        const QVariantList before = Query(kTablesQuery).toList();
        QCOMPARE(before.size(), 3);
        QSignalSpy loaded(dialog_.get(), &CDrivingRecordDlg::pageLoaded);
        QVERIFY2(testing::KillRenderer(*dialog_->view()), "the renderer could not be ended");
        QVERIFY(!dialog_->IsPageReady());
        QCOMPARE(Query(kTablesQuery).toList(), before);
        QVERIFY(dialog_->IsPageReady());
        QVERIFY(!loaded.isEmpty());
        QCOMPARE(loaded.last().first().toBool(), true);

        // Once more, with a call made before the new page is there: it runs
        // after the refill.
        QVERIFY2(testing::KillRenderer(*dialog_->view()), "the renderer could not be ended");
        dialog_->ExecuteScripts(
            {"clear()", "name_table_list('7','이영희')", "end_table_list()", "fin_html()"});
        const QVariantList after = Query(kTablesQuery).toList();
        QCOMPARE(after.size(), 2);
        QCOMPARE(Cells(after[0].toList()[1]), (QStringList{"이름 :", "이영희"}));
        dialog_->FillReport(ExampleTracks(), Settings());
        QCOMPARE(Query(kTablesQuery).toList(), before);
    }

    void savedPdfHoldsTheReport() {
        QTemporaryDir dir;
        // Through the button, with a name the dialog completes with ".pdf".
        dialog_->SetPdfPathChooser(
            [&](QWidget*) { return dir.filePath(QStringLiteral("운행기록")); });
        QSignalSpy saved(dialog_.get(), &CDrivingRecordDlg::pdfSaved);
        QTest::mouseClick(dialog_->pdfButton(), Qt::LeftButton);
        QVERIFY(saved.wait(60000));
        const QString path = dir.filePath(QStringLiteral("운행기록.pdf"));
        QCOMPARE(saved[0][0].toString(), path);
        QVERIFY(saved[0][1].toBool());
        const QString text = PdfText(path);
        QVERIFY2(text.contains(QStringLiteral("차량 운행 기록")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("김철수")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("15.50")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("1984.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("서울특별시")), qPrintable(text));
        QVERIFY(InkWithinMargins(path, dir.filePath(QStringLiteral("page"))));

        // A folder that does not exist: reported, nothing claimed.
        QSignalSpy failed(dialog_.get(), &CDrivingRecordDlg::pdfSaved);
        dialog_->WritePdf(dir.filePath(QStringLiteral("no/such/folder/a.pdf")));
        QVERIFY(failed.wait(60000));
        QVERIFY(!failed[0][1].toBool());
        QTRY_COMPARE(dialog_->findChildren<QMessageBox*>().size(), qsizetype(1));
        QCOMPARE(dialog_->findChildren<QMessageBox*>()[0]->text(),
                 QStringLiteral("PDF 파일을 저장할 수 없습니다"));
        for (QWidget* box : dialog_->findChildren<QMessageBox*>()) {
            box->close();
        }
    }

    // "인쇄" runs the page's Print(), which asks for a printer and prints.
    void printButtonPrints() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("printed.pdf"));
        int asked = 0;
        dialog_->SetPrinterChooser([&](QPrinter& printer, QWidget*) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        QSignalSpy finished(dialog_.get(), &CDrivingRecordDlg::printFinished);
        QTest::mouseClick(dialog_->printButton(), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QCOMPARE(asked, 1);
        QVERIFY(finished[0][0].toBool());
        // The print path hands the printer page images, not text: the page
        // must carry the report's ink, whole and clear of the sheet's edges.
        QVERIFY(InkWithinMargins(path, dir.filePath(QStringLiteral("page"))));

        // Cancelled in the print dialog: nothing printed. A print chosen next
        // is then the only one to finish; a job started for the cancelled one
        // would finish first, or keep the next from being asked at all.
        dialog_->SetPrinterChooser([&](QPrinter&, QWidget*) {
            ++asked;
            return false;
        });
        QSignalSpy after(dialog_.get(), &CDrivingRecordDlg::printFinished);
        dialog_->Print();
        QTRY_COMPARE_WITH_TIMEOUT(asked, 2, 60000);
        const QString next = dir.filePath(QStringLiteral("next.pdf"));
        dialog_->SetPrinterChooser([&](QPrinter& printer, QWidget*) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(next);
            return true;
        });
        dialog_->Print();
        QVERIFY2(after.wait(60000), "the print after the cancelled one did not finish");
        QCOMPARE(asked, 3);
        QCOMPARE(after.size(), 1);
        QVERIFY(after[0][0].toBool());
        QVERIFY(QFile::exists(next));
    }

    void enterAndEscDoNotCloseAndClosingHides() {
        QPointer<CDrivingRecordDlg> dialog(dialog_.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(dialog, key);
            QVERIFY(dialog->isVisible());
        }
        dialog->close();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        // Shown again with the same page; nothing to load a second time.
        dialog->show();
        QVERIFY(dialog->IsPageReady());
        dialog->hide();
    }

    // A long report: every printed sheet keeps a margin on all sides, the
    // track table's header row comes again on each sheet, and no track is
    // split over two sheets.
    void longReportKeepsItsMarginsOnEverySheet() {
        std::vector<Track> tracks;
        for (int i = 0; i < 60; ++i) {
            tracks.push_back(
                MakeTrack("1.000 KM", true, "일반업무용", "방문", "2024-03-05 08:10:00"));
        }
        dialog_->FillReport(tracks, Settings());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        QSignalSpy saved(dialog_.get(), &CDrivingRecordDlg::pdfSaved);
        dialog_->WritePdf(path);
        QVERIFY(saved.wait(60000));
        QVERIFY(saved[0][1].toBool());
        const QVector<PdfPage> pages = PdfWords(path);
        QVERIFY(pages.size() >= 3);
        for (const PdfPage& page : pages) {
            QVERIFY(!page.words.isEmpty());
            QVERIFY2(page.words.contains(QStringLiteral("트랙")), "header row on every sheet");
            const QRectF inside = QRectF(QPointF(0, 0), page.size).adjusted(20, 20, -20, -20);
            QVERIFY2(inside.contains(page.inked), "text within the sheet's margins");
        }
        dialog_->FillReport(ExampleTracks(), Settings());
    }

    // The other record: chosen in the drop-down, filled before its page had
    // loaded, every text shown as typed.
    void vehicleLogPageHoldsTheLog() {
        dialog_->FillVehicleLog(ExampleVehicleLog());
        QCOMPARE(dialog_->recordChoice()->count(), 2);
        QCOMPARE(dialog_->recordChoice()->itemText(1), QStringLiteral("업무용승용차 운행기록부"));
        QWebEngineView* drivingView = dialog_->view();
        dialog_->recordChoice()->setCurrentIndex(1);
        emit dialog_->recordChoice()->activated(1);
        QCOMPARE(dialog_->record(), CDrivingRecordDlg::Record::VehicleLog);
        QVERIFY(dialog_->view() != drivingView);
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("업무용승용차 운행기록부 - 미리보기"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog_->IsPageReady(), 30000);

        const QVariantList tables = Query(kTablesQuery).toList();
        QCOMPARE(tables.size(), 3);
        const QVariantList head = tables[0].toList();
        QCOMPARE(Cells(head[0]),
                 (QStringList{"기간", "2024-05-13 ~ 2024-05-14", "법인명", "O'Brien & <i>Sons</i>",
                              "사업자등록번호", "123-45-67890"}));
        QCOMPARE(Cells(head[1]).mid(0, 4),
                 (QStringList{"차종", "쏘나타", "자동차등록번호", "12가 3456"}));

        const QVariantList log = tables[1].toList();
        QCOMPARE(log.size(), 5);  // two header rows, two tracks, the totals
        QCOMPARE(Cells(log[0]),
                 (QStringList{"사용일자(요일)", "사용자", "주행 전 계기판의 거리(km)",
                              "주행 후 계기판의 거리(km)", "주행거리(km)", "업무용 사용거리(km)",
                              "비고"}));
        QCOMPARE(Cells(log[1]), (QStringList{"부서", "성명", "출·퇴근용", "일반 업무용"}));
        QCOMPARE(Cells(log[2]),
                 (QStringList{"2024-05-13(월)", "영업부", "김철수", "12345.6", "12358.0", "12.4",
                              "12.4", "",
                              "본사, \"A동\" <b>출근</b> (서울특별시 중구 세종대로 110 → "
                              "경기도 성남시 분당구 판교역로 235)"}));
        QCOMPARE(Cells(log[3]), (QStringList{"2024-05-14(화)", "영업부", "김철수", "12358.0",
                                             "12368.0", "10.0", "", "10.0", "O'Neil 상사"}));
        QCOMPARE(Cells(log[4]), (QStringList{"합계", "22.4", "12.4", "10.0", ""}));
        const QVariantList totals = tables[2].toList();
        QCOMPARE(Cells(totals[0]), (QStringList{"사업연도 총주행거리(km)", "22.4"}));
        QCOMPARE(Cells(totals[1]), (QStringList{"사업연도 업무용 사용거리(km)", "22.4"}));
        QCOMPARE(Cells(totals[2]), (QStringList{"업무사용비율(%)", "100.0"}));
        QCOMPARE(Query(QStringLiteral("document.querySelector('p.note').textContent")).toString(),
                 QString::fromUtf8(kVehicleLogNote.data(), int(kVehicleLogNote.size())));
        QCOMPARE(Query(QStringLiteral("document.querySelectorAll('#list_ctrl b, #list_ctrl i')"
                                      ".length"))
                     .toInt(),
                 0);
        // The driving record was left as it was.
        dialog_->ShowRecord(CDrivingRecordDlg::Record::DrivingRecord);
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("차량운행기록 - 미리보기"));
        QCOMPARE(Query(kTablesQuery).toList().size(), 3);
        QCOMPARE(Cells(Query(kTablesQuery).toList()[2].toList()[0]),
                 (QStringList{"총 주행거리(Km)", "15.50"}));
    }

    // "PDF로 저장" and "인쇄" give the log on A4 landscape sheets.
    void vehicleLogPrintsOnLandscapeSheets() {
        dialog_->ShowRecord(CDrivingRecordDlg::Record::VehicleLog);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.pdf"));
        QSignalSpy saved(dialog_.get(), &CDrivingRecordDlg::pdfSaved);
        dialog_->WritePdf(path);
        QVERIFY(saved.wait(60000));
        QVERIFY(saved[0][1].toBool());
        const QString text = PdfText(path);
        for (const char* word : {"업무용승용차 운행기록부", "12가 3456", "2024-05-13(월)",
                                 "12345.6", "O'Neil", "100.0", "ODOMETER_START"}) {
            QVERIFY2(text.contains(QString::fromUtf8(word)), qPrintable(text));
        }
        QVERIFY(!text.contains(QStringLiteral("마일리지")));
        const QVector<PdfPage> pages = PdfWords(path);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].size.width() > pages[0].size.height());
        QVERIFY(QRectF(QPointF(0, 0), pages[0].size)
                    .adjusted(20, 20, -20, -20)
                    .contains(pages[0].inked));

        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        bool landscape = false;
        dialog_->SetPrinterChooser([&](QPrinter& printer, QWidget*) {
            landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        });
        QSignalSpy finished(dialog_.get(), &CDrivingRecordDlg::printFinished);
        QTest::mouseClick(dialog_->printButton(), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QVERIFY(finished[0][0].toBool());
        QVERIFY(landscape);
        const Ink ink = InkOnFirstPage(printed, dir.filePath(QStringLiteral("page")));
        QVERIFY(ink.page.width() > ink.page.height());
        QVERIFY(InkWithinMargins(printed, dir.filePath(QStringLiteral("page"))));
        dialog_->ShowRecord(CDrivingRecordDlg::Record::DrivingRecord);
    }

    void cleanupTestCase() { dialog_.reset(); }

private:
    // A page that never answers fails the test rather than passing for an
    // empty report.
    QVariant Query(const QString& expression) {
        // Shared with the callback, which may still come after a time-out.
        auto answer = std::make_shared<std::optional<QVariant>>();
        dialog_->Query(expression, [answer](const QVariant& value) { *answer = value; });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 20000)) {
            QTest::qFail(qPrintable(QStringLiteral("page did not answer %1").arg(expression)),
                         __FILE__, __LINE__);
            return {};
        }
        return answer->value();
    }
    static QStringList Cells(const QVariant& row) { return row.toStringList(); }

    std::unique_ptr<CDrivingRecordDlg> dialog_;
};

}  // namespace movra

MOVRA_GUI_TEST_MAIN(movra::CDrivingRecordDlgTest)
#include "CDrivingRecordDlgTest.moc"
