#pragma once

// The product line the program shows in its caption and its about box.

namespace movra {

inline constexpr const char* kProductName = "MovraViewer";
inline constexpr const char* kVersionText = "MovraViewer v1.7";

}  // namespace movra
