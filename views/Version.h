#pragma once

// The product line the program shows in its caption and its about box.

#include <string_view>

#include "app/ProgramVersion.h"

namespace movra {

inline constexpr const char* kProductName = "MovraViewer";
inline constexpr const char* kVersionText = "MovraViewer v1.7";
static_assert(std::string_view(kVersionText) == std::string_view("MovraViewer v" MOVRA_VERSION),
              "the caption names the version the project has (CMakeLists.txt)");

}  // namespace movra
