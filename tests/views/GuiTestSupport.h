#pragma once

// Shared set-up of the widget tests: an application with the WebEngine's
// needs, a private settings folder whose map draws without tiles (no network),
// and waiting for what the map page holds.

#include <sys/types.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <memory>
#include <optional>

#include "views/CMapDlg.h"
#include "views/WebEngineSwitches.h"

namespace movra::testing {

// A fresh settings folder (MOVRA_CONFIG_DIR) and profile folder
// (XDG_CONFIG_HOME) for the whole run; the map page gets no tile server and
// the address lookup a loopback port where nothing answers.
inline QTemporaryDir& TestConfigDir() {
    static QTemporaryDir dir;
    return dir;
}

inline constexpr const char* kOfflineSettings =
    "[]\r\nMAP_TILE_URL=\r\nGEOCODE_URL=http://127.0.0.1:1\r\n";

inline void WriteSettingsFile(const QByteArray& contents) {
    QFile file(TestConfigDir().filePath(QStringLiteral("Setting.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(contents);
    }
}

inline void PrepareEnvironment() {
    qputenv("TZ", "Asia/Seoul");
    qputenv("MOVRA_CONFIG_DIR", TestConfigDir().path().toUtf8());
    qputenv("XDG_CONFIG_HOME", TestConfigDir().filePath(QStringLiteral("xdg")).toUtf8());
    // Map tiles, should a test ask for them, are kept in the run's folder too.
    qputenv("XDG_CACHE_HOME", TestConfigDir().filePath(QStringLiteral("cache")).toUtf8());
    // The trip library too stays in the test's folder.
    qputenv("XDG_DATA_HOME", TestConfigDir().filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("MOVRA_LIBRARY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --no-sandbox --disable-background-networking "
                "--disable-component-update");
    }
    AddWebEngineSwitches();
    qputenv("MOVRA_NO_SPLASH", "1");
    WriteSettingsFile(kOfflineSettings);
}

// The value of `expression` in the map page after every call made so far, or
// nothing when the page does not answer in time.
inline std::optional<QVariant> PageValue(CMapDlg& map, const QString& expression,
                                         int timeoutMs = 20000) {
    // Shared with the callback, which may still come after a time-out.
    auto answer = std::make_shared<std::optional<QVariant>>();
    map.Query(expression, [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs)) {
        return std::nullopt;
    }
    return *answer;
}

// The value of movraMapState() after every call made so far. A page that
// does not answer in time fails the running test ("page did not answer")
// rather than passing for an empty map. (A page that failed to load answers
// at once, with nothing.)
inline QVariantMap MapState(CMapDlg& map, int timeoutMs = 20000) {
    const std::optional<QVariant> state =
        PageValue(map, QStringLiteral("movraMapState()"), timeoutMs);
    if (!state) {
        QTest::qFail("page did not answer movraMapState()", __FILE__, __LINE__);
        return {};
    }
    return state->toMap();
}

inline bool WaitForPage(CMapDlg& map, int timeoutMs = 30000) {
    return QTest::qWaitFor([&] { return map.IsPageReady() || map.HasPageFailed(); }, timeoutMs) &&
           map.IsPageReady();
}

// Ends the renderer of `view`'s page as a crash would (SIGKILL) and waits
// until the page has noticed; false when there was no renderer to end or the
// page never heard of it.
inline bool KillRenderer(QWebEngineView& view, int timeoutMs = 20000) {
    QWebEnginePage* page = view.page();
    const qint64 pid = page->renderProcessPid();
    if (pid <= 0) {
        return false;
    }
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        return false;
    }
    return QTest::qWaitFor([&] { return !ended.isEmpty(); }, timeoutMs) &&
           ended.first().first().value<QWebEnginePage::RenderProcessTerminationStatus>() !=
               QWebEnginePage::NormalTerminationStatus;
}

}  // namespace movra::testing

// main() for a widget test: the environment first, then the application (the
// WebEngine wants shared GL contexts set before it exists).
#define MOVRA_GUI_TEST_MAIN(TestClass)                              \
    int main(int argc, char** argv) {                               \
        movra::testing::PrepareEnvironment();                       \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication app(argc, argv);                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                    \
        TestClass test;                                             \
        return QTest::qExec(&test, argc, argv);                     \
    }
