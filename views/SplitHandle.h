#pragma once

// The border between the map and the track panel, to drag: it reports where
// the user moves it (in its parent's coordinates) and a double click, which
// puts the border back where it usually is.

#include <QWidget>

namespace movra {

class SplitHandle : public QWidget {
    Q_OBJECT

public:
    explicit SplitHandle(QWidget* parent = nullptr);

    // Pixels wide; the handle lies across the border, half on either side.
    static constexpr int kWidth = 6;

signals:
    void dragged(int x);  // the border's new place
    void reset();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    int grabOffset_ = 0;
};

}  // namespace movra
