/*
 * Checks where the library database file is placed and how the extended settings fill the vehicle
 * and log header records. The fixture clears the override variable and pins the data and home
 * folders before every test, so the default path comes out the same on any machine.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "app/LibrarySettings.h"

namespace movra {
namespace {

// The environment's part of the library's place, set for one test.
class LibrarySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("MOVRA_LIBRARY");
        ::setenv("XDG_DATA_HOME", "/data", 1);
        ::setenv("HOME", "/home/driver", 1);
    }
};

TEST_F(LibrarySettingsTest, TheFileIsWhereTheSettingsAndTheEnvironmentSay) {
    ExtendedSettings settings;
    // With no libraryPath, the file goes under XDG_DATA_HOME.
    EXPECT_EQ(LibraryFileFor(settings, "/cfg/Setting.ini"), "/data/MovraViewer/library.sqlite");
    settings.libraryPath = "trips.sqlite";
    // A relative path is taken against the folder of the settings file, and an absolute path is
    // kept.
    EXPECT_EQ(LibraryFileFor(settings, "/cfg/Setting.ini"), "/cfg/trips.sqlite");
    settings.libraryPath = "/shared/trips.sqlite";
    EXPECT_EQ(LibraryFileFor(settings, "/cfg/Setting.ini"), "/shared/trips.sqlite");
    ::setenv("MOVRA_LIBRARY", "/tmp/test.sqlite", 1);
    // The environment variable wins over both.
    EXPECT_EQ(LibraryFileFor(settings, "/cfg/Setting.ini"), "/tmp/test.sqlite");
    ::unsetenv("MOVRA_LIBRARY");
}

TEST_F(LibrarySettingsTest, TheSettingsVehicleAndHeader) {
    ExtendedSettings settings;
    settings.vehicle.carNumber = "12가3456";
    settings.vehicle.carModel = "쏘나타";
    settings.vehicle.department = "영업부";
    settings.vehicle.odometerStart = "12,345.6";
    settings.vehicle.corpName = "모브라상회";
    settings.vehicle.bizRegNum = "123-45-67890";
    settings.taxpayer = Taxpayer::Individual;
    SettingsRecord record;
    record.employeeName = "김철수";
    const Vehicle vehicle = VehicleFromSettings(settings, record);
    EXPECT_EQ(vehicle.number, "12가3456");
    EXPECT_EQ(vehicle.model, "쏘나타");
    EXPECT_EQ(vehicle.department, "영업부");
    // The driver comes from the settings record and not from the vehicle settings.
    EXPECT_EQ(vehicle.driver, "김철수");
    // "12,345.6" reads as 123456, so both the comma and the point are dropped.
    EXPECT_EQ(vehicle.odometerStart, 123456);
    const LogHeader header = LogHeaderFromSettings(settings);
    EXPECT_EQ(header.corpName, "모브라상회");
    EXPECT_EQ(header.bizRegNum, "123-45-67890");
    EXPECT_EQ(header.taxpayer, Taxpayer::Individual);
}

}  // namespace
}  // namespace movra
