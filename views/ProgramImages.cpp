/*
 * Hands out the program's built-in pictures from Qt resources; every getter first calls
 * InitProgramImages, which registers the app resource once.
 */
#include "views/ProgramImages.h"

#include <QFile>

static void InitAppResources() {
    Q_INIT_RESOURCE(app);
}

namespace movra {

void InitProgramImages() {
    // The static's initializer runs only once, so registration happens on the first call.
    static const bool done = [] {
        InitAppResources();
        return true;
    }();
    (void)done;
}

QIcon ApplicationIcon() {
    InitProgramImages();
    QIcon icon;
    // Sizes with no file are skipped, so the icon may be empty.
    for (int size : {16, 32, 48, 256}) {
        const QString path = QStringLiteral(":/images/movraviewer_%1.png").arg(size);
        if (QFile::exists(path)) {
            icon.addFile(path, QSize(size, size));
        }
    }
    return icon;
}

QPixmap SplashPicture() {
    InitProgramImages();
    return QPixmap(QStringLiteral(":/images/splash.png"));
}

QIcon ToolbarIcon(const QString& name) {
    InitProgramImages();
    const QString path = QStringLiteral(":/images/toolbar/%1.png").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace movra
