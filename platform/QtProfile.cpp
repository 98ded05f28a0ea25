#include "platform/QtProfile.h"

#include <QSettings>
#include <utility>

namespace movra::platform {

QtProfile::QtProfile(std::optional<std::string> manualPortOverride)
    : manualPort_(std::move(manualPortOverride)) {}

int QtProfile::ReadInt(const std::string& section, const std::string& key, int defaultValue) {
    if (manualPort_ && section == kProfileSection && key == kProfileAutoFindingComport) {
        return 1;  // the settings dialog's second option: use MANUAL_COMPORT
    }
    QSettings settings("MOVRAWORKS", "MovraViewer");
    bool ok = false;
    const int value =
        settings.value(QString::fromStdString(section + "/" + key), defaultValue).toInt(&ok);
    return ok ? value : defaultValue;
}

std::string QtProfile::ReadString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) {
    if (manualPort_ && section == kProfileSection && key == kProfileManualComport) {
        return *manualPort_;
    }
    QSettings settings("MOVRAWORKS", "MovraViewer");
    return settings
        .value(QString::fromStdString(section + "/" + key), QString::fromStdString(defaultValue))
        .toString()
        .toStdString();
}

void QtProfile::WriteInt(const std::string& section, const std::string& key, int value) {
    QSettings settings("MOVRAWORKS", "MovraViewer");
    settings.setValue(QString::fromStdString(section + "/" + key), value);
    // On disk at once: another program (`movra`) reads the choice from there.
    settings.sync();
}

void QtProfile::WriteString(const std::string& section, const std::string& key,
                            const std::string& value) {
    QSettings settings("MOVRAWORKS", "MovraViewer");
    settings.setValue(QString::fromStdString(section + "/" + key), QString::fromStdString(value));
    settings.sync();
}

}  // namespace movra::platform
