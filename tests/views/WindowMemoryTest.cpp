// What the user makes of the main window is there again on the next start:
// its size, the border between map and panel dragged to another place, and a
// column of the track list widened by hand (which a new fill keeps).

#include <QHeaderView>
#include <QSettings>
#include <QtTest>

#include "GuiTestSupport.h"
#include "views/CComboListCtrl.h"
#include "views/CInfoDlg.h"
#include "views/CMapDlg.h"
#include "views/CMovraViewerDlg.h"
#include "views/SplitHandle.h"

using namespace movra;

namespace {

Track OneTrack() {
    Track track;
    track.name = "Track2024/05/01_08:00";
    track.purpose = "a purpose long enough to make its column wide when the list fits it";
    track.color = 0xFF;
    return track;
}

void DragHandle(SplitHandle* handle, int toX) {
    const QPoint grab(SplitHandle::kWidth / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(handle->mapFromParent(QPoint(toX, grab.y()))),
                     handle->mapToGlobal(handle->mapFromParent(QPoint(toX, grab.y()))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier,
                        handle->mapFromParent(QPoint(toX, grab.y())));
}

}  // namespace

class WindowMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QSettings(QStringLiteral("MOVRAWORKS"), QStringLiteral("MovraViewer")).remove("Window");
    }

    void theWindowComesBackAsTheUserLeftIt() {
        QSize size;
        {
            CMovraViewerDlg window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QWidget* client = window.centralWidget();
            window.resize(1000 + (window.width() - client->width()), 640);
            QTRY_COMPARE(client->width(), 1000);
            size = window.size();

            DragHandle(window.splitHandle(), 500);
            QCOMPARE(window.mapView()->geometry().width(), 500);
            QCOMPARE(window.infoPanel()->geometry(), QRect(500, 0, 500, client->height()));
            // The user widens the purpose column.
            window.infoPanel()->trackList()->horizontalHeader()->resizeSection(
                CInfoDlg::kPurposeColumn, 222);
            QVERIFY(window.close());
        }

        CMovraViewerDlg again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), size);
        QWidget* client = again.centralWidget();
        QVERIFY(again.mapShare().has_value());
        QTRY_COMPARE(again.mapView()->width(), client->width() / 2);
        QCOMPARE(again.infoPanel()->x(), client->width() / 2);
        // A fill fits the columns to their rows, but not the one set by hand.
        again.infoPanel()->FillTrackList({OneTrack()});
        CComboListCtrl* list = again.infoPanel()->trackList();
        QCOMPARE(list->columnWidth(CInfoDlg::kPurposeColumn), 222);
        QVERIFY(list->columnWidth(2) > 40);

        // Enlarged, the map covers the border too; a double click on the
        // border puts it back at two thirds.
        again.action(CMovraViewerDlg::kCmdMapBigger)->trigger();
        QVERIFY(!again.splitHandle()->isVisible());
        again.action(CMovraViewerDlg::kCmdMapSmaller)->trigger();
        QVERIFY(again.splitHandle()->isVisible());
        QTest::mouseDClick(again.splitHandle(), Qt::LeftButton);
        QVERIFY(!again.mapShare().has_value());
        QCOMPARE(again.mapView()->width(), (2 * client->width()) / 3);
    }

    void aBorderDraggedToTheEdgeLeavesBothSidesInSight() {
        CMovraViewerDlg window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int w = window.centralWidget()->width();
        DragHandle(window.splitHandle(), w + 50);
        QVERIFY(window.infoPanel()->width() >= w / 10);
        DragHandle(window.splitHandle(), -50);
        QVERIFY(window.mapView()->width() >= w / 10);
    }
};

MOVRA_GUI_TEST_MAIN(WindowMemoryTest)
#include "WindowMemoryTest.moc"
