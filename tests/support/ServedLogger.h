#pragma once

// A logger emulator on a pseudo-terminal, served from a thread until the
// object goes: what the end-to-end tests search for, read and erase. Tests
// that include it link movra_emulator.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "emulator/LoggerEmulator.h"
#include "emulator/PtyServer.h"

namespace movra::testing {

class ServedLogger {
public:
    // `link`: a symbolic link made to the device; none when empty.
    ServedLogger(emulator::EmulatorConfig config, emulator::FixList drive, std::string link = {})
        : drive_(drive),
          emulator_(
              std::make_unique<emulator::LoggerEmulator>(std::move(config), std::move(drive))),
          server_(std::make_unique<emulator::PtyServer>(
              *emulator_, emulator::PtyServerOptions{std::move(link), false})) {
        opened_ = server_->Open(error_);
        if (opened_) {
            thread_ = std::thread([this] { server_->Serve(stop_); });
        }
    }
    ~ServedLogger() { Stop(); }
    ServedLogger(const ServedLogger&) = delete;
    ServedLogger& operator=(const ServedLogger&) = delete;

    bool opened() const { return opened_; }
    // Why it could not be opened.
    const std::string& error() const { return error_; }
    // The device the host opens.
    std::string device() const { return server_->SlavePath(); }

    // Stops serving; the emulator's state may be read afterwards.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    const emulator::LoggerEmulator& state() const { return *emulator_; }
    // What it had recorded when it was plugged in.
    const emulator::FixList& drive() const { return drive_; }

private:
    emulator::FixList drive_;
    std::unique_ptr<emulator::LoggerEmulator> emulator_;
    std::unique_ptr<emulator::PtyServer> server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    bool opened_ = false;
    std::string error_;
};

}  // namespace movra::testing
