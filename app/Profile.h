#pragma once

// The per-user profile: the two port values of section "SETTINGS" that the
// settings dialog's OK writes and the program reads at set-up, and what the
// user made of the main window (section "Window"). The program keeps them in
// QSettings("MOVRAWORKS", "MovraViewer"); only the settings store
// (SettingsStore.h) reads and writes them.

#include <optional>
#include <string>
#include <vector>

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

    // Values of the window's memory, in the types the profile has always kept
    // them: bytes, a list of texts, a number. Nothing when the key is missing
    // (or, for the number, not one).
    virtual std::optional<std::string> ReadBytes(const std::string& section,
                                                 const std::string& key) = 0;
    virtual void WriteBytes(const std::string& section, const std::string& key,
                            const std::string& bytes) = 0;
    virtual std::vector<std::string> ReadList(const std::string& section,
                                              const std::string& key) = 0;
    virtual void WriteList(const std::string& section, const std::string& key,
                           const std::vector<std::string>& list) = 0;
    virtual std::optional<double> ReadDouble(const std::string& section,
                                             const std::string& key) = 0;
    virtual void WriteDouble(const std::string& section, const std::string& key, double value) = 0;
    virtual void Remove(const std::string& section, const std::string& key) = 0;
};

}  // namespace movra
