#pragma once

// `movra`, the program without windows: the same controller as the window,
// driven from the command line. Exit status 0 on success; 1 when the device, a
// file or the session failed (the program's Korean message and an English line
// under it on stderr); 2 for a wrong command line.

#include <functional>
#include <string>
#include <vector>

#include "app/ExtendedSettings.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra::cli {

struct Command;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunMovra(int argc, char** argv);

// What a read, decode or conversion hands on once its outputs are written:
// the tracks and what they were made with. `--library` and `movra library
// import` store them.
struct TracksRead {
    const std::vector<Track>& tracks;
    const SettingsRecord& settings;
    const ExtendedSettings& extended;
    std::string reportedModel;  // the logger's model as it answered; empty for files
};
// False when what it does failed: the exit status is then 1.
using TracksHandler = std::function<bool(const TracksRead&)>;

// Runs a read, erase, decode or convert command as `movra` does (a
// QCoreApplication must exist), handing the tracks to `afterOutputs` when set.
int RunSession(const Command& command, const TracksHandler& afterOutputs);

}  // namespace movra::cli
