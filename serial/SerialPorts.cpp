/*
 * Gathers serial port paths from Qt's port list and two environment variables. AppendSerialPorts
 * builds on EnumerateSerialPorts, and SplitPortList turns the extra-ports variable into entries.
 */
#include "serial/SerialPorts.h"

#include <QSerialPortInfo>
#include <cstdlib>

namespace movra {

std::vector<std::string> SplitPortList(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // Using <= takes a last entry with no colon after it; e.g. "a::b:" gives "a" and "b", and an
    // empty text gives nothing.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            entries.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

bool EnumerateSerialPorts(std::vector<std::string>& ports) {
    ports.clear();
    const char* system = std::getenv("MOVRA_SYSTEM_PORTS");
    // Only the exact text "0" drops the system's ports; unset or any other value keeps them.
    if (system == nullptr || std::string(system) != "0") {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            ports.push_back(info.systemLocation().toStdString());
        }
    }
    if (const char* extra = std::getenv("MOVRA_EXTRA_PORTS")) {
        for (std::string& path : SplitPortList(extra)) {
            ports.push_back(std::move(path));
        }
    }
    return true;
}

std::size_t AppendSerialPorts(std::vector<std::string>& ports) {
    std::vector<std::string> found;
    EnumerateSerialPorts(found);
    ports.insert(ports.end(), found.begin(), found.end());
    return ports.size();
}

}  // namespace movra
