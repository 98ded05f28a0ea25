// The emulator on a real pseudo-terminal, opened the way a serial program
// opens a port: plain termios, raw mode, a line speed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "emulator/DemoDrive.h"
#include "emulator/PtyServer.h"

namespace movra::emulator {
namespace {

// Port owns one file descriptor, opened in its constructor and closed in its destructor. A failed
// open leaves fd_ at -1, which IsOpen reports.
class Port {
public:
    Port(const std::string& path, speed_t speed) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd_ >= 0) {
            SetSpeed(speed);
        }
    }
    ~Port() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool IsOpen() const { return fd_ >= 0; }

    void SetSpeed(speed_t speed) {
        termios tio{};
        // A failing ASSERT here returns only from SetSpeed. The test is still marked failed.
        ASSERT_EQ(tcgetattr(fd_, &tio), 0);
        // Raw mode turns off echo, line editing and CR/LF translation, so the bytes of a sentence
        // pass unchanged.
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        ASSERT_EQ(tcsetattr(fd_, TCSANOW, &tio), 0);
    }

    void Write(const std::string& text) {
        ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Reads until `lines` line feeds have come or `timeout` has passed.
    std::string ReadLines(int lines, std::chrono::milliseconds timeout) {
        std::string got;
        // One deadline covers all reads, and each poll waits only for the time that is left.
        const auto end = std::chrono::steady_clock::now() + timeout;
        int seen = 0;
        while (seen < lines) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd pfd{fd_, POLLIN, 0};
            // A poll timeout or error ends the read. Whatever came so far is returned, so a
            // partial answer shows up in the comparison.
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t i = 0; i < n; ++i) {
                got += buffer[i];
                // A read may carry bytes past the last wanted line feed. They are kept in the
                // result.
                seen += buffer[i] == '\n';
            }
        }
        return got;
    }

private:
    int fd_ = -1;
};

class PtyServerTest : public ::testing::Test {
protected:
    void Start(LoggerModel model, PtyServerOptions options = {}) {
        EmulatorConfig config;
        config.model = model;
        emulator_ = std::make_unique<LoggerEmulator>(config, MakeDemoDrive({}));
        // The server is built on *emulator_. Since emulator_ is declared before server_, it is
        // destroyed after server_.
        server_ = std::make_unique<PtyServer>(*emulator_, options);
        std::string error;
        ASSERT_TRUE(server_->Open(error)) << error;
        // Serve runs on its own thread until stop_ is set.
        thread_ = std::thread([this] { server_->Serve(stop_); });
    }
    // The serving thread is stopped and joined before the server and the emulator are destroyed.
    // joinable() covers a Start that failed before the thread was made.
    void TearDown() override {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::unique_ptr<LoggerEmulator> emulator_;
    std::unique_ptr<PtyServer> server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// This is only an upper bound: ReadLines returns as soon as the wanted lines have arrived.
constexpr std::chrono::seconds kPatience{5};

TEST_F(PtyServerTest, AnswersTheProductQuery) {
    Start(LoggerModel::Ziv3000Erev);
    Port port(server_->SlavePath(), B38400);
    ASSERT_TRUE(port.IsOpen());
    port.Write("$PHLX810*35\r\n");
    EXPECT_EQ(port.ReadLines(1, kPatience), "$PHLX852,ZIV3000Erev*7D\r\n");
}

// The server reads the speed the host set on the terminal: the RA260 is only
// heard at 921600 after it asked for the fast link, also across a reopen.
TEST_F(PtyServerTest, Ra260FollowsTheHostsLineSpeed) {
    // The process id in the name keeps concurrent runs from sharing a link.
    const std::string link = ::testing::TempDir() + "movra-ra260-" + std::to_string(::getpid());
    Start(LoggerModel::Ra260, PtyServerOptions{link, false});
    {
        Port port(link, B115200);
        ASSERT_TRUE(port.IsOpen());
        port.Write("$PTSI000,TSI*4C\r\n");
        const std::string answer = port.ReadLines(2, kPatience);
        EXPECT_TRUE(answer.starts_with("$PTSI001,RA260*")) << answer;
        EXPECT_NE(answer.find("$PHLX859*"), std::string::npos) << answer;
    }
    Port port(link, B921600);
    ASSERT_TRUE(port.IsOpen());
    port.Write("$PHLX701*3A\r\n");
    EXPECT_EQ(port.ReadLines(1, kPatience), "$PHLX601,4*23\r\n");
    // HostBaud reports the speed the host set on the terminal.
    EXPECT_EQ(server_->HostBaud(), 921600);
}

TEST_F(PtyServerTest, LinkIsReplacedOnlyWhenItIsALink) {
    const std::string path = ::testing::TempDir() + "movra-file-" + std::to_string(::getpid());
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // An empty drive is enough, because Open is expected to fail.
    LoggerEmulator emulator(EmulatorConfig{}, {});
    PtyServer server(emulator, PtyServerOptions{path, false});
    std::string error;
    EXPECT_FALSE(server.Open(error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    // lstat looks at the path itself, not at a link target, so this shows that the regular file
    // was left in place.
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ::unlink(path.c_str());
}

}  // namespace
}  // namespace movra::emulator
