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
    // then the main window until it closes; files named on the command line
    // are opened in it one after another.
    static int InitInstance(const QStringList& arguments);

    // The files among the program's arguments (the first is the program):
    // every argument that is not one of its options, and all after "--".
    static QStringList FilesFromArguments(const QStringList& arguments);
};

}  // namespace movra
