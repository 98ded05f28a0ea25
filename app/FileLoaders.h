#pragma once

// The jobs that read files on a worker: one .dat or GPX file chosen by the
// user, and the log files of a logger that mounts as a drive (each looked up
// for its addresses as it is read, every file tried even when one fails).
// While they run they keep the wait window and the progress bars going; what
// they read goes to the host, which makes it part of the document.

#include <cstdint>
#include <string>
#include <vector>

#include "app/AddressLookup.h"
#include "app/SharedProgress.h"
#include "app/WaitDisplay.h"
#include "app/WorkerRunner.h"
#include "tracks/FileLoad.h"
#include "tracks/Track.h"

namespace movra {

class FileLoaders {
public:
    struct Services {
        WorkerRunner& workers;
        SharedProgress& progress;
        WaitDisplay& wait;
        AddressLookup* addresses = nullptr;  // null: addresses stay empty
    };

    class Host {
    public:
        virtual ~Host() = default;
        // A file load ended; `waitShown` says whether its loader had put the
        // wait window up (it opened the file).
        virtual void OnFileLoaded(LoadResult result, bool waitShown) = 0;
        // One file of a logger's drive became a track.
        virtual void OnDriveFileRead(Track track) = 0;
        // The drive's files are all tried; `problems` names each one not read
        // in full ("<path>: <message>").
        virtual void OnDriveFilesLoaded(const std::vector<std::string>& problems,
                                        int tracksRead) = 0;
    };

    FileLoaders(Services services, Host& host);

    // Reads a .dat file or (`gpx`) a GPX file.
    void LoadFile(const std::string& path, bool gpx);
    // Reads the files of a logger's drive, in order.
    void ReadDriveFiles(std::vector<LogFileEntry> files);

    // True while any loader runs; while the drive reader does.
    bool running() const { return filesLoading_ > 0 || drivesReading_ > 0; }
    bool readingDrive() const { return drivesReading_ > 0; }

    // A loader's report: Opened puts the wait window up, Length and Position
    // drive the progress bar's item range and steps.
    void OnFileLoadEvent(FileLoadEvent event, std::int64_t value);
    // The drive reader is through its files.
    void DriveFilesDone(const std::vector<std::string>& problems, int tracksRead);

private:
    void DriveFileDone(int filesDone);

    Services services_;
    Host& host_;
    JobOwner jobs_;
    int filesLoading_ = 0;
    int drivesReading_ = 0;
};

}  // namespace movra
