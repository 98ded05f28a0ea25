/*
 * Reads and writes the main window's remembered geometry, map share and column widths in a
 * QSettings profile; Load leaves a field at its empty default when the stored value is missing or
 * malformed.
 */
#include "views/WindowMemory.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

namespace movra {

namespace {

constexpr const char* kGeometryKey = "Window/geometry";
constexpr const char* kSplitKey = "Window/mapShare";
constexpr const char* kColumnsKey = "Window/trackColumnWidths";

QSettings Profile() {
    return QSettings(QStringLiteral("MOVRAWORKS"), QStringLiteral("MovraViewer"));
}

}  // namespace

double WindowMemory::ClampSplit(double share) {
    return std::clamp(share, kNarrowestShare, 1.0 - kNarrowestShare);
}

WindowMemory WindowMemory::Load() {
    WindowMemory memory;
    const QSettings profile = Profile();
    memory.geometry = profile.value(QLatin1String(kGeometryKey)).toByteArray();
    bool ok = false;
    const double share = profile.value(QLatin1String(kSplitKey)).toDouble(&ok);
    // A share of 0, of 1 or beyond, or a non-number leaves split empty, so the usual share is
    // used; 0.05 is raised to 0.1.
    if (ok && share > 0.0 && share < 1.0) {
        memory.split = ClampSplit(share);
    }
    // "column=width" pairs; anything else in the profile is passed over.
    const QStringList pairs = profile.value(QLatin1String(kColumnsKey)).toStringList();
    for (const QString& pair : pairs) {
        const QStringList parts = pair.split(QLatin1Char('='));
        bool columnOk = false;
        bool widthOk = false;
        // A pair without exactly one '=' fails the ok checks; "3=120" gives column 3 width 120,
        // and a later pair for column 3 replaces it.
        const int column = parts.size() == 2 ? parts[0].toInt(&columnOk) : -1;
        const int width = parts.size() == 2 ? parts[1].toInt(&widthOk) : -1;
        if (columnOk && widthOk && column >= 0 && width >= 0 && width <= 10000) {
            memory.columnWidths[column] = width;
        }
    }
    return memory;
}

void WindowMemory::Save() const {
    QSettings profile = Profile();
    profile.setValue(QLatin1String(kGeometryKey), geometry);
    if (split) {
        profile.setValue(QLatin1String(kSplitKey), ClampSplit(*split));
    } else {
        // With no split the key is removed, so the next Load leaves it empty.
        profile.remove(QLatin1String(kSplitKey));
    }
    QStringList pairs;
    for (const auto& [column, width] : columnWidths) {
        pairs << QStringLiteral("%1=%2").arg(column).arg(width);
    }
    profile.setValue(QLatin1String(kColumnsKey), pairs);
}

}  // namespace movra
