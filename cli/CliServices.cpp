/*
 * Implements the small adapters the command line hands to the controller. A profile reads and
 * writes the per-user QSettings, but when a port is given it reports the two port values as manual
 * mode with that port, without writing anything. A port lister forwards to the shared serial-port
 * code. A drive finder takes roots from the environment when they are given, and otherwise filters
 * the mounted volumes through sysfs. A geocoding adapter wraps one client. A poster queues tasks
 * onto the event loop of a QObject's thread.
 */
#include "cli/CliServices.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <QStorageInfo>
#include <algorithm>
#include <fstream>

#include "serial/SerialPorts.h"

namespace movra::cli {

CliProfile::CliProfile(std::optional<std::string> manualPortOverride)
    : manualPort_(std::move(manualPortOverride)) {}

int CliProfile::ReadInt(const std::string& section, const std::string& key, int defaultValue) {
    // Only the auto-find key of the profile section is overridden, and only when a port was given.
    // Every other key, and every call made without a port, falls through to the stored settings.
    if (manualPort_ && section == kProfileSection && key == kProfileAutoFindingComport) {
        return 1;  // the settings dialog's second option: use MANUAL_COMPORT
    }
    QSettings settings("MOVRAWORKS", "MovraViewer");
    bool ok = false;
    const int value =
        settings.value(QString::fromStdString(section + "/" + key), defaultValue).toInt(&ok);
    // A stored value that does not convert to an int makes toInt clear `ok`, so the caller's
    // default comes back instead of 0.
    return ok ? value : defaultValue;
}

std::string CliProfile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) {
    // This works with ReadInt. With a port given, the controller sees manual mode and this port,
    // and nothing is stored.
    if (manualPort_ && section == kProfileSection && key == kProfileManualComport) {
        return *manualPort_;
    }
    QSettings settings("MOVRAWORKS", "MovraViewer");
    return settings
        .value(QString::fromStdString(section + "/" + key), QString::fromStdString(defaultValue))
        .toString()
        .toStdString();
}

void CliProfile::WriteInt(const std::string& section, const std::string& key, int value) {
    QSettings settings("MOVRAWORKS", "MovraViewer");
    settings.setValue(QString::fromStdString(section + "/" + key), value);
    // On disk at once: another program (`movra`) reads the choice from there.
    settings.sync();
}

void CliProfile::WriteString(const std::string& section, const std::string& key,
                             const std::string& value) {
    QSettings settings("MOVRAWORKS", "MovraViewer");
    settings.setValue(QString::fromStdString(section + "/" + key), QString::fromStdString(value));
    // The string is synced for the same reason as WriteInt: the value must be on disk before this
    // call returns.
    settings.sync();
}

std::size_t SystemPorts::AppendSerialPorts(std::vector<std::string>& list) {
    return movra::AppendSerialPorts(list);
}

namespace {

// /sys/class/block/<name> links to the device; a partition's folder sits inside
// its disk's, and the disk's "removable" file says 1 for sticks and cards.
bool IsRemovableBlockDevice(const QString& device) {
    // Only device paths under /dev are looked at. Volumes whose device is any other name never
    // count as removable.
    if (!device.startsWith("/dev/")) {
        return false;
    }
    // Symlinks are resolved first, so the last path part is the kernel's block device name. For
    // example, a link that resolves to /dev/sdb1 gives sdb1.
    const QString name = QFileInfo(device).canonicalFilePath().section('/', -1);
    QString folder = QFileInfo("/sys/class/block/" + name).canonicalFilePath();
    // There are at most two tries. The first is the device's own sysfs folder, where a whole disk
    // keeps its `removable` file. The second is its parent, because a partition's folder sits
    // inside its disk's. An empty path, which canonicalFilePath gives for a missing entry, stops
    // the loop.
    for (int depth = 0; depth < 2 && !folder.isEmpty(); ++depth) {
        std::ifstream removable((folder + "/removable").toStdString());
        char flag = 0;
        // This reads the first non-space character. A missing or empty file fails the read, and
        // the walk goes up one level.
        if (removable >> flag) {
            return flag == '1';
        }
        folder = QFileInfo(folder).path();
    }
    return false;
}

}  // namespace

std::vector<std::string> RemovableDrives::RemovableDriveRoots() {
    // A list from the environment is returned as it is: unsorted and without any sysfs check.
    if (std::optional<std::vector<std::string>> roots = DriveRootsFromEnvironment()) {
        return *roots;
    }
    std::vector<std::string> roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Invalid or unready volumes are skipped before the sysfs probe.
        if (volume.isValid() && volume.isReady() &&
            IsRemovableBlockDevice(QString::fromLocal8Bit(volume.device()))) {
            roots.push_back(volume.rootPath().toStdString());
        }
    }
    // The list is sorted so that its order does not depend on the order in which the volumes were
    // mounted.
    std::sort(roots.begin(), roots.end());
    return roots;
}

GeocodeLookup::GeocodeLookup() = default;

void GeocodeLookup::LookUpAddresses(AddressRequest& request) {
    client_.LookUpAddresses(request);
}

void GeocodeLookup::SetService(const std::string& baseUrl, const std::string& key) {
    // This starts from the client's current config and changes only the two service fields, so the
    // client's other settings are kept.
    GeocodeConfig config = client_.Config();
    config.baseUrl = baseUrl;
    config.key = key;
    client_.SetConfig(config);
}

PostToUi QueuedPoster(QObject* context) {
    // With Qt::QueuedConnection the task is always posted, even when called from the context's own
    // thread, so it runs on a later pass of that thread's event loop, never inside the caller.
    return [context](UiTask task) {
        QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    };
}

}  // namespace movra::cli
