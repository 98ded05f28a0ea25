/*
 * Checks ScanDriveTrackFolder, which appends one path-and-size entry for each file in a drive's
 * track folder and returns the list's new length. Subfolders, files outside that folder and a file
 * named exactly Thumbs.db are left out. Entries are expected in name order. A drive without the
 * folder, or a path that does not exist, adds nothing and leaves earlier entries in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FileTestSupport.h"
#include "tracks/DriveScan.h"

namespace movra {
namespace {

using testing_support::ScratchDir;
using testing_support::WriteBytes;

TEST(DriveScanTest, ListsTheLogFilesOfTheTrackFolderAndSkipsThumbsDb) {
    ScratchDir drive;
    const std::string folder = drive.File("track");
    std::filesystem::create_directory(folder);
    WriteBytes(folder + "/20240501.gpx", std::string(1234, 'x'));
    WriteBytes(folder + "/Thumbs.db", "cache");
    std::filesystem::create_directory(folder + "/sub");
    WriteBytes(drive.File("outside.gpx"), "not in the track folder");

    std::vector<LogFileEntry> files;
    EXPECT_EQ(ScanDriveTrackFolder(drive.path().string(), files), 1u);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, drive.path().string() + "/track/20240501.gpx");
    EXPECT_EQ(files[0].size, 1234u);

    // Only the exact name is skipped; a second drive appends behind the first.
    ScratchDir second;
    std::filesystem::create_directory(second.File("track"));
    WriteBytes(second.File("track/thumbs.db"), "");
    WriteBytes(second.File("track/b.gpx"), "b");
    WriteBytes(second.File("track/a.gpx"), "a");
    // Returns 4, the total length of the list: one entry from the first drive plus three from this
    // one. b.gpx is written before a.gpx yet is listed after it.
    EXPECT_EQ(ScanDriveTrackFolder(second.path().string(), files), 4u);
    EXPECT_EQ(files[1].path, second.path().string() + "/track/a.gpx");
    EXPECT_EQ(files[2].path, second.path().string() + "/track/b.gpx");
    EXPECT_EQ(files[3].path, second.path().string() + "/track/thumbs.db");
}

TEST(DriveScanTest, DriveWithoutTrackFolderAddsNothing) {
    ScratchDir drive;
    std::vector<LogFileEntry> files = {LogFileEntry{"kept", 1}};
    EXPECT_EQ(ScanDriveTrackFolder(drive.path().string(), files), 1u);
    EXPECT_EQ(ScanDriveTrackFolder(drive.File("no-such-drive"), files), 1u);
    EXPECT_EQ(files[0].path, "kept");
}

}  // namespace
}  // namespace movra
