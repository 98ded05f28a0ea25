#include "views/CDrivingRecordDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/JsString.h"
#include "app/ReportCalls.h"
#include "app/VehicleLogCalls.h"
#include "base/Trace.h"
#include "views/DialogSupport.h"

static void InitReportResources() {
    Q_INIT_RESOURCE(report);
}

namespace movra {

namespace {

// The pages, captions and sheets of the two records, by Record.
struct RecordKind {
    const char* url;
    const char* choice;
    const char* caption;
    const char* document;
    QPageLayout::Orientation orientation;
};
const RecordKind kRecords[] = {
    {"qrc:/report/movraviewer_report.htm", "차량운행기록", "차량운행기록 - 미리보기",
     "차량운행기록", QPageLayout::Portrait},
    {"qrc:/report/movraviewer_vehicle_log.htm", "업무용승용차 운행기록부",
     "업무용승용차 운행기록부 - 미리보기", "업무용승용차 운행기록부", QPageLayout::Landscape},
};

const RecordKind& KindOf(CDrivingRecordDlg::Record record) {
    return kRecords[static_cast<int>(record)];
}

// Each call runs on its own: a call the page rejects (or one that is not even
// valid script) throws inside its eval and the calls after it still run.
std::string IsolatedCall(std::string_view call) {
    return "try{eval(" + JsQuoted(call) + ")}catch(e){}\n";
}

// Whole sheets: the report page keeps its own margins when printed (the web
// view places its page images on the printer as whole sheets). A4, portrait
// for the driving record, landscape for the wide vehicle log.
QPageLayout ReportPageLayout(CDrivingRecordDlg::Record record) {
    return QPageLayout(QPageSize(QPageSize::A4), KindOf(record).orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

}  // namespace

CDrivingRecordDlg::CDrivingRecordDlg(QWidget* parent) : QDialog(parent) {
    InitReportResources();
    setWindowTitle(QString::fromUtf8(KindOf(record_).caption));
    setModal(false);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    printButton_ = new QPushButton(QStringLiteral("인쇄"), this);
    pdfButton_ = new QPushButton(QStringLiteral("PDF로 저장"), this);
    // Enter must not press a button behind the user's back.
    for (QPushButton* button : {printButton_, pdfButton_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(printButton_, &QPushButton::clicked, this, &CDrivingRecordDlg::Print);
    connect(pdfButton_, &QPushButton::clicked, this, &CDrivingRecordDlg::SaveAsPdf);

    recordChoice_ = new QComboBox(this);
    for (const RecordKind& kind : kRecords) {
        recordChoice_->addItem(QString::fromUtf8(kind.choice));
    }
    connect(recordChoice_, &QComboBox::activated, this,
            [this](int index) { ShowRecord(static_cast<Record>(index)); });

    // Each record has a page (and a view) of its own, loaded once: switching
    // between them neither reloads a page nor loses what it was filled with.
    stack_ = new QStackedWidget(this);
    for (Page& page : pages_) {
        page.view = new QWebEngineView(this);
        QWebEngineView* view = page.view;
        view->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        page.calls = new PageCallQueue(view, "report", this);
        connect(page.calls, &PageCallQueue::pageLoaded, this, &CDrivingRecordDlg::pageLoaded);
        connect(view, &QWebEngineView::printRequested, this,
                [this, view] { OnPrintRequested(view); });
        connect(view, &QWebEngineView::printFinished, this, &CDrivingRecordDlg::OnPrintFinished);
        stack_->addWidget(view);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printButton_);
    buttons->addWidget(pdfButton_);
    buttons->addWidget(recordChoice_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(stack_, 1);

    resize(DialogUnitsToPixels(this, 397, 355));
    for (const Page& page : pages_) {
        page.calls->Load(QUrl(QString::fromUtf8(kRecords[&page - pages_].url)));
    }
}

CDrivingRecordDlg::~CDrivingRecordDlg() = default;

void CDrivingRecordDlg::FillReport(const std::vector<Track>& tracks,
                                   const SettingsRecord& settings) {
    RunScripts(PageOf(Record::DrivingRecord), FillReportCalls(tracks, settings), true);
}

void CDrivingRecordDlg::FillVehicleLog(const VehicleLog& log) {
    RunScripts(PageOf(Record::VehicleLog), VehicleLogCalls(log), true);
}

void CDrivingRecordDlg::ShowRecord(Record record) {
    record_ = record;
    recordChoice_->setCurrentIndex(static_cast<int>(record));
    stack_->setCurrentWidget(Current().view);
    setWindowTitle(QString::fromUtf8(KindOf(record).caption));
}

void CDrivingRecordDlg::ExecuteScript(std::string_view script) {
    if (script.empty()) {
        return;
    }
    Run(Current(), PageCallQueue::Call{IsolatedCall(script), nullptr});
}

void CDrivingRecordDlg::ExecuteScripts(const std::vector<std::string>& scripts) {
    RunScripts(Current(), scripts, false);
}

void CDrivingRecordDlg::RunScripts(Page& page, const std::vector<std::string>& scripts, bool fill) {
    // One run for the whole batch: the report changes at once, not row by row.
    std::string batch;
    for (const std::string& script : scripts) {
        if (!script.empty()) {
            batch += IsolatedCall(script);
        }
    }
    if (batch.empty()) {
        return;
    }
    if (fill) {
        page.calls->AddContent(std::move(batch));
        page.calls->Send();
    } else {
        Run(page, PageCallQueue::Call{std::move(batch), nullptr});
    }
}

void CDrivingRecordDlg::Query(const QString& expression,
                              std::function<void(const QVariant&)> done) {
    Run(Current(), PageCallQueue::Call{expression.toStdString(), std::move(done)});
}

void CDrivingRecordDlg::Run(Page& page, PageCallQueue::Call call) {
    page.calls->Add(std::move(call));
    page.calls->Send();
}

void CDrivingRecordDlg::Print() {
    ExecuteScript(kReportPrintCall);
}

void CDrivingRecordDlg::OnPrintRequested(QWebEngineView* view) {
    if (printing_) {
        return;  // one print job at a time; the printer must outlive its job
    }
    const Record record =
        view == PageOf(Record::VehicleLog).view ? Record::VehicleLog : Record::DrivingRecord;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(ReportPageLayout(record));
    printer->setDocName(QString::fromUtf8(KindOf(record).document));
    const bool chosen = choosePrinter_ ? choosePrinter_(*printer, this) : [&] {
        QPrintDialog dialog(printer.get(), this);
        dialog.setWindowTitle(QStringLiteral("인쇄"));
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen) {
        return;
    }
    printer_ = std::move(printer);
    // The web view draws each page image from the painter's origin at the
    // size of a whole sheet: that origin must be the sheet's corner, or the
    // page slides by the printer's margins and loses its right edge. The page
    // brings its own margins (see the report page's print styles).
    printer_->setFullPage(true);
    printing_ = true;
    view->print(printer_.get());
}

void CDrivingRecordDlg::OnPrintFinished(bool ok) {
    printing_ = false;
    printer_.reset();
    if (!ok) {
        trace("report: printing failed\r\n");
    }
    emit printFinished(ok);
}

void CDrivingRecordDlg::SaveAsPdf() {
    QString path;
    if (choosePdfPath_) {
        path = choosePdfPath_(this);
    } else {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("PDF로 저장"), QString(),
                                            QStringLiteral("PDF (*.pdf)"));
    }
    if (path.isEmpty()) {
        return;
    }
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
    }
    WritePdf(path);
}

void CDrivingRecordDlg::WritePdf(const QString& path) {
    if (savingPdf_) {
        return;
    }
    savingPdf_ = true;
    QPointer<CDrivingRecordDlg> self(this);
    // The PDF comes back as bytes and is written through a temporary file, so
    // a failed save never leaves half a file where an older one was.
    auto write = [self, path](const QByteArray& pdf) {
        if (!self) {
            return;
        }
        self->savingPdf_ = false;
        bool ok = !pdf.isEmpty();
        if (ok) {
            QSaveFile file(path);
            ok = file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit();
        }
        if (!ok) {
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("PDF로 저장"),
                                        QStringLiteral("PDF 파일을 저장할 수 없습니다"),
                                        QMessageBox::Ok, self);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        emit self->pdfSaved(path, ok);
    };
    // Held like a script call until the page has loaded, so a report filled
    // and saved at once still holds its rows. The record is the one shown
    // now, even if the choice changes while the page loads.
    const Record record = record_;
    Run(Current(), PageCallQueue::Call{"0", [self, write, record](const QVariant&) {
                                           if (!self) {
                                               return;
                                           }
                                           Page& page = self->PageOf(record);
                                           if (!page.calls->IsReady()) {
                                               write(QByteArray());
                                               return;
                                           }
                                           page.view->page()->printToPdf(write,
                                                                         ReportPageLayout(record));
                                       }});
}

void CDrivingRecordDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // The preview stays open; only its close box hides it.
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CDrivingRecordDlg::closeEvent(QCloseEvent* event) {
    hide();
    event->accept();
}

}  // namespace movra
