#pragma once

// `movra emulate`: the logger emulator on a pseudo-terminal, with the
// emulator's own options (emulator/EmulatorCli.h) and --gpx.

#include <string>
#include <vector>

namespace movra::cli {

int RunEmulate(const std::vector<std::string>& arguments);

}  // namespace movra::cli
