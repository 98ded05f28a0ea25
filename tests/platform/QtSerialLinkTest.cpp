/*
 * Tests QtSerialLink over a pseudo-terminal pair and the SerialPorts helpers that name and list
 * ports. The fixture opens a master and slave pair; the link opens the slave's path, and the test
 * plays the device through the master. The link's reads and loss reports reach the Recorder only
 * while Qt events are processed, so tests wait with SpinUntil or ReadMaster instead of reading at
 * once. App makes the one QCoreApplication that every test shares, and it must exist before any
 * link is used. The port-list tests set the MOVRA_EXTRA_PORTS and MOVRA_SYSTEM_PORTS environment
 * variables and unset them afterwards.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <string>

#include "platform/QtSerialLink.h"
#include "platform/SerialPorts.h"

namespace movra::platform {
namespace {

// The application object is created on the first call and kept for the whole process. Its argc and
// argv are static because QCoreApplication needs them to stay valid while it exists.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "serial_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Keeps every byte the link delivers, in order, and counts the link-lost reports.
struct Recorder : SerialLinkListener {
    std::string bytes;
    int lost = 0;
    void OnBytesArrived(const std::uint8_t* data, std::size_t count) override {
        bytes.append(reinterpret_cast<const char*>(data), count);
    }
    void OnLinkLost() override { ++lost; }
};

// Runs the Qt event loop in slices of up to 10 ms until done returns true, or returns false once
// timeoutMs has passed. The link's callbacks only arrive while events are processed here.
template <typename Done>
bool SpinUntil(Done done, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A pseudo-terminal pair. The test keeps its own slave descriptor open, so the
// terminal's settings can be read back while the link has the port, and bytes
// the master writes before the link opens wait in the terminal's input queue.
class PtyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        char name[256] = {};
        // name receives the slave's device path, which the link opens. The fixture keeps slave_
        // open for the settings checks.
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
        link_.SetListener(&recorder_);
    }
    void TearDown() override {
        // The link closes first. master_ is -1 when a test has already closed the master to hang
        // up.
        link_.Close();
        if (master_ >= 0) {
            close(master_);
        }
        close(slave_);
    }

    // Polls the master with select in 20 ms slices and processes Qt events between polls, so the
    // link's queued writes can go out. It stops at want bytes, at the timeout, or when read fails
    // or reports end of file, and may return fewer bytes than wanted.
    std::string ReadMaster(std::size_t want, int timeoutMs = 3000) {
        std::string got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < want && clock.elapsed() < timeoutMs) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(master_, &set);
            timeval tv{0, 20000};
            if (select(master_ + 1, &set, nullptr, nullptr, &tv) > 0) {
                char buffer[512];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                got.append(buffer, static_cast<std::size_t>(n));
            }
            QCoreApplication::processEvents();
        }
        return got;
    }

    void WriteMaster(const std::string& bytes) {
        // The whole string must go out in one write; the slave then sees it as input.
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    Recorder recorder_;
    QtSerialLink link_;
};

TEST_F(PtyFixture, OpensAtEachSpeedWithEightNoneOneAndNoFlowControl) {
    const struct {
        int baud;
        speed_t speed;
    } cases[] = {{38400, B38400}, {115200, B115200}, {921600, B921600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_TRUE(link_.Open(path_, c.baud));
        EXPECT_TRUE(link_.IsOpen());
        termios t{};
        // The slave's termios reflects the settings the link applied when it opened the port.
        ASSERT_EQ(tcgetattr(slave_, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        // Eight data bits, no parity, one stop bit, and neither hardware (CRTSCTS) nor software
        // (IXON, IXOFF) flow control.
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        // Raw: no line editing, no translation of CR or LF on the way in or out.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR), 0u);
        link_.Close();
        EXPECT_FALSE(link_.IsOpen());
    }
}

TEST_F(PtyFixture, BytesTravelBothWaysUnchanged) {
    ASSERT_TRUE(link_.Open(path_, 115200));
    const std::string sentence = "$PHLX810*35\r\n";
    link_.Write(sentence);
    EXPECT_EQ(ReadMaster(sentence.size()), sentence);

    std::string binary;
    for (int i = 0; i < 3000; ++i) {
        // Since 7 is odd, i * 7 runs through all 256 byte values, CR, LF and zero among them. Any
        // translation or dropped byte would show.
        binary.push_back(static_cast<char>(i * 7));
    }
    WriteMaster(binary);
    // The bytes arrive in several reads, so the test waits for the full count before comparing.
    ASSERT_TRUE(SpinUntil([&] { return recorder_.bytes.size() >= binary.size(); }));
    EXPECT_EQ(recorder_.bytes, binary);
    EXPECT_EQ(recorder_.lost, 0);
}

TEST_F(PtyFixture, InputQueuedBeforeTheOpenIsDropped) {
    // These bytes wait in the slave's input queue before the link opens.
    WriteMaster("stale answer\r\n");
    ASSERT_TRUE(link_.Open(path_, 38400));
    WriteMaster("$PHLX852,RA260*00\r\n");
    // 19 is the length of the sentence sent after opening. The equality check shows the stale
    // answer was discarded at Open.
    ASSERT_TRUE(SpinUntil([&] { return recorder_.bytes.size() >= 19; }));
    EXPECT_EQ(recorder_.bytes, "$PHLX852,RA260*00\r\n");
}

TEST_F(PtyFixture, CloseRightAfterAWriteStillSendsIt) {
    ASSERT_TRUE(link_.Open(path_, 38400));
    const std::string sentence = "$PHLX827*33\r\n";
    link_.Write(sentence);
    // Write may only queue the bytes; Close must still let them reach the master.
    link_.Close();
    EXPECT_EQ(ReadMaster(sentence.size()), sentence);
}

TEST_F(PtyFixture, WritesOnAClosedLinkAreDropped) {
    ASSERT_TRUE(link_.Open(path_, 38400));
    link_.Close();
    link_.Write("$PHLX810*35\r\n");
    link_.Close();  // a second close does nothing
    // A 200 ms wait finds no byte at all.
    EXPECT_EQ(ReadMaster(1, 200), "");
}

TEST_F(PtyFixture, HangUpClosesTheLinkAndReportsItOnce) {
    ASSERT_TRUE(link_.Open(path_, 115200));
    WriteMaster("last words\r\n");
    ASSERT_TRUE(SpinUntil([&] { return recorder_.bytes.size() >= 12; }));
    // Closing the master hangs up the slave side. master_ is set to -1 so TearDown does not close
    // it twice.
    close(master_);
    master_ = -1;
    ASSERT_TRUE(SpinUntil([&] { return recorder_.lost > 0; }));
    EXPECT_FALSE(link_.IsOpen());
    EXPECT_EQ(recorder_.bytes, "last words\r\n");
    // No second report, and the link can be closed again safely.
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(recorder_.lost, 1);
    link_.Close();
}

TEST_F(PtyFixture, ReopenAfterCloseWorks) {
    // The search opens the same port at 38400 and again at 115200.
    ASSERT_TRUE(link_.Open(path_, 38400));
    link_.Close();
    ASSERT_TRUE(link_.Open(path_, 115200));
    WriteMaster("x\n");
    ASSERT_TRUE(SpinUntil([&] { return recorder_.bytes == "x\n"; }));
}

TEST(QtSerialLinkTest, PortThatDoesNotExistStaysClosed) {
    App();
    QtSerialLink link;
    Recorder recorder;
    link.SetListener(&recorder);
    // A missing device gives NotFound. The Write on the closed link that follows causes no loss
    // report.
    EXPECT_FALSE(link.Open("/dev/movra-no-such-port", 38400));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LastOpenError(), SerialOpenError::NotFound);
    link.Write("$PHLX810*35\r\n");
    EXPECT_EQ(recorder.lost, 0);
}

TEST(QtSerialLinkTest, AFileThatIsNotATerminalDoesNotOpen) {
    App();
    QtSerialLink link;
    EXPECT_FALSE(link.Open("/dev/null", 38400));
    EXPECT_FALSE(link.IsOpen());
    // /dev/null exists, so this is not NotFound.
    EXPECT_EQ(link.LastOpenError(), SerialOpenError::Other);  // there, but no terminal
}

// A port another program has open is refused (Qt's lock file and exclusive
// mode), for root too; that counts as access denied, as a missing permission
// does. The refusal leaves the holder's link alone, and once it lets go the
// port opens.
TEST_F(PtyFixture, APortThatAnotherLinkHoldsIsDeniedUntilItLetsGo) {
    ASSERT_TRUE(link_.Open(path_, 38400));
    EXPECT_EQ(link_.LastOpenError(), SerialOpenError::None);
    QtSerialLink other;
    // While link_ holds the port, a second link is refused with AccessDenied and link_ stays open.
    // After Close, the same object opens the port.
    EXPECT_FALSE(other.Open(path_, 38400));
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.LastOpenError(), SerialOpenError::AccessDenied);
    EXPECT_TRUE(link_.IsOpen());
    link_.Close();
    EXPECT_TRUE(other.Open(path_, 38400));
    EXPECT_EQ(other.LastOpenError(), SerialOpenError::None);
}

// Without read and write permission on the device file (a user outside the
// dialout group), the open is denied. Root's open ignores file permissions.
TEST_F(PtyFixture, ADeviceFileWithoutPermissionsIsDenied) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "runs as root, whose open ignores file permissions; the held port covers "
                        "the denial";
    }
    // With mode 0, a user who is not root can neither read nor write the slave device.
    ASSERT_EQ(chmod(path_.c_str(), 0), 0);
    EXPECT_FALSE(link_.Open(path_, 38400));
    EXPECT_EQ(link_.LastOpenError(), SerialOpenError::AccessDenied);
}

TEST(QtSerialLinkTest, QtsOpenErrorsMapToWhatTheUserCanDoAboutThem) {
    EXPECT_EQ(ClassifyOpenError(QSerialPort::NoError), SerialOpenError::None);
    EXPECT_EQ(ClassifyOpenError(QSerialPort::DeviceNotFoundError), SerialOpenError::NotFound);
    EXPECT_EQ(ClassifyOpenError(QSerialPort::PermissionError), SerialOpenError::AccessDenied);
    // This object had the port open already: nothing about the user's rights.
    EXPECT_EQ(ClassifyOpenError(QSerialPort::OpenError), SerialOpenError::Other);
    EXPECT_EQ(ClassifyOpenError(QSerialPort::UnsupportedOperationError), SerialOpenError::Other);
    EXPECT_EQ(ClassifyOpenError(QSerialPort::ResourceError), SerialOpenError::Other);
}

TEST(SerialPortsTest, SplitsColonSeparatedListsSkippingEmptyEntries) {
    const struct {
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        {"", {}},
        {"/dev/pts/3", {"/dev/pts/3"}},
        {"/tmp/a:/tmp/b", {"/tmp/a", "/tmp/b"}},
        {":/tmp/a::/tmp/b:", {"/tmp/a", "/tmp/b"}},
    };
    for (const auto& c : cases) {
        // Leading, trailing and doubled colons yield no empty entries, and empty text gives an
        // empty list.
        EXPECT_EQ(SplitPortList(c.text), c.entries) << c.text;
    }
}

// Windows lists "\\.\COM3" as the system location of COM3; the user, the
// settings dialog and MANUAL_COMPORT know it as "COM3". Elsewhere the whole
// device path is the name.
TEST(SerialPortsTest, PortsAreNamedAsThePlatformsUsersKnowThem) {
    const struct {
        const char* portName;
        const char* systemLocation;
        PortNaming naming;
        const char* expected;
    } cases[] = {
        {"COM3", "\\\\.\\COM3", PortNaming::Windows, "COM3"},
        {"COM12", "\\\\.\\COM12", PortNaming::Windows, "COM12"},
        {"ttyUSB0", "/dev/ttyUSB0", PortNaming::Unix, "/dev/ttyUSB0"},
        {"ttyACM1", "/dev/ttyACM1", PortNaming::Unix, "/dev/ttyACM1"},
        {"cu.usbserial-10", "/dev/cu.usbserial-10", PortNaming::Unix, "/dev/cu.usbserial-10"},
        {"ttyS0", "", PortNaming::Unix, "ttyS0"},
    };
    for (const auto& c : cases) {
        // With Windows naming the short port name is expected; with Unix naming, the system
        // location, or the port name when the location is empty.
        EXPECT_EQ(UserPortName(c.portName, c.systemLocation, c.naming), c.expected)
            << c.systemLocation;
    }
#ifdef Q_OS_WIN
    EXPECT_EQ(ThisPlatformsPortNaming(), PortNaming::Windows);
#else
    EXPECT_EQ(ThisPlatformsPortNaming(), PortNaming::Unix);
#endif
}

TEST(SerialPortsTest, ExtraPortsComeAfterTheSystemPortsAndAppendingRepeatsThem) {
    App();
    // Both variables are cleared first, so the baseline is the default list of system ports.
    ASSERT_EQ(unsetenv("MOVRA_EXTRA_PORTS"), 0);
    ASSERT_EQ(unsetenv("MOVRA_SYSTEM_PORTS"), 0);
    std::vector<std::string> system;
    ASSERT_TRUE(EnumerateSerialPorts(system));

    ASSERT_EQ(setenv("MOVRA_EXTRA_PORTS", "/tmp/logger-a:/tmp/logger-b", 1), 0);
    std::vector<std::string> ports = {"stale"};
    // The "stale" entry is gone afterwards, which shows the vector is cleared before it is filled.
    ASSERT_TRUE(EnumerateSerialPorts(ports));
    std::vector<std::string> expected = system;
    expected.push_back("/tmp/logger-a");
    expected.push_back("/tmp/logger-b");
    EXPECT_EQ(ports, expected);  // emptied first, system order, then the extras

    std::vector<std::string> candidates = {"COM1"};
    // Each call appends the whole list again and returns the new size: 1 + n after the first call,
    // 1 + 2n after the second.
    EXPECT_EQ(AppendSerialPorts(candidates), 1 + expected.size());
    EXPECT_EQ(AppendSerialPorts(candidates), 1 + 2 * expected.size());
    EXPECT_EQ(candidates.front(), "COM1");
    EXPECT_EQ(candidates.back(), "/tmp/logger-b");
    unsetenv("MOVRA_EXTRA_PORTS");
}

TEST(SerialPortsTest, SystemPortsCanBeLeftOut) {
    App();
    ASSERT_EQ(setenv("MOVRA_SYSTEM_PORTS", "0", 1), 0);
    ASSERT_EQ(setenv("MOVRA_EXTRA_PORTS", "/tmp/logger-a", 1), 0);
    std::vector<std::string> ports;
    // With MOVRA_SYSTEM_PORTS set to "0", only the extra ports are listed.
    EnumerateSerialPorts(ports);
    EXPECT_EQ(ports, std::vector<std::string>{"/tmp/logger-a"});
    unsetenv("MOVRA_SYSTEM_PORTS");
    unsetenv("MOVRA_EXTRA_PORTS");
}

}  // namespace
}  // namespace movra::platform
