/*
 * Checks the order in which LibraryFilePath picks the library file. An environment path wins, then
 * the setting, where a relative setting is joined to the config folder. Next comes an absolute
 * XDG_DATA_HOME, then HOME's .local/share, and last a relative folder when nothing is known. The
 * five LibraryLocation fields read, by position, as environment, setting, config folder,
 * XDG_DATA_HOME and HOME.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/LibraryPath.h"

namespace movra {
namespace {

TEST(LibraryPathTest, EnvironmentThenSettingThenTheDataFolder) {
    struct Case {
        const char* what;
        LibraryLocation where;
        const char* path;
    };
    const Case cases[] = {
        {"the environment wins",
         {"/env/lib.sqlite", "/set/lib.sqlite", "/cfg", "/xdg", "/home/u"},
         "/env/lib.sqlite"},
        {"then the setting", {"", "/set/lib.sqlite", "/cfg", "/xdg", "/home/u"}, "/set/lib.sqlite"},
        {"a relative setting is beside Setting.ini",
         {"", "trips/lib.sqlite", "/cfg", "/xdg", "/home/u"},
         "/cfg/trips/lib.sqlite"},
        {"then XDG_DATA_HOME",
         {"", "", "/cfg", "/xdg", "/home/u"},
         "/xdg/MovraViewer/library.sqlite"},
        {"a relative XDG_DATA_HOME counts as unset",
         {"", "", "/cfg", "xdg", "/home/u"},
         "/home/u/.local/share/MovraViewer/library.sqlite"},
        {"then HOME",
         {"", "", "/cfg", "", "/home/u"},
         "/home/u/.local/share/MovraViewer/library.sqlite"},
        {"nothing known", {"", "", "", "", ""}, "./MovraViewer/library.sqlite"},
    };
    // Each case checks the exact joined path string.
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryFilePath(c.where), c.path) << c.what;
    }
}

}  // namespace
}  // namespace movra
