#include "views/CDrivingRecordDlg.h"

#include <QCloseEvent>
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
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/JsString.h"
#include "app/ReportCalls.h"
#include "protocol/Trace.h"
#include "views/DialogSupport.h"

static void InitReportResources() {
    Q_INIT_RESOURCE(report);
}

namespace movra {

namespace {

const QUrl kReportPageUrl(QStringLiteral("qrc:/report/movraviewer_report.htm"));

// Each call runs on its own: a call the page rejects (or one that is not even
// valid script) throws inside its eval and the calls after it still run.
QString IsolatedCall(std::string_view call) {
    return QStringLiteral("try{eval(") + QString::fromStdString(JsQuoted(call)) +
           QStringLiteral(")}catch(e){}\n");
}

// Whole sheets: the report page keeps its own margins when printed (the web
// view places its page images on the printer as whole sheets).
QPageLayout ReportPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

}  // namespace

CDrivingRecordDlg::CDrivingRecordDlg(QWidget* parent) : QDialog(parent) {
    InitReportResources();
    setWindowTitle(QStringLiteral("차량운행기록 - 미리보기"));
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

    view_ = new QWebEngineView(this);
    view_->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    connect(view_, &QWebEngineView::loadStarted, this, [this] { state_ = PageState::Loading; });
    connect(view_, &QWebEngineView::loadFinished, this, &CDrivingRecordDlg::OnLoadFinished);
    connect(view_, &QWebEngineView::printRequested, this, &CDrivingRecordDlg::OnPrintRequested);
    connect(view_, &QWebEngineView::printFinished, this, &CDrivingRecordDlg::OnPrintFinished);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printButton_);
    buttons->addWidget(pdfButton_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);

    resize(DialogUnitsToPixels(this, 397, 355));
    view_->load(kReportPageUrl);
}

CDrivingRecordDlg::~CDrivingRecordDlg() = default;

void CDrivingRecordDlg::FillReport(const std::vector<Track>& tracks,
                                   const SettingsRecord& settings) {
    ExecuteScripts(FillReportCalls(tracks, settings));
}

void CDrivingRecordDlg::ExecuteScript(std::string_view script) {
    if (script.empty()) {
        return;
    }
    Run(Pending{IsolatedCall(script), nullptr});
}

void CDrivingRecordDlg::ExecuteScripts(const std::vector<std::string>& scripts) {
    // One run for the whole batch: the report changes at once, not row by row.
    QString batch;
    for (const std::string& script : scripts) {
        if (!script.empty()) {
            batch += IsolatedCall(script);
        }
    }
    if (!batch.isEmpty()) {
        Run(Pending{batch, nullptr});
    }
}

void CDrivingRecordDlg::Query(const QString& expression,
                              std::function<void(const QVariant&)> done) {
    Run(Pending{expression, std::move(done)});
}

void CDrivingRecordDlg::Run(Pending pending) {
    if (state_ == PageState::Failed) {
        if (pending.done) {
            pending.done(QVariant());
        }
        return;
    }
    if (state_ == PageState::Loading) {
        pending_.push_back(std::move(pending));
        return;
    }
    if (pending.done) {
        view_->page()->runJavaScript(pending.script, std::move(pending.done));
    } else {
        view_->page()->runJavaScript(pending.script);
    }
}

void CDrivingRecordDlg::OnLoadFinished(bool ok) {
    state_ = ok ? PageState::Ready : PageState::Failed;
    if (!ok) {
        trace("report: the report page could not be loaded\r\n");
    }
    std::vector<Pending> held;
    held.swap(pending_);
    for (Pending& pending : held) {
        Run(std::move(pending));
    }
    emit pageLoaded(ok);
}

void CDrivingRecordDlg::Print() {
    ExecuteScript(kReportPrintCall);
}

void CDrivingRecordDlg::OnPrintRequested() {
    if (printing_) {
        return;  // one print job at a time; the printer must outlive its job
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(ReportPageLayout());
    printer->setDocName(QStringLiteral("차량운행기록"));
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
    view_->print(printer_.get());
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
    // and saved at once still holds its rows.
    Query(QStringLiteral("0"), [self, write](const QVariant&) {
        if (!self) {
            return;
        }
        if (self->state_ != PageState::Ready) {
            write(QByteArray());
            return;
        }
        self->view_->page()->printToPdf(write, ReportPageLayout());
    });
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
