// A whole "ZIV3000Erev" log download, from the product query "810" to the
// logger's "860", against a scripted logger that answers every sentence the
// protocol writes as the real device does: it checks each sentence's checksum,
// waits for every acknowledgement before it sends on, and delivers its bytes in
// chunks of random size.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "protocol/LoggerProtocol.h"
#include "protocol/Sentence.h"
#include "tests/protocol/ProtocolRecorder.h"

namespace movra {
namespace {

using testing::Fix;
using testing::History;
using testing::Package;
using testing::WithChecksum;

// Plays the logger. Receive checks each host sentence, records its body and queues replies in
// transmissions, which Host::Pump delivers. A transfer sends a 901 with the total size and waits
// for "900,901,3". Each package is then announced by a 902, sent as raw bytes after "900,902,3",
// and acknowledged by another "900,902,3", after which the next package is announced or the logger
// goes idle.
class ScriptedLogger {
public:
    ScriptedLogger(std::vector<TrackHistory> histories, std::vector<DecodedRecord> memory,
                   std::size_t packageBytes)
        : histories_(std::move(histories)),
          memory_(std::move(memory)),
          packageBytes_(packageBytes) {}

    // A sentence the host wrote.
    void Receive(std::string_view sentence) {
        const std::size_t star = sentence.find('*');
        ASSERT_TRUE(sentence.starts_with("$PHLX") && star != std::string_view::npos &&
                    sentence.ends_with("\r\n"))
            << sentence;
        // WithChecksum rebuilds the sentence from its text before the '*'. Equality checks the
        // checksum and the line end together.
        ASSERT_EQ(WithChecksum(sentence.substr(0, star)), sentence) << "bad checksum";
        // The body lies between "$PHLX" (5 characters) and the '*'.
        const std::string body(sentence.substr(5, star - 5));
        received.push_back(body);

        if (body == "810") {
            Say("$PHLX852,ZIV3000Erev");
        } else if (body == "832") {
            Say("$PHLX865,HW1.2");
        } else if (body == "829") {
            Say("$PHLX861,FW3.4");
        } else if (body == "826") {
            Say("$PHLX859");
        } else if (body == "701") {
            Say("$PHLX601," + std::to_string(histories_.size()));
        } else if (body == "702,0," + std::to_string(histories_.size())) {
            StartTransfer(Package(histories_));
        } else if (body.starts_with("703,")) {
            const std::size_t comma = body.find(',', 4);
            // The body is "703,index,count". The range must lie within memory_, or the assertion
            // ends this call.
            const auto index = static_cast<std::size_t>(std::stoi(body.substr(4, comma - 4)));
            const auto count = static_cast<std::size_t>(std::stoi(body.substr(comma + 1)));
            ASSERT_LE(index + count, memory_.size());
            StartTransfer(Package(std::vector<DecodedRecord>(
                memory_.begin() + static_cast<std::ptrdiff_t>(index),
                memory_.begin() + static_cast<std::ptrdiff_t>(index + count))));
        } else if (body == "900,901,3" && state_ == State::AwaitDataAck) {
            AnnouncePackage();
        } else if (body == "900,902,3" && state_ == State::AwaitAnnounceAck) {
            // The last package holds what is left, so it can be shorter than packageBytes_.
            const std::size_t size = std::min(packageBytes_, pending_.size());
            Send(std::vector<std::uint8_t>(pending_.begin(),
                                           pending_.begin() + static_cast<std::ptrdiff_t>(size)));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
            state_ = State::AwaitPackageAck;
        } else if (body == "900,902,3" && state_ == State::AwaitPackageAck) {
            if (pending_.empty()) {
                state_ = State::Idle;
            } else {
                AnnouncePackage();
            }
        } else if (body == "827") {
            Say("$PHLX860");
        } else {
            ADD_FAILURE() << "unexpected sentence " << body;
        }
    }

    std::deque<std::vector<std::uint8_t>> transmissions;
    std::vector<std::string> received;

private:
    enum class State { Idle, AwaitDataAck, AwaitAnnounceAck, AwaitPackageAck };

    void Say(const std::string& start) { Send(testing::Bytes(WithChecksum(start))); }
    void Send(std::vector<std::uint8_t> bytes) { transmissions.push_back(std::move(bytes)); }

    void StartTransfer(std::vector<std::uint8_t> bytes) {
        pending_ = std::move(bytes);
        Say("$PHLX901," + std::to_string(pending_.size()) + ",0");
        state_ = State::AwaitDataAck;
    }
    void AnnouncePackage() {
        const std::size_t size = std::min(packageBytes_, pending_.size());
        // The package number keeps counting across transfers and is never reset.
        Say("$PHLX902," + std::to_string(++packageNumber_) + "," + std::to_string(size) +
            ",1A2B3C4D");
        state_ = State::AwaitAnnounceAck;
    }

    std::vector<TrackHistory> histories_;
    std::vector<DecodedRecord> memory_;
    std::size_t packageBytes_;
    std::vector<std::uint8_t> pending_;
    State state_ = State::Idle;
    int packageNumber_ = 0;
};

// The controller's part of the conversation, as far as this download needs it.
class Host : public ProtocolSink, public PhlxPackageObserver {
public:
    explicit Host(ScriptedLogger& logger) : logger_(logger) {}

    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) override {
        events.emplace_back(event, value);
        if (event == ProtocolEvent::ProductIdentified) {
            Write(BuildPhlxSentence("832", "HW VER"));
        } else if (event == ProtocolEvent::DownloadComplete) {
            // A copy of the records is taken at this moment, for comparison after the test.
            recordsAtComplete = protocol->records();
        }
    }
    void OnPhlxPackage(const PhlxPackage& package) override { packages.push_back(package); }
    void OnSentence(ProtocolEvent event, std::string_view sentence) override {
        // Every sentence the protocol writes must arrive as a WriteSentence event.
        EXPECT_EQ(event, ProtocolEvent::WriteSentence);
        Write(std::string(sentence));
    }
    // The write reaches the logger at once, and its reply waits in transmissions until the next
    // Pump.
    void Write(const std::string& sentence) { logger_.Receive(sentence); }

    // Delivers everything the logger has to say, each transmission cut into
    // chunks of 1 to 40 bytes as a serial read would.
    void Pump() {
        // Feeding bytes can make the protocol write, which queues new replies, so a single call
        // runs the exchange until the logger has nothing more to say.
        while (!logger_.transmissions.empty()) {
            const std::vector<std::uint8_t> bytes = std::move(logger_.transmissions.front());
            logger_.transmissions.pop_front();
            std::size_t at = 0;
            while (at < bytes.size()) {
                const std::size_t n = std::min<std::size_t>(bytes.size() - at, chunkSize_(random_));
                protocol->FeedBytes(bytes.data() + at, static_cast<int>(n));
                at += n;
            }
        }
    }

    LoggerProtocol* protocol = nullptr;
    std::vector<std::pair<ProtocolEvent, std::int64_t>> events;
    std::vector<DecodedRecord> recordsAtComplete;
    std::vector<PhlxPackage> packages;

private:
    ScriptedLogger& logger_;
    // A fixed seed cuts the transmissions the same way on every run.
    std::mt19937 random_{20240607};
    std::uniform_int_distribution<std::size_t> chunkSize_{1, 40};
};

std::vector<std::int64_t> ValuesOf(const Host& host, ProtocolEvent event) {
    std::vector<std::int64_t> values;
    for (const auto& [e, v] : host.events) {
        if (e == event) {
            values.push_back(v);
        }
    }
    return values;
}

TEST(DownloadConversationTest, Ziv3000ErevFromProductQueryToDisconnect) {
    // Three histories over 31 records of logger memory; times in device seconds.
    std::vector<DecodedRecord> memory;
    for (int i = 0; i < 31; ++i) {
        memory.push_back(Fix(700000000u + static_cast<std::uint32_t>(i) * 5, i));
    }
    // Starting at records 0, 5 and 12, with 5, 7 and 19 records: history 2 covers records 12 to
    // 30.
    const std::vector<TrackHistory> histories = {
        History(700000000u, 0, 5), History(700000100u, 5, 7), History(700000200u, 12, 19)};
    // The list of three histories therefore comes in two packages.
    ScriptedLogger logger(histories, memory, 128);  // 4 records or 2 histories a package
    Host host(logger);
    LoggerProtocol protocol(&host);
    protocol.SetPackageObserver(&host);
    host.protocol = &protocol;

    // This one Pump runs from 852 through 832, 829, 826, 701 and 702 to the complete history list.
    host.Write(BuildPhlxSentence("810", "READ PRODUCT"));
    host.Pump();

    // The list has arrived in two packages.
    ASSERT_EQ(protocol.reportedModel(), "ZIV3000Erev");
    ASSERT_EQ(protocol.model(), FindLoggerModel("ZIV3000Erev"));
    ASSERT_EQ(protocol.histories().size(), 3u);
    // Device seconds plus 946684800: 700000200 + 946684800 = 1646685000.
    EXPECT_EQ(protocol.histories()[2].startTime, 700000200u + 946684800u);
    EXPECT_EQ(protocol.histories()[2].logCount, 19);
    EXPECT_TRUE(protocol.HistoryListComplete());
    EXPECT_EQ(ValuesOf(host, ProtocolEvent::HistoryList), (std::vector<std::int64_t>{3, 3}));
    EXPECT_EQ(ValuesOf(host, ProtocolEvent::HistoryStart), std::vector<std::int64_t>{5});

    // The user ticks the third and the first history, in that order.
    protocol.StartHistoryDownload({2, 0});
    host.Pump();

    std::vector<std::string> commands;
    for (const std::string& body : logger.received) {
        if (!body.starts_with("900,")) {
            commands.push_back(body);
        }
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"810", "832", "829", "826", "701", "702,0,3",
                                                  "703,12,19", "703,0,5", "827"}));
    EXPECT_EQ(ValuesOf(host, ProtocolEvent::HistoryStart), (std::vector<std::int64_t>{5, 19, 5}));
    // Records so far in each history: 4 at a time up to 19 for history 2, then 4 and 5 for history
    // 0.
    EXPECT_EQ(ValuesOf(host, ProtocolEvent::HistoryProgress),
              (std::vector<std::int64_t>{4, 8, 12, 16, 19, 4, 5}));
    EXPECT_EQ(ValuesOf(host, ProtocolEvent::HistoryDone), (std::vector<std::int64_t>{1, 2}));
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.back().first, ProtocolEvent::DownloadComplete);
    EXPECT_EQ(logger.received.back(), "827");  // 860 ended the conversation

    // The records of history 2, then those of history 0, with Unix times.
    std::vector<DecodedRecord> expected;
    // History 1, records 5 to 11, was not selected.
    for (int i : {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                  24, 25, 26, 27, 28, 29, 30, 0,  1,  2,  3,  4}) {
        expected.push_back(Fix(700000000u + static_cast<std::uint32_t>(i) * 5 + 946684800u, i));
    }
    EXPECT_EQ(host.recordsAtComplete, expected);
    ASSERT_FALSE(host.recordsAtComplete.empty());
    // Record 12 is 700000000 + 60 device seconds, plus 946684800.
    EXPECT_EQ(host.recordsAtComplete.front().time, 1646684860u);  // 2022-03-07 20:27:40 UTC
    EXPECT_FALSE(protocol.CollectingPackage());

    // Every package was reported as it came, under the query it answers: the
    // list in two, history 2 in five (4 records each, 3 in the last), history
    // 0 in two.
    const std::vector<std::uint8_t> list = Package(histories);
    std::vector<PhlxPackage> expectedPackages = {
        {PhlxPackage::HistoryList, 0, 0, {list.begin(), list.begin() + 128}},
        {PhlxPackage::HistoryList, 0, 0, {list.begin() + 128, list.end()}}};
    const auto records = [&](int from, int count, std::int32_t logIndex, std::int32_t logCount) {
        const auto first = memory.begin() + from;
        return PhlxPackage{PhlxPackage::Records, logIndex, logCount,
                           Package(std::vector<DecodedRecord>(first, first + count))};
    };
    // Starting at 12, 16, 20, 24 and 28, with counts 4, 4, 4, 4 and 31 - 28 = 3. Each carries the
    // query's index 12 and count 19.
    for (int from = 12; from < 31; from += 4) {
        expectedPackages.push_back(records(from, std::min(4, 31 - from), 12, 19));
    }
    // History 0's five records come as 4 and then 1.
    expectedPackages.push_back(records(0, 4, 0, 5));
    expectedPackages.push_back(records(4, 1, 0, 5));
    EXPECT_EQ(host.packages, expectedPackages);
    // The pure package decoder gives what the download took.
    std::vector<DecodedRecord> decoded;
    for (const PhlxPackage& package : host.packages) {
        if (package.kind == PhlxPackage::Records) {
            const std::vector<DecodedRecord> some = DecodeRecordPackage(package.bytes);
            decoded.insert(decoded.end(), some.begin(), some.end());
        }
    }
    // The decoder's output equals the download's records, Unix times included.
    EXPECT_EQ(decoded, expected);
}

}  // namespace
}  // namespace movra
