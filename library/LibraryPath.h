#pragma once

// Where the trip library lives: $MOVRA_LIBRARY when set, else LIBRARY_PATH of
// Setting.ini, else $XDG_DATA_HOME/MovraViewer/library.sqlite (with
// ~/.local/share for an unset or relative XDG_DATA_HOME, as the XDG base
// directory rules say). The file is made on first use, by TripLibrary::Open.

#include <string>

namespace movra {

inline constexpr const char* kLibraryFileName = "library.sqlite";

struct LibraryLocation {
    std::string environment;  // MOVRA_LIBRARY
    std::string setting;      // LIBRARY_PATH in Setting.ini
    std::string settingsDir;  // the folder of Setting.ini: a relative LIBRARY_PATH is in it
    std::string xdgDataHome;  // XDG_DATA_HOME
    std::string home;         // HOME
};

// The library file for `where`; a pure function of its fields.
std::string LibraryFilePath(const LibraryLocation& where);

// The environment's part of the location (MOVRA_LIBRARY, XDG_DATA_HOME, HOME)
// with the setting and the folder it is relative to.
LibraryLocation CurrentLibraryLocation(std::string setting, std::string settingsDir);

}  // namespace movra
