#pragma once

// The per-user profile: the two port values of section "SETTINGS" that the
// settings dialog writes and the controller reads at set-up. The program keeps
// them in QSettings("MOVRAWORKS", "MovraViewer").

#include <string>

namespace movra {

inline constexpr const char* kProfileSection = "SETTINGS";
// The index of the settings dialog's connection option: 0 = search all ports,
// 1 = use MANUAL_COMPORT. So 0 means automatic.
inline constexpr const char* kProfileAutoFindingComport = "AUTO_FINDING_COMPORT";
inline constexpr const char* kProfileManualComport = "MANUAL_COMPORT";
inline constexpr const char* kDefaultManualPort = "COM1";

class Profile {
public:
    virtual ~Profile() = default;

    virtual int ReadInt(const std::string& section, const std::string& key, int defaultValue) = 0;
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, int value) = 0;
    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
};

}  // namespace movra
