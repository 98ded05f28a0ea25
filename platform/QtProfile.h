#pragma once

// The per-user profile on QSettings("MOVRAWORKS", "MovraViewer"): the registry
// on Windows, $XDG_CONFIG_HOME on Linux. The window's settings dialog writes
// the port choice through the controller; `movra` has no settings dialog and
// never changes it. With a manual port given (`movra --port`) the two port
// values read as manual mode with that port.

#include <optional>
#include <string>
#include <vector>

#include "app/Profile.h"

namespace movra::platform {

class QtProfile : public Profile {
public:
    explicit QtProfile(std::optional<std::string> manualPortOverride = std::nullopt);

    int ReadInt(const std::string& section, const std::string& key, int defaultValue) override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    std::optional<std::string> ReadBytes(const std::string& section,
                                         const std::string& key) override;
    void WriteBytes(const std::string& section, const std::string& key,
                    const std::string& bytes) override;
    std::vector<std::string> ReadList(const std::string& section, const std::string& key) override;
    void WriteList(const std::string& section, const std::string& key,
                   const std::vector<std::string>& list) override;
    std::optional<double> ReadDouble(const std::string& section, const std::string& key) override;
    void WriteDouble(const std::string& section, const std::string& key, double value) override;
    void Remove(const std::string& section, const std::string& key) override;

private:
    std::optional<std::string> manualPort_;
};

}  // namespace movra::platform
