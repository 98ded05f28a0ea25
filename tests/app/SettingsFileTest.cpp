/*
 * These tests cover the settings file layer. Record values live only in the section whose name is
 * empty, and missing keys take fixed defaults. FindProfileValue and SetProfileValue read and
 * rewrite INI-style text without touching the disk. SettingsFile, WriteSetting, ReadSetting and
 * LoadSettings work on a real file, found through MOVRA_CONFIG_DIR or by SettingsDirectory's order
 * of folders. ScopedEnv and ScratchDir keep the environment and the file system as they were
 * between tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "app/SettingsFile.h"
#include "tests/support/FileTestSupport.h"

namespace movra {
namespace {

using testing_support::ReadBytes;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

// Sets an environment variable for one scope. The destructor restores the earlier value, or unsets
// the variable if there was none. Copying is deleted so the restore runs only once. The name is
// kept as a pointer, so it must outlive the object; only literals are passed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The record starts filled with values no case expects, so every expectation shows that Load sets
// every field, even when there is no file.
SettingsRecord Loaded(const std::string& path) {
    SettingsRecord record;
    record.employeeName = "left over";
    record.trackCutTime = 77;
    SettingsFile(path).Load(record);
    return record;
}

SettingsRecord Record(std::string mileage, std::string oil, std::string number, std::string name,
                      std::int32_t cut) {
    SettingsRecord r;
    r.carMileage = std::move(mileage);
    r.oilBill = std::move(oil);
    r.employeeNumber = std::move(number);
    r.employeeName = std::move(name);
    r.trackCutTime = cut;
    return r;
}

// Defaults are "0.0", "0", "-", "-" and 3600. A key that is present but empty keeps an empty
// string, and for TRACK_CUT_TIME that means 0.
TEST(SettingsFileTest, RecordFollowsTheDefaultsAndTheEmptyValueRules) {
    ScratchDir dir;
    const std::string path = dir.File("Setting.ini");
    struct Case {
        const char* what;
        std::optional<std::string> file;  // none: no file at all
        SettingsRecord expected;
    };
    const std::vector<Case> cases = {
        {"no file", std::nullopt, Record("0.0", "0", "-", "-", 3600)},
        {"written by the program",
         std::string("[]\r\nCAR_MILEAGE=12.5\r\nOIL_BILL=1650\r\nEMPOLYEE_NUM=A-17\r\nEMPOLYEE_"
                     "NAME=\xC8\xAB\xB1\xE6\xB5\xBF\r\n"
                     "TRACK_CUT_TIME=1800\r\n"),
         Record("12.5", "1650", "A-17", "홍길동", 1800)},
        {"empty values stay empty, missing keys take their defaults",
         std::string("[]\r\nCAR_MILEAGE=\r\nOIL_BILL=1650\r\nTRACK_CUT_TIME=\r\n"),
         Record("", "1650", "-", "-", 0)},
        {"keys under a named section count as missing",
         std::string("[SETTINGS]\r\nOIL_BILL=1650\r\nTRACK_CUT_TIME=60\r\n"),
         Record("0.0", "0", "-", "-", 3600)},
        {"keys before any section count as missing", std::string("OIL_BILL=1650\r\n[]\r\n"),
         Record("0.0", "0", "-", "-", 3600)},
        {"the spelling EMPLOYEE is not read", std::string("[]\nEMPLOYEE_NAME=x\nEMPOLYEE_NAME=y\n"),
         Record("0.0", "0", "-", "y", 3600)},
        {"cut time from its leading digits", std::string("[]\nTRACK_CUT_TIME= 90 minutes\n"),
         Record("0.0", "0", "-", "-", 90)},
    };
    for (const Case& c : cases) {
        // Removes the previous case's file so that "no file" really finds none.
        std::filesystem::remove(path);
        if (c.file) {
            WriteBytes(path, *c.file);
        }
        EXPECT_EQ(Loaded(path), c.expected) << c.what;
    }
}

// The profile rules shown here: ';' lines are skipped, and section names and keys match without
// regard to case and with spaces trimmed, so "  [ ]  " is the empty section. Values are trimmed, a
// matched pair of quotes is stripped while a lone quote is kept, the first of two equal keys wins,
// a line without '=' is not a key, and only the first empty-named section is searched.
TEST(SettingsFileTest, ReadSettingFollowsTheProfileFileRules) {
    const std::string file =
        "; written by hand\r\n"
        "[other]\r\n"
        "GEOCODE_URL=http://wrong\r\n"
        "  [ ]  \r\n"
        "  geocode_url  =   http://127.0.0.1:8080/   \r\n"
        "MAP_URL=\"http://127.0.0.1:9001/map\"\r\n"
        "QUOTED='a'\r\n"
        "HALF=\"a\r\n"
        ";GEOCODE_KEY=commented out\r\n"
        "GEOCODE_KEY=first\r\n"
        "GEOCODE_KEY=second\r\n"
        "NOEQUALS\r\n"
        "EMPTY=\r\n"
        "[]\r\n"
        "LATER=in a second empty section\r\n";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"GEOCODE_URL", "http://127.0.0.1:8080/"},
        {"Geocode_Url", "http://127.0.0.1:8080/"},
        {"MAP_URL", "http://127.0.0.1:9001/map"},
        {"QUOTED", "a"},
        {"HALF", "\"a"},
        {"GEOCODE_KEY", "first"},
        {"EMPTY", ""},
        {"NOEQUALS", std::nullopt},
        {"LATER", std::nullopt},
        {"MISSING", std::nullopt},
    };
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(FindProfileValue(file, "", key), value) << key;
    }
    EXPECT_EQ(FindProfileValue(file, "OTHER", "GEOCODE_URL"), "http://wrong");

    ScratchDir dir;
    WriteBytes(dir.File("Setting.ini"), file);
    const SettingsFile settings(dir.File("Setting.ini"));
    // A present but empty key reads as empty. The default is used only when the key or the file is
    // missing.
    EXPECT_EQ(settings.Read("EMPTY", "default"), "");
    EXPECT_EQ(settings.Read("MISSING", "default"), "default");
    EXPECT_EQ(SettingsFile(dir.File("none.ini")).Read("GEOCODE_URL", "default"), "default");
}

TEST(SettingsFileTest, LongValuesAreCutWhenRead) {
    ScratchDir dir;
    std::string korean;
    for (int i = 0; i < 1100; ++i) {
        korean += "\xB0\xA1";  // 가
    }
    WriteBytes(dir.File("Setting.ini"),
               "[]\nLONG=" + std::string(1500, 'x') + "\nNAME=" + korean + "\n");
    const SettingsFile settings(dir.File("Setting.ini"));
    // Values are cut to 1022 characters: 1500 x's read back as 1022.
    EXPECT_EQ(settings.Read("LONG", ""), std::string(1022, 'x'));
    // 1100 two-byte characters are also cut to 1022 characters, which come back as three bytes
    // each.
    EXPECT_EQ(settings.Read("NAME", "").size(), 1022u * 3);  // characters, not bytes

    // A record field holds what fits, cut at a character boundary.
    WriteBytes(dir.File("Setting.ini"), "[]\nEMPOLYEE_NAME=" + korean + "\n");
    // The record's name field keeps 63 characters (189 bytes) and is cut between characters, never
    // inside one.
    EXPECT_EQ(Loaded(dir.File("Setting.ini")).employeeName.size(), 63u * 3);
}

// Only the key's line in the empty-named section is rewritten, as KEY=value. A new key goes after
// the section's last non-blank line, new lines follow the file's own line ends, a missing section
// is added at the end, and an empty file gets CR LF. CR and LF in a value each become a space, so
// "x\r\nB=1" is written as "x  B=1".
TEST(SettingsFileTest, WritingChangesOnlyTheLineOfItsKey) {
    struct Case {
        const char* what;
        std::string before;
        std::string key;
        std::string value;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"replace in place, everything else kept",
         "; note\r\n[x]\r\nOIL_BILL=9\r\n[]\r\n  oil_bill = 1 \r\nCAR_MILEAGE=3\r\n\r\n[y]\r\nZ=1",
         "OIL_BILL", "1650",
         "; note\r\n[x]\r\nOIL_BILL=9\r\n[]\r\nOIL_BILL=1650\r\nCAR_MILEAGE=3\r\n\r\n[y]\r\nZ=1"},
        {"new key after the section's last line", "[]\r\nA=1\r\n\r\n[y]\r\nZ=1\r\n", "B", "2",
         "[]\r\nA=1\r\nB=2\r\n\r\n[y]\r\nZ=1\r\n"},
        {"LF-only files stay LF", "[]\nA=1\n", "B", "2", "[]\nA=1\nB=2\n"},
        {"section at the end without a final line break", "[]\nA=1", "B", "2", "[]\nA=1\nB=2\n"},
        {"no empty-named section yet", "[SETTINGS]\r\nA=1", "B", "2",
         "[SETTINGS]\r\nA=1\r\n[]\r\nB=2\r\n"},
        {"empty file", "", "TRACK_CUT_TIME", "0", "[]\r\nTRACK_CUT_TIME=0\r\n"},
        {"a line break in a value cannot start a new key", "[]\r\n", "A", "x\r\nB=1",
         "[]\r\nA=x  B=1\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetProfileValue(c.before, "", c.key, c.value), c.after) << c.what;
    }
}

TEST(SettingsFileTest, WriteSettingCreatesTheFileInCp949AndReadsBack) {
    ScratchDir dir;
    // Points the default path at a folder inside the scratch directory that does not exist yet.
    // The first WriteSetting creates it.
    ScopedEnv config("MOVRA_CONFIG_DIR", dir.File("config"));
    EXPECT_EQ(DefaultSettingsFilePath(), dir.File("config") + "/Setting.ini");

    SettingsRecord record;
    LoadSettings(record);
    EXPECT_EQ(record, Record("0.0", "0", "-", "-", 3600));

    EXPECT_TRUE(WriteSetting("EMPOLYEE_NAME", "홍길동"));
    EXPECT_TRUE(WriteSetting("TRACK_CUT_TIME", "0"));
    EXPECT_TRUE(WriteSetting("EMPOLYEE_NAME", "김철수"));
    // Writing EMPOLYEE_NAME a second time replaces its line in place, so the key order stays as
    // first written. The name is stored in the file's own encoding, and ReadSetting converts it
    // back.
    EXPECT_EQ(ReadBytes(dir.File("config/Setting.ini")),
              "[]\r\nEMPOLYEE_NAME=\xB1\xE8\xC3\xB6\xBC\xF6\r\nTRACK_CUT_TIME=0\r\n");
    EXPECT_EQ(ReadSetting("EMPOLYEE_NAME", "-"), "김철수");
    LoadSettings(record);
    EXPECT_EQ(record, Record("0.0", "0", "-", "김철수", 0));

    // A folder where the file should be is not replaced.
    std::filesystem::create_directory(dir.File("config/Blocked.ini"));
    EXPECT_FALSE(SettingsFile(dir.File("config/Blocked.ini")).Write("A", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("config/Blocked.ini")));
}

TEST(SettingsFileTest, FileIsFoundInTheConfiguredTheProgramsOrTheUsersFolder) {
    // The configured folder wins. Otherwise the program's folder is used when the flag is set,
    // then an absolute XDG folder plus MovraViewer. A relative or empty XDG folder falls back to
    // the home folder's .config/MovraViewer.
    const std::vector<std::pair<SettingsLocation, std::string>> cases = {
        {{"/etc/movra", "/opt/movra", true, "/home/u/.xdg", "/home/u"}, "/etc/movra"},
        {{"", "/opt/movra", true, "/home/u/.xdg", "/home/u"}, "/opt/movra"},
        {{"", "/usr/bin", false, "/home/u/.xdg", "/home/u"}, "/home/u/.xdg/MovraViewer"},
        {{"", "/usr/bin", false, "relative/xdg", "/home/u"}, "/home/u/.config/MovraViewer"},
        {{"", "", false, "", "/home/u"}, "/home/u/.config/MovraViewer"},
    };
    for (const auto& [where, folder] : cases) {
        EXPECT_EQ(SettingsDirectory(where), folder);
    }
    // With MOVRA_CONFIG_DIR set to empty, the current location must still report the program's
    // folder.
    ScopedEnv none("MOVRA_CONFIG_DIR", "");
    const SettingsLocation current = CurrentSettingsLocation();
    EXPECT_FALSE(current.executableDir.empty());
}

}  // namespace
}  // namespace movra
