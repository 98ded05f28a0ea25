#pragma once

// The program's own pictures, built into it (resources/app.qrc): the
// application icon, the splash picture and the toolbar's button images. They
// are drawn by resources/tools/MakeImages.cpp.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace movra {

// Makes sure the program's pictures are registered (the resources live in a
// static library).
void InitProgramImages();

QIcon ApplicationIcon();
// The 828 x 572 splash picture; null when it is missing.
QPixmap SplashPicture();
// ":/images/toolbar/<name>.png"; null when missing.
QIcon ToolbarIcon(const QString& name);

}  // namespace movra
