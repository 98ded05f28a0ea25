#pragma once

// Loggers that mount as a removable drive keep their log files in the folder
// "track" at the drive's root. The scan lists those files for the log file list.

#include <cstddef>
#include <string>
#include <vector>

#include "tracks/Track.h"

namespace movra {

// Appends one entry per file in "<driveRoot>/track" to `driveFiles` and returns
// how many entries `driveFiles` holds afterwards. Only regular files count, and
// ".", ".." and "Thumbs.db" (exact spelling) are skipped. Entries are in name
// order. A missing or unreadable folder adds nothing.
std::size_t ScanDriveTrackFolder(const std::string& driveRoot,
                                 std::vector<LogFileEntry>& driveFiles);

}  // namespace movra
