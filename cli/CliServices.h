#pragma once

// The small adapters `movra` hands the controller besides the link, the timers
// and the terminal: the profile, the ports, the removable drives, the address
// lookup and the worker runner.

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "app/AddressLookup.h"
#include "app/DriveRootProvider.h"
#include "app/PortProvider.h"
#include "app/Profile.h"
#include "app/WorkerRunner.h"
#include "geocode/GeocodeClient.h"

namespace movra::cli {

// The per-user profile (QSettings "MOVRAWORKS"/"MovraViewer"). The window's
// settings dialog writes it through the controller; `movra` has no settings
// dialog and never changes the user's port choice. With a manual port given
// (`movra --port`) the two port values read as manual mode with that port.
class CliProfile : public Profile {
public:
    explicit CliProfile(std::optional<std::string> manualPortOverride);

    int ReadInt(const std::string& section, const std::string& key, int defaultValue) override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;

private:
    std::optional<std::string> manualPort_;
};

class SystemPorts : public PortProvider {
public:
    std::size_t AppendSerialPorts(std::vector<std::string>& list) override;
};

// MOVRA_DRIVE_ROOTS when set; otherwise the mount points of the mounted
// volumes whose block device the kernel marks removable, sorted.
class RemovableDrives : public DriveRootProvider {
public:
    std::vector<std::string> RemovableDriveRoots() override;
};

// The reverse-geocoding client behind the controller's lookup interface.
class GeocodeLookup : public AddressLookup {
public:
    GeocodeLookup();
    void LookUpAddresses(AddressRequest& request) override;
    void SetService(const std::string& baseUrl, const std::string& key) override;
    // Ends running lookups at once (their points get "No Data"), for leaving.
    void CancelAll() { client_.CancelAll(); }

private:
    GeocodeClient client_;
};

// Posts worker reports into the Qt event loop of the thread that owns
// `context`. Once the context is destroyed, reports still queued for it are
// dropped with it; the runner's destructor joins the jobs, so declare the
// context before the runner.
PostToUi QueuedPoster(QObject* context);

}  // namespace movra::cli
