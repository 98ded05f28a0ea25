/*
 * Chooses the library file by priority: environment variable, setting, XDG data folder, home
 * folder, then the working folder. CurrentLibraryLocation gathers those inputs, so LibraryFilePath
 * depends on nothing else.
 */
#include "library/LibraryPath.h"

#include <cstdlib>

namespace movra {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to the callers.
    return value != nullptr ? std::string(value) : std::string();
}

bool Absolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace

std::string LibraryFilePath(const LibraryLocation& where) {
    if (!where.environment.empty()) {
        return where.environment;
    }
    if (!where.setting.empty()) {
        // A relative setting without a settings folder stays relative to the working folder.
        if (Absolute(where.setting) || where.settingsDir.empty()) {
            return where.setting;
        }
        return where.settingsDir + "/" + where.setting;
    }
    const std::string file = std::string("/MovraViewer/") + kLibraryFileName;
    // A relative XDG_DATA_HOME such as "data" is skipped and HOME is used.
    if (Absolute(where.xdgDataHome)) {
        return where.xdgDataHome + file;
    }
    if (!where.home.empty()) {
        return where.home + "/.local/share" + file;
    }
    // With neither set: "./MovraViewer/library.sqlite".
    return std::string(".") + file;
}

LibraryLocation CurrentLibraryLocation(std::string setting, std::string settingsDir) {
    LibraryLocation where;
    where.environment = Environment("MOVRA_LIBRARY");
    where.setting = std::move(setting);
    where.settingsDir = std::move(settingsDir);
    where.xdgDataHome = Environment("XDG_DATA_HOME");
    where.home = Environment("HOME");
    return where;
}

}  // namespace movra
