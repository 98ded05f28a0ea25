#pragma once

// Loggers that mount as removable drives keep their log files in a `track`
// folder. When no serial port answers, the session looks at every removable
// drive; this interface names their roots. The folders in MOVRA_DRIVE_ROOTS
// (colon-separated) replace the detection, so tests and scripts can point the
// program at a folder; otherwise the Qt side lists the mounted removable
// volumes.

#include <optional>
#include <string>
#include <vector>

namespace movra {

class DriveRootProvider {
public:
    virtual ~DriveRootProvider() = default;

    // Root folders of the removable drives, in a stable order (lower drive
    // letter first on Windows, sorted mount points elsewhere).
    virtual std::vector<std::string> RemovableDriveRoots() = 0;
};

// The folders of MOVRA_DRIVE_ROOTS in their order, empty entries dropped;
// nullopt when the variable is not set (detection decides).
std::optional<std::vector<std::string>> DriveRootsFromEnvironment();

}  // namespace movra
