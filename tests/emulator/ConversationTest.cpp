// Whole conversations between the program's logger protocol and the emulated
// loggers, in memory: each side's output is fed to the other until both are
// quiet. The harness plays the controller's part (probing at 38400 and 115200
// like the device search, the first command after the product answer, the fast
// link switch, the history choice, decoding the MediaTek memory).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "emulator/DemoDrive.h"
#include "emulator/LoggerEmulator.h"
#include "protocol/LoggerProtocol.h"
#include "protocol/MtkDecoder.h"
#include "protocol/Sentence.h"
#include "tests/emulator/ExpectedRecords.h"

namespace movra {
namespace {

using emulator::EmulatorConfig;
using emulator::FixList;
using emulator::LoggerEmulator;
using emulator::LoggerModel;
using testing::Expected;
using testing::ExpectedAll;

// Chooses the first command FirstCommand sends and whether Pump starts a history download.
enum class Operation { Read, Erase };

struct Heard {
    ProtocolEvent event;
    std::int64_t value;
};

// Owns the emulated logger and, for each Run, a fresh LoggerProtocol whose events and outgoing
// sentences come back here as its sink. Every exchange happens synchronously inside Run: the
// host's sentences go straight into the device, and Pump feeds the device's queued output back to
// the host.
class Conversation : public ProtocolSink {
public:
    // config is a by-value copy, so the lambda can write the model into it before device_ is
    // built; the model argument wins over any model already in config.
    Conversation(LoggerModel model, FixList drive, EmulatorConfig config = {})
        : device_(
              [&] {
                  config.model = model;
                  return config;
              }(),
              std::move(drive)) {}

    LoggerEmulator& Device() { return device_; }
    // Valid only after Run has made host_.
    LoggerProtocol& Host() { return *host_; }

    // One session from the device search on. `chosen` are the histories the
    // user ticks ($PHLX models); empty means all of them.
    void Run(Operation operation, std::vector<std::int32_t> chosen = {}) {
        // A new host each Run, so a read after an erase starts with no protocol state, while
        // device_ keeps its own, such as being erased.
        host_ = std::make_unique<LoggerProtocol>(this);
        operation_ = operation;
        chosen_ = std::move(chosen);
        events.clear();
        decoded.clear();
        // bytesToHost is not reset, so it totals every Run of this object.
        identified_ = fastLinkRequested_ = fastLinkDone_ = selectionStarted_ = false;
        readDone = false;

        // Tried in order; the second probe goes out only when the first left the product
        // unidentified, e.g. the Ra260 ignores the 38400 probe and answers at 115200.
        const std::pair<int, std::string> probes[] = {
            {38400, BuildPhlxSentence("810", "READ PRODUCT")},
            {115200, BuildProductQuery()},
        };
        for (const auto& [baud, query] : probes) {
            device_.SetLineSpeed(baud);
            Write(query);
            Pump();
            // The whole session, up to the last command, ran inside that Pump, so nothing more is
            // probed.
            if (identified_) {
                return;
            }
        }
    }

    // The values of every event e, in the order they arrived.
    std::vector<std::int64_t> Values(ProtocolEvent e) const {
        std::vector<std::int64_t> out;
        for (const Heard& h : events) {
            if (h.event == e) {
                out.push_back(h.value);
            }
        }
        return out;
    }
    bool Saw(ProtocolEvent e) const { return !Values(e).empty(); }

    // The sentences the logger accepted, without the acknowledgements.
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const std::string& s : device_.HostSentences()) {
            if (!s.starts_with("PHLX900,")) {
                out.push_back(s);
            }
        }
        return out;
    }

    std::vector<Heard> events;
    std::vector<DecodedRecord> decoded;
    bool readDone = false;
    std::size_t bytesToHost = 0;

private:
    // Records every event, then reacts where the controller would: identification sends the first
    // command, a fast-link request is only noted for Pump to act on once the device is quiet, an
    // empty history list disconnects, and the end of a memory read decodes the host's image.
    void OnProtocolEvent(ProtocolEvent e, std::int64_t value) override {
        events.push_back({e, value});
        switch (e) {
            case ProtocolEvent::ProductIdentified:
                identified_ = true;
                FirstCommand();
                break;
            case ProtocolEvent::FastLinkRequest:
                fastLinkRequested_ = true;
                break;
            case ProtocolEvent::HistoryList:
                // A non-zero count is left to Pump, which starts the download once every announced
                // history has been listed.
                if (value == 0) {
                    Write(BuildPhlxSentence("827", "DISCONNECT"));  // nothing stored
                }
                break;
            case ProtocolEvent::MtkReadDone:
                readDone = true;
                decoded = DecodeLogMemory(host_->memoryImage(), host_->model(), nullptr);
                break;
            default:
                break;
        }
    }

    // Every sentence the host builds reaches the device, whatever event comes with it.
    void OnSentence(ProtocolEvent, std::string_view sentence) override { Write(sentence); }

    // The device's replies are queued in its output until Pump takes them.
    void Write(std::string_view sentence) { device_.Receive(sentence); }

    // As the controller does: the model's own first command, if it has one.
    void FirstCommand() {
        const movra::LoggerModel* model = host_->model();
        ASSERT_NE(model, nullptr) << host_->reportedModel();
        const std::string sentence =
            BuildModelCommand(operation_ == Operation::Read ? model->firstRead : model->erase);
        if (!sentence.empty()) {
            Write(sentence);
        }
    }

    // Delivers the logger's bytes in chunks of random size, as a serial reader
    // would, and steps in where the controller would.
    void Pump() {
        // Each pass does the first thing that applies: feed pending device bytes, switch to the
        // fast link once, start the download once; when none applies the conversation is quiet and
        // Pump returns.
        while (true) {
            // Chunks of 1 to 1024 bytes split sentences and packages at arbitrary points, and the
            // fixed seed makes those points the same on every run.
            const std::size_t chunk = 1 + random_() % 1024;
            const std::string bytes = device_.TakeOutput(chunk);
            if (!bytes.empty()) {
                bytesToHost += bytes.size();
                host_->FeedBytes(bytes);
                continue;
            }
            // Switches the device's speed and asks for the history count, as the controller would
            // after reconnecting fast; the Ra260 test expects PHLX701 right after its first
            // command.
            if (fastLinkRequested_ && !fastLinkDone_) {
                fastLinkDone_ = true;
                device_.SetLineSpeed(emulator::kFastLinkBaud);
                Write(BuildPhlxSentence("701", "QUERY HISTORY NUM"));
                continue;
            }
            // Starts only after the host has listed as many histories as it announced, at least
            // one. Example: chosen {2, 0} downloads history 2 before history 0, which the two
            // PHLX703 queries show in that order; an empty choice becomes 0 to historyCount - 1.
            if (operation_ == Operation::Read && host_->HistoryListComplete() &&
                !selectionStarted_ && !host_->histories().empty() &&
                host_->histories().size() == static_cast<std::size_t>(host_->historyCount())) {
                selectionStarted_ = true;
                std::vector<std::int32_t> chosen = chosen_;
                if (chosen.empty()) {
                    for (std::int32_t i = 0; i < host_->historyCount(); ++i) {
                        chosen.push_back(i);
                    }
                }
                host_->StartHistoryDownload(chosen);
                continue;
            }
            return;
        }
    }

    LoggerEmulator device_;
    std::unique_ptr<LoggerProtocol> host_;
    Operation operation_ = Operation::Read;
    std::vector<std::int32_t> chosen_;
    bool identified_ = false;
    bool fastLinkRequested_ = false;
    bool fastLinkDone_ = false;
    bool selectionStarted_ = false;
    // Fixed seed for the chunk sizes in Pump.
    std::mt19937 random_{5};
};

FixList Drive() {
    // Default demo options; the first test checks this gives four trips.
    return emulator::MakeDemoDrive({});
}

// The fixes of the chosen trips, in download order.
std::vector<DecodedRecord> ExpectedTrips(const FixList& fixes, const std::vector<int>& chosen) {
    // Trip indices are used unchecked, so each must be below the trip count. For {2, 0} the result
    // is trip 2's fixes followed by trip 0's, matching the download order.
    const auto trips = emulator::SplitTrips(fixes);
    std::vector<DecodedRecord> out;
    for (const int t : chosen) {
        for (std::size_t i = trips[static_cast<std::size_t>(t)].first;
             i < trips[static_cast<std::size_t>(t)].last; ++i) {
            out.push_back(Expected(fixes[i]));
        }
    }
    return out;
}

// The query the host should send for one trip: its first fix index and its fix count. Example: a
// trip over fixes 120 up to 240 gives "PHLX703,120,120".
std::string LogQuery(const FixList& fixes, int trip) {
    const auto t = emulator::SplitTrips(fixes)[static_cast<std::size_t>(trip)];
    return "PHLX703," + std::to_string(t.first) + "," + std::to_string(t.last - t.first);
}

TEST(ConversationTest, Ziv3000ErevDownloadsTheChosenHistories) {
    const FixList fixes = Drive();
    ASSERT_EQ(emulator::SplitTrips(fixes).size(), 4u);
    Conversation c(LoggerModel::Ziv3000Erev, fixes);
    c.Run(Operation::Read, {2, 0});

    EXPECT_EQ(c.Host().reportedModel(), "ZIV3000Erev");
    EXPECT_EQ(c.Commands(), (std::vector<std::string>{"PHLX810", "PHLX832", "PHLX829", "PHLX826",
                                                      "PHLX701", "PHLX702,0,4", LogQuery(fixes, 2),
                                                      LogQuery(fixes, 0), "PHLX827"}));
    EXPECT_EQ(c.Device().RejectedSentences(), 0u);
    ASSERT_EQ(c.Host().histories().size(), 4u);
    // A history's start time is the UTC time of its trip's first fix.
    EXPECT_EQ(c.Host().histories()[1].startTime, fixes[emulator::SplitTrips(fixes)[1].first].utc);
    // Several packages per history list and per history.
    EXPECT_EQ(c.Values(ProtocolEvent::HistoryList), (std::vector<std::int64_t>{4}));
    EXPECT_GT(c.Values(ProtocolEvent::HistoryProgress).size(), 4u);
    // One event for each of the two chosen histories.
    EXPECT_EQ(c.Values(ProtocolEvent::HistoryDone), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(c.Saw(ProtocolEvent::DownloadComplete));
    EXPECT_EQ(c.Host().records(), ExpectedTrips(fixes, {2, 0}));
}

TEST(ConversationTest, Ra260AsksForTheFastLinkAndThenDownloads) {
    const FixList fixes = Drive();
    Conversation c(LoggerModel::Ra260, fixes);
    c.Run(Operation::Read);

    EXPECT_EQ(c.Host().reportedModel(), "RA260");
    EXPECT_TRUE(c.Saw(ProtocolEvent::FastLinkRequest));
    // The 810 probe at 38400 went unheard; everything after the switch at 921600.
    std::vector<std::string> expected = {"PTSI000,TSI", "PHLX701", "PHLX702,0,4"};
    for (int t = 0; t < 4; ++t) {
        expected.push_back(LogQuery(fixes, t));
    }
    expected.push_back("PHLX827");
    EXPECT_EQ(c.Commands(), expected);
    EXPECT_EQ(c.Device().LineSpeed(), emulator::kFastLinkBaud);
    EXPECT_EQ(c.Host().records(), ExpectedTrips(fixes, {0, 1, 2, 3}));
}

struct MtkCase {
    const char* name;
    LoggerModel model;
    const char* probe;  // the probe the model answers
};

class MtkConversationTest : public ::testing::TestWithParam<MtkCase> {};

TEST_P(MtkConversationTest, ReadsAndDecodesTheLogMemory) {
    emulator::DemoDriveOptions options;
    // Six trips at two-second fixes make the log longer than one memory sector, so the read must
    // cross sectors, which the ASSERT below checks.
    options.trips = 6;
    options.fixIntervalSeconds = 2;
    const FixList fixes = emulator::MakeDemoDrive(options);
    Conversation c(GetParam().model, fixes);
    c.Run(Operation::Read);

    const auto& image = c.Device().Image();
    ASSERT_GT(image.usedBytes, emulator::kMtkSectorBytes) << "more than one sector";
    char address[16];
    // The read length as uppercase hex with no leading zeros, e.g. 107184 bytes gives "1A2B0".
    std::snprintf(address, sizeof address, "%X", static_cast<unsigned>(image.usedBytes));
    EXPECT_EQ(c.Commands(),
              (std::vector<std::string>{GetParam().probe, "PMTK182,2,8", "PMTK182,2,10",
                                        std::string("PMTK182,7,0,") + address}));
    EXPECT_EQ(c.Values(ProtocolEvent::MtkLogSize),
              (std::vector<std::int64_t>{static_cast<std::int64_t>(image.usedBytes)}));
    EXPECT_EQ(c.Host().logRecordCount(), fixes.size());
    const auto progress = c.Values(ProtocolEvent::MtkLogProgress);
    ASSERT_GT(progress.size(), 2u);
    // Progress runs from 0 to the full used size.
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(image.usedBytes));
    ASSERT_TRUE(c.readDone);
    EXPECT_EQ(c.Host().memoryImage(), image.bytes);
    EXPECT_EQ(c.decoded, ExpectedAll(fixes));
}

INSTANTIATE_TEST_SUITE_P(Models, MtkConversationTest,
                         ::testing::Values(MtkCase{"Div3000", LoggerModel::Div3000, "PHLX810"},
                                           MtkCase{"Zi770", LoggerModel::Zi770, "PTSI000,TSI"}),
                         [](const auto& param) { return std::string(param.param.name); });

struct EraseCase {
    const char* name;
    LoggerModel model;
    const char* command;
};

class EraseConversationTest : public ::testing::TestWithParam<EraseCase> {};

// Erase and read use the same Conversation, so the second Run meets the erased device.
TEST_P(EraseConversationTest, ErasesAndTheNextReadFindsNothing) {
    Conversation c(GetParam().model, Drive());
    c.Run(Operation::Erase);
    EXPECT_EQ(c.Values(ProtocolEvent::EraseDone), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(c.Commands().back(), GetParam().command);
    EXPECT_TRUE(c.Device().Erased());

    c.Run(Operation::Read);
    if (c.Device().Traits().mediaTek) {
        EXPECT_EQ(c.Values(ProtocolEvent::MtkLogSize), (std::vector<std::int64_t>{0}));
        EXPECT_TRUE(c.readDone);
        EXPECT_TRUE(c.Host().memoryImage().empty());
        EXPECT_TRUE(c.decoded.empty());
    } else {
        // An empty history list makes OnProtocolEvent send the disconnect, so it is the last
        // command.
        EXPECT_EQ(c.Values(ProtocolEvent::HistoryList), (std::vector<std::int64_t>{0}));
        EXPECT_EQ(c.Commands().back(), "PHLX827");
    }
}

INSTANTIATE_TEST_SUITE_P(Models, EraseConversationTest,
                         ::testing::Values(EraseCase{"Ziv3000Erev", LoggerModel::Ziv3000Erev,
                                                     "PHLX839"},
                                           EraseCase{"Div3000", LoggerModel::Div3000, "PHLX839"},
                                           EraseCase{"Zi770", LoggerModel::Zi770, "PMTK182,6,1"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ConversationTest, Ra260IsNotAskedToErase) {
    Conversation c(LoggerModel::Ra260, Drive());
    c.Run(Operation::Erase);
    EXPECT_FALSE(c.Saw(ProtocolEvent::EraseDone));
    EXPECT_FALSE(c.Device().Erased());
}

// Faults: what the host must still get right, or where it must stop cleanly.
EmulatorConfig WithFault(const char* name) {
    // An unknown fault name fails the test, yet the config is still returned and used.
    EmulatorConfig config;
    std::string error;
    EXPECT_TRUE(emulator::AddFault(name, config.faults, &error)) << error;
    return config;
}

TEST(ConversationFaultTest, LineNoiseBetweenSentencesChangesNothing) {
    const FixList fixes = Drive();
    Conversation ziv(LoggerModel::Ziv3000Erev, fixes, WithFault("garbage"));
    ziv.Run(Operation::Read);
    EXPECT_EQ(ziv.Host().records(), ExpectedAll(fixes));

    Conversation zi(LoggerModel::Zi770, fixes, WithFault("garbage"));
    zi.Run(Operation::Read);
    EXPECT_EQ(zi.decoded, ExpectedAll(fixes));
}

TEST(ConversationFaultTest, BadChecksums) {
    const FixList fixes = Drive();
    // The host checks neither sentence nor package checksums of a $PHLX logger.
    Conversation ziv(LoggerModel::Ziv3000Erev, fixes, WithFault("bad-checksum"));
    ziv.Run(Operation::Read);
    EXPECT_EQ(ziv.Host().records(), ExpectedAll(fixes));

    // A MediaTek record with a wrong checksum is dropped, and only that one.
    Conversation div(LoggerModel::Div3000, fixes, WithFault("bad-checksum"));
    div.Run(Operation::Read);
    std::vector<DecodedRecord> expected = ExpectedAll(fixes);
    // With this fault exactly the record at index 2 is missing; every other record still decodes.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(div.decoded, expected);
}

TEST(ConversationFaultTest, ShortPackage) {
    const FixList fixes = Drive();
    // A package that never completes leaves the download waiting, with nothing
    // half-taken into the records.
    Conversation ziv(LoggerModel::Ziv3000Erev, fixes, WithFault("short-package"));
    ziv.Run(Operation::Read);
    EXPECT_EQ(ziv.Host().histories().size(), 4u);
    EXPECT_FALSE(ziv.Saw(ProtocolEvent::HistoryProgress));
    EXPECT_FALSE(ziv.Saw(ProtocolEvent::DownloadComplete));
    EXPECT_TRUE(ziv.Host().records().empty());

    // A memory read that ends early decodes to the fixes of the part that came.
    Conversation zi(LoggerModel::Zi770, fixes, WithFault("short-package"));
    zi.Run(Operation::Read);
    ASSERT_TRUE(zi.readDone);
    // The image the host kept is half of what the device holds.
    EXPECT_EQ(zi.Host().memoryImage().size(), zi.Device().Image().usedBytes / 2);
    const std::vector<DecodedRecord> all = ExpectedAll(fixes);
    ASSERT_GT(zi.decoded.size(), 0u);
    ASSERT_LT(zi.decoded.size(), all.size());
    // What decoded is a leading run of all fixes, in order.
    EXPECT_EQ(zi.decoded, std::vector<DecodedRecord>(
                              all.begin(), all.begin() + static_cast<long>(zi.decoded.size())));
}

TEST(ConversationFaultTest, UnplugAndSilenceStopTheConversation) {
    const FixList fixes = Drive();
    // Both faults cut a $PHLX session after its history starts and a MediaTek read part way; only
    // unplug leaves the device marked unplugged.
    for (const char* fault : {"unplug", "silence"}) {
        SCOPED_TRACE(fault);
        Conversation ziv(LoggerModel::Ziv3000Erev, fixes, WithFault(fault));
        ziv.Run(Operation::Read);
        EXPECT_TRUE(ziv.Saw(ProtocolEvent::HistoryStart));
        EXPECT_FALSE(ziv.Saw(ProtocolEvent::HistoryProgress));
        EXPECT_FALSE(ziv.Saw(ProtocolEvent::DownloadComplete));
        EXPECT_EQ(ziv.Device().Unplugged(), std::string(fault) == "unplug");

        Conversation div(LoggerModel::Div3000, fixes, WithFault(fault));
        div.Run(Operation::Read);
        EXPECT_TRUE(div.Saw(ProtocolEvent::MtkLogProgress));
        EXPECT_FALSE(div.readDone);
        EXPECT_GT(div.Host().memoryImage().size(), 0u);
        EXPECT_LT(div.Host().memoryImage().size(), div.Device().Image().usedBytes);
    }
    Conversation early(LoggerModel::Ziv3000Erev, fixes, WithFault("silence-after=40"));
    early.Run(Operation::Read);
    // Exactly 40 bytes reached the host: enough for the model answer, not for the history list.
    EXPECT_EQ(early.bytesToHost, 40u);
    EXPECT_EQ(early.Host().reportedModel(), "ZIV3000Erev");  // the 852 answer got through
    EXPECT_FALSE(early.Saw(ProtocolEvent::HistoryList));
}

}  // namespace
}  // namespace movra
