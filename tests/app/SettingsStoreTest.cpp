// The settings store on its own: what the settings dialog is shown, how its
// boxes are taken on OK, which keys an OK writes, the settings a loaded .dat
// brings, and the window's memory in the profile.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/SettingsStore.h"
#include "base/Trace.h"
#include "tests/app/ControllerFakes.h"
#include "tests/support/ScratchDir.h"

namespace movra {
namespace {

using testing::MapProfile;
using testing::ScratchDir;

class SettingsStoreTest : public ::testing::Test {
protected:
    void Write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const SettingValue* Value(const SettingsChoice& choice, const std::string& key) {
        for (const SettingValue& value : choice.fileValues) {
            if (value.key == key) {
                return &value;
            }
        }
        return nullptr;
    }

    ScratchDir scratch;
    std::string path = scratch.File("Setting.ini");
    MapProfile profile;
    SettingsStore store{profile, path};
};

TEST_F(SettingsStoreTest, TheFormShowsTheFileWithItsDefaultsAndTheProfilesPortChoice) {
    Write(
        "[]\r\nOIL_BILL=1600\r\nTRACK_CUT_TIME=\r\nGEOCODE_KEY=s3cr3t\r\n"
        "TRACK_SPLIT= Stop \r\nAUTO_USAGE=7\r\nCAR_NUMBER=12\xB0\xA1 3456\r\n");
    profile.values["SETTINGS/AUTO_FINDING_COMPORT"] = "1";
    profile.values["SETTINGS/MANUAL_COMPORT"] = "/dev/ttyUSB3";
    const SettingsForm form = store.Form();
    EXPECT_EQ(form.Text("OIL_BILL"), "1600");
    EXPECT_EQ(form.Text("CAR_MILEAGE"), "0.0");       // missing: the default
    EXPECT_EQ(form.Text("TRACK_CUT_TIME"), "");       // there, but empty
    EXPECT_EQ(form.Text("GEOCODE_KEY"), "s3cr3t");    // the dialog masks it
    EXPECT_EQ(form.Text("TRACK_SPLIT"), "stop");      // as the program reads it
    EXPECT_EQ(form.Text("AUTO_USAGE"), "1");          // any number but 0 is on
    EXPECT_EQ(form.Text("TRACK_STOP_TIME"), "300");   // missing: the default
    EXPECT_EQ(form.Text("CAR_NUMBER"), "12가 3456");  // CP949 in the file
    EXPECT_EQ(form.Text("MAP_TILE_URL"), kDefaultTileUrl);
    EXPECT_FALSE(form.autoFindPort);
    EXPECT_EQ(form.manualPort, "/dev/ttyUSB3");
    EXPECT_EQ(form.texts.size(), 17u);

    profile.values.clear();
    EXPECT_TRUE(store.Form().autoFindPort);
    EXPECT_EQ(store.Form().manualPort, "COM1");
}

struct BoxCase {
    const char* name;
    const char* key;
    const char* shown;
    std::optional<std::string> typed;  // none: the box is not in the answer
    const char* value;                 // what the file gets
    bool changed;
};

class SettingsBoxTest : public SettingsStoreTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(SettingsBoxTest, AnOkTakesTheBoxAsTabled) {
    const BoxCase& c = GetParam();
    SettingsForm shown;
    shown.texts[c.key] = c.shown;
    SettingsForm edited;
    if (c.typed) {
        edited.texts[c.key] = *c.typed;
    }
    const SettingsChoice choice = store.Choose(shown, edited);
    const SettingValue* value = Value(choice, c.key);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->value, c.value);
    EXPECT_EQ(value->changed, c.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SettingsBoxTest,
    ::testing::Values(
        // The record's five are always written, changed or not.
        BoxCase{"RecordAsTyped", "OIL_BILL", "1600", std::string(" 1700 "), " 1700 ", true},
        BoxCase{"RecordUnchangedIsWrittenToo", "OIL_BILL", "1600", std::string("1600"), "1600",
                true},
        BoxCase{"RecordEmptyGetsItsEmptyValue", "CAR_MILEAGE", "12.5", std::string(""), "0.0",
                true},
        BoxCase{"EmptyCutTimeIsZero", "TRACK_CUT_TIME", "3600", std::string(""), "0", true},
        BoxCase{"EmptyNameIsADash", "EMPOLYEE_NAME", "김철수", std::string(""), "-", true},
        // The service boxes lose blanks; empty stays empty (no tiles, no key).
        BoxCase{"ServiceTrimmed", "GEOCODE_URL", "http://a", std::string("  http://b \t"),
                "http://b", true},
        BoxCase{"ServiceBlanksOnlyAreNoChange", "GEOCODE_URL", "http://a",
                std::string(" http://a "), "http://a", false},
        BoxCase{"EmptyTileServerIsAPlainMap", "MAP_TILE_URL", kDefaultTileUrl, std::string(""), "",
                true},
        // The later settings lose blanks, and empty gets the key's empty value.
        BoxCase{"LaterTrimmed", "DEPARTMENT", "", std::string(" 영업부 "), "영업부", true},
        BoxCase{"LaterEmptyAsShown", "CORP_NAME", "", std::string("   "), "", false},
        BoxCase{"StopTimeEmptyIsTheDefault", "TRACK_STOP_TIME", "300", std::string(""), "300",
                false},
        BoxCase{"ChoiceChanged", "TRACK_SPLIT", "time", std::string("stop"), "stop", true},
        BoxCase{"ChoiceKept", "AUTO_USAGE", "0", std::string("0"), "0", false},
        // A box the answer does not hold stays as it was shown.
        BoxCase{"MissingBoxIsAsShown", "GEOCODE_KEY", "kept", std::nullopt, "kept", false},
        BoxCase{"MissingRecordBoxIsAsShown", "EMPOLYEE_NUM", "A-7", std::nullopt, "A-7", true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsStoreTest, TheChoiceCarriesTheRecordTheLaterSettingsAndThePortChoice) {
    Write("[]\r\nODOMETER_START=1,000\r\n");
    const SettingsForm shown = store.Form();
    SettingsForm edited;
    edited.texts = {{"EMPOLYEE_NAME", "이영희"}, {"TRACK_CUT_TIME", "12x"},
                    {"TRACK_SPLIT", "stop"},     {"TRACK_STOP_TIME", "0"},  // no time: the default
                    {"AUTO_USAGE", "1"},         {"CAR_MODEL", " 쏘나타 "}};
    edited.autoFindPort = false;
    edited.manualPort = "COM4";
    const SettingsChoice choice = store.Choose(shown, edited);
    EXPECT_EQ(choice.settings.employeeName, "이영희");
    EXPECT_EQ(choice.settings.trackCutTime, 12);
    EXPECT_EQ(choice.settings.carMileage, "0.0");
    EXPECT_EQ(choice.extended.split, (TrackSplit{TrackSplitMode::Stop, 300}));
    EXPECT_TRUE(choice.extended.autoUsage);
    EXPECT_EQ(choice.extended.vehicle.carModel, "쏘나타");
    EXPECT_EQ(choice.extended.vehicle.odometerStart, "1,000");
    EXPECT_FALSE(choice.autoFindPort);
    EXPECT_EQ(choice.manualPort, "COM4");
    // In the order the file gets them: the record's, the services, the later ones.
    ASSERT_EQ(choice.fileValues.size(), 17u);
    EXPECT_EQ(choice.fileValues.front().key, "CAR_MILEAGE");
    EXPECT_EQ(choice.fileValues[5].key, "MAP_TILE_URL");
    EXPECT_EQ(choice.fileValues.back().key, "AUTO_USAGE");
}

// Which keys an OK writes is decided here and nowhere else: the record's always,
// the others when changed; every other line of the file stays as it was.
TEST_F(SettingsStoreTest, SaveWritesTheRecordAlwaysAndTheRestWhenChanged) {
    Write("; by hand\r\n[]\r\nGEOCODE_KEY=kept\r\n\r\n[OTHER]\r\nX=1\r\n");
    const SettingsForm shown = store.Form();
    SettingsForm edited;
    edited.texts = {{"DEPARTMENT", "영업부"}};
    edited.manualPort = "COM2";
    EXPECT_TRUE(store.Save(store.Choose(shown, edited)));
    EXPECT_EQ(Read(),
              "; by hand\r\n[]\r\nGEOCODE_KEY=kept\r\nCAR_MILEAGE=0.0\r\nOIL_BILL=0\r\n"
              "EMPOLYEE_NUM=-\r\nEMPOLYEE_NAME=-\r\nTRACK_CUT_TIME=3600\r\n"
              "DEPARTMENT=\xBF\xB5\xBE\xF7\xBA\xCE\r\n\r\n[OTHER]\r\nX=1\r\n");
    EXPECT_EQ(profile.values["SETTINGS/AUTO_FINDING_COMPORT"], "0");
    EXPECT_EQ(profile.values["SETTINGS/MANUAL_COMPORT"], "COM2");

    // A file that cannot be written: false, the profile written all the same.
    SettingsStore nowhere(profile, scratch.File("Setting.ini/inside-a-file"));
    edited.manualPort = "COM5";
    EXPECT_FALSE(nowhere.Save(nowhere.Choose(nowhere.Form(), edited)));
    EXPECT_EQ(profile.values["SETTINGS/MANUAL_COMPORT"], "COM5");
}

TEST_F(SettingsStoreTest, ALoadedFilesRecordHoldsInMemoryAndAChangedCutTimeIsTraced) {
    Write("[]\r\nTRACK_CUT_TIME=3600\r\nAUTO_USAGE=1\r\n");
    store.Load();
    EXPECT_EQ(store.record().trackCutTime, 3600);
    EXPECT_TRUE(store.extended().autoUsage);

    SettingsRecord fromDat = store.record();
    fromDat.employeeName = "홍길동";
    const bool traced = TraceEnabled();
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    store.TakeRecordOfLoadedFile(fromDat);  // the same cut time: nothing to say
    fromDat.trackCutTime = 600;
    store.TakeRecordOfLoadedFile(fromDat);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(traced);
    EXPECT_EQ(trace,
              "the loaded file's settings change the track cut time from 3600 s to 600 s\r\n");
    EXPECT_EQ(store.record(), fromDat);
    // The settings file is not written.
    EXPECT_EQ(Read(), "[]\r\nTRACK_CUT_TIME=3600\r\nAUTO_USAGE=1\r\n");
}

TEST_F(SettingsStoreTest, ServiceAndMapValuesAreReadAtEachUse) {
    EXPECT_EQ(store.GeocodeUrl(), "https://dapi.kakao.com");
    EXPECT_EQ(store.MapTiles(), MapTileValues{});
    EXPECT_EQ(store.MapPageUrl(), "");
    Write(
        "[]\r\nGEOCODE_URL=http://127.0.0.1:8080\r\nMAP_TILE_URL=\r\nMAP_URL= http://x/ \r\n"
        "MAP_TILE_ATTRIBUTION=(c) tiles\r\nMAP_TILE_CACHE_MB=0\r\n");
    EXPECT_EQ(store.GeocodeUrl(), "http://127.0.0.1:8080");
    EXPECT_EQ(store.MapPageUrl(), "http://x/");
    const MapTileValues tiles = store.MapTiles();
    EXPECT_EQ(tiles.tileUrl, "");
    EXPECT_EQ(tiles.attribution, "(c) tiles");
    EXPECT_EQ(tiles.cacheLimitBytes, 0u);
}

TEST_F(SettingsStoreTest, TheWindowsMemoryRoundTripsAndNonsenseIsPassedOver) {
    EXPECT_EQ(store.ReadWindowState(), WindowState{});
    WindowState state;
    state.geometry = std::string("\x01\x00\xFFgeometry", 11);
    state.split = 0.95;  // clamped: the panel keeps a tenth
    state.columnWidths = {{0, 120}, {4, 222}};
    store.WriteWindowState(state);
    const WindowState back = store.ReadWindowState();
    EXPECT_EQ(back.geometry, state.geometry);
    ASSERT_TRUE(back.split);
    EXPECT_DOUBLE_EQ(*back.split, 0.9);
    EXPECT_EQ(back.columnWidths, state.columnWidths);

    profile.lists["Window/trackColumnWidths"] = {"1=80", "x=5",     "2=",     "=3",
                                                 "3=-1", "5=20000", "6=70=1", "7= 90"};
    profile.values["Window/mapShare"] = "1.5";
    const WindowState odd = store.ReadWindowState();
    EXPECT_EQ(odd.columnWidths, (std::map<int, int>{{1, 80}}));
    EXPECT_FALSE(odd.split);

    state.split.reset();
    store.WriteWindowState(state);
    EXPECT_EQ(profile.values.count("Window/mapShare"), 0u);
}

}  // namespace
}  // namespace movra
