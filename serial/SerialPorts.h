#pragma once

// The serial ports of this computer, in the order the system lists them, for the
// device search and the settings dialog. Besides the ports the system knows,
// MOVRA_EXTRA_PORTS (colon-separated paths) adds ports it does not list:
// pseudo-terminals of the logger emulator, links made by socat, and the like.
// MOVRA_SYSTEM_PORTS=0 leaves the system's ports out, so that tests and demos
// that talk to an emulator never send a query to a real device.

#include <cstddef>
#include <string>
#include <vector>

namespace movra {

// Empties `ports`, then fills it with the system's serial ports
// (QSerialPortInfo's system locations, in its order; none with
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

}  // namespace movra
