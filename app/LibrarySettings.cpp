/*
 * Derives library values from the settings: the library file's path, the settings' vehicle in the
 * library's form, and a log header; each function only copies or converts fields.
 */
#include "app/LibrarySettings.h"

#include <filesystem>

namespace movra {

std::string LibraryFileFor(const ExtendedSettings& settings, const std::string& settingsFilePath) {
    // The folder that a relative LIBRARY_PATH is taken against, e.g. /home/u for
    // /home/u/movra.ini.
    const std::string folder = std::filesystem::path(settingsFilePath).parent_path().string();
    return LibraryFilePath(CurrentLibraryLocation(settings.libraryPath, folder));
}

Vehicle VehicleFromSettings(const ExtendedSettings& settings, const SettingsRecord& record) {
    Vehicle vehicle;
    vehicle.number = settings.vehicle.carNumber;
    vehicle.model = settings.vehicle.carModel;
    vehicle.department = settings.vehicle.department;
    vehicle.driver = record.employeeName;
    vehicle.odometerStart = OdometerTenths(settings.vehicle.odometerStart);
    return vehicle;
}

LogHeader LogHeaderFromSettings(const ExtendedSettings& settings) {
    LogHeader header;
    header.corpName = settings.vehicle.corpName;
    header.bizRegNum = settings.vehicle.bizRegNum;
    header.taxpayer = settings.taxpayer;
    return header;
}

}  // namespace movra
