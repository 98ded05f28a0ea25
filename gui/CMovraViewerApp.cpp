/*
 * Runs the program: --version and --help are answered before any display is opened, the web
 * engine's environment is prepared, and the Qt application is created with its names, translations
 * and icon. InitInstance then shows the splash and the main window, opens the files named on the
 * command line and runs the event loop until the window closes. FilesFromArguments separates those
 * files from the options.
 */
#include "gui/CMovraViewerApp.h"

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/ProgramVersion.h"
#include "base/Trace.h"
#include "views/CMovraViewerDlg.h"
#include "views/CSplashWindow.h"
#include "views/ProgramImages.h"
#include "views/QtTranslations.h"
#include "views/WebEngineSwitches.h"

namespace movra {

namespace {

constexpr const char* kUsage =
    "Usage: MovraViewer [--no-splash] [--trace] [FILE...]\n"
    "  FILE          a .dat log file or a GPX file, opened as \"로그파일 불러오기\" opens it\n"
    "  --no-splash   start without the splash picture (also MOVRA_NO_SPLASH=1)\n"
    "  --trace       show the running trace on stderr (also MOVRA_TRACE=1)\n"
    "  --version     print the version and end\n";

bool IsOption(const QString& argument) {
    return argument == QLatin1String("--no-splash") || argument == QLatin1String("--trace");
}

}  // namespace

QStringList CMovraViewerApp::FilesFromArguments(const QStringList& arguments) {
    QStringList files;
    bool optionsEnded = false;
    // Index 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded) {
            files << argument;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (IsOption(argument)) {
            continue;
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            std::fprintf(stderr, "MovraViewer: unknown option %s ignored\n", qPrintable(argument));
        } else if (!argument.isEmpty()) {
            files << argument;
        }
    }
    return files;
}

int CMovraViewerApp::Main(int argc, char** argv) {
    // Answered without a window (and without a display).
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("MovraViewer %s\n", kProgramVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", kUsage);
            return 0;
        }
    }
    // The web views' engine will not start as root with its sandbox; a root
    // session (a container, a kiosk) still gets its map.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    AddWebEngineSwitches();
    // This attribute must be set before the QApplication object is built, which the web views
    // need.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The per-user profile lives under MOVRAWORKS/MovraViewer.
    QCoreApplication::setOrganizationName(QStringLiteral("MOVRAWORKS"));
    QCoreApplication::setApplicationName(QStringLiteral("MovraViewer"));
    InstallQtKoreanTranslations(app);
    QApplication::setWindowIcon(ApplicationIcon());
    return InitInstance(QCoreApplication::arguments());
}

int CMovraViewerApp::InitInstance(const QStringList& arguments) {
    // The whole list is searched, so "--trace" also counts after "--".
    if (arguments.contains(QStringLiteral("--trace"))) {
        SetTraceEnabled(true);
    }
    if (!CSplashWindow::SkipRequested(arguments)) {
        CSplashWindow::ShowSplashScreen();
    }
    CMovraViewerDlg window;
    if (!window.IsSetUp()) {
        // Exit status 1 without entering the event loop.
        return 1;
    }
    window.show();
    // "Open with" from the file manager, or files named by hand.
    window.OpenFiles(FilesFromArguments(arguments));
    return QApplication::exec();
}

}  // namespace movra
