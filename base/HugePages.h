#pragma once

// Large buffers (a million track points, a log memory image, a million decoded
// fixes) are touched page by page as they fill, and on some machines (virtual
// ones above all) the first touch of every 4 KiB page costs microseconds: a
// hundred megabytes then take longer to touch than to fill. Asking the system
// for transparent huge pages on such a buffer turns 512 of those first touches
// into one. A hint only: where the system offers none, nothing changes.

#include <cstddef>
#include <vector>

namespace movra {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
// Worth it for buffers of several megabytes about to be filled; smaller
// ranges are left alone.
void AdviseHugePages(const void* data, std::size_t bytes);

// The same for the capacity of a vector (reserve first, then advise, then fill).
template <typename T>
void AdviseHugePages(const std::vector<T>& buffer) {
    AdviseHugePages(buffer.data(), buffer.capacity() * sizeof(T));
}

}  // namespace movra
