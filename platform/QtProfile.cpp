/*
 * Keeps profile values in QSettings under "section/key" names, opening a fresh QSettings object
 * for each call. When a manual port override is given, the int and string reads answer the
 * auto-finding key and the manual port key from it and never look at the stored values. The int
 * and string writes sync to disk at once. The byte, list and double writes leave flushing to
 * QSettings.
 */
#include "platform/QtProfile.h"

#include <QSettings>
#include <QStringList>
#include <utility>

namespace movra::platform {

namespace {

// QSettings takes "/" as a group separator, so each section becomes a group holding its keys.
QString Name(const std::string& section, const std::string& key) {
    return QString::fromStdString(section + "/" + key);
}

// Uses the same names as the int and string methods, so every method reads and writes one store.
QSettings Settings() {
    return QSettings(QStringLiteral("MOVRAWORKS"), QStringLiteral("MovraViewer"));
}

}  // namespace

QtProfile::QtProfile(std::optional<std::string> manualPortOverride)
    : manualPort_(std::move(manualPortOverride)) {}

int QtProfile::ReadInt(const std::string& section, const std::string& key, int defaultValue) {
    // Only with an override, and then 1 whatever is stored and whatever defaultValue is.
    if (manualPort_ && section == kProfileSection && key == kProfileAutoFindingComport) {
        return 1;  // the settings dialog's second option: use MANUAL_COMPORT
    }
    QSettings settings("MOVRAWORKS", "MovraViewer");
    bool ok = false;
    // A stored value that is not a number, such as "abc", fails toInt, so the default is returned
    // rather than 0.
    const int value =
        settings.value(QString::fromStdString(section + "/" + key), defaultValue).toInt(&ok);
    return ok ? value : defaultValue;
}

std::string QtProfile::ReadString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) {
    // The override's port wins over any stored port while the override is set.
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

std::optional<std::string> QtProfile::ReadBytes(const std::string& section,
                                                const std::string& key) {
    // An absent key gives an invalid QVariant, so nullopt tells a missing value apart from stored
    // empty bytes.
    const QVariant value = Settings().value(Name(section, key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toByteArray().toStdString();
}

void QtProfile::WriteBytes(const std::string& section, const std::string& key,
                           const std::string& bytes) {
    Settings().setValue(Name(section, key), QByteArray::fromStdString(bytes));
}

std::vector<std::string> QtProfile::ReadList(const std::string& section, const std::string& key) {
    std::vector<std::string> list;
    // An absent key reads as an empty list.
    for (const QString& text : Settings().value(Name(section, key)).toStringList()) {
        list.push_back(text.toStdString());
    }
    return list;
}

void QtProfile::WriteList(const std::string& section, const std::string& key,
                          const std::vector<std::string>& list) {
    QStringList texts;
    for (const std::string& text : list) {
        texts << QString::fromStdString(text);
    }
    Settings().setValue(Name(section, key), texts);
}

std::optional<double> QtProfile::ReadDouble(const std::string& section, const std::string& key) {
    bool ok = false;
    // An absent or non-numeric value leaves ok false and gives nullopt rather than 0.
    const double value = Settings().value(Name(section, key)).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

void QtProfile::WriteDouble(const std::string& section, const std::string& key, double value) {
    Settings().setValue(Name(section, key), value);
}

void QtProfile::Remove(const std::string& section, const std::string& key) {
    // QSettings::remove drops the key and any keys stored beneath it.
    Settings().remove(Name(section, key));
}

}  // namespace movra::platform
