#pragma once

// What the user made of the main window, kept in the per-user profile
// (QSettings "MOVRAWORKS"/"MovraViewer", group "Window") from one run to the
// next: the window's size and place, where the map ends and the panel begins,
// and the widths the user gave the track list's columns.

#include <QByteArray>
#include <map>
#include <optional>

namespace movra {

struct WindowMemory {
    QByteArray geometry;          // QWidget::saveGeometry; empty: none kept
    std::optional<double> split;  // the map's share of the width; none: the usual two thirds
    std::map<int, int> columnWidths;

    // The shares a split may take: neither the map nor the panel vanishes.
    static constexpr double kNarrowestShare = 0.1;
    static double ClampSplit(double share);

    static WindowMemory Load();
    void Save() const;
};

}  // namespace movra
