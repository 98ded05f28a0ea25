// Feeds the settings file reader and writer any file: reading must not crash,
// and writing one key must make that key read back as written while every
// other key of the section and of the other sections reads as before.
//
// Input layout: byte 0 picks the key to write, byte 1 the section; the rest is
// the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/SettingsFile.h"
#include "base/TextNumbers.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using movra::fuzz::Check;

constexpr std::string_view kKeys[] = {
    "CAR_MILEAGE", "OIL_BILL", "EMPOLYEE_NUM", "EMPOLYEE_NAME", "TRACK_CUT_TIME", "GEOCODE_URL",
    "a",           "A"};
constexpr std::string_view kSections[] = {"", "SETTINGS", "x"};

// Names compare without regard to case, as the profile rules say.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string_view key = kKeys[data[0] % std::size(kKeys)];
    const std::string_view section = kSections[data[1] % std::size(kSections)];
    const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);

    for (std::string_view k : kKeys) {
        if (const auto value = movra::FindProfileValue(file, "", k)) {
            (void)movra::LeadingInt32(*value);
        }
    }

    const std::string value = "v" + std::to_string(size) + " \xB0\xA1";
    const std::string written = movra::SetProfileValue(file, section, key, value);
    Check(movra::FindProfileValue(written, section, key) == value);
    for (std::string_view s : kSections) {
        for (std::string_view k : kKeys) {
            const bool same = SameName(s, section) && SameName(k, key);
            if (!same) {
                Check(movra::FindProfileValue(written, s, k) ==
                      movra::FindProfileValue(file, s, k));
            }
        }
    }
    return 0;
}
