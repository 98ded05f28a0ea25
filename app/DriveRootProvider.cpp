/*
 * Splits MOVRA_DRIVE_ROOTS at each colon into drive roots, kept in order; unset gives nullopt,
 * while set but empty gives an empty list.
 */
#include "app/DriveRootProvider.h"

#include <cstdlib>
#include <string_view>

namespace movra {

std::optional<std::vector<std::string>> DriveRootsFromEnvironment() {
    const char* value = std::getenv("MOVRA_DRIVE_ROOTS");
    if (value == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> roots;
    std::string_view rest(value);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        // Empty pieces are skipped, so "/a::/b:" yields "/a" and "/b".
        if (!item.empty()) {
            roots.emplace_back(item);
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return roots;
}

}  // namespace movra
