#include "app/FileLoaders.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/Messages.h"
#include "base/Trace.h"
#include "tracks/GpxFile.h"
#include "tracks/LogFile.h"

namespace movra {

namespace {

// The text of a file problem in the drive reader's closing message.
std::string FileProblemText(LoadStatus status, std::size_t pointsKept) {
    switch (status) {
        case LoadStatus::Damaged:
            return GpxDamagedMessage(pointsKept);
        case LoadStatus::NoTrackPoints:
            return std::string(kGpxNoTrackPoints);
        case LoadStatus::OpenFailed:
        case LoadStatus::Ok:
        default:
            return kCannotOpenLogText;
    }
}

}  // namespace

FileLoaders::FileLoaders(Services services, Host& host)
    : services_(services), host_(host), jobs_(services.workers) {}

void FileLoaders::LoadFile(const std::string& path, bool gpx) {
    ++filesLoading_;
    jobs_.Run([this, path, gpx, addresses = services_.addresses](const JobOwner::Report& report,
                                                                 const std::atomic<bool>&) {
        // Whether this loader put the wait window up, so that it takes it
        // down again whatever becomes of the file.
        bool waitShown = false;
        LoadCallbacks callbacks;
        callbacks.onEvent = [&](FileLoadEvent event, std::int64_t value) {
            waitShown = waitShown || event == FileLoadEvent::Opened;
            report([this, event, value] { OnFileLoadEvent(event, value); });
        };
        if (addresses != nullptr) {
            callbacks.lookUpAddresses = [addresses](Track& track) {
                LookUpTrackAddresses(*addresses, track);
            };
        }
        LoadResult result = gpx ? LoadGpxFile(path, callbacks) : LoadLogFile(path, callbacks);
        result.path = path;
        report([this, result = std::move(result), waitShown]() mutable {
            --filesLoading_;
            host_.OnFileLoaded(std::move(result), waitShown);
        });
    });
}

void FileLoaders::ReadDriveFiles(std::vector<LogFileEntry> files) {
    ++drivesReading_;
    jobs_.Run([this, files = std::move(files), addresses = services_.addresses](
                  const JobOwner::Report& report, const std::atomic<bool>& cancel) {
        // Every file is tried: one that cannot be read does not cost the
        // files after it. The ones not read in full are named at the end.
        std::vector<std::string> problems;
        int n = 0;
        int tracksRead = 0;
        for (const LogFileEntry& entry : files) {
            if (cancel.load()) {
                return;
            }
            ++n;
            Track track;
            const LoadStatus status =
                ParseGpxFile(track, entry.path, [&](FileLoadEvent event, std::int64_t value) {
                    report([this, event, value] { OnFileLoadEvent(event, value); });
                });
            if (status != LoadStatus::Ok) {
                const std::string problem = FileProblemText(status, track.points.size());
                tracef("%s: %s\r\n", entry.path.c_str(), problem.c_str());
                problems.push_back(entry.path + ": " + problem);
            }
            if (status == LoadStatus::Ok || status == LoadStatus::Damaged) {
                if (addresses != nullptr) {
                    LookUpTrackAddresses(*addresses, track);
                }
                ++tracksRead;
                report([this, track = std::move(track)]() mutable {
                    host_.OnDriveFileRead(std::move(track));
                });
            }
            report([this, n] { DriveFileDone(n); });
        }
        report([this, problems = std::move(problems), tracksRead] {
            DriveFilesDone(problems, tracksRead);
        });
    });
    services_.progress.ShowFor(SharedProgress::kDriveFiles);
}

void FileLoaders::OnFileLoadEvent(FileLoadEvent event, std::int64_t value) {
    ProgressDisplay& progress = services_.progress.display();
    WaitDisplay& wait = services_.wait;
    switch (event) {
        case FileLoadEvent::Opened:
            wait.SetWaitText(kLoadingWaitText);
            wait.CenterWait();
            wait.ShowWait();
            break;
        case FileLoadEvent::Length:
            progress.CenterProgress();
            progress.SetItemRange(ProgressValue(value));
            break;
        case FileLoadEvent::Position:
            progress.CenterProgress();
            progress.SetItemPos(ProgressValue(value));
            break;
    }
}

// The overall bar counts the drive's files, the address bar the files whose
// addresses are in.
void FileLoaders::DriveFileDone(int filesDone) {
    ProgressDisplay& progress = services_.progress.display();
    progress.CenterProgress();
    progress.SetOverallPos(filesDone);
    progress.SetAddressPos(filesDone);
}

void FileLoaders::DriveFilesDone(const std::vector<std::string>& problems, int tracksRead) {
    if (drivesReading_ > 0) {
        --drivesReading_;
    }
    // A second read of a logger drive may have started before this one ended.
    if (drivesReading_ == 0) {
        services_.progress.Release(SharedProgress::kDriveFiles);
    }
    // Each file read announced itself with the wait window (as a file load
    // does); nothing else would close it after the last one.
    services_.wait.HideWait();
    host_.OnDriveFilesLoaded(problems, tracksRead);
}

}  // namespace movra
