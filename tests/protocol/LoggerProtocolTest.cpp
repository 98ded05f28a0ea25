#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "protocol/LoggerProtocol.h"
#include "protocol/Trace.h"
#include "tests/protocol/ProtocolRecorder.h"

namespace movra {
namespace {

using testing::Bytes;
using testing::Event;
using testing::Fix;
using testing::History;
using testing::Package;
using testing::Recorder;
using testing::Said;
using testing::WithChecksum;
using testing::Wrote;
using testing::WroteMtk;
using PE = ProtocolEvent;

class LoggerProtocolTest : public ::testing::Test {
protected:
    void Feed(std::string_view text) { protocol.FeedBytes(text); }
    void Feed(const std::vector<std::uint8_t>& bytes) {
        protocol.FeedBytes(bytes.data(), static_cast<int>(bytes.size()));
    }
    // One answer from the logger, with its checksum and CR LF.
    void Answer(std::string_view start) { Feed(WithChecksum(start)); }
    SentenceResult Handle(std::string_view start) {
        protocol.line = WithChecksum(start);
        return protocol.HandleSentence();
    }
    // Announces a package with answer 902 and sends its bytes in the next chunk.
    void DeliverPackage(const std::vector<std::uint8_t>& bytes) {
        Answer("$PHLX902,1," + std::to_string(bytes.size()) + ",FFFFFFFF");
        Feed(bytes);
    }
    // A history list as it stands once the list download is over.
    void ListHistories(std::vector<TrackHistory> list) {
        protocol.deviceModel = "ZIV3000Erev";
        protocol.histories = std::move(list);
        protocol.historyCount = static_cast<std::int32_t>(protocol.histories.size());
        protocol.phase = 2;
    }

    Recorder sink;
    LoggerProtocol protocol{&sink};
};

// --- Receive framer -------------------------------------------------------

TEST_F(LoggerProtocolTest, ChunkDropsNoiseHandlesTheSentenceAndKeepsTheTail) {
    Feed("xx" + WithChecksum("$PHLX852,ZIV3000Erev") + "$PH");
    EXPECT_EQ(sink.said, std::vector<Said>{Event(PE::ProductIdentified)});
    EXPECT_EQ(protocol.deviceModel, "ZIV3000Erev");
    EXPECT_EQ(protocol.line, "$PH");
    EXPECT_TRUE(protocol.inSentence);

    Feed("LX865*00\r\n");
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX829")});
    EXPECT_EQ(protocol.line, "");
    EXPECT_FALSE(protocol.inSentence);
}

TEST_F(LoggerProtocolTest, EverySplitOfTheStreamGivesTheSameAnswers) {
    const std::string stream = WithChecksum("$PHLX865") + "noise" + WithChecksum("$PHLX861") +
                               "\r\n" + WithChecksum("$PHLX601,2");
    const std::vector<std::string> expected = {WithChecksum("$PHLX829"), WithChecksum("$PHLX826"),
                                               WithChecksum("$PHLX702,0,2")};
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        for (std::size_t j = i; j <= stream.size(); ++j) {
            Recorder recorder;
            LoggerProtocol p(&recorder);
            p.deviceModel = "ZIV3000Erev";
            p.FeedBytes(std::string_view(stream).substr(0, i));
            p.FeedBytes(std::string_view(stream).substr(i, j - i));
            p.FeedBytes(std::string_view(stream).substr(j));
            ASSERT_EQ(recorder.Sentences(), expected) << "split at " << i << ", " << j;
        }
    }
}

TEST_F(LoggerProtocolTest, DollarInsideASentenceStartsItAfresh) {
    protocol.deviceModel = "ZIV3000Erev";
    Feed("$PHLX86" + WithChecksum("$PHLX865"));
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX829")});
}

TEST_F(LoggerProtocolTest, DisconnectDropsTheRestOfTheChunk) {
    protocol.deviceModel = "ZIV3000Erev";
    Feed(WithChecksum("$PHLX860") + WithChecksum("$PHLX865") + "$PHLX86");
    EXPECT_TRUE(sink.said.empty());
    EXPECT_EQ(protocol.line, "");

    Feed(WithChecksum("$PHLX865"));  // the next chunk is framed as usual
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX829")});
}

TEST_F(LoggerProtocolTest, ConnectAnswerDependsOnTheModel) {
    const struct {
        const char* model;
        std::vector<Said> said;
    } cases[] = {
        // The RA260 switches to the fast link; what followed in the chunk is gone.
        {"RA260", {Event(PE::FastLinkRequest)}},
        {"ZIV3000Erev", {Wrote(WithChecksum("$PHLX701")), Event(PE::EraseDone)}},
        {"DIV3000", {Event(PE::EraseDone)}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        LoggerProtocol p(&recorder);
        p.deviceModel = c.model;
        p.FeedBytes(WithChecksum("$PHLX859") + WithChecksum("$PHLX870"));
        EXPECT_EQ(recorder.said, c.said) << c.model;
    }
}

TEST_F(LoggerProtocolTest, PackageCompletesInsideALargerChunk) {
    protocol.historyCount = 8;
    protocol.phase = 1;
    protocol.transferTotal = 512;
    Answer("$PHLX902,1,512,FFFFFFFF");
    ASSERT_TRUE(protocol.binaryMode);
    sink.said.clear();

    std::vector<std::uint8_t> chunk = Package(std::vector<TrackHistory>(8, History(0, 0, 1)));
    chunk.resize(600, 0x24);  // 88 bytes after the package, '$' among them
    Feed(chunk);
    EXPECT_EQ(protocol.histories.size(), 8u);
    EXPECT_FALSE(protocol.binaryMode);
    EXPECT_EQ(protocol.packageData.size(), 88u);
    EXPECT_EQ(protocol.phase, 2);
    EXPECT_EQ(sink.said,
              (std::vector<Said>{Event(PE::HistoryList, 8), Wrote(WithChecksum("$PHLX900,902,3")),
                                 Event(PE::HistoryStart, 1)}));

    sink.said.clear();
    Answer("$PHLX902,1,64,FFFFFFFF");  // the next chunk is text again
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX900,902,3")});
    EXPECT_TRUE(protocol.packageData.empty());
}

TEST_F(LoggerProtocolTest, BytesAfterAPackageNeverMakeASecondPackage) {
    protocol.historyCount = 100;
    protocol.phase = 1;
    protocol.transferTotal = 6400;
    Answer("$PHLX902,1,128,FFFFFFFF");
    sink.said.clear();

    Feed(Package(std::vector<TrackHistory>(5, History(0, 0, 1))));  // 320 bytes, 128 announced
    EXPECT_EQ(protocol.histories.size(), 2u);
    EXPECT_EQ(sink.said, (std::vector<Said>{Event(PE::HistoryList, 100),
                                            Wrote(WithChecksum("$PHLX900,902,3"))}));
}

TEST_F(LoggerProtocolTest, OverlongSentenceIsDroppedAndTheStreamRecovers) {
    protocol.deviceModel = "ZIV3000Erev";
    Feed("$PHLX865," + std::string(LoggerProtocol::kMaxLineLength + 10, 'A'));
    EXPECT_LE(protocol.line.size(), LoggerProtocol::kMaxLineLength);
    Feed("\r\n" + WithChecksum("$PHLX861"));
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX826")});
}

TEST_F(LoggerProtocolTest, EmptyChunksDoNothing) {
    protocol.FeedBytes(nullptr, 5);
    const std::uint8_t byte = '$';
    protocol.FeedBytes(&byte, 0);
    protocol.FeedBytes(&byte, -1);
    EXPECT_FALSE(protocol.inSentence);
}

// A logger that answers synchronously from inside the sink: its bytes are framed
// after the current chunk, not in the middle of the sentence being handled.
TEST_F(LoggerProtocolTest, BytesFedFromTheSinkAreFramedAfterTheChunk) {
    struct Echo : Recorder {
        LoggerProtocol* protocol = nullptr;
        void OnSentence(ProtocolEvent event, std::string_view sentence) override {
            Recorder::OnSentence(event, sentence);
            if (sentence == WithChecksum("$PHLX829")) {
                protocol->FeedBytes(WithChecksum("$PHLX861"));
            }
        }
    } echo;
    LoggerProtocol p(&echo);
    echo.protocol = &p;
    p.deviceModel = "ZIV3000Erev";
    p.FeedBytes(WithChecksum("$PHLX865") + WithChecksum("$PHLX870"));
    EXPECT_EQ(echo.said, (std::vector<Said>{Wrote(WithChecksum("$PHLX829")), Event(PE::EraseDone),
                                            Wrote(WithChecksum("$PHLX826"))}));
}

// --- Answer parser --------------------------------------------------------

TEST_F(LoggerProtocolTest, AnswerTable) {
    const struct {
        const char* model;
        const char* answer;
        std::vector<Said> said;
        SentenceResult result = SentenceResult::Handled;
    } cases[] = {
        {"", "$PHLX852,ZIV3000Erev", {Event(PE::ProductIdentified)}},
        {"", "$PMTK852,DIV3000", {Event(PE::ProductIdentified)}},
        {"", "$PTSI852,RA260", {Event(PE::ProductIdentified)}},
        {"", "$PTSI001,ZI-770", {Event(PE::ProductIdentified)}},
        {"ZIV3000Erev", "$PHLX001,RA260", {}},
        {"ZIV3000Erev", "$PHLX865", {Wrote(WithChecksum("$PHLX829"))}},
        {"ZIV3000Erev", "$PHLX861", {Wrote(WithChecksum("$PHLX826"))}},
        {"DIV3000", "$PHLX861", {WroteMtk(WithChecksum("$PMTK826"))}},
        {"ZIV3000Erev", "$PHLX859", {Wrote(WithChecksum("$PHLX701"))}},
        {"RA260", "$PHLX859", {}, SentenceResult::SwitchToFastLink},
        {"ZI-770", "$PHLX859", {}},
        {"ZIV3000Erev", "$PHLX860", {}, SentenceResult::Disconnected},
        {"ZIV3000Erev", "$PHLX870", {Event(PE::EraseDone)}},
        {"ZIV3000Erev", "$PHLX900,901,3", {}},
        {"ZIV3000Erev", "$PHLX123,4", {}},
        {"ZIV3000Erev", "$PHLX", {}},
        {"ZIV3000Erev", "$GPGGA,123519,4807.038,N", {}, SentenceResult::Ignored},
        {"ZIV3000Erev", "$PHLX601,0", {Event(PE::HistoryList, 0)}},
        {"ZIV3000Erev", "$PHLX601", {Event(PE::HistoryList, 0)}},
        {"ZIV3000Erev", "$PHLX601,-3", {Event(PE::HistoryList, 0)}},
        {"ZIV3000Erev", "$PHLX601,5", {Wrote(WithChecksum("$PHLX702,0,5"))}},
        {"ZIV3000Erev", "$PHLX601,99999999", {}},
        {"ZIV3000Erev", "$PHLX901,1280", {Wrote(WithChecksum("$PHLX900,901,3"))}},
        {"ZIV3000Erev", "$PHLX902,1,512,1A2B3C4D", {Wrote(WithChecksum("$PHLX900,902,3"))}},
        {"ZIV3000Erev", "$PHLX902,1,70000,1A2B3C4D", {}},
        {"ZIV3000Erev", "$PHLX902,1,0,1A2B3C4D", {}},
        {"ZIV3000Erev", "$PHLX902,1,-512,1A2B3C4D", {}},
        {"ZIV3000Erev", "$PHLX902,1,99999999999999,1A2B3C4D", {}},
        {"ZI-770", "$PMTK001,182,7,3", {Event(PE::MtkReadDone)}},
        {"ZI-770", "$PMTK001,182,6,3", {Event(PE::EraseDone)}},
        {"ZI-770", "$PMTK001,182,6,2", {}},
        {"ZI-770", "$PMTK001,183,6,3", {}},
        {"ZI-770", "$PHLX001,182,6,3", {}},
        {"DIV3000", "$PMTK001,182,2,3", {}},  // only the ZI-770 holds commands
    };
    for (const auto& c : cases) {
        Recorder recorder;
        LoggerProtocol p(&recorder);
        p.deviceModel = c.model;
        p.line = WithChecksum(c.answer);
        EXPECT_EQ(p.HandleSentence(), c.result) << c.answer;
        EXPECT_EQ(recorder.said, c.said) << c.model << " " << c.answer;
    }
}

TEST_F(LoggerProtocolTest, ProductAnswersSetTheModel) {
    Handle("$PMTK852,DIV3000");
    EXPECT_EQ(protocol.deviceModel, "DIV3000");
    Handle("$PHLX001,RA260");  // not a product answer in this family
    EXPECT_EQ(protocol.deviceModel, "DIV3000");
    Handle("$PTSI001,RA260");
    EXPECT_EQ(protocol.deviceModel, "RA260");
}

TEST_F(LoggerProtocolTest, TransferAnswersSetTheirState) {
    protocol.histories.push_back(History(1, 2, 3));
    protocol.packageData = {1, 2, 3};
    Handle("$PHLX601,5");
    EXPECT_EQ(protocol.historyCount, 5);
    EXPECT_EQ(protocol.phase, 1);
    EXPECT_TRUE(protocol.histories.empty());

    protocol.transferReceived = 77;
    Handle("$PHLX901,1280,9");
    EXPECT_EQ(protocol.transferTotal, 1280);
    EXPECT_EQ(protocol.transferReceived, 0);

    Handle("$PHLX902,1,512,123456789ABCDEF");
    EXPECT_TRUE(protocol.binaryMode);
    EXPECT_EQ(protocol.packageSize, 512);
    EXPECT_EQ(protocol.packageChecksum, "123456789AB");
    EXPECT_TRUE(protocol.packageData.empty());
}

TEST_F(LoggerProtocolTest, RefusedPackageLeavesTheStateAlone) {
    protocol.packageSize = 64;
    protocol.packageData = {1, 2, 3};
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    Handle("$PHLX902,1,70000,FFFFFFFF");
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    EXPECT_NE(traced.find("Invalid package size (70000 > 65536)"), std::string::npos) << traced;
    EXPECT_FALSE(protocol.binaryMode);
    EXPECT_EQ(protocol.packageSize, 64);
    EXPECT_EQ(protocol.packageData.size(), 3u);
}

TEST_F(LoggerProtocolTest, AbsurdHistoryCountIsIgnored) {
    protocol.historyCount = 4;
    protocol.histories.push_back(History(1, 2, 3));
    Handle("$PHLX601,70000");
    EXPECT_EQ(protocol.historyCount, 4);
    EXPECT_EQ(protocol.histories.size(), 1u);
    EXPECT_TRUE(sink.said.empty());
}

TEST_F(LoggerProtocolTest, AnswersAreTracedWithTheirNames) {
    protocol.deviceModel = "ZIV3000Erev";
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    Answer("$PHLX865");
    Answer("$PHLX001,X");
    Answer("$PHLX444");
    Answer("$PTSI001,RA260");
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    EXPECT_EQ(traced, "[PC]<==[DEVICE] : RETURN HW VER[865]\r\n" + WithChecksum("$PHLX865") +
                          "\r\n"
                          "[PC]==>[DEVICE] : FW VER\r\n" +
                          WithChecksum("$PHLX829") +
                          "\r\n"
                          "[PC]<==[DEVICE] : UNKNOWN\r\n" +
                          WithChecksum("$PHLX444") +
                          "\r\n"
                          "[PC]<==[DEVICE] : RETURN PRODUCT[001]\r\n" +
                          WithChecksum("$PTSI001,RA260") + "\r\n");
}

// --- MediaTek answers -----------------------------------------------------

TEST_F(LoggerProtocolTest, Zi770HoldsEachCommandUntilTheAcknowledgement) {
    protocol.deviceModel = "ZI-770";
    Answer("$PMTK182,3,8,1F400");
    EXPECT_EQ(protocol.mtkLogAddress, 0x1F400u);
    EXPECT_TRUE(sink.said.empty());
    EXPECT_EQ(protocol.pendingCommand, "182,2,10");

    Answer("$PMTK001,182,2,3");
    EXPECT_EQ(sink.said, (std::vector<Said>{Event(PE::MtkLogSize, 0x1F400),
                                            WroteMtk(WithChecksum("$PMTK182,2,10"))}));

    sink.said.clear();
    protocol.packageData = {9, 9};
    Answer("$PMTK182,3,10,2A");
    EXPECT_EQ(protocol.mtkRecordCount, 0x2Au);
    EXPECT_TRUE(protocol.packageData.empty());
    EXPECT_TRUE(sink.said.empty());

    const std::vector<Said> read = {Event(PE::MtkLogProgress, 0),
                                    WroteMtk(WithChecksum("$PMTK182,7,0,1F400"))};
    Answer("$PMTK001,182,2,3");
    EXPECT_EQ(sink.said, read);
    // The held command is kept: a repeated acknowledgement sends it again.
    sink.said.clear();
    Answer("$PMTK001,182,2,3");
    EXPECT_EQ(sink.said, read);
}

TEST_F(LoggerProtocolTest, Div3000IsAnsweredAtOnce) {
    protocol.deviceModel = "DIV3000";
    Answer("$PMTK182,3,8,1f400");  // strtoul reads lower-case hex too
    Answer("$PMTK182,3,10,2A");
    EXPECT_EQ(sink.said,
              (std::vector<Said>{
                  Event(PE::MtkLogSize, 0x1F400), WroteMtk(WithChecksum("$PMTK182,2,10")),
                  Event(PE::MtkLogProgress, 0), WroteMtk(WithChecksum("$PMTK182,7,0,1F400"))}));
    EXPECT_TRUE(protocol.pendingCommand.empty());
}

TEST_F(LoggerProtocolTest, LogDataIsAppendedPairByPair) {
    protocol.deviceModel = "DIV3000";
    const struct {
        const char* answer;
        std::vector<std::uint8_t> appended;
    } cases[] = {
        {"$PMTK182,8,00000000,0A0B0C", {0x0A, 0x0B, 0x0C}},
        {"$PMTK182,8,00000400,FFa0", {0xFF, 0x00}},   // lower case reads as 0
        {"$PMTK182,8,00000800,12345", {0x12, 0x34}},  // a lone digit is not a byte
        {"$PMTK182,8,00000C00", {}},
        {"$PMTK182,8,00000C00,", {}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        LoggerProtocol p(&recorder);
        p.deviceModel = "DIV3000";
        p.packageData = {0x77};
        p.FeedBytes(WithChecksum(c.answer));
        std::vector<std::uint8_t> expected = {0x77};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(p.packageData, expected) << c.answer;
        EXPECT_EQ(recorder.said,
                  std::vector<Said>{
                      Event(PE::MtkLogProgress, static_cast<std::int64_t>(expected.size()))})
            << c.answer;
    }
}

TEST_F(LoggerProtocolTest, LogMemoryStopsGrowingAtItsLimit) {
    protocol.deviceModel = "DIV3000";
    protocol.packageData.resize(LoggerProtocol::kMaxMtkLogBytes - 1);
    Answer("$PMTK182,8,00000000,0A0B0C0D");
    Answer("$PMTK182,8,00000000,0A0B0C0D");
    EXPECT_EQ(protocol.packageData.size(), LoggerProtocol::kMaxMtkLogBytes);
    EXPECT_EQ(protocol.packageData.back(), 0x0A);
}

// --- History download -----------------------------------------------------

TEST(DeviceTimeTest, ConvertsFromTheYear2000AndKeepsWhatWouldBeNegative) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0u, 946684800u},            // 2000-01-01 00:00:00 UTC
        {86400u, 946771200u},        // a day later
        {1200798847u, 0x7FFFFFFFu},  // the last second a signed time holds
        {1200798848u, 1200798848u},  // would be negative: unchanged
        {0xFFFFFFFFu, 946684799u},   // wraps at 32 bits to a positive time
        {0xC792BC80u, 0u},           // wraps to exactly 1970: not negative
    };
    for (const auto& [device, expected] : cases) {
        EXPECT_EQ(ConvertDeviceTime(device), expected) << device;
    }
}

TEST_F(LoggerProtocolTest, HistoryListInTwoPackages) {
    protocol.deviceModel = "ZIV3000Erev";
    Answer("$PHLX601,20");
    Answer("$PHLX901,1280");
    std::vector<TrackHistory> list;
    for (int i = 0; i < 20; ++i) {
        list.push_back(History(static_cast<std::uint32_t>(i * 3600), i * 100, 10 + i));
    }
    sink.said.clear();
    DeliverPackage(Package(std::vector<TrackHistory>(list.begin(), list.begin() + 10)));
    EXPECT_EQ(protocol.phase, 1);
    DeliverPackage(Package(std::vector<TrackHistory>(list.begin() + 10, list.end())));

    const Said ack = Wrote(WithChecksum("$PHLX900,902,3"));
    EXPECT_EQ(sink.said,
              (std::vector<Said>{ack, Event(PE::HistoryList, 20), ack, ack,
                                 Event(PE::HistoryList, 20), ack, Event(PE::HistoryStart, 10)}));
    ASSERT_EQ(protocol.histories.size(), 20u);
    EXPECT_EQ(protocol.histories[0].startTime, 946684800u);
    EXPECT_EQ(protocol.histories[19].startTime, 946684800u + 19 * 3600);
    EXPECT_EQ(protocol.histories[19].logIndex, 1900);
    EXPECT_EQ(protocol.transferReceived, 1280);
    EXPECT_EQ(protocol.phase, 2);
    EXPECT_EQ(protocol.recordsReceived, 0);
}

TEST_F(LoggerProtocolTest, HistoryListIsTracedInLocalTime) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz != nullptr ? oldTz : "";
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    protocol.historyCount = 2;
    protocol.phase = 1;
    protocol.packageSize = 128;
    protocol.packageData = Package({History(0, 5, 7), History(86400 + 60, 12, -1)});
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    protocol.HandlePackage();
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    if (oldTz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(traced.substr(0, traced.find("\r\n\r\n") + 4),
              "Track History[Track-20000101-09:00] : #1/2, Log Index : 5, Log Count : 7\r\n"
              "Track History[Track-20000102-09:01] : #2/2, Log Index : 12, Log Count : -1\r\n"
              "\r\n");
    // A negative count marks an unusable history; it stays in the list.
    EXPECT_EQ(protocol.histories.size(), 2u);
}

TEST_F(LoggerProtocolTest, RecordPackageTakesWholeRecordsOnly) {
    ListHistories({History(0, 0, 5)});
    protocol.StartHistoryDownload({0});
    sink.said.clear();
    std::vector<std::uint8_t> bytes = Package({Fix(10, 1), Fix(20, 2), Fix(30, 3)});
    bytes.resize(100, 0xEE);
    DeliverPackage(bytes);
    const Said ack = Wrote(WithChecksum("$PHLX900,902,3"));
    EXPECT_EQ(sink.said, (std::vector<Said>{ack, Event(PE::HistoryProgress, 3), ack}));
    ASSERT_EQ(protocol.records.size(), 3u);
    EXPECT_EQ(protocol.recordsReceived, 3);
    DecodedRecord expected = Fix(946684830u, 3);
    EXPECT_EQ(protocol.records[2], expected);
}

TEST_F(LoggerProtocolTest, TwoChosenHistoriesDownloadInOrder) {
    std::vector<TrackHistory> list;
    for (int i = 0; i < 10; ++i) {
        list.push_back(History(0, i * 1000, i == 3 ? 4 : 2));
    }
    ListHistories(list);
    // Records are emptied when the list completes, not when a download starts.
    protocol.records.push_back(Fix(1, 99));

    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    protocol.StartHistoryDownload({3, 7});
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    EXPECT_NE(traced.find("[PC]==>[DEVICE] : QUERY LOG 3/10 [History Record Count : 10]\r\n"),
              std::string::npos)
        << traced;

    DeliverPackage(Package({Fix(1, 1), Fix(2, 2), Fix(3, 3)}));
    DeliverPackage(Package({Fix(4, 4)}));
    DeliverPackage(Package({Fix(5, 5), Fix(6, 6)}));

    const Said ack = Wrote(WithChecksum("$PHLX900,902,3"));
    EXPECT_EQ(sink.said,
              (std::vector<Said>{Event(PE::HistoryStart, 4), Wrote(WithChecksum("$PHLX703,3000,4")),
                                 ack, Event(PE::HistoryProgress, 3), ack,                 //
                                 ack, Event(PE::HistoryProgress, 4), ack,                 //
                                 Event(PE::HistoryDone, 1), Event(PE::HistoryStart, 2),   //
                                 Wrote(WithChecksum("$PHLX703,7000,2")),                  //
                                 ack, Event(PE::HistoryProgress, 2), ack,                 //
                                 Event(PE::HistoryDone, 2), Event(PE::DownloadComplete),  //
                                 Wrote(WithChecksum("$PHLX827"))}));
    ASSERT_EQ(protocol.records.size(), 7u);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(protocol.records[static_cast<std::size_t>(i)],
                  Fix(946684800u + static_cast<std::uint32_t>(i), i));
    }
    EXPECT_FALSE(protocol.binaryMode);
}

// --- Hostile or broken download streams ----------------------------------

TEST_F(LoggerProtocolTest, ChosenIndicesOutsideTheListAreSkipped) {
    ListHistories({History(0, 0, 1), History(0, 10, 2), History(0, 20, 3)});
    protocol.StartHistoryDownload({-1, 99, 2, 3});
    EXPECT_EQ(protocol.selection, std::vector<std::int32_t>{2});
    EXPECT_EQ(sink.said, (std::vector<Said>{Event(PE::HistoryStart, 3),
                                            Wrote(WithChecksum("$PHLX703,20,3"))}));

    sink.said.clear();
    protocol.StartHistoryDownload({-5, 3});
    EXPECT_TRUE(protocol.selection.empty());
    EXPECT_TRUE(sink.said.empty());
}

TEST_F(LoggerProtocolTest, RecordPackagesWithoutAHistoryAreIgnored) {
    ListHistories({History(0, 0, 1)});
    DeliverPackage(Package({Fix(1, 1)}));  // nothing chosen yet
    protocol.StartHistoryDownload({0});
    DeliverPackage(Package({Fix(2, 2)}));  // completes the download
    DeliverPackage(Package({Fix(3, 3)}));  // after the end
    Answer("$PHLX601,1");                  // the list is emptied under a new download
    protocol.phase = 2;
    protocol.selectionIndex = 0;
    DeliverPackage(Package({Fix(4, 4)}));

    ASSERT_EQ(protocol.records.size(), 1u);
    EXPECT_EQ(protocol.records[0].extra, 2u);
    int completes = 0;
    for (const Said& s : sink.said) {
        completes += s.event == PE::DownloadComplete ? 1 : 0;
    }
    EXPECT_EQ(completes, 1);
}

TEST_F(LoggerProtocolTest, RecordsBeyondTheLogCountAreNotTaken) {
    ListHistories({History(0, 0, 2)});
    protocol.StartHistoryDownload({0});
    DeliverPackage(Package({Fix(1, 1), Fix(2, 2), Fix(3, 3), Fix(4, 4)}));
    EXPECT_EQ(protocol.records.size(), 2u);
    EXPECT_EQ(protocol.recordsReceived, 2);
    EXPECT_EQ(protocol.selectionIndex, 1);
}

TEST_F(LoggerProtocolTest, HistoryListStopsGrowingAtItsLimit) {
    protocol.historyCount = LoggerProtocol::kMaxHistoryCount;
    protocol.phase = 1;
    protocol.transferTotal = -1;  // never reached: the logger just keeps sending
    const std::vector<std::uint8_t> package =
        Package(std::vector<TrackHistory>(1024, History(0, 0, 1)));
    for (int i = 0; i < 70; ++i) {
        DeliverPackage(package);
    }
    EXPECT_EQ(protocol.histories.size(),
              static_cast<std::size_t>(LoggerProtocol::kMaxHistoryCount));
    EXPECT_EQ(protocol.phase, 1);
}

TEST_F(LoggerProtocolTest, TransferCountSaturates) {
    protocol.phase = 1;
    protocol.transferTotal = 5;
    protocol.transferReceived = std::numeric_limits<std::int32_t>::max() - 10;
    protocol.packageSize = 512;
    protocol.HandlePackage();
    EXPECT_EQ(protocol.transferReceived, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(protocol.phase, 1);
}

TEST_F(LoggerProtocolTest, BinaryModeWithAnImpossiblePackageIsLeft) {
    protocol.binaryMode = true;
    protocol.packageSize = 0;
    Feed(std::vector<std::uint8_t>(100, 0));
    EXPECT_FALSE(protocol.binaryMode);
    EXPECT_TRUE(protocol.packageData.empty());
}

}  // namespace
}  // namespace movra
