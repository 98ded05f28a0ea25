#pragma once

// The computer's serial ports, in the order the platform lists them. The Qt
// side reads QSerialPortInfo and then the paths in MOVRA_EXTRA_PORTS; tests
// hand out fixed names.

#include <cstddef>
#include <string>
#include <vector>

namespace movra {

class PortProvider {
public:
    virtual ~PortProvider() = default;

    // Appends the current port names to `list` (which is not emptied first) and
    // returns the size of `list` afterwards.
    virtual std::size_t AppendSerialPorts(std::vector<std::string>& list) = 0;
};

}  // namespace movra
