#pragma once

// The roots of the removable drives, where loggers that mount as a drive keep
// their log files: MOVRA_DRIVE_ROOTS when set; otherwise the mount points of
// the mounted volumes whose block device the kernel marks removable, sorted.

#include <string>
#include <vector>

#include "app/DriveRootProvider.h"

namespace movra::platform {

class RemovableDrives : public DriveRootProvider {
public:
    std::vector<std::string> RemovableDriveRoots() override;
};

}  // namespace movra::platform
