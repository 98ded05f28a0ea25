#pragma once

// What the settings say about the trip library: where its file is, the
// settings' vehicle (the CAR_* values, the driver and ODOMETER_START) as the
// library keeps a vehicle, and the header of a log. The controller and
// `movra library` both use these, so the window and the tool agree.

#include <string>

#include "app/ExtendedSettings.h"
#include "library/LibraryPath.h"
#include "library/TripLibrary.h"
#include "tracks/SettingsRecord.h"

namespace movra {

// $MOVRA_LIBRARY, else LIBRARY_PATH (relative to the folder of
// `settingsFilePath`), else the data folder.
std::string LibraryFileFor(const ExtendedSettings& settings, const std::string& settingsFilePath);

// The vehicle of the settings: CAR_NUMBER, CAR_MODEL, DEPARTMENT, the driver
// EMPOLYEE_NAME and ODOMETER_START.
Vehicle VehicleFromSettings(const ExtendedSettings& settings, const SettingsRecord& record);

// CORP_NAME, BIZ_REG_NUM and TAXPAYER.
LogHeader LogHeaderFromSettings(const ExtendedSettings& settings);

}  // namespace movra
