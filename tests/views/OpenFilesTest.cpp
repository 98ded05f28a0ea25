// Files named on the command line ("open with" in the file manager): each is
// opened as the load command opens the file chosen in its dialog, one after
// another; the later ones join the first without a question, a file that
// cannot be opened is reported and the rest still open.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "app/Messages.h"
#include "tracks/GpxFile.h"
#include "tracks/LogFile.h"
#include "views/CComboListCtrl.h"
#include "views/CInfoDlg.h"
#include "views/CMovraViewerDlg.h"

using namespace movra;
using movra::testing::MapState;

namespace {

Track MakeTrack(const std::string& name, float lat, int points) {
    Track track;
    track.name = name;
    track.color = 0xFF;
    track.selected = 1;
    for (int i = 0; i < points; ++i) {
        TrackPoint point;
        point.time = 1715555400 + i * 5;
        point.lat = lat + 0.0005f * float(i);
        point.lon = 127.0f + 0.0005f * float(i);
        point.speed = 300;
        track.points.push_back(point);
    }
    return track;
}

}  // namespace

class OpenFilesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    QString Dat(const QString& name, const std::vector<Track>& tracks) {
        const QString path = dir_.filePath(name);
        SettingsRecord settings;
        settings.trackCutTime = 3600;
        return SaveLogFile(path.toStdString(), tracks, settings, false).ok ? path : QString();
    }

    QString Gpx(const QString& name, const std::vector<Track>& tracks) {
        const QString path = dir_.filePath(name);
        return WriteGpx(path.toStdString(), tracks, false).ok ? path : QString();
    }

private slots:
    void filesOpenOneAfterAnotherAndJoinTheFirst() {
        const QString dat = Dat("two.dat", {MakeTrack("A", 37.50f, 10), MakeTrack("B", 37.60f, 8)});
        const QString gpx = Gpx("one.gpx", {MakeTrack("C", 35.10f, 12)});
        QVERIFY(!dat.isEmpty() && !gpx.isEmpty());

        CMovraViewerDlg window;
        std::vector<std::string> messages;
        window.SetMessageResponder([&](const std::string& text, const std::string&, MessageIcon,
                                       MessageButtons) -> std::optional<MessageAnswer> {
            messages.push_back(text);
            return text == kConfirmClearText ? MessageAnswer::Yes : MessageAnswer::Ok;
        });
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy ended(&window, &CMovraViewerDlg::sessionEnded);

        // A file that is not there is reported; the others open all the same.
        window.OpenFiles({dat, dir_.filePath("missing.dat"), gpx});
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 30000);
        QCOMPARE(ended[0].first().toInt(), int(SessionOutcome::FilesLoaded));
        QCOMPARE(ended[1].first().toInt(), int(SessionOutcome::FileFailed));
        QCOMPARE(ended[2].first().toInt(), int(SessionOutcome::FilesLoaded));
        QCOMPARE(messages.size(), std::size_t(1));  // the missing file only
        QVERIFY(messages[0] != kConfirmClearText);

        const std::vector<Track>& tracks = window.controller().tracks();
        QCOMPARE(tracks.size(), std::size_t(3));
        QCOMPARE(tracks[0].points.size(), std::size_t(10));
        QCOMPARE(tracks[1].points.size(), std::size_t(8));
        QCOMPARE(tracks[2].points.size(), std::size_t(12));
        QCOMPARE(window.infoPanel()->trackList()->rowCount(), 3);
        QCOMPARE(MapState(*window.mapView()).value("paths").toList().size(), 3);
        QVERIFY(!window.HasUnsavedTracks());  // they are the user's files

        // Opened later, into a window with tracks: the load command's question.
        messages.clear();
        ended.clear();
        window.OpenFiles({gpx});
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
        QCOMPARE(messages, std::vector<std::string>{kConfirmClearText});
        QCOMPARE(window.controller().tracks().size(), std::size_t(1));  // answered Yes: replaced
    }

    // Files from a logger's drive made on Windows are often named in capitals.
    void filesNamedInCapitalsOpenAsNamed() {
        const QString dat = Dat("TRIP.DAT", {MakeTrack("A", 37.50f, 10)});
        const QString gpx = Gpx("TRACK.GPX", {MakeTrack("C", 35.10f, 12)});
        QVERIFY(!dat.isEmpty() && !gpx.isEmpty());

        CMovraViewerDlg window;
        std::vector<std::string> messages;
        window.SetMessageResponder([&](const std::string& text, const std::string&, MessageIcon,
                                       MessageButtons) -> std::optional<MessageAnswer> {
            messages.push_back(text);
            return MessageAnswer::Ok;
        });
        QSignalSpy ended(&window, &CMovraViewerDlg::sessionEnded);
        window.OpenFiles({dat, gpx});
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 30000);
        QCOMPARE(ended[0].first().toInt(), int(SessionOutcome::FilesLoaded));
        QCOMPARE(ended[1].first().toInt(), int(SessionOutcome::FilesLoaded));
        QVERIFY(messages.empty());
        QCOMPARE(window.controller().tracks().size(), std::size_t(2));
        QCOMPARE(window.controller().tracks()[1].points.size(), std::size_t(12));
    }
};

MOVRA_GUI_TEST_MAIN(OpenFilesTest)
#include "OpenFilesTest.moc"
