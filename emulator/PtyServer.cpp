/*
 * Serves the emulator on a pseudo-terminal. Open creates the master and slave pair in raw mode,
 * keeps its own hold on the slave, makes the master non-blocking and points an optional symbolic
 * link at the slave. Serve then loops, polling the master, passing the host's bytes to the
 * emulator and writing the emulator's output in chunks that LinePacer allows at the host's line
 * speed. When the emulator reports an unplug, Serve closes the device once its output has drained;
 * a second later it replugs and opens a fresh pair. Destruction closes both descriptors and
 * removes only a link this server made.
 */
#include "emulator/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "emulator/LinePacer.h"

namespace movra::emulator {
namespace {

using Clock = std::chrono::steady_clock;

struct SpeedEntry {
    speed_t speed;
    int baud;
};

// Speeds missing from this table map to 0, and an unknown speed turns pacing off.
constexpr SpeedEntry kSpeeds[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
    {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

}  // namespace

int BaudFromSpeed(unsigned speed) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.speed == speed) {
            return e.baud;
        }
    }
    return 0;
}

PtyServer::PtyServer(LoggerEmulator& emulator, PtyServerOptions options)
    : emulator_(emulator), options_(std::move(options)) {}

PtyServer::~PtyServer() {
    CloseDevice();
    RemoveLink();
}

bool PtyServer::Open(std::string& error) {
    // Closing first means reopening after an unplug does not leave the previous pair open.
    CloseDevice();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    char name[256];
    // The slave cannot be opened before grantpt and unlockpt; ptsname_r writes the slave's name
    // into the local buffer.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
        CloseDevice();
        return false;
    }
    slavePath_ = name;
    // O_NONBLOCK keeps this open from waiting on the line; the descriptor is held for the server's
    // lifetime.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveHold_ < 0) {
        error = "open " + slavePath_ + ": " + std::strerror(errno);
        CloseDevice();
        return false;
    }
    // Raw mode: the bytes of sentences and binary packages pass untouched in both
    // directions until the host sets its own line settings.
    termios tio{};
    if (tcgetattr(slaveHold_, &tio) == 0) {
        cfmakeraw(&tio);
        // CLOCAL ignores modem control lines and CREAD enables the receiver.
        tio.c_cflag |= CLOCAL | CREAD;
        tcsetattr(slaveHold_, TCSANOW, &tio);
    }
    const int flags = fcntl(master_, F_GETFL);
    // With a non-blocking master, a read or write after poll never stalls the loop.
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    // Open's result is the link's result; when only the link fails, the pseudo-terminal stays
    // open.
    return UpdateLink(error);
}

void PtyServer::CloseDevice() {
    if (slaveHold_ >= 0) {
        ::close(slaveHold_);
        slaveHold_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

bool PtyServer::UpdateLink(std::string& error) {
    if (options_.linkPath.empty()) {
        return true;
    }
    // Only ever replace a symbolic link: a file of the user's stays where it is.
    struct stat st {};
    // lstat examines the link itself rather than its target, and a path that does not exist passes
    // this check.
    if (lstat(options_.linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = options_.linkPath + " exists and is not a symbolic link";
        return false;
    }
    // Writing the link under a temporary name and renaming it over the old one swaps it in a
    // single step; the leftover temporary is removed first because symlink fails on an existing
    // path.
    const std::string temporary = options_.linkPath + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(slavePath_.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), options_.linkPath.c_str()) != 0) {
        error = "link " + options_.linkPath + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    linkMade_ = true;
    return true;
}

void PtyServer::RemoveLink() {
    if (!linkMade_) {
        return;
    }
    struct stat st {};
    // The link is removed only while the path is still a symbolic link.
    if (lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ::unlink(options_.linkPath.c_str());
    }
    linkMade_ = false;
}

int PtyServer::HostBaud() const {
    termios tio{};
    // This reads the settings the host set on its own open of the same slave; it returns 0 once
    // the device is closed.
    if (slaveHold_ < 0 || tcgetattr(slaveHold_, &tio) != 0) {
        return 0;
    }
    return BaudFromSpeed(cfgetospeed(&tio));
}

void PtyServer::Serve(const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& onNewDevice) {
    std::string outgoing;  // taken from the emulator, not yet written
    LinePacer pacer;
    bool busy = false;  // the line had bytes to send since the last turn
    std::uint8_t buffer[4096];
    Clock::time_point nextChatter = Clock::now();

    while (!stop.load()) {
        if (master_ < 0) {
            // Unplugged: the device is gone for a moment, then comes back.
            for (int i = 0; i < 10 && !stop.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (stop.load()) {
                return;
            }
            // Replug comes before Open so the new device starts a fresh conversation.
            emulator_.Replug();
            std::string error;
            if (!Open(error)) {
                return;
            }
            if (onNewDevice) {
                onNewDevice(slavePath_);
            }
            // Bytes left over from the old conversation are dropped.
            outgoing.clear();
            continue;
        }

        // Chatter runs at most once a second, and the first time immediately, because nextChatter
        // starts at the present.
        if (emulator_.Chatters() && Clock::now() >= nextChatter) {
            emulator_.Chatter();
            nextChatter = Clock::now() + std::chrono::seconds(1);
        }

        // Paced at the speed the host has set; unknown speeds are not paced.
        pacer.SetBaud(options_.pace ? HostBaud() : 0);
        // busy comes from the previous turn: whether the line had bytes waiting then.
        pacer.Tick(Clock::now(), busy);
        // A new chunk is taken only after the previous one is fully written, limited to 65536
        // bytes and to what the pacer allows.
        if (outgoing.empty() && emulator_.HasOutput()) {
            const std::size_t take = pacer.Allowance(65536);
            if (take > 0) {
                outgoing = emulator_.TakeOutput(take);
                pacer.Spend(outgoing.size());
            }
        }

        // POLLIN is always watched; POLLOUT is added only when there is data to write, because
        // otherwise poll would return at once on a writable master.
        pollfd pfd{master_, POLLIN, 0};
        if (!outgoing.empty()) {
            pfd.events |= POLLOUT;
        }
        busy = !outgoing.empty() || emulator_.HasOutput();
        ::poll(&pfd, 1, pacer.WaitMs(busy));

        if ((pfd.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                // The host's speed is refreshed before each Receive so the emulator judges the
                // bytes at the speed currently set.
                emulator_.SetLineSpeed(HostBaud());
                emulator_.Receive(
                    std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
            }
        }
        if (!outgoing.empty() && (pfd.revents & POLLOUT) != 0) {
            const ssize_t n = ::write(master_, outgoing.data(), outgoing.size());
            if (n > 0) {
                // After a partial write, the written prefix is removed and the rest goes out on a
                // later turn.
                outgoing.erase(0, static_cast<std::size_t>(n));
            }
        }
        // The hang-up waits until the output is drained, so the host receives every byte before
        // the line drops.
        if (emulator_.Unplugged() && outgoing.empty()) {
            // Closing the master hangs up the host's side of the line.
            CloseDevice();
        }
    }
}

}  // namespace movra::emulator
