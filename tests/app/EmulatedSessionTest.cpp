// Whole device sessions in memory: the controller with its real protocol
// against the emulated loggers behind a link that hands bytes across directly,
// on the manual clock, with addresses from a table. One read per model, the
// erases, and a logger pulled out in the middle of a download.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/Messages.h"
#include "emulator/DemoDrive.h"
#include "emulator/LoggerEmulator.h"
#include "tests/app/ControllerFakes.h"

namespace movra::testing {
namespace {

namespace emu = movra::emulator;

// The emulated logger is plugged into the port "EMU".
class EmulatorLink : public SerialLink {
public:
    // A SerialLink whose writes go straight into the emulated logger and whose incoming bytes move
    // only when Pump is called, so the test decides when the listener sees data.
    explicit EmulatorLink(emu::LoggerEmulator& logger) : logger_(logger) {}

    // Only "EMU" opens, and not while the logger is unplugged; every attempt is recorded with its
    // baud whether or not it succeeds, and on success the logger is given the same line speed.
    bool Open(const std::string& portName, int baud) override {
        opens.push_back({portName, baud});
        if (portName != "EMU" || logger_.Unplugged()) {
            return false;
        }
        open_ = true;
        logger_.SetLineSpeed(baud);
        return true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    // Bytes written while the link is closed are dropped.
    void Write(std::string_view bytes) override {
        if (open_) {
            logger_.Receive(bytes);
        }
    }
    void SetListener(SerialLinkListener* listener) override { listener_ = listener; }

    // Hands over what the logger has sent, in serial-sized chunks. False when
    // nothing moved.
    bool Pump() {
        // Nothing moves until a listener is set and the port is open.
        if (!open_ || listener_ == nullptr) {
            return false;
        }
        // Unplugged is checked both before and after draining: an unplug already in place loses
        // the link at once, and one that appears while output is taken is reported after the
        // chunks that came before it.
        if (logger_.Unplugged()) {
            open_ = false;
            listener_->OnLinkLost();
            return true;
        }
        bool moved = false;
        // Output is taken in chunks of up to 512 bytes; an empty chunk ends the loop even while
        // HasOutput is still true, so the loop cannot spin forever.
        while (open_ && logger_.HasOutput()) {
            const std::string chunk = logger_.TakeOutput(512);
            if (chunk.empty()) {
                break;
            }
            moved = true;
            listener_->OnBytesArrived(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                      chunk.size());
        }
        if (open_ && logger_.Unplugged()) {
            open_ = false;
            listener_->OnLinkLost();
            moved = true;
        }
        return moved;
    }

    // Every Open call with its port and baud, failures included; tests read the last entry to see
    // the speed the session settled on.
    std::vector<std::pair<std::string, int>> opens;

private:
    emu::LoggerEmulator& logger_;
    SerialLinkListener* listener_ = nullptr;
    bool open_ = false;
};

// A whole controller with fakes, set against one emulated logger that plays a demo drive built
// with seed 7 and three trips, so every rig replays the same drive.
struct SessionRig {
    explicit SessionRig(emu::LoggerModel model, emu::FaultPlan faults = {})
        : drive(emu::MakeDemoDrive({.seed = 7, .trips = 3})),
          logger(emu::EmulatorConfig{.model = model, .faults = faults}, drive),
          link(logger) {
        // Set before the controller is created, so the settings it reads stay inside the scratch
        // directory; the final 1 overwrites any value already in the environment.
        setenv("MOVRA_CONFIG_DIR", scratch.path().c_str(), 1);
        // The first port never opens on this link, so the search has to pass over it and reach
        // "EMU".
        ports.ports = {"/dev/ttyS0", "EMU"};
        controller = std::make_unique<MovraViewerController>(RecordedServices(
            link, timers, workers, ui, ports, drives, profile, &addresses, &observer));
        controller->SetUp();
    }

    // Runs until the session ends: the logger's bytes, the workers, and the
    // clock when nothing else moves. The log file list is answered with every
    // history once it is complete, as a user ticking all rows would.
    void Run(long long limitMs = 120000) {
        // The loop stops at the first outcome or once the manual clock reaches limitMs, which is
        // an absolute time and not a duration.
        while (observer.outcomes.empty() && timers.now() < limitMs) {
            // Each turn pumps the link and runs the workers; the clock moves 10 ms only when
            // nothing else moved, so time passes only while the session waits on a timer.
            bool moved = link.Pump();
            if (workers.PendingJobs() > 0 || workers.PendingReports() > 0) {
                workers.RunAll();
                moved = true;
            }
            // The selection is made once, after the history list has been shown and is complete,
            // and it picks every index; picked stops it from being sent again.
            if (!picked && !ui.shownHistories.empty() &&
                controller->protocol().HistoryListComplete()) {
                picked = true;
                std::vector<int> all;
                for (std::size_t i = 0; i < controller->protocol().histories().size(); ++i) {
                    all.push_back(static_cast<int>(i));
                }
                controller->OnSelectionMade(LogListMode::DeviceHistories, all);
                moved = true;
            }
            if (!moved) {
                timers.Advance(10);
            }
        }
    }

    ScopedTimeZone zone{"UTC"};
    ScratchDir scratch;
    // Declared after drive and before link because members are built in declaration order: logger
    // is built from drive, and link from logger.
    emu::FixList drive;
    emu::LoggerEmulator logger;
    Journal journal;
    ManualTimers timers;
    EmulatorLink link;
    RecordingUi ui{journal};
    QueuedWorkers workers;
    FixedPorts ports;
    FixedDrives drives;
    MapProfile profile;
    TableAddresses addresses;
    RecordingObserver observer;
    // Created in the constructor body after every service exists, and destroyed first because
    // members are destroyed in reverse order.
    std::unique_ptr<MovraViewerController> controller;
    bool picked = false;
};

struct ModelCase {
    const char* name;
    emu::LoggerModel model;
    int baud;  // the speed the session ends up at
};

class EmulatedReadTest : public ::testing::TestWithParam<ModelCase> {};

// After a read, every fix of the drive must appear across the tracks in order; the float casts
// match the single precision the logger stores.
TEST_P(EmulatedReadTest, ReadsTheLoggersDriveIntoTracksWithAddresses) {
    const ModelCase& c = GetParam();
    SessionRig rig(c.model);
    rig.controller->ReadLogCommand();
    rig.Run();
    ASSERT_EQ(rig.observer.outcomes, std::vector<SessionOutcome>{SessionOutcome::TracksReady});

    // Every fix of the drive is in a track, in order, at the logger's single
    // precision.
    std::vector<TrackPoint> points;
    for (const Track& track : rig.controller->tracks()) {
        ASSERT_FALSE(track.points.empty());
        // Start and end addresses must be the table's text for the first and last point of each
        // track, and the table is called exactly as many times as there are tracks.
        EXPECT_EQ(track.startAddress,
                  TableAddresses::Text(track.points.front().lat, track.points.front().lon));
        EXPECT_EQ(track.endAddress,
                  TableAddresses::Text(track.points.back().lat, track.points.back().lon));
        points.insert(points.end(), track.points.begin(), track.points.end());
    }
    ASSERT_EQ(points.size(), rig.drive.size());
    // Counts the fixes with the button set; the number of points of interest must equal it.
    std::size_t buttons = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].time, rig.drive[i].utc) << i;
        EXPECT_EQ(points[i].lat, static_cast<float>(rig.drive[i].lat)) << i;
        EXPECT_EQ(points[i].lon, static_cast<float>(rig.drive[i].lon)) << i;
        buttons += rig.drive[i].button ? 1 : 0;
    }
    EXPECT_EQ(rig.controller->pointsOfInterest().size(), buttons);
    EXPECT_EQ(rig.addresses.calls, static_cast<int>(rig.controller->tracks().size()));
    // The last open must be "EMU" at the speed listed for the model.
    EXPECT_EQ(rig.link.opens.back(), (std::pair<std::string, int>{"EMU", c.baud}));
    EXPECT_EQ(rig.ui.caption, "MovraViewer v1.7 [EMU : Connected]");
    EXPECT_EQ(rig.ui.panel.size(), rig.controller->tracks().size());
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_FALSE(rig.ui.waitShown);
    EXPECT_FALSE(rig.timers.AnyPending());
}

// Each ModelCase's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Models, EmulatedReadTest,
                         ::testing::Values(ModelCase{"Ziv3000Erev", emu::LoggerModel::Ziv3000Erev,
                                                     38400},
                                           ModelCase{"Ra260", emu::LoggerModel::Ra260, 921600},
                                           ModelCase{"Div3000", emu::LoggerModel::Div3000, 38400},
                                           ModelCase{"Zi770", emu::LoggerModel::Zi770, 115200}),
                         [](const auto& param) { return std::string(param.param.name); });

class EmulatedEraseTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(EmulatedEraseTest, ErasesTheLogger) {
    SessionRig rig(GetParam().model);
    rig.controller->StartSession(PendingOperation::Erase);
    rig.Run();
    ASSERT_EQ(rig.observer.outcomes, std::vector<SessionOutcome>{SessionOutcome::Erased});
    EXPECT_TRUE(rig.logger.Erased());
    EXPECT_EQ(rig.journal.back(),
              MessageEntry(kEraseDoneText, kEraseCaption, MessageIcon::None, MessageButtons::Ok));
    EXPECT_FALSE(rig.ui.waitShown);
}

INSTANTIATE_TEST_SUITE_P(Models, EmulatedEraseTest,
                         ::testing::Values(ModelCase{"Ziv3000Erev", emu::LoggerModel::Ziv3000Erev,
                                                     38400},
                                           ModelCase{"Div3000", emu::LoggerModel::Div3000, 38400},
                                           ModelCase{"Zi770", emu::LoggerModel::Zi770, 115200}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(EmulatedSessionTest, LoggerPulledOutMidDownloadEndsWithTheMessage) {
    // Each model gets a fresh rig whose logger is unplugged in the middle of the transfer; the
    // session must end with LinkLost, the warning as the last journal entry, nothing shown, no
    // timers pending and no tracks.
    for (emu::LoggerModel model : {emu::LoggerModel::Ziv3000Erev, emu::LoggerModel::Div3000}) {
        emu::FaultPlan faults;
        faults.unplugMidTransfer = true;
        SessionRig rig(model, faults);
        rig.controller->ReadLogCommand();
        rig.Run();
        ASSERT_EQ(rig.observer.outcomes, std::vector<SessionOutcome>{SessionOutcome::LinkLost});
        EXPECT_EQ(rig.journal.back(), MessageEntry(kLinkLostText, kDeviceConnectCaption,
                                                   MessageIcon::Warning, MessageButtons::Ok));
        EXPECT_FALSE(rig.ui.progressShown);
        EXPECT_FALSE(rig.ui.waitShown);
        EXPECT_FALSE(rig.timers.AnyPending());
        EXPECT_TRUE(rig.controller->tracks().empty());
    }
}

// After a failed session the next read finds the logger again: nothing of the
// broken conversation is left in the framer.
TEST(EmulatedSessionTest, ReadAfterAnInterruptedDownloadWorks) {
    emu::FaultPlan faults;
    faults.unplugMidTransfer = true;
    SessionRig rig(emu::LoggerModel::Ziv3000Erev, faults);
    rig.controller->ReadLogCommand();
    rig.Run();
    ASSERT_EQ(rig.observer.outcomes, std::vector<SessionOutcome>{SessionOutcome::LinkLost});
    // The rig's run state is reset, otherwise the next Run would stop at once on the old LinkLost
    // outcome and would never send the selection again.
    rig.logger.Replug();
    rig.observer.outcomes.clear();
    rig.picked = false;
    rig.ui.shownHistories.clear();
    rig.controller->ReadLogCommand();
    // Run's limit is absolute, so the current time is added to give this read its own 120 s.
    rig.Run(rig.timers.now() + 120000);
    EXPECT_EQ(rig.observer.outcomes, std::vector<SessionOutcome>{SessionOutcome::TracksReady});
    EXPECT_FALSE(rig.controller->tracks().empty());
}

}  // namespace
}  // namespace movra::testing
