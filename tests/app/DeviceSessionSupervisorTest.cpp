// The search for a logger: which port is opened at which speed and when, what
// is written there, the captions, the dead ends and the removable-drive
// fallback, all on a manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/Messages.h"
#include "base/Trace.h"
#include "protocol/Sentence.h"
#include "tests/app/ControllerFakes.h"

namespace movra::testing {
namespace {

// One open attempt reduced to the four facts the scan tests compare: the manual clock's time in
// ms, the port name as given, the speed, and whether the open succeeded; the defaulted == lets
// whole sequences be compared at once.
struct Attempt {
    long long when;
    std::string port;
    int baud;
    bool opened;
    bool operator==(const Attempt&) const = default;
};

// Copies the fake link's recorded attempts in their recorded order, so one EXPECT_EQ checks both
// the sequence and the timing of a search.
std::vector<Attempt> Attempts(const FakeLink& link) {
    std::vector<Attempt> out;
    for (const auto& a : link.attempts) {
        out.push_back({a.when, a.port, a.baud, a.opened});
    }
    return out;
}

// Lets gtest print a mismatched attempt readably, as "100 COM3@38400 opened" or "200 COM4@38400
// failed".
void PrintTo(const Attempt& a, std::ostream* os) {
    *os << a.when << " " << a.port << "@" << a.baud << (a.opened ? " opened" : " failed");
}

// The journal form of the "no device" warning; TimeOf polls the journal for this exact string, so
// icon, buttons and caption must all match.
const std::string kNoDeviceMessage =
    MessageEntry(kNoDeviceText, kDeviceConnectCaption, MessageIcon::Warning, MessageButtons::Ok);

// Fixture for the port search; every test runs on the rig's manual clock, so nothing happens until
// the timers are advanced.
class SupervisorTest : public ::testing::Test {
protected:
    // The $PHLX and $PTSI passes; the generic MediaTek pass that follows them
    // (on by default) has its own tests (GenericSearchTest.cpp).
    void SetUp() override {
        // Setting.ini has to exist before Create, because the settings file is read at set-up;
        // MTK_SEARCH=0 leaves only the two passes these tests expect.
        std::ofstream(rig.scratch.File("Setting.ini")) << "[]\r\nMTK_SEARCH=0\r\n";
        rig.Create();
    }

    // The profile values only take effect once the controller is built again, so Create runs after
    // both are set.
    void UseManualPort(const std::string& port) {
        rig.profile.values["SETTINGS/AUTO_FINDING_COMPORT"] = "1";
        rig.profile.values["SETTINGS/MANUAL_COMPORT"] = port;
        rig.Create();
    }

    // A logger drive: "<root>/track/<name>" for each name.
    std::string MakeDrive(const std::string& name, const std::vector<std::string>& files) {
        // Each name becomes "<root>/track/<name>" holding a minimal "<gpx/>" body; the root is
        // returned so tests can list it in rig.drives.roots.
        const std::string root = rig.scratch.File(name);
        std::filesystem::create_directories(root + "/track");
        for (const std::string& file : files) {
            std::ofstream(root + "/track/" + file) << "<gpx/>";
        }
        return root;
    }

    // The time of the first journal entry `entry` after the clock reached it:
    // advances in 100 ms steps and reports when it first appears.
    long long TimeOf(const std::string& entry, long long limit = 20000) {
        // The journal is checked before each 100 ms step, so an entry already there returns the
        // current time and the result is always a multiple of 100 ms; -1 means the entry had not
        // appeared once the clock passed the limit.
        while (rig.timers.now() <= limit) {
            for (const std::string& e : rig.journal) {
                if (e == entry) {
                    return rig.timers.now();
                }
            }
            rig.timers.Advance(100);
        }
        return -1;
    }

    ControllerRig rig;
};

// One scan scenario: the listed ports, the ones the fake link will open, the exact attempts
// expected and the time the no-device message appears.
struct ScanCase {
    const char* name;
    std::vector<std::string> ports;
    std::set<std::string> openable;
    std::vector<Attempt> attempts;
    long long fallbackAt;  // when the drive fallback shows the no-device message
};

// Runs the shared search fixture once for each ScanCase below.
class ScanTest : public SupervisorTest, public ::testing::WithParamInterface<ScanCase> {};

// Each attempt that opens waits 1500 ms for an answer, each that does not
// open goes on after 100 ms; both passes cover all candidates, then the drive
// fallback runs.
TEST_P(ScanTest, TriesEveryCandidateAtBothSpeedsThenTheDrives) {
    // The cases pin the timing: failed opens are 100 ms apart (100, 200), opened ones 1600 ms
    // apart (100, 1700), and the fast pass starts 200 ms after the last slow attempt is done (400
    // after 200, 3400 after COM4's wait ends at 3200).
    const ScanCase& c = GetParam();
    rig.ports.ports = c.ports;
    rig.link.openable = c.openable;
    rig.controller->ReadLogCommand();
    EXPECT_EQ(TimeOf(kNoDeviceMessage), c.fallbackAt);
    EXPECT_EQ(Attempts(rig.link), c.attempts);
    // After a fruitless search the link is closed, the caption is back to the plain program
    // caption, no timer is left pending and the last outcome is NoDevice.
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_EQ(rig.ui.caption, kProgramCaption);
    EXPECT_FALSE(rig.timers.AnyPending());
    ASSERT_FALSE(rig.observer.outcomes.empty());
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::NoDevice);
}

// The case name becomes the test name suffix; the last case shows that port names reach the link
// unchanged whether they are device paths or COM names.
INSTANTIATE_TEST_SUITE_P(Scan, ScanTest,
                         ::testing::Values(ScanCase{"TwoSilentLoggers",
                                                    {"COM3", "COM4"},
                                                    {"COM3", "COM4"},
                                                    {{100, "COM3", 38400, true},
                                                     {1700, "COM4", 38400, true},
                                                     {3400, "COM3", 115200, true},
                                                     {5000, "COM4", 115200, true}},
                                                    6700},
                                           ScanCase{"TwoPortsThatDoNotOpen",
                                                    {"COM3", "COM4"},
                                                    {},
                                                    {{100, "COM3", 38400, false},
                                                     {200, "COM4", 38400, false},
                                                     {400, "COM3", 115200, false},
                                                     {500, "COM4", 115200, false}},
                                                    700},
                                           ScanCase{"NoPortsAtAll", {}, {}, {}, 300},
                                           ScanCase{"PlatformNamesAsTheyAre",
                                                    {"/dev/ttyUSB0", "COM12"},
                                                    {"COM12"},
                                                    {{100, "/dev/ttyUSB0", 38400, false},
                                                     {200, "COM12", 38400, true},
                                                     {1900, "/dev/ttyUSB0", 115200, false},
                                                     {2000, "COM12", 115200, true}},
                                                    3700}),
                         [](const auto& param) { return std::string(param.param.name); });

// 3500 ms covers both attempts on COM3 (100 and 1700, the second wait ending at 3200); each speed
// writes its own query once, and exactly two answer waits of 1500 ms are started.
TEST_F(SupervisorTest, WritesTheProductQueryOfEachSpeedAndWaitsForAnAnswer) {
    rig.ports.ports = {"COM3"};
    rig.link.openable = {"COM3"};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(3500);
    EXPECT_EQ(rig.link.writes,
              (std::vector<std::string>{BuildPhlxSentence("810"), BuildProductQuery()}));
    // Chomp strips the line ending so the complete sentences, checksums included, can be compared
    // as plain text.
    EXPECT_EQ(Chomp(rig.link.writes[0]), "$PHLX810*35");
    EXPECT_EQ(Chomp(rig.link.writes[1]), "$PTSI000,TSI*4C");
    int answerWaits = 0;
    for (const auto& start : rig.timers.starts) {
        if (start.id == kTimerAnswerWait) {
            EXPECT_EQ(start.period, 1500);
            ++answerWaits;
        }
    }
    EXPECT_EQ(answerWaits, 2);
}

// At 100 ms the single candidate has been opened, and the caption names it while it is being
// tried.
TEST_F(SupervisorTest, ShowsThePortInTheCaptionWhileItIsTried) {
    rig.ports.ports = {"COM12"};
    rig.link.openable = {"COM12"};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(100);
    EXPECT_EQ(rig.link.port, "COM12");
    EXPECT_EQ(rig.ui.caption, "MovraViewer v1.7 [COM12 : Connected]");
    EXPECT_EQ(rig.controller->supervisor().currentPortName(), "COM12");
}

// The answer at 600 falls inside COM3's first wait (100 to 1600); after it no second attempt
// follows even 10 s later, the port stays open at 38400 and no timer is left.
TEST_F(SupervisorTest, AnswerStopsTheSearchAndKeepsThePortOpen) {
    rig.ports.ports = {"COM3", "COM4"};
    rig.link.openable = {"COM3", "COM4"};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(600);
    rig.link.Answer("$PHLX");  // any byte ends the answer wait
    rig.timers.Advance(10000);
    EXPECT_EQ(rig.link.attempts.size(), 1u);
    EXPECT_TRUE(rig.link.IsOpen());
    EXPECT_EQ(rig.link.baudRate, 38400);
    EXPECT_FALSE(rig.timers.AnyPending());
}

// A manual port that is not among the listed ports is still tried at both speeds and nothing else
// is; the message comes at 200, together with the last attempt, and the drive fallback timer is
// never started although a logger drive exists.
TEST_F(SupervisorTest, ManualPortThatDoesNotExistEndsWithoutTheDrives) {
    UseManualPort("COM7");
    rig.ports.ports = {"COM3"};
    rig.link.openable = {"COM3"};
    rig.drives.roots = {MakeDrive("E", {"a.gpx"})};
    rig.controller->ReadLogCommand();
    EXPECT_EQ(TimeOf(kNoDeviceMessage), 200);
    EXPECT_EQ(Attempts(rig.link),
              (std::vector<Attempt>{{100, "COM7", 38400, false}, {200, "COM7", 115200, false}}));
    rig.timers.Advance(5000);
    for (const auto& start : rig.timers.starts) {
        EXPECT_NE(start.id, kTimerDriveFallback);
    }
    EXPECT_FALSE(rig.timers.AnyPending());
}

// A manual port that is there but may not be opened (no permission, another
// program holds it) says so instead of "no device"; the failure of the last
// attempt decides.
struct ManualFailureCase {
    // deniedAtSlow is in force for the 38400 attempt at 100 ms; deniedAtFast replaces it before
    // the 115200 attempt at 200 ms.
    const char* name;
    std::set<std::string> deniedAtSlow;
    std::set<std::string> deniedAtFast;
    bool accessMessage;
};

void PrintTo(const ManualFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ManualFailureTest : public SupervisorTest,
                          public ::testing::WithParamInterface<ManualFailureCase> {};

// Only the error of the second, fast attempt decides: GoneAfterADenial ends with "no device" and
// DeniedOnlyAtTheEnd with the access message.
TEST_P(ManualFailureTest, TheLastOpenErrorChoosesTheMessage) {
    const ManualFailureCase& c = GetParam();
    UseManualPort("/dev/ttyUSB0");
    rig.drives.roots = {MakeDrive("E", {"a.gpx"})};
    rig.link.denied = c.deniedAtSlow;
    rig.controller->ReadLogCommand();
    rig.timers.Advance(100);
    rig.link.denied = c.deniedAtFast;
    const std::string access =
        MessageEntry(FormatMessage(kPortAccessDeniedFormat, "/dev/ttyUSB0"), kDeviceConnectCaption,
                     MessageIcon::Warning, MessageButtons::Ok);
    // Pins the formatted text with the port name put in, so a change to the format string shows up
    // here.
    EXPECT_EQ(access, MessageEntry("포트 /dev/ttyUSB0를 열 수 없습니다. 접근 권한을 확인해주세요.",
                                   "장치 연결", MessageIcon::Warning, MessageButtons::Ok));
    EXPECT_EQ(TimeOf(c.accessMessage ? access : kNoDeviceMessage), 200);
    EXPECT_EQ(Attempts(rig.link), (std::vector<Attempt>{{100, "/dev/ttyUSB0", 38400, false},
                                                        {200, "/dev/ttyUSB0", 115200, false}}));
    const std::string other = c.accessMessage ? kNoDeviceMessage : access;
    // Exactly one of the two messages is shown, never both.
    EXPECT_EQ(std::count(rig.journal.begin(), rig.journal.end(), other), 0);
    rig.timers.Advance(5000);
    EXPECT_FALSE(rig.timers.AnyPending());  // no drive fallback either
    EXPECT_EQ(rig.ui.caption, kProgramCaption);
    // Each case records exactly one outcome, NoDevice even when access was denied.
    ASSERT_EQ(rig.observer.outcomes.size(), 1u);
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::NoDevice);
}

INSTANTIATE_TEST_SUITE_P(Manual, ManualFailureTest,
                         ::testing::Values(
                             ManualFailureCase{
                                 "DeniedAtBothSpeeds", {"/dev/ttyUSB0"}, {"/dev/ttyUSB0"}, true},
                             ManualFailureCase{"NotThereAtAll", {}, {}, false},
                             ManualFailureCase{"GoneAfterADenial", {"/dev/ttyUSB0"}, {}, false},
                             ManualFailureCase{"DeniedOnlyAtTheEnd", {}, {"/dev/ttyUSB0"}, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The search over all ports keeps going past a port it may not open, as past
// any other, and only the trace says why.
TEST_F(SupervisorTest, AutomaticSearchSkipsADeniedPortAndTracesWhy) {
    // Neither port is openable and /dev/ttyS0 is also denied, yet the search runs the same as for
    // ports that simply fail: four attempts and the fallback at 700.
    rig.ports.ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
    rig.link.denied = {"/dev/ttyS0"};
    const bool wasEnabled = TraceEnabled();
    // Trace output goes to stderr only while tracing is on; the earlier state is put back right
    // after capture so other tests are not affected.
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    rig.controller->ReadLogCommand();
    const long long fallback = TimeOf(kNoDeviceMessage);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(wasEnabled);
    EXPECT_EQ(fallback, 700);
    EXPECT_EQ(rig.link.attempts.size(), 4u);
    EXPECT_NE(trace.find("port /dev/ttyS0 could not be opened at 38400 bit/s: access denied"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("port /dev/ttyUSB0 could not be opened at 115200 bit/s: no such device"),
              std::string::npos)
        << trace;
    // The access-denied wording must never reach the user in an automatic search.
    for (const std::string& e : rig.journal) {
        EXPECT_EQ(e.find("접근 권한"), std::string::npos) << e;
    }
}

// The manual port opens at both speeds but nothing answers: closed, and the
// same message as every other dead end.
TEST_F(SupervisorTest, SilentManualPortIsClosedWithTheNoDeviceMessage) {
    // Both speeds open but stay silent; the message comes at 3200, the moment the second 1500 ms
    // wait (from 1700) ends.
    UseManualPort("/dev/pts/9");
    rig.link.openable = {"/dev/pts/9"};
    rig.controller->ReadLogCommand();
    EXPECT_EQ(TimeOf(kNoDeviceMessage), 3200);
    EXPECT_EQ(Attempts(rig.link), (std::vector<Attempt>{{100, "/dev/pts/9", 38400, true},
                                                        {1700, "/dev/pts/9", 115200, true}}));
    EXPECT_FALSE(rig.link.IsOpen());
    EXPECT_EQ(rig.ui.caption, kProgramCaption);
    EXPECT_FALSE(rig.timers.AnyPending());
}

// The port becomes openable only between the two attempts, so the fast attempt at 200 opens and is
// left waiting for an answer.
TEST_F(SupervisorTest, ManualPortThatOpensOnlyAtTheFastSpeed) {
    UseManualPort("COM5");
    rig.controller->ReadLogCommand();
    rig.timers.Advance(100);
    rig.link.openable = {"COM5"};
    rig.timers.Advance(100);
    EXPECT_EQ(Attempts(rig.link),
              (std::vector<Attempt>{{100, "COM5", 38400, false}, {200, "COM5", 115200, true}}));
    EXPECT_TRUE(rig.timers.Pending(kTimerAnswerWait));
}

// A new command starts over: the pending timers of the earlier search are
// stopped and the candidates are the current ports, once each.
TEST_F(SupervisorTest, NewCommandRestartsTheSearchCleanly) {
    // The second command at 150 falls inside COM3's first wait; it rebuilds the candidates from
    // the current ports and resets the index to 0.
    rig.ports.ports = {"COM3", "COM4"};
    rig.link.openable = {"COM3", "COM4"};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(150);
    rig.controller->ReadLogCommand();
    EXPECT_EQ(rig.controller->supervisor().portCandidates(),
              (std::vector<std::string>{"COM3", "COM4"}));
    EXPECT_EQ(rig.controller->supervisor().candidateIndex(), 0);
    EXPECT_FALSE(rig.link.IsOpen());
    // The new first attempt comes 100 ms after the restart (250) and COM4 follows 1600 ms after it
    // (1850); without the old wait being stopped, COM4 would have been tried at 1700.
    rig.timers.Advance(1800);
    EXPECT_EQ(Attempts(rig.link), (std::vector<Attempt>{{100, "COM3", 38400, true},
                                                        {250, "COM3", 38400, true},
                                                        {1850, "COM4", 38400, true}}));
}

// Files are offered sorted by name within each drive and drive by drive in root order; the non-GPX
// file is left out, and F, whose track folder is removed, adds nothing.
TEST_F(SupervisorTest, DriveFallbackOffersTheFilesOfEveryLoggerDriveInOrder) {
    rig.drives.roots = {MakeDrive("D", {"b.gpx", "a.gpx", "Thumbs.db"}), MakeDrive("F", {}),
                        MakeDrive("G", {"c.gpx"})};
    std::filesystem::remove_all(rig.scratch.File("F") + "/track");
    rig.controller->ReadLogCommand();
    // With no ports at all the fallback lists the files at 300, where the scan would otherwise
    // show the no-device message.
    EXPECT_EQ(TimeOf("list.drivefiles 3"), 300);
    std::vector<std::string> paths;
    for (const LogFileEntry& e : rig.ui.shownDriveFiles) {
        paths.push_back(std::filesystem::path(e.path).lexically_relative(rig.scratch.path()));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"D/track/a.gpx", "D/track/b.gpx", "G/track/c.gpx"}));
    const std::vector<std::string> journal = rig.Take();
    // The list is shown only after the progress window is centred and its address range reset to
    // 0.
    const std::vector<std::string> tail(journal.end() - 3, journal.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"progress.center", "progress.address.range 0",
                                              "list.drivefiles 3"}));
    EXPECT_EQ(rig.controller->driveFiles().size(), 3u);
}

// Answering Yes records Erase as the pending operation, and the drive files are offered instead of
// the no-device message.
TEST_F(SupervisorTest, EraseWithOnlyALoggerDriveOffersItsFiles) {
    rig.drives.roots = {MakeDrive("E", {"trip.gpx"})};
    rig.ui.answers = {MessageAnswer::Yes};
    rig.controller->EraseLogCommand();
    EXPECT_EQ(rig.controller->supervisor().pendingOperation(), PendingOperation::Erase);
    EXPECT_EQ(TimeOf("list.drivefiles 1"), 300);
    for (const std::string& e : rig.journal) {
        EXPECT_NE(e, kNoDeviceMessage);
    }
}

// Answering No shows only the question and leaves no pending operation; even after 1000 ms no port
// is tried.
TEST_F(SupervisorTest, EraseAnsweredNoStartsNothing) {
    rig.ports.ports = {"COM3"};
    rig.link.openable = {"COM3"};
    rig.ui.answers = {MessageAnswer::No};
    rig.controller->EraseLogCommand();
    EXPECT_EQ(rig.Take(),
              (std::vector<std::string>{MessageEntry(kEraseQuestionText, kApplicationName,
                                                     MessageIcon::None, MessageButtons::YesNo)}));
    rig.timers.Advance(1000);
    EXPECT_TRUE(rig.link.attempts.empty());
    EXPECT_EQ(rig.controller->supervisor().pendingOperation(), PendingOperation::None);
}

class FastLinkTest : public SupervisorTest {
protected:
    // An "RA260" answering on COM3; its connect answer asks for the fast link.
    void ConnectRa260() {
        // The first answer at 100 ms names an RA260; the journal and the write record are then
        // cleared, so the tests see only what follows the second answer.
        rig.ports.ports = {"COM3"};
        rig.link.openable = {"COM3"};
        rig.controller->ReadLogCommand();
        rig.timers.Advance(100);
        rig.link.Answer("$PHLX852,RA260*00\r\n");
        rig.Take();
        rig.link.writes.clear();
        rig.link.Answer("$PHLX859*00\r\n");
    }
};

// Nothing is written at once; at 500 ms the link is closed and reopened at 921600, and 500 ms
// after that the 701 sentence is written, with no timer left pending.
TEST_F(FastLinkTest, ReopensAt921600AndAsksForTheHistoryCount) {
    ConnectRa260();
    EXPECT_TRUE(rig.link.writes.empty());
    rig.timers.Advance(499);
    EXPECT_EQ(rig.link.baudRate, 38400);
    rig.timers.Advance(1);
    EXPECT_EQ(rig.Take(), (std::vector<std::string>{"close", "open COM3 921600"}));
    rig.timers.Advance(499);
    EXPECT_TRUE(rig.link.writes.empty());
    rig.timers.Advance(1);
    EXPECT_EQ(rig.Take(), (std::vector<std::string>{"write " + Chomp(BuildPhlxSentence("701"))}));
    EXPECT_FALSE(rig.timers.AnyPending());
}

// With no port openable the reopen fails: the link-lost warning is shown, nothing is written and
// the outcome is LinkLost.
TEST_F(FastLinkTest, FailedReopenEndsTheSessionWithTheLinkLostMessage) {
    ConnectRa260();
    rig.link.openable.clear();
    rig.timers.Advance(1000);
    const std::vector<std::string> journal = rig.Take();
    EXPECT_NE(std::find(journal.begin(), journal.end(),
                        MessageEntry(kLinkLostText, kDeviceConnectCaption, MessageIcon::Warning,
                                     MessageButtons::Ok)),
              journal.end());
    EXPECT_TRUE(rig.link.writes.empty());
    EXPECT_FALSE(rig.timers.AnyPending());
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::LinkLost);
}

TEST_F(SupervisorTest, LoggerUnpluggedMidConversationEndsWithAMessage) {
    rig.ports.ports = {"COM3"};
    rig.link.openable = {"COM3"};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(100);
    rig.link.Answer("$PHLX852,ZIV3000Erev*00\r\n");
    // The wait window is shown by hand so that hiding it appears in the journal.
    rig.ui.ShowWait();
    rig.Take();
    rig.link.Unplug();
    // On unplug the caption is reset and the wait and progress windows are hidden before the
    // warning, in this order.
    EXPECT_EQ(rig.Take(), (std::vector<std::string>{
                              "unplugged", "caption MovraViewer v1.7", "wait.hide", "progress.hide",
                              MessageEntry(kLinkLostText, kDeviceConnectCaption,
                                           MessageIcon::Warning, MessageButtons::Ok)}));
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::LinkLost);
    EXPECT_FALSE(rig.timers.AnyPending());
}

// COM3 hangs up during its answer wait; the search still moves on to COM4, at 1700 as for a silent
// port, and no session outcome is recorded.
TEST_F(SupervisorTest, CandidateThatHangsUpBeforeAnsweringIsSkipped) {
    rig.ports.ports = {"COM3", "COM4"};
    rig.link.openable = {"COM3", "COM4"};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(100);
    rig.link.Unplug();
    rig.timers.Advance(1600);
    EXPECT_EQ(rig.link.attempts.size(), 2u);
    EXPECT_EQ(rig.link.attempts[1].port, "COM4");
    EXPECT_TRUE(rig.observer.outcomes.empty());
}

TEST_F(SupervisorTest, LinkLostAfterTheConversationEndedIsNoFailure) {
    rig.ports.ports = {"COM3"};
    rig.link.openable = {"COM3"};
    rig.controller->ReadLogCommand();
    rig.timers.Advance(100);
    rig.link.Answer("$PHLX852,ZIV3000Erev*00\r\n");
    // With nothing stored the conversation ends, so the later unplug is only recorded by the link:
    // no message, no caption change.
    rig.link.Answer("$PHLX601,0*00\r\n");  // nothing stored: the conversation is over
    rig.Take();
    rig.link.Unplug();
    EXPECT_EQ(rig.Take(), (std::vector<std::string>{"unplugged"}));
}

}  // namespace
}  // namespace movra::testing
