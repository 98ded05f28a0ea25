#pragma once

// "차량운행기록 - 미리보기": the driving record (mileage reimbursement report)
// of the ticked tracks, shown in the program's own report page
// (qrc:/report/movraviewer_report.htm) and filled by calling the page's
// functions. Beside it, chosen in the window's drop-down, the business-vehicle
// log (업무용승용차 운행기록부) in a page of its own
// (qrc:/report/movraviewer_vehicle_log.htm), printed on landscape sheets.
// "인쇄" prints the record shown through the print dialog; "PDF로 저장" writes
// it as a PDF file.
//
// Created once, hidden, by the main window; each print command calls
// FillReport and FillVehicleLog and shows it (modeless). Closing only hides
// it; Enter and Esc do not close it. Script calls made before a page has
// loaded are held and run in order once it has (PageCallQueue, as for the
// map); a page whose renderer died is loaded again and filled as it was.

#include <QDialog>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"
#include "tracks/VehicleLog.h"
#include "views/PageCallQueue.h"

class QComboBox;
class QPrinter;
class QPushButton;
class QStackedWidget;
class QWebEngineView;

namespace movra {

class CDrivingRecordDlg : public QDialog {
    Q_OBJECT

public:
    // The two records, in the order of the drop-down.
    enum class Record { DrivingRecord = 0, VehicleLog = 1 };

    explicit CDrivingRecordDlg(QWidget* parent = nullptr);
    ~CDrivingRecordDlg() override;

    // Rebuilds the whole driving record from the ticked tracks and the settings.
    void FillReport(const std::vector<Track>& tracks, const SettingsRecord& settings);
    // Rebuilds the whole business-vehicle log.
    void FillVehicleLog(const VehicleLog& log);

    // The record shown (and printed, and saved as PDF); the drop-down's choice.
    void ShowRecord(Record record);
    Record record() const { return record_; }

    // Runs one call of the page shown; an empty text does nothing. A call the
    // page rejects is lost alone.
    void ExecuteScript(std::string_view script);
    void ExecuteScripts(const std::vector<std::string>& scripts);

    // Evaluates `expression` in the page shown after every call made so far
    // (tests).
    void Query(const QString& expression, std::function<void(const QVariant&)> done);
    bool IsPageReady() const { return Current().calls->IsReady(); }
    bool HasPageFailed() const { return Current().calls->HasFailed(); }

    // "인쇄": the shown page's Print(), which asks for a printer and prints.
    void Print();
    // "PDF로 저장": asks for a file name, then WritePdf.
    void SaveAsPdf();
    // Writes the record shown as PDF to `path` (replaced only once complete).
    void WritePdf(const QString& path);

    // How a printer is chosen (default: the print dialog); false cancels.
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
    void SetPrinterChooser(PrinterChooser chooser) { choosePrinter_ = std::move(chooser); }
    // How the PDF file is chosen (default: a save-file dialog); empty cancels.
    using PdfPathChooser = std::function<QString(QWidget* parent)>;
    void SetPdfPathChooser(PdfPathChooser chooser) { choosePdfPath_ = std::move(chooser); }

    // The page shown.
    QWebEngineView* view() const { return Current().view; }
    QPushButton* printButton() const { return printButton_; }
    QPushButton* pdfButton() const { return pdfButton_; }
    QComboBox* recordChoice() const { return recordChoice_; }

signals:
    void pageLoaded(bool ok);
    // A print job has ended (false: failed or nothing printed).
    void printFinished(bool ok);
    // A PDF has been written to `path`, or could not be.
    void pdfSaved(const QString& path, bool ok);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // One report page in its own view and the calls held for it.
    struct Page {
        QWebEngineView* view = nullptr;
        PageCallQueue* calls = nullptr;
    };

    Page& PageOf(Record record) { return pages_[static_cast<int>(record)]; }
    Page& Current() { return PageOf(record_); }
    const Page& Current() const { return pages_[static_cast<int>(record_)]; }
    void OnPrintRequested(QWebEngineView* view);
    void OnPrintFinished(bool ok);
    void Run(Page& page, PageCallQueue::Call call);
    // `fill`: the calls rebuild the whole page (run again after a reload).
    void RunScripts(Page& page, const std::vector<std::string>& scripts, bool fill);

    Page pages_[2];
    Record record_ = Record::DrivingRecord;
    QStackedWidget* stack_ = nullptr;
    QComboBox* recordChoice_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* pdfButton_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    bool printing_ = false;
    bool savingPdf_ = false;
    PrinterChooser choosePrinter_;
    PdfPathChooser choosePdfPath_;
};

}  // namespace movra
