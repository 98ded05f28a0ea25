#pragma once

// The speed profile pane under the map: the chosen track's speed (and height,
// where the track has heights) against the time of day, its stops shaded, its
// motion in one line above (moving and stopped time, highest and average
// moving speed). Moving the mouse along it reports the fix under the mouse
// (the map puts a marker there); a fix chosen elsewhere (a click on the track
// on the map) moves its cursor. Any number of fixes draws at the cost of the
// pane's width: each pixel column shows the lowest and highest speed of its
// fixes (tracks/Profile.h).

#include <QWidget>
#include <optional>

#include "tracks/Profile.h"

namespace movra {

class CProfileView : public QWidget {
    Q_OBJECT

public:
    explicit CProfileView(QWidget* parent = nullptr);

    // The profile of track `index` (-1 with an empty profile: no track).
    void SetProfile(int index, TrackProfile profile);
    int trackIndex() const { return index_; }
    const TrackProfile& profile() const { return profile_; }

    // Puts the cursor on fix `fix` (none: no cursor).
    void SetCursorFix(std::optional<std::size_t> fix);
    std::optional<std::size_t> cursorFix() const { return cursor_; }

    // The line above the chart.
    QString SummaryText() const;
    // The x of a time of day, and the fix under an x (none outside the chart).
    double XOf(double seconds) const;
    std::optional<std::size_t> FixAt(double x) const;

    QSize sizeHint() const override { return QSize(600, 150); }

signals:
    // The mouse is over fix `fix` of track `index`.
    void fixHovered(int index, std::size_t fix);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF PlotRect() const;
    void Decimate();

    int index_ = -1;
    TrackProfile profile_;
    double from_ = 0.0;  // the time axis, seconds of the day
    double to_ = 1.0;
    float topSpeed_ = 10.0f;
    float lowHeight_ = 0.0f;
    float highHeight_ = 1.0f;
    std::vector<ColumnRange> speedColumns_;
    std::vector<ColumnRange> heightColumns_;
    std::optional<std::size_t> cursor_;
};

}  // namespace movra
