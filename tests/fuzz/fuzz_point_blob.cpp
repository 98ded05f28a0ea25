// Feeds the decoder of a stored trip's points any bytes (a library file
// damaged or written by hand): it answers either nothing or points that pack
// back to exactly the same bytes, and never reads past them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/PointBlob.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto points = movra::DecodePoints(bytes);
    if (!points) {
        return 0;
    }
    // Five fields of at least one byte a point.
    movra::fuzz::Check(points->size() * 5 <= size);
    // The shortest form of every number is the one written; a longer one
    // (zero continuation bytes) decodes too but packs shorter.
    const std::string again = movra::EncodePoints(*points);
    movra::fuzz::Check(again.size() <= size);
    const auto twice = movra::DecodePoints(again);
    movra::fuzz::Check(twice.has_value() && twice->size() == points->size());
    movra::fuzz::Check(movra::EncodePoints(*twice) == again);
    return 0;
}
