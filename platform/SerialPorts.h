#pragma once

// The serial ports of this computer, in the order the system lists them, for the
// device search and the settings dialog. Besides the ports the system knows,
// MOVRA_EXTRA_PORTS (colon-separated paths) adds ports it does not list:
// pseudo-terminals of the logger emulator, links made by socat, and the like.
// MOVRA_SYSTEM_PORTS=0 leaves the system's ports out, so that tests and demos
// that talk to an emulator never send a query to a real device.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/PortProvider.h"

namespace movra::platform {

// The name a system port is shown, offered and saved under (MANUAL_COMPORT),
// and opened by. On Windows that is the port name ("COM3"): the system
// location there is the device-namespace path "\\.\COM3", which no user knows
// and no saved setting holds. Elsewhere the port name is only the last part of
// the path ("ttyUSB0"), so the whole path ("/dev/ttyUSB0") is used.
enum class PortNaming { Windows, Unix };
std::string UserPortName(std::string_view portName, std::string_view systemLocation,
                         PortNaming naming);

// The naming of the platform this program was built for.
PortNaming ThisPlatformsPortNaming();

// Empties `ports`, then fills it with the system's serial ports
// (UserPortName of each QSerialPortInfo, in its order; none with
// MOVRA_SYSTEM_PORTS=0) followed by the entries of MOVRA_EXTRA_PORTS. Returns true when the
// system's list could be read; on Linux and Windows the list is always readable, so this is false
// only where Qt has no port enumeration at all.
bool EnumerateSerialPorts(std::vector<std::string>& ports);

// Appends the current ports to `ports` without emptying it first and returns its
// size afterwards. Calling it twice with two ports present leaves each port twice
// in the list.
std::size_t AppendSerialPorts(std::vector<std::string>& ports);

// The entries of a colon-separated path list; empty entries are skipped.
std::vector<std::string> SplitPortList(const std::string& text);

// The ports as the controller asks for them (AppendSerialPorts).
class SystemPorts : public PortProvider {
public:
    std::size_t AppendSerialPorts(std::vector<std::string>& list) override;
};

}  // namespace movra::platform
