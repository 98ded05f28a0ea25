#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/MtkGenericDecoder.h"
#include "tests/fuzz/MtkGenericInput.h"

// Every combination of the 20 field bits of the format register, each with a
// satellite count from 0 to 255 and the Holux flags in turn, through hostile
// but well-formed images: the decoder keeps inside its records and sectors,
// and the tracks never run backwards (tests/fuzz/MtkGenericInput.h). The
// fuzz target explores the same shapes with bytes of its own choosing.

namespace movra {
namespace {

TEST(MtkGenericSweepTest, EveryFieldCombinationStaysInside) {
    // Bytes that give records, separators, restart texts, cut and spoilt
    // records in turn, with times running back and forth.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 32; ++i) {
        bytes.push_back(static_cast<std::uint8_t>((i * 37 + 11) & 0xFF));
    }
    int failures = 0;
    std::size_t decoded = 0;
    for (std::uint32_t bits = 0; bits < (1u << kMtkGenericFieldCount); ++bits) {
        const unsigned satellites = (bits * 7) % 256;
        std::uint32_t format = bits;
        if (bits % 3 == 1) {
            format |= kMtkHoluxFlag;
        } else if (bits % 3 == 2) {
            format |= kMtkHoluxFlag | kMtkGr245Flag;
        }
        bytes[0] = static_cast<std::uint8_t>(bits);  // vary the first control byte
        const std::vector<std::uint8_t> image =
            fuzz::BuildGenericImage(format, satellites, bytes, 16384);
        // The tracks for one register in 16: making them costs more than the
        // decoding, and the field layout is what varies here.
        std::size_t fixes = 0;
        if (!fuzz::CheckGenericDecode(image, bits % 16 == 0, &fixes)) {
            ADD_FAILURE() << "format register " << std::hex << format << std::dec << ", satellites "
                          << satellites;
            if (++failures > 10) {
                return;
            }
        }
        decoded += fixes;
    }
    // The images were no noise: registers with a position gave fixes.
    EXPECT_GT(decoded, std::size_t{1} << 20);
}

}  // namespace
}  // namespace movra
