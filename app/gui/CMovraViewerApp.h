#pragma once

// The program's start-up: the application object, the splash, the profile's
// name ("MOVRAWORKS"), the main window. When the main window closes, the
// program ends.

#include <QStringList>

namespace movra {

class CMovraViewerApp {
public:
    // The whole program; the exit status.
    static int Main(int argc, char** argv);

    // Start-up after the application object exists: splash (unless skipped),
    // then the main window until it closes.
    static int InitInstance(const QStringList& arguments);
};

}  // namespace movra
