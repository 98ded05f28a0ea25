#pragma once

// Serves a LoggerEmulator on a pseudo-terminal, so the real program (and
// anything else that opens serial ports) can talk to it as to a logger on a
// USB serial adapter. The host opens the slave device and sets its line speed
// with tcsetattr as usual; the server reads that speed from the terminal
// settings to know what the logger hears, and can pace its output at the line
// rate (LinePacer).

#include <atomic>
#include <functional>
#include <string>

#include "emulator/LoggerEmulator.h"

namespace movra::emulator {

struct PtyServerOptions {
    std::string linkPath;  // a symbolic link to the slave device (replaced when it is one)
    bool pace = false;     // send no faster than the line speed the host set
};

class PtyServer {
public:
    PtyServer(LoggerEmulator& emulator, PtyServerOptions options);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal in raw mode (and the link). False with a
    // reason in `error` when that fails.
    bool Open(std::string& error);
    const std::string& SlavePath() const { return slavePath_; }

    // Serves until `stop` becomes true. After an unplug fault the device goes
    // away; a second later a new one appears (fresh conversation) and
    // `onNewDevice` is told its path.
    void Serve(const std::atomic<bool>& stop,
               const std::function<void(const std::string&)>& onNewDevice = {});

    // The line speed the host has set on the slave, in bit/s (0 when unknown).
    int HostBaud() const;

private:
    void CloseDevice();
    bool UpdateLink(std::string& error);
    void RemoveLink();

    LoggerEmulator& emulator_;
    PtyServerOptions options_;
    int master_ = -1;
    // The server keeps the slave open itself, so the master does not see a
    // hang-up each time the host closes the port between attempts.
    int slaveHold_ = -1;
    std::string slavePath_;
    bool linkMade_ = false;
};

// Bit/s for a termios speed constant (B38400 -> 38400); 0 when unknown.
int BaudFromSpeed(unsigned speed);

}  // namespace movra::emulator
