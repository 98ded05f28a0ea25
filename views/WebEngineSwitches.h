#pragma once

// Switches the window hands the web engine besides whatever the user or a test
// gives it in QTWEBENGINE_CHROMIUM_FLAGS.
//
// The map page is drawn by scripts of about 25 MB in all for a full logger
// memory (half a million points). The engine keeps each script's text after it has
// run and, a few seconds later, compresses the ones not used since in a
// background thread: about half a second of processor time on a machine of
// two cores, just when the user starts to pan and zoom the new tracks, and
// the map's frames wait for it. The program turns that compression off; the
// page's process, measured at the end of such a pan, holds as much memory
// either way (about 300 MB at its peak with a full memory drawn).

#include <QByteArray>

namespace movra {

// `flags` with the program's switches added; a feature the flags already
// turn off is not named twice, and features they turn off stay off.
QByteArray WithWebEngineSwitches(const QByteArray& flags);

// Adds the program's switches to QTWEBENGINE_CHROMIUM_FLAGS; to be called
// before the first web page is made.
void AddWebEngineSwitches();

}  // namespace movra
