/*
 * Lists the root paths of mounted, ready volumes on removable block devices, sorted. A list from
 * DriveRootsFromEnvironment, when present, is returned as it is, unsorted.
 */
#include "platform/RemovableDrives.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <fstream>
#include <optional>

namespace movra::platform {

namespace {

// /sys/class/block/<name> links to the device; a partition's folder sits inside
// its disk's, and the disk's "removable" file says 1 for sticks and cards.
bool IsRemovableBlockDevice(const QString& device) {
    if (!device.startsWith("/dev/")) {
        return false;
    }
    // canonicalFilePath resolves symbolic links under /dev, so the last section is the kernel's
    // own device name.
    const QString name = QFileInfo(device).canonicalFilePath().section('/', -1);
    QString folder = QFileInfo("/sys/class/block/" + name).canonicalFilePath();
    // When a folder gives no readable flag, its parent is read next, at most two levels in all.
    for (int depth = 0; depth < 2 && !folder.isEmpty(); ++depth) {
        std::ifstream removable((folder + "/removable").toStdString());
        char flag = 0;
        if (removable >> flag) {
            // Any flag other than '1' counts as not removable.
            return flag == '1';
        }
        folder = QFileInfo(folder).path();
    }
    return false;
}

}  // namespace

std::vector<std::string> RemovableDrives::RemovableDriveRoots() {
    if (std::optional<std::vector<std::string>> roots = DriveRootsFromEnvironment()) {
        return *roots;
    }
    std::vector<std::string> roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() &&
            IsRemovableBlockDevice(QString::fromLocal8Bit(volume.device()))) {
            roots.push_back(volume.rootPath().toStdString());
        }
    }
    // Sorted so that the order does not follow the order in which mounts are listed.
    std::sort(roots.begin(), roots.end());
    return roots;
}

}  // namespace movra::platform
