/*
 * Shows a splash picture in a frameless, top-most window centred on the primary screen, and blocks
 * the caller in a local event loop until that window is destroyed. A single-shot timer closes the
 * window after the display time. WA_DeleteOnClose turns that close into deletion, and the
 * destroyed signal then quits the loop. A file-scope pointer tracks the live splash, so current()
 * can find it and ShowSplashScreen refuses to open a second one while it is up.
 */
#include "views/CSplashWindow.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "views/ProgramImages.h"

namespace movra {

namespace {
// Set by the constructor and cleared by the destructor, but only while it still points at that
// same window.
CSplashWindow* g_splash = nullptr;
}

CSplashWindow::CSplashWindow(const QPixmap& picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(picture) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Dividing by the device pixel ratio sizes the window to the picture's logical size. For
    // example, a 1200×800 picture at ratio 2 gives a 600×400 window.
    setFixedSize(picture_.size() / picture_.devicePixelRatio());
    g_splash = this;
}

CSplashWindow::~CSplashWindow() {
    if (g_splash == this) {
        g_splash = nullptr;
    }
}

CSplashWindow* CSplashWindow::current() {
    return g_splash;
}

bool CSplashWindow::SkipRequested(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--no-splash")) ||
           qEnvironmentVariable("MOVRA_NO_SPLASH") == QLatin1String("1");
}

bool CSplashWindow::ShowSplashScreen() {
    return ShowSplashScreen(SplashPicture());
}

bool CSplashWindow::ShowSplashScreen(const QPixmap& picture, int displayTimeMs) {
    // Refusing while g_splash is set keeps this call from opening a second window and a second
    // nested wait.
    if (picture.isNull() || g_splash != nullptr) {
        return false;
    }
    // QPointer becomes null once the window is deleted, and the timer lambda checks it before
    // closing.
    QPointer<CSplashWindow> splash = new CSplashWindow(picture);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        splash->move(desktop.left() + desktop.width() / 2 - splash->width() / 2,
                     desktop.top() + desktop.height() / 2 - splash->height() / 2);
    }
    splash->show();
    splash->raise();

    QEventLoop wait;
    // The wait ends on the window's destroyed signal, so closing alone is not enough; the deletion
    // that WA_DeleteOnClose causes is what quits the loop.
    connect(splash, &QObject::destroyed, &wait, &QEventLoop::quit);
    QTimer::singleShot(displayTimeMs, splash, [splash] {
        if (splash) {
            splash->close();
        }
    });
    wait.exec();
    return true;
}

void CSplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

// The picture is only looked at: clicks and keys do not end it early.
void CSplashWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void CSplashWindow::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

}  // namespace movra
