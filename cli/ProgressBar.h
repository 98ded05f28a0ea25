#pragma once

// The progress bar `movra read` draws on a terminal while a logger's memory
// comes over the line: how far (a bar and a percentage), how much (bytes),
// how fast (bytes a second) and how long still. One line, redrawn in place.

#include <cstdint>
#include <string>

namespace movra::cli {

// "[########........]  50%  15.0/30.0 KiB  1.5 KiB/s  00:10 남음" for `done`
// of `total` bytes after `elapsedSeconds`. The rate and the time left need
// half a second of transfer and some bytes; until then they show as "--".
// Numbers are written with '.' whatever the locale.
std::string TransferBarText(std::uint64_t done, std::uint64_t total, double elapsedSeconds);

}  // namespace movra::cli
