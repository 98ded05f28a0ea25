#pragma once

// The picture the program shows for three seconds while it starts: a
// top-most window without caption, centred on the screen. Start-up waits for
// it in an event loop (no busy wait); clicks and keys on it are ignored, so
// the program goes on when the time is up. Without a picture there is no
// splash and start-up goes on at once.

#include <QPixmap>
#include <QWidget>

namespace movra {

class CSplashWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDisplayTimeMs = 3000;

    // Shows `picture` for `displayTimeMs` and returns when the splash has
    // closed. False when there was nothing to show.
    static bool ShowSplashScreen(const QPixmap& picture, int displayTimeMs = kDisplayTimeMs);
    // The same with the program's own picture.
    static bool ShowSplashScreen();

    // The splash on screen now, if any.
    static CSplashWindow* current();

    // Whether the splash is to be skipped: "--no-splash" among the arguments
    // or MOVRA_NO_SPLASH=1.
    static bool SkipRequested(const QStringList& arguments);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit CSplashWindow(const QPixmap& picture);
    ~CSplashWindow() override;

    QPixmap picture_;
};

}  // namespace movra
