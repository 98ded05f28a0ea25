#pragma once

// The start of a benchmark program that runs the map page in the web engine.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <functional>

#include "views/WebEngineSwitches.h"

namespace movra::bench {

// Runs the benchmarks of a program that shows web pages: without a display on
// the offscreen platform, as root without the engine's sandbox, without the
// GPU or the engine's own network traffic.
// `setUp` runs once the application exists, before the first benchmark.
inline int RunWebEngineBenchmarksWith(int argc, char** argv, const std::function<void()>& setUp) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
    }
    // As the window's program starts it.
    AddWebEngineSwitches();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (setUp) {
        setUp();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline int RunWebEngineBenchmarks(int argc, char** argv) {
    return RunWebEngineBenchmarksWith(argc, argv, {});
}

}  // namespace movra::bench
