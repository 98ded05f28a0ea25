// The progress and wait windows: counts, bars, and staying centred over the
// main window.

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "tests/views/GuiTestSupport.h"
#include "views/CProgressDlg.h"
#include "views/CWaitDlg.h"

namespace movra {

class ProgressWaitDlgTest : public QObject {
    Q_OBJECT

private slots:
    void countsAndBars() {
        CProgressDlg dialog;
        using R = CProgressDlg::Row;
        for (R row : {R::Overall, R::Item, R::Address}) {
            QCOMPARE(dialog.countText(row), QStringLiteral("0/0"));
            QCOMPARE(dialog.bar(row)->value(), 0);
        }
        QVERIFY(dialog.findChild<QLabel*>() != nullptr);

        // A range of 0: "0/0" and an empty bar, not a busy indicator.
        dialog.SetOverallRange(0);
        QCOMPARE(dialog.countText(R::Overall), QStringLiteral("0/0"));
        QVERIFY(dialog.bar(R::Overall)->maximum() > dialog.bar(R::Overall)->minimum());
        QCOMPARE(dialog.bar(R::Overall)->value(), 0);

        dialog.SetOverallRange(3);
        dialog.SetAddressRange(7);
        dialog.SetOverallPos(2);
        QCOMPARE(dialog.countText(R::Overall), QStringLiteral("2/3"));
        QCOMPARE(dialog.bar(R::Overall)->value(), 2);
        // Beyond the total: the numbers as they are, the bar full.
        dialog.SetOverallPos(5);
        QCOMPARE(dialog.countText(R::Overall), QStringLiteral("5/3"));
        QCOMPARE(dialog.bar(R::Overall)->value(), dialog.bar(R::Overall)->maximum());

        // The item range leaves the other rows alone.
        dialog.SetItemRange(40);
        QCOMPARE(dialog.countText(R::Item), QStringLiteral("0/40"));
        QCOMPARE(dialog.countText(R::Overall), QStringLiteral("5/3"));
        QCOMPARE(dialog.countText(R::Address), QStringLiteral("0/7"));
        dialog.SetItemPos(10);
        QCOMPARE(dialog.bar(R::Item)->value(), 10);

        // A range call empties its bar again.
        dialog.SetItemRange(20);
        QCOMPARE(dialog.bar(R::Item)->value(), 0);
        QCOMPARE(dialog.countText(R::Item), QStringLiteral("0/20"));

        // Hidden and shown again: the old counts and totals.
        dialog.SetAddressPos(4);
        dialog.show();
        dialog.hide();
        dialog.show();
        QCOMPARE(dialog.countText(R::Address), QStringLiteral("4/7"));
        QCOMPARE(dialog.total(R::Address), 7);
        // Passive: Esc does not close it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
    }

    void waitText() {
        CWaitDlg dialog;
        QCOMPARE(dialog.text(), QStringLiteral("로그파일을 추출 중입니다.\n0/0"));
        dialog.SetText(std::string_view("로그 파일을 추출중입니다.\n12/345"));
        QCOMPARE(dialog.text(), QStringLiteral("로그 파일을 추출중입니다.\n12/345"));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
    }

    // Both windows sit centred over the main window and follow it.
    void centredOverTheMainWindowAndFollowingIt() {
        QWidget main;
        main.setGeometry(100, 120, 900, 600);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        CProgressDlg progress(&main);
        CWaitDlg wait(&main);
        progress.show();
        wait.show();
        for (QWidget* dialog : {static_cast<QWidget*>(&progress), static_cast<QWidget*>(&wait)}) {
            QVERIFY(dialog->isWindow());
            QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowTitleHint) ||
                    dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY((dialog->frameGeometry().center() - main.frameGeometry().center())
                        .manhattanLength() <= 2);
        }
        main.move(300, 200);
        QTRY_VERIFY(
            (progress.frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <=
            2);
        QTRY_VERIFY(
            (wait.frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 2);
    }
};

}  // namespace movra

MOVRA_GUI_TEST_MAIN(movra::ProgressWaitDlgTest)
#include "ProgressWaitDlgTest.moc"
