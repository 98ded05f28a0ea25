// The download session on its own, with a recording host: what a decoded
// memory hands on, what an empty one says, what a new session takes down of
// the one before, and the histories it agrees to download.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DownloadSession.h"
#include "emulator/MtkImage.h"
#include "protocol/LoggerModel.h"
#include "tests/app/ControllerFakes.h"

namespace movra {
namespace {

using namespace movra::testing;

class RecordingHost : public DownloadSession::Host {
public:
    void OnHistoriesRead(const std::vector<DecodedRecord>& records) override {
        histories.push_back(records.size());
    }
    void OnMemoryDecoded(std::vector<DecodedRecord> records) override {
        decoded.push_back(std::move(records));
    }
    void OnSessionEnded(SessionOutcome outcome) override { outcomes.push_back(outcome); }

    std::vector<std::size_t> histories;
    std::vector<std::vector<DecodedRecord>> decoded;
    std::vector<SessionOutcome> outcomes;
};

class DownloadSessionTest : public ::testing::Test {
protected:
    DownloadSession::Services Services() {
        return {link, timers, workers, ui, progress, ui, ports, drives, nullptr};
    }

    Journal journal;
    ManualTimers timers;
    FakeLink link{journal, timers};
    RecordingUi ui{journal};
    QueuedWorkers workers;
    FixedPorts ports;
    FixedDrives drives;
    SharedProgress progress{ui};
    TrackModel model;
    RecordingHost host;
    DownloadSession session{Services(), model, host};
};

// Fifty fixes one second apart, each 1e-4 degree further north than the last, so the host should
// get exactly fifty records.
TEST_F(DownloadSessionTest, AMemoryImageDecodesOnAWorkerAndGoesToTheHost) {
    emulator::FixList fixes;
    for (int i = 0; i < 50; ++i) {
        fixes.push_back({1715570000 + i, 37.5 + i * 1e-4, 127.0, 20.0, 30.0, false});
    }
    const emulator::MtkImage image = BuildMtkImage(fixes, {});
    const LoggerModel* div3000 = FindLoggerModel("DIV3000");
    ASSERT_NE(div3000, nullptr);

    // Decode only queues its job on the QueuedWorkers, so decoding() stays true until RunAll runs
    // the job and delivers its report.
    session.Decode(image.bytes, div3000);
    EXPECT_TRUE(session.decoding());
    workers.RunAll();
    EXPECT_FALSE(session.decoding());
    ASSERT_EQ(host.decoded.size(), 1u);
    EXPECT_EQ(host.decoded[0].size(), 50u);
    // A memory that decodes to records hands them on without ending the session, so no outcome is
    // recorded.
    EXPECT_TRUE(host.outcomes.empty());
    // The decoder's progress came and went.
    EXPECT_EQ(journal.front(), "progress.overall.range 1");
    EXPECT_EQ(journal.back(), "progress.hide");
}

TEST_F(DownloadSessionTest, AnImageWithoutAFixSaysSo) {
    // A hundred bytes of 0xFF hold no fix, so the host gets no records and instead gets one
    // NothingStored outcome and a warning as the last journal entry.
    session.Decode(std::vector<std::uint8_t>(100, 0xFF), FindLoggerModel("ZI-770"));
    workers.RunAll();
    EXPECT_TRUE(host.decoded.empty());
    EXPECT_EQ(host.outcomes, (std::vector<SessionOutcome>{SessionOutcome::NothingStored}));
    EXPECT_EQ(journal.back(),
              MessageEntry(kNoLogText, kReadLogCaption, MessageIcon::Warning, MessageButtons::Ok));
}

// RunOneJob runs the decode job but leaves its report queued; the session is destroyed at the end
// of the inner scope, so the later RunAll delivers reports to a session that is gone, and they
// must neither touch the journal nor end a session.
TEST_F(DownloadSessionTest, ADecoderGoneBeforeItsReportsReportsNothing) {
    {
        DownloadSession gone{Services(), model, host};
        gone.Decode(std::vector<std::uint8_t>(100, 0xFF), FindLoggerModel("ZI-770"));
        ASSERT_TRUE(workers.RunOneJob());
    }
    // Cleared here so that only what happens after the session's destruction is checked.
    journal.clear();
    workers.RunAll();
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(host.outcomes.empty());
}

TEST_F(DownloadSessionTest, ANewSessionTakesDownWhatTheOneBeforeShowed) {
    // A log size of 0 puts the wait window up, and progress is shown by hand, so Start finds both
    // visible and must hide them, the wait window first and then progress, before it records Read
    // as pending.
    session.OnProtocolEvent(ProtocolEvent::MtkLogSize, 0);
    EXPECT_TRUE(ui.waitShown);
    progress.ShowFor(SharedProgress::kDownload);
    journal.clear();
    session.Start(PendingOperation::Read);
    EXPECT_FALSE(ui.waitShown);
    EXPECT_FALSE(ui.progressShown);
    EXPECT_EQ(journal[0], "wait.hide");
    EXPECT_EQ(journal[1], "progress.hide");
    EXPECT_EQ(session.supervisor().pendingOperation(), PendingOperation::Read);
}

TEST_F(DownloadSessionTest, OnlyHistoriesTheLoggerListedAreDownloaded) {
    // No history list has come: every index is out of range.
    EXPECT_FALSE(session.DownloadHistories({0, 3}));
    EXPECT_TRUE(journal.empty());
}

TEST_F(DownloadSessionTest, ALostLoggerIsSaidOnceAndEndsTheSession) {
    // After 100 ms the fake link opens COM3 and answers with a product reply, so the session
    // counts as connected; the wait window is shown again so that the unplug has something to
    // hide.
    session.Listen();
    link.openable = {"COM3"};
    ports.ports = {"COM3"};
    session.Start(PendingOperation::Read);
    timers.Advance(100);
    link.Answer("$PHLX852,ZIV3000Erev*00\r\n");
    ui.ShowWait();
    journal.clear();
    link.Unplug();
    // The expected order is: the link reports the unplug, the caption loses its port, the wait
    // window and progress are hidden, and one warning follows; a single LinkLost outcome and no
    // pending timers must remain.
    EXPECT_EQ(journal,
              (Journal{"unplugged", "caption MovraViewer v1.7", "wait.hide", "progress.hide",
                       MessageEntry(kLinkLostText, kDeviceConnectCaption, MessageIcon::Warning,
                                    MessageButtons::Ok)}));
    EXPECT_EQ(host.outcomes, (std::vector<SessionOutcome>{SessionOutcome::LinkLost}));
    EXPECT_FALSE(timers.AnyPending());
}

}  // namespace
}  // namespace movra
