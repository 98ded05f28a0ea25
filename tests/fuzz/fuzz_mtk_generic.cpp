// Feeds the generic MediaTek log decoder hostile images built around any
// format register and satellite count (tests/fuzz/MtkGenericInput.h).
//
// Input layout: bytes 0-2 the 20 field bits (the top four bits of byte 2
// unused), byte 3 flags (bit 0 Holux, bit 1 GPsport 245, bit 2: the image is
// the rest of the input as it is, not built), byte 4 the satellites in view;
// the rest fills the image.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/MtkGenericInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    std::uint32_t format =
        (data[0] | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16)) & 0xFFFFFu;
    const std::uint8_t flags = data[3];
    if ((flags & 1) != 0) {
        format |= movra::kMtkHoluxFlag;
    }
    if ((flags & 2) != 0) {
        format |= movra::kMtkGr245Flag;
    }
    const std::span<const std::uint8_t> rest(data + 5, size - 5);
    // An exact-size copy either way: any read past the image is a heap overflow.
    const std::vector<std::uint8_t> image =
        (flags & 4) != 0 ? std::vector<std::uint8_t>(rest.begin(), rest.end())
                         : movra::fuzz::BuildGenericImage(format, data[4], rest);
    movra::fuzz::Check(movra::fuzz::CheckGenericDecode(image));
    return 0;
}
