#pragma once

// `movra`, the program without windows: the same controller as the window,
// driven from the command line. Exit status 0 on success; 1 when the device, a
// file or the session failed (the program's Korean message and an English line
// under it on stderr); 2 for a wrong command line.

namespace movra::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunMovra(int argc, char** argv);

}  // namespace movra::cli
