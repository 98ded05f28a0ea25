#pragma once

// The files the user opens and saves tracks as: the filter lists of the open
// and save dialogs, the extension each filter adds, and the writer of each
// save format. What a save means for the document (whether the work counts as
// saved) and what the user is told are the controller's.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/UserInterface.h"
#include "tracks/FileLoad.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"
#include "tracks/VehicleLog.h"

namespace movra {

// The file kinds of the load command, in the order of its filter list
// "Logs Files (*.dat)|*.dat|GPX Files (*.gpx) |*.gpx|All Files (*.*)|*.*||".
enum class LoadFilter : int { LogFile = 0, Gpx = 1, AllFiles = 2 };

// The file kinds of the save command. The first four are the filter list
// "Logs Files (*.dat)|*.dat|파일리스트 (*.csv)|*.csv|경로추출 (*.csv)|*.csv|All Files (*.*)|*.*||"
// in its order; Gpx is not in the window's dialog (`movra` writes it); the
// dialog's fifth filter "업무용승용차 운행기록부 (*.xlsx)" is VehicleLog.
enum class SaveFormat : int {
    LogFile = 0,
    FileListCsv = 1,
    PathCsv = 2,
    AllFiles = 3,
    Gpx = 4,
    VehicleLog = 5
};

const std::vector<FileFilter>& LoadFilters();
const std::vector<FileFilter>& SaveFilters();

// The format of the save dialog's filter at `filterIndex` (0-based).
SaveFormat SaveFormatOfFilter(int filterIndex);

// The file a load with `filter` reads: the filter's extension added unless
// the name has it ("All Files" reads the name as it is).
std::string LoadedFilePath(const std::string& path, LoadFilter filter);

// Whether a file named outside the dialog is read as GPX: its name ends in
// ".gpx" in any case (files on a logger's drive made on Windows are often
// named in capitals, "TRACK.GPX").
bool IsGpxFileName(const std::string& path);

struct TrackFileSave {
    std::string path;                  // the file, the format's extension added
    std::optional<SaveResult> result;  // none: the format names no file ("All Files")
};

// Writes the tracks (the ticked ones with `selectedOnly`) to `path` in
// `format`; the vehicle log is made only when that is the format.
TrackFileSave SaveTrackFile(const std::string& path, SaveFormat format,
                            const std::vector<Track>& tracks, const SettingsRecord& settings,
                            const std::function<VehicleLog()>& vehicleLog, bool selectedOnly);

}  // namespace movra
