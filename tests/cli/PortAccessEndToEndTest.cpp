// `movra read --port` on a port the user may not open: the message names the
// port and the access problem instead of "no device". A port is refused for
// real in two ways here: another program holds it (refused for every user,
// root included), and a device file without permissions (refused only for
// users other than root, whose open ignores file permissions).

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <string>

#include "app/Messages.h"
#include "platform/QtSerialLink.h"
#include "support/Process.h"
#include "support/RunMovra.h"
#include "tests/support/ScratchDir.h"

namespace movra {
namespace {

using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunMovra;
using testing::RunProcess;
using testing::ScratchDir;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "port_access_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class PortAccessEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        char name[256] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
    }
    void TearDown() override {
        close(slave_);
        close(master_);
    }

    // Nothing answers on the terminal: a port that opens ends with "no device".
    ProcessResult ReadFromPort() {
        return RunMovra(dir_, {"read", "--port", path_, "--no-geocode", "--json"});
    }

    void ExpectAccessMessage(const ProcessResult& result) const {
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("[장치 연결] " + FormatMessage(kPortAccessDeniedFormat, path_)),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("movra: port " + path_ + " cannot be opened: no permission"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find(kNoDeviceText), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }

    ScratchDir dir_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

TEST_F(PortAccessEndToEnd, APortHeldByAnotherProgramIsNamedInTheMessage) {
    {
        platform::QtSerialLink holder;
        ASSERT_TRUE(holder.Open(path_, 38400));
        ExpectAccessMessage(ReadFromPort());
    }
    // Let go, the same port opens; nothing answers there, so: no device.
    const ProcessResult result = ReadFromPort();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(kNoDeviceText), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("접근 권한"), std::string::npos) << result.err;
}

TEST_F(PortAccessEndToEnd, ADeviceWithoutPermissionsIsNamedInTheMessage) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "runs as root, whose open ignores file permissions; the message itself is "
                        "covered by the held port";
    }
    ASSERT_EQ(chmod(path_.c_str(), 0), 0);
    ExpectAccessMessage(ReadFromPort());
}

}  // namespace
}  // namespace movra
