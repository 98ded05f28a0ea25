// The file loaders on their own, with a recording host: a file's load with its
// wait window and progress, a logger drive's files read one after the other
// with the ones not read in full named, and loaders gone before their reports.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/FileLoaders.h"
#include "tests/app/ControllerFakes.h"

namespace movra {
namespace {

using namespace movra::testing;

// Records every callback for the tests; OnDriveFilesLoaded overwrites instead of appending, and
// driveDone starts at -1 so a test can tell it was never called.
class RecordingHost : public FileLoaders::Host {
public:
    void OnFileLoaded(LoadResult result, bool waitShown) override {
        loaded.push_back(std::move(result));
        waits.push_back(waitShown);
    }
    void OnDriveFileRead(Track track) override { driveTracks.push_back(std::move(track)); }
    void OnDriveFilesLoaded(const std::vector<std::string>& found, int tracksRead) override {
        problems = found;
        driveDone = tracksRead;
    }

    std::vector<LoadResult> loaded;
    std::vector<bool> waits;
    std::vector<Track> driveTracks;
    std::vector<std::string> problems;
    int driveDone = -1;
};

// Wraps the given trkpt elements in a single track segment of a minimal GPX document.
std::string Gpx(const std::string& points) {
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>" + points +
           "</trkseg></trk></gpx>";
}

class FileLoadersTest : public ::testing::Test {
protected:
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any load reads it.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = scratch.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    ScopedTimeZone zone{"UTC"};
    ScratchDir scratch;
    Journal journal;
    RecordingUi ui{journal};
    QueuedWorkers workers;
    TableAddresses addresses;
    SharedProgress progress{ui};
    RecordingHost host;
    // Declared last so that every service it is given is constructed before it.
    FileLoaders loaders{FileLoaders::Services{workers, progress, ui, &addresses}, host};
};

TEST_F(FileLoadersTest, AFileIsReadOnAWorkerUnderTheWaitWindow) {
    const std::string path =
        Write("a.gpx", Gpx("<trkpt lat=\"37.5\" lon=\"127\"/><trkpt lat=\"37.6\" lon=\"127.1\"/>"));
    // With true, the wait window's text, centering and showing are journaled before the worker
    // runs, and the host is later told it was shown.
    loaders.LoadFile(path, true);
    EXPECT_TRUE(loaders.running());
    EXPECT_FALSE(loaders.readingDrive());
    workers.RunAll();
    EXPECT_FALSE(loaders.running());
    ASSERT_EQ(host.loaded.size(), 1u);
    EXPECT_EQ(host.loaded[0].status, LoadStatus::Ok);
    ASSERT_EQ(host.loaded[0].tracks.size(), 1u);
    // The start address is the table's text for the first point, with coordinates to three
    // decimals.
    EXPECT_EQ(host.loaded[0].tracks[0].startAddress, "addr 37.500,127.000");
    EXPECT_EQ(host.waits, (std::vector<bool>{true}));
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[0], "wait.text 로그 파일을 추출중입니다.\n잠시만 기다려주세요.");
    EXPECT_EQ(journal[1], "wait.center");
    EXPECT_EQ(journal[2], "wait.show");

    // A file that is not there never put the wait window up.
    loaders.LoadFile(scratch.File("missing.dat"), false);
    workers.RunAll();
    ASSERT_EQ(host.loaded.size(), 2u);
    EXPECT_EQ(host.loaded[1].status, LoadStatus::OpenFailed);
    EXPECT_EQ(host.waits.back(), false);
}

// Three files, one readable, one not XML and one cut off in the middle of its second point; every
// file is tried, the cut one still yields the points before the damage, and the problems name the
// two bad files in order.
TEST_F(FileLoadersTest, EveryDriveFileIsTriedAndTheDamagedOnesAreNamed) {
    const std::vector<LogFileEntry> files = {
        {Write("1.gpx", Gpx("<trkpt lat=\"37.5\" lon=\"127\"/>")), 0},
        {Write("2.gpx", "not xml at all"), 0},
        // Cut inside its second point.
        {Write("3.gpx",
               "<gpx><trk><trkseg><trkpt lat=\"36.5\" lon=\"127\"/><trkpt lat=\"36.6\" lon="),
         0},
    };
    loaders.ReadDriveFiles(files);
    EXPECT_TRUE(loaders.readingDrive());
    EXPECT_TRUE(ui.progressShown);
    workers.RunAll();
    EXPECT_FALSE(loaders.running());
    EXPECT_FALSE(ui.progressShown);
    EXPECT_FALSE(ui.waitShown);
    ASSERT_EQ(host.driveTracks.size(), 2u);  // the first whole, the third up to its damage
    EXPECT_EQ(host.driveTracks[0].startAddress, "addr 37.500,127.000");
    EXPECT_EQ(host.driveDone, 2);
    ASSERT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(host.problems[0], files[1].path + ": 로그파일을 열 수 없습니다");
    EXPECT_EQ(host.problems[1],
              files[2].path + ": 로그파일이 손상되어 트랙 포인트 1개만 불러왔습니다.");
    // The overall and address bars count the files as they are done.
    for (const char* line : {"progress.overall.pos 3", "progress.address.pos 3"}) {
        EXPECT_NE(std::find(journal.begin(), journal.end(), line), journal.end()) << line;
    }
}

// Each call's job is run, but its report stays queued until after the loaders are destroyed;
// RunAll must then deliver nothing to the host and write nothing to the journal.
TEST_F(FileLoadersTest, LoadersGoneBeforeTheirReportsReportNothing) {
    RecordingHost other;
    {
        FileLoaders gone{FileLoaders::Services{workers, progress, ui, nullptr}, other};
        gone.LoadFile(Write("b.gpx", Gpx("<trkpt lat=\"37.5\" lon=\"127\"/>")), true);
        gone.ReadDriveFiles({{scratch.File("b.gpx"), 0}});
        ASSERT_TRUE(workers.RunOneJob());
        ASSERT_TRUE(workers.RunOneJob());
    }
    journal.clear();
    workers.RunAll();
    EXPECT_TRUE(other.loaded.empty());
    EXPECT_TRUE(other.driveTracks.empty());
    EXPECT_EQ(other.driveDone, -1);
    EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace movra
