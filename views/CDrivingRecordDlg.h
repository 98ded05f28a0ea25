#pragma once

// "차량운행기록 - 미리보기": the driving record (mileage reimbursement report)
// of the ticked tracks, shown in the program's own report page
// (qrc:/report/movraviewer_report.htm) and filled by calling the page's
// functions. "인쇄" prints it through the print dialog; "PDF로 저장" writes it
// as a PDF file.
//
// Created once, hidden, by the main window; each print command calls
// FillReport and shows it (modeless). Closing only hides it; Enter and Esc do
// not close it. Script calls made before the page has loaded are held and run
// in order once it has.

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

class QPrinter;
class QPushButton;
class QWebEngineView;

namespace movra {

class CDrivingRecordDlg : public QDialog {
    Q_OBJECT

public:
    explicit CDrivingRecordDlg(QWidget* parent = nullptr);
    ~CDrivingRecordDlg() override;

    // Rebuilds the whole report from the ticked tracks and the settings.
    void FillReport(const std::vector<Track>& tracks, const SettingsRecord& settings);

    // Runs one call of the page; an empty text does nothing. A call the page
    // rejects is lost alone.
    void ExecuteScript(std::string_view script);
    void ExecuteScripts(const std::vector<std::string>& scripts);

    // Evaluates `expression` in the page after every call made so far (tests).
    void Query(const QString& expression, std::function<void(const QVariant&)> done);
    bool IsPageReady() const { return state_ == PageState::Ready; }
    bool HasPageFailed() const { return state_ == PageState::Failed; }

    // "인쇄": the page's Print(), which asks for a printer and prints.
    void Print();
    // "PDF로 저장": asks for a file name, then WritePdf.
    void SaveAsPdf();
    // Writes the report as PDF to `path` (replaced only once complete).
    void WritePdf(const QString& path);

    // How a printer is chosen (default: the print dialog); false cancels.
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
    void SetPrinterChooser(PrinterChooser chooser) { choosePrinter_ = std::move(chooser); }
    // How the PDF file is chosen (default: a save-file dialog); empty cancels.
    using PdfPathChooser = std::function<QString(QWidget* parent)>;
    void SetPdfPathChooser(PdfPathChooser chooser) { choosePdfPath_ = std::move(chooser); }

    QWebEngineView* view() const { return view_; }
    QPushButton* printButton() const { return printButton_; }
    QPushButton* pdfButton() const { return pdfButton_; }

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
    enum class PageState { Loading, Ready, Failed };

    struct Pending {
        QString script;
        std::function<void(const QVariant&)> done;
    };

    void OnLoadFinished(bool ok);
    void OnPrintRequested();
    void OnPrintFinished(bool ok);
    void Run(Pending pending);

    QWebEngineView* view_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* pdfButton_ = nullptr;
    PageState state_ = PageState::Loading;
    std::vector<Pending> pending_;
    std::unique_ptr<QPrinter> printer_;
    bool printing_ = false;
    bool savingPdf_ = false;
    PrinterChooser choosePrinter_;
    PdfPathChooser choosePdfPath_;
};

}  // namespace movra
