#pragma once

// `movra emulate`: the logger emulator on a pseudo-terminal, with the options
// of the `movra-emulator` program.

#include <string>
#include <vector>

namespace movra::cli {

int RunEmulate(const std::vector<std::string>& arguments);

}  // namespace movra::cli
