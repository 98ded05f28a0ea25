#include "app/gui/CMovraViewerApp.h"

#include <unistd.h>

#include <QApplication>

#include "protocol/Trace.h"
#include "views/CMovraViewerDlg.h"
#include "views/CSplashWindow.h"
#include "views/ProgramImages.h"

namespace movra {

int CMovraViewerApp::Main(int argc, char** argv) {
    // The web views' engine will not start as root with its sandbox; a root
    // session (a container, a kiosk) still gets its map.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The per-user profile lives under MOVRAWORKS/MovraViewer.
    QCoreApplication::setOrganizationName(QStringLiteral("MOVRAWORKS"));
    QCoreApplication::setApplicationName(QStringLiteral("MovraViewer"));
    QApplication::setWindowIcon(ApplicationIcon());
    return InitInstance(QCoreApplication::arguments());
}

int CMovraViewerApp::InitInstance(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--trace"))) {
        SetTraceEnabled(true);
    }
    if (!CSplashWindow::SkipRequested(arguments)) {
        CSplashWindow::ShowSplashScreen();
    }
    CMovraViewerDlg window;
    if (!window.IsSetUp()) {
        return 1;
    }
    window.show();
    return QApplication::exec();
}

}  // namespace movra
