/*
 * Builds the list of serial port names a user sees and opens. The system's ports come from
 * QSerialPortInfo, each named by UserPortName for the build platform, unless MOVRA_SYSTEM_PORTS is
 * exactly "0". The colon-separated entries of MOVRA_EXTRA_PORTS follow them. EnumerateSerialPorts
 * fills a fresh list, while AppendSerialPorts and SystemPorts add that list to the end of the
 * caller's.
 */
#include "platform/SerialPorts.h"

#include <QSerialPortInfo>
#include <cstdlib>

namespace movra::platform {

std::vector<std::string> SplitPortList(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // The <= lets the piece after the last colon be read. Trace "a::b:": "a" is kept, the empty
    // piece between the colons and the one after the last colon are skipped by end > start, and
    // "b" is kept.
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

std::string UserPortName(std::string_view portName, std::string_view systemLocation,
                         PortNaming naming) {
    // An empty system location falls back to the port name on any platform.
    if (naming == PortNaming::Windows || systemLocation.empty()) {
        return std::string(portName);
    }
    return std::string(systemLocation);
}

PortNaming ThisPlatformsPortNaming() {
#ifdef Q_OS_WIN
    return PortNaming::Windows;
#else
    return PortNaming::Unix;
#endif
}

bool EnumerateSerialPorts(std::vector<std::string>& ports) {
    ports.clear();
    const char* system = std::getenv("MOVRA_SYSTEM_PORTS");
    // Any value other than "0", an empty one included, keeps the system's ports.
    if (system == nullptr || std::string(system) != "0") {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            ports.push_back(UserPortName(info.portName().toStdString(),
                                         info.systemLocation().toStdString(),
                                         ThisPlatformsPortNaming()));
        }
    }
    // Extra entries are appended as given, after the system's ports. No entry is checked against
    // the others, so a path both listed by the system and named here appears twice.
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

std::size_t SystemPorts::AppendSerialPorts(std::vector<std::string>& list) {
    return platform::AppendSerialPorts(list);
}

}  // namespace movra::platform
