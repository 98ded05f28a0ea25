#pragma once

// What the fuzz targets assert with: a broken property aborts, and libFuzzer
// keeps the input that broke it (an assert would vanish in a release build).

#include <cmath>
#include <cstdlib>

namespace movra::fuzz {

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Equal, or both not a number: a NaN read from the bytes must come back a NaN.
inline bool SameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace movra::fuzz
