#pragma once

// The program's version, as the project declares it (CMakeLists.txt): the
// caption, `--version`, the package and the User-Agent of the tile requests
// all read it from here.

#ifndef MOVRA_VERSION
#error "MOVRA_VERSION is set by the build (app/CMakeLists.txt)"
#endif

namespace movra {

inline constexpr const char* kProgramVersion = MOVRA_VERSION;

}  // namespace movra
