/*
 * Maps the open and save dialogs' filter positions to file kinds, and sends each save to the
 * writer of its format after putting the format's extension on the name. The filter lists are
 * built once as function-local statics and handed out by reference. A save whose format names no
 * file returns the path unchanged with an empty result, which is how the caller tells that nothing
 * was written.
 */
#include "app/TrackFiles.h"

#include <cctype>
#include <string_view>

#include "tracks/CsvExport.h"
#include "tracks/GpxFile.h"
#include "tracks/LogFile.h"
#include "tracks/VehicleLogXlsx.h"

namespace movra {

const std::vector<FileFilter>& LoadFilters() {
    static const std::vector<FileFilter> filters = {{"Logs Files (*.dat)", "*.dat"},
                                                    {"GPX Files (*.gpx) ", "*.gpx"},
                                                    {"All Files (*.*)", "*.*"}};
    return filters;
}

const std::vector<FileFilter>& SaveFilters() {
    static const std::vector<FileFilter> filters = {{"Logs Files (*.dat)", "*.dat"},
                                                    {"파일리스트 (*.csv)", "*.csv"},
                                                    {"경로추출 (*.csv)", "*.csv"},
                                                    {"All Files (*.*)", "*.*"},
                                                    {"업무용승용차 운행기록부 (*.xlsx)", "*.xlsx"}};
    return filters;
}

// Positions 0 to 2 and 4 name a format. Position 3 ("All Files") and any position outside the list
// fall to AllFiles, which writes nothing.
SaveFormat SaveFormatOfFilter(int filterIndex) {
    switch (filterIndex) {
        case 0:
            return SaveFormat::LogFile;
        case 1:
            return SaveFormat::FileListCsv;
        case 2:
            return SaveFormat::PathCsv;
        case 4:
            // After "All Files": the Windows program's four filters keep
            // their places. Index 4 is not Gpx, which the dialog never offers.
            return SaveFormat::VehicleLog;
        default:
            return SaveFormat::AllFiles;
    }
}

std::string LoadedFilePath(const std::string& path, LoadFilter filter) {
    // Only the two named filters pass the name through an extension helper; "All Files" and any
    // other value return the path exactly as given.
    switch (filter) {
        case LoadFilter::LogFile:
            return AddDatExtension(path);
        case LoadFilter::Gpx:
            return AddGpxExtension(path);
        case LoadFilter::AllFiles:
        default:
            return path;
    }
}

bool IsGpxFileName(const std::string& path) {
    constexpr std::string_view kGpx = ".gpx";
    // A name shorter than the suffix is never GPX. Otherwise its last four characters are lowered
    // one by one and compared, so "TRACK.GPX" and "a.Gpx" match while "gpx" alone does not.
    bool gpx = path.size() >= kGpx.size();
    for (std::size_t i = 0; gpx && i < kGpx.size(); ++i) {
        const char c = path[path.size() - kGpx.size() + i];
        gpx = std::tolower(static_cast<unsigned char>(c)) == kGpx[i];
    }
    return gpx;
}

TrackFileSave SaveTrackFile(const std::string& path, SaveFormat format,
                            const std::vector<Track>& tracks, const SettingsRecord& settings,
                            const std::function<VehicleLog()>& vehicleLog, bool selectedOnly) {
    TrackFileSave save;
    switch (format) {
        case SaveFormat::LogFile:
            save.path = AddDatExtension(path);
            // Only the log file format takes the settings record.
            save.result = SaveLogFile(save.path, tracks, settings, selectedOnly);
            break;
        case SaveFormat::FileListCsv:
            save.path = AddCsvExtension(path);
            save.result = WriteFileListCsv(save.path, tracks, selectedOnly);
            break;
        case SaveFormat::PathCsv:
            save.path = AddCsvExtension(path);
            save.result = WritePathCsv(save.path, tracks, selectedOnly);
            break;
        case SaveFormat::Gpx:
            save.path = AddGpxExtension(path);
            save.result = WriteGpx(save.path, tracks, selectedOnly);
            break;
        case SaveFormat::VehicleLog:
            save.path = AddXlsxExtension(path);
            // The vehicle log is built only here, so other formats never run the callback.
            // `selectedOnly` and `settings` play no part in this format.
            save.result = WriteVehicleLogXlsx(save.path, vehicleLog());
            break;
        case SaveFormat::AllFiles:
        default:
            // "All Files" names no format: nothing is written.
            save.path = path;
            break;
    }
    return save;
}

}  // namespace movra
