/*
 * Checks that SafeFile writes beside the target and replaces it only on Commit. An abandoned save
 * must leave the old file and no temporary file. WriteFileAtomically must fail with an error
 * naming the path when the target is a folder or its parent is missing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/FileTestSupport.h"
#include "base/SafeFile.h"

namespace movra {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

// Counts what is in a folder, so a leftover temporary file shows up as one entry too many.
std::size_t Entries(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(SafeFileTest, ReplacesTheTargetOnlyOnCommitAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const std::string target = dir.File("out.dat");
    WriteBytes(target, "old");
    // The permissions are set to an uncommon mix so the check after the commit can tell whether
    // they survived the replacement.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        SafeFile file(target);
        ASSERT_TRUE(file.ok()) << file.error();
        file.Write("new ");
        file.Write("contents");
        EXPECT_EQ(ReadBytes(target), "old");  // nothing visible before the commit
        // Two entries while writing: the old target and the temporary file in the same folder.
        EXPECT_EQ(Entries(dir.path()), 2u);
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadBytes(target), "new contents");
    EXPECT_EQ(Entries(dir.path()), 1u);
    // The file keeps the permissions it had.
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SafeFileTest, AbandonedOrFailedSavesKeepThePreviousFile) {
    ScratchDir dir;
    const std::string target = dir.File("out.dat");
    WriteBytes(target, "old");
    {
        SafeFile file(target);
        file.Write("half");
    }  // no commit: a save that stopped half-way
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(Entries(dir.path()), 1u);

    // A folder in the way cannot be replaced by a file.
    fs::create_directory(dir.File("folder"));
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir.File("folder"), "x", &error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
    // The two entries are out.dat and the folder, so the failed save left no temporary file
    // behind.
    EXPECT_EQ(Entries(dir.path()), 2u);

    EXPECT_FALSE(WriteFileAtomically(dir.File("missing/out.dat"), "x", &error));
    EXPECT_NE(error.find("missing/out.dat"), std::string::npos) << error;
    // The error carries the system's message as well as the path.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // The error pointer can be left out, and a file that did not exist yet is created.
    EXPECT_TRUE(WriteFileAtomically(dir.File("fresh.dat"), "made"));
    EXPECT_EQ(ReadBytes(dir.File("fresh.dat")), "made");
}

}  // namespace
}  // namespace movra
