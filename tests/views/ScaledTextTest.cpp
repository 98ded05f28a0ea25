// Every fixed text of the window and its dialogs is readable whole on this
// platform's fonts: at the default size and at 1.5 and 2 times that size, with
// the screen scaled by 2 (QT_SCALE_FACTOR) as on a high-density display. A
// column is at least as wide as its header, each ITEM of the item list fits
// its column, and no label, button or group title is cut.

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

#include "GuiTestSupport.h"
#include "views/CAboutDlg.h"
#include "views/CComboListCtrl.h"
#include "views/CInfoDlg.h"
#include "views/CLogFileListDlg.h"
#include "views/CMovraViewerDlg.h"
#include "views/CProgressDlg.h"
#include "views/CSettingDlg.h"
#include "views/CTrackListDlg.h"
#include "views/CWaitDlg.h"

using namespace movra;

namespace {

QString Name(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()),
             widget->objectName().isEmpty() ? widget->window()->windowTitle()
                                            : widget->objectName());
}

// What of `root` shows less than its whole text; `looked` counts the texts
// looked at (a check that saw nothing proves nothing).
QStringList CutTexts(QWidget* root, int* looked = nullptr) {
    QStringList cut;
    int seen = 0;
    for (QHeaderView* header : root->findChildren<QHeaderView*>()) {
        if (!header->isVisible() || header->orientation() != Qt::Horizontal) {
            continue;
        }
        for (int section = 0; section < header->count(); ++section) {
            ++seen;
            if (!header->isSectionHidden(section) &&
                header->sectionSize(section) < header->sectionSizeHint(section)) {
                cut << QStringLiteral("%1 column %2 \"%3\": %4 < %5")
                           .arg(Name(header))
                           .arg(section)
                           .arg(header->model()->headerData(section, Qt::Horizontal).toString())
                           .arg(header->sectionSize(section))
                           .arg(header->sectionSizeHint(section));
            }
        }
    }
    // Lists without a header (the item list): each text fits its column and row.
    for (QTableWidget* table : root->findChildren<QTableWidget*>()) {
        if (!table->isVisible() || table->horizontalHeader()->isVisible()) {
            continue;
        }
        const QAbstractItemView* view = table;
        for (int column = 0; column + 1 < table->columnCount(); ++column) {
            // (The last column takes what is left, for values of any length.)
            if (table->columnWidth(column) < view->sizeHintForColumn(column)) {
                cut << QStringLiteral("%1 column %2: %3 < %4")
                           .arg(Name(table))
                           .arg(column)
                           .arg(table->columnWidth(column))
                           .arg(view->sizeHintForColumn(column));
            }
        }
        for (int row = 0; row < table->rowCount(); ++row) {
            ++seen;
            if (table->rowHeight(row) < table->fontMetrics().height()) {
                cut << QStringLiteral("%1 row %2 is %3 high")
                           .arg(Name(table))
                           .arg(row)
                           .arg(table->rowHeight(row));
            }
        }
    }
    auto check = [&](QWidget* widget, const QString& text) {
        if (!widget->isVisible() || text.isEmpty()) {
            return;
        }
        ++seen;
        const QSize need = widget->minimumSizeHint();
        const auto* label = qobject_cast<QLabel*>(widget);
        const int needHeight =
            label && label->wordWrap() ? label->heightForWidth(label->width()) : need.height();
        const int needWidth = label && label->wordWrap() ? 0 : need.width();
        if (widget->width() < needWidth || widget->height() < needHeight) {
            cut << QStringLiteral("%1 \"%2\": %3x%4 < %5x%6")
                       .arg(Name(widget), text)
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(needWidth)
                       .arg(needHeight);
        }
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        check(label, label->text());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        check(button, button->text());
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        check(group, group->title());
    }
    if (looked) {
        *looked = seen;
    }
    return cut;
}

Track ShortTrack(int n) {
    // Short cell texts: the headers, not the contents, decide the widths.
    Track track;
    track.name = std::to_string(n);
    track.usage = "";
    track.purpose = "";
    track.duration = "1";
    track.distance = "1";
    track.startTime = "1";
    track.endTime = "1";
    track.startPosition = "1";
    track.endPosition = "1";
    track.startAddress = "1";
    track.endAddress = "1";
    track.color = 0xFF;
    return track;
}

}  // namespace

class ScaledTextTest : public QObject {
    Q_OBJECT

private:
    QFont defaultFont_;

private slots:
    void initTestCase() {
        defaultFont_ = QApplication::font();
        QVERIFY(qFuzzyCompare(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0));
    }
    void cleanup() { QApplication::setFont(defaultFont_); }

    void everyFixedTextIsWhole_data() {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("default font") << 1.0;
        QTest::newRow("font 1.5 times") << 1.5;
        QTest::newRow("font 2 times") << 2.0;
    }
    void everyFixedTextIsWhole() {
        QFETCH(double, fontScale);
        QFont font = defaultFont_;
        font.setPointSizeF(defaultFont_.pointSizeF() * fontScale);
        QApplication::setFont(font);

        CMovraViewerDlg window;
        window.SetMessageResponder([](auto&&...) { return MessageAnswer::No; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The panel before anything is read, then with short tracks in it.
        int looked = 0;
        QStringList cut = CutTexts(window.infoPanel(), &looked);
        QVERIFY(looked >= CInfoDlg::kColumnCount + CInfoDlg::kItemRowCount);
        window.infoPanel()->FillTrackList({ShortTrack(1), ShortTrack(2)});
        cut << CutTexts(window.infoPanel());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));

        // The dialogs, as the window shows them.
        window.logFileList()->FillFromHistories({TrackHistory{}, TrackHistory{}});
        window.trackListDialog()->FillFromTracks({ShortTrack(1)});
        window.waitDialog()->SetText(std::string_view("주소 변환 중입니다"));
        CSettingDlg settings(&window);
        CAboutDlg about(&window);
        for (QWidget* dialog : std::initializer_list<QWidget*>{
                 window.logFileList(), window.trackListDialog(), window.progressDialog(),
                 window.waitDialog(), &settings, &about}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            cut << CutTexts(dialog, &looked);
            QVERIFY2(looked > 0, qPrintable(Name(dialog)));
            dialog->hide();
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv) {
    // A high-density screen: every size in device pixels doubles.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        qputenv("QT_SCALE_FACTOR", "2");
    }
    movra::testing::PrepareEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ScaledTextTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScaledTextTest.moc"
