/*
 * Drives LoggerProtocol as a logger would, by feeding byte chunks or single checksummed answers,
 * then compares what the Recorder sink was told: sentences written back, events raised, or
 * nothing. The fixture owns one Recorder and one protocol bound to it. Most tests first identify a
 * model, because the replies depend on it, then clear the sink so only the behaviour under test is
 * compared. The sections cover framing of the byte stream, answer parsing, MediaTek memory reads,
 * the history list and record download over binary packages, and malformed or oversized input. The
 * last sections cover packages reported to an observer and decoded directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "protocol/LoggerProtocol.h"
#include "tests/protocol/ProtocolRecorder.h"
#include "tests/support/TimeZone.h"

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

// The logger says which model it is; what the protocol says about it is not
// part of the test.
void IdentifyAs(LoggerProtocol& protocol, Recorder& sink, std::string_view model) {
    // An 852 product answer names the model; clearing afterwards drops the ProductIdentified
    // event, so callers see only their own traffic.
    protocol.FeedBytes(WithChecksum("$PHLX852," + std::string(model)));
    sink.said.clear();
}

// Collects the packages the protocol reports.
struct PackageLog : PhlxPackageObserver {
    // Copies each reported package so its bytes and query fields can be compared after the stream
    // has been fed.
    void OnPhlxPackage(const PhlxPackage& package) override { packages.push_back(package); }
    std::vector<PhlxPackage> packages;
};

// Each test gets a fresh sink and protocol, so no state carries over from another test.
class LoggerProtocolTest : public ::testing::Test {
protected:
    void Feed(std::string_view text) { protocol.FeedBytes(text); }
    void Feed(const std::vector<std::uint8_t>& bytes) {
        // FeedBytes takes an int length, so the vector size is narrowed here.
        protocol.FeedBytes(bytes.data(), static_cast<int>(bytes.size()));
    }
    // One answer from the logger, with its checksum and CR LF.
    void Answer(std::string_view start) { Feed(WithChecksum(start)); }
    SentenceResult Handle(std::string_view start) {
        // Calls HandleSentence directly, past the framer, so the returned SentenceResult itself
        // can be checked.
        return protocol.HandleSentence(WithChecksum(start));
    }
    void Identify(std::string_view model) { IdentifyAs(protocol, sink, model); }
    // Announces a package with answer 902 and sends its bytes in the next chunk.
    void DeliverPackage(const std::vector<std::uint8_t>& bytes) {
        // The size written here must equal bytes.size(); otherwise the package ends early or waits
        // for bytes that never come.
        Answer("$PHLX902,1," + std::to_string(bytes.size()) + ",FFFFFFFF");
        Feed(bytes);
    }
    // A "ZIV3000Erev" lists these histories, in one package; what was said on
    // the way is not part of the test.
    void ListHistories(const std::vector<TrackHistory>& list) {
        Identify("ZIV3000Erev");
        const std::vector<std::uint8_t> package = Package(list);
        // The 601 answer gives the count, 901 the total bytes of the list, and the 902 package
        // carries them. The list is complete once the delivered bytes reach the 901 total.
        Answer("$PHLX601," + std::to_string(list.size()));
        Answer("$PHLX901," + std::to_string(package.size()));
        DeliverPackage(package);
        // An ASSERT inside a helper only leaves the helper; the failure is still recorded, but the
        // calling test keeps running.
        ASSERT_TRUE(protocol.HistoryListComplete());
        sink.said.clear();
    }

    Recorder sink;
    LoggerProtocol protocol{&sink};
};

// --- Receive framer -------------------------------------------------------

TEST_F(LoggerProtocolTest, ChunkDropsNoiseHandlesTheSentenceAndKeepsTheTail) {
    // The noise before the first '$' is skipped, and the trailing "$PH" is held as the start of
    // the next sentence.
    Feed("xx" + WithChecksum("$PHLX852,ZIV3000Erev") + "$PH");
    EXPECT_EQ(sink.said, std::vector<Said>{Event(PE::ProductIdentified)});
    EXPECT_EQ(protocol.reportedModel(), "ZIV3000Erev");

    // The tail waited for the rest of its sentence.
    Feed("LX865*00\r\n");
    // The held "$PH" and this chunk together make a full 865 answer, which ZIV3000Erev answers
    // with 829.
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX829")});
    // And the sentence is over: what follows without a '$' is dropped.
    Feed("PHLX861*00\r\n");
    // Still one reply: the previous sentence ended at its line feed, so a line without its own '$'
    // is discarded.
    EXPECT_EQ(sink.Sentences().size(), 1u);
}

// Tries every pair of cut points, on a fresh protocol each time, including empty first, middle and
// last pieces. The replies must match those for the whole stream.
TEST_F(LoggerProtocolTest, EverySplitOfTheStreamGivesTheSameAnswers) {
    // Noise and a stray CR LF sit between sentences. No model is identified here, yet each answer
    // is still replied to; 601 with count 2 draws 702,0,2.
    const std::string stream = WithChecksum("$PHLX865") + "noise" + WithChecksum("$PHLX861") +
                               "\r\n" + WithChecksum("$PHLX601,2");
    const std::vector<std::string> expected = {WithChecksum("$PHLX829"), WithChecksum("$PHLX826"),
                                               WithChecksum("$PHLX702,0,2")};
    // For an n-byte stream this runs (n+1)(n+2)/2 splits.
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        for (std::size_t j = i; j <= stream.size(); ++j) {
            Recorder recorder;
            LoggerProtocol p(&recorder);
            p.FeedBytes(std::string_view(stream).substr(0, i));
            p.FeedBytes(std::string_view(stream).substr(i, j - i));
            p.FeedBytes(std::string_view(stream).substr(j));
            ASSERT_EQ(recorder.Sentences(), expected) << "split at " << i << ", " << j;
        }
    }
}

TEST_F(LoggerProtocolTest, DollarInsideASentenceStartsItAfresh) {
    Identify("ZIV3000Erev");
    // The unfinished "$PHLX86" is dropped when the next '$' arrives, so only the complete 865 gets
    // a reply.
    Feed("$PHLX86" + WithChecksum("$PHLX865"));
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX829")});
}

TEST_F(LoggerProtocolTest, DisconnectDropsTheRestOfTheChunk) {
    Identify("ZIV3000Erev");
    // The 860 answer gives Disconnected. The 865 after it in the same chunk and the partial
    // sentence are both discarded, so nothing is said.
    Feed(WithChecksum("$PHLX860") + WithChecksum("$PHLX865") + "$PHLX86");
    EXPECT_TRUE(sink.said.empty());
    // Even the start of a sentence is gone: its rest makes nothing.
    Feed("5*00\r\n");
    EXPECT_TRUE(sink.said.empty());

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
        IdentifyAs(p, recorder, c.model);
        // The 859 answer comes first, so its result decides whether the 870 behind it in the same
        // chunk is still handled. For RA260 it is not.
        p.FeedBytes(WithChecksum("$PHLX859") + WithChecksum("$PHLX870"));
        EXPECT_EQ(recorder.said, c.said) << c.model;
    }
}

// A 600-byte chunk after a 902 for 512 bytes finishes the package. The 88 bytes left over are
// dropped, not framed as text.
TEST_F(LoggerProtocolTest, PackageCompletesInsideALargerChunk) {
    Answer("$PHLX601,8");
    Answer("$PHLX901,512");
    Answer("$PHLX902,1,512,FFFFFFFF");
    ASSERT_TRUE(protocol.CollectingPackage());
    sink.said.clear();

    // Eight histories of 64 bytes each make the 512 announced bytes.
    std::vector<std::uint8_t> chunk = Package(std::vector<TrackHistory>(8, History(0, 0, 1)));
    chunk.resize(600, 0x24);  // 88 bytes after the package, '$' among them
    Feed(chunk);
    EXPECT_EQ(protocol.histories().size(), 8u);
    EXPECT_FALSE(protocol.CollectingPackage());
    EXPECT_TRUE(protocol.HistoryListComplete());
    // The first 900,902,3 was written for the 902 announcement before the clear. This one
    // acknowledges the finished package. HistoryStart carries the first history's log count of 1.
    EXPECT_EQ(sink.said,
              (std::vector<Said>{Event(PE::HistoryList, 8), Wrote(WithChecksum("$PHLX900,902,3")),
                                 Event(PE::HistoryStart, 1)}));

    sink.said.clear();
    Answer("$PHLX902,1,64,FFFFFFFF");  // the next chunk is text again
    // The 902 was framed as a sentence, so the 88 trailing '$' bytes left no half sentence behind.
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX900,902,3")});
    EXPECT_TRUE(protocol.CollectingPackage());
}

TEST_F(LoggerProtocolTest, BytesAfterAPackageNeverMakeASecondPackage) {
    Answer("$PHLX601,100");
    Answer("$PHLX901,6400");
    Answer("$PHLX902,1,128,FFFFFFFF");
    sink.said.clear();

    // Only the 128 announced bytes form a package, two 64-byte histories. The other 192 bytes
    // start no second package, even though 601 promised more histories.
    Feed(Package(std::vector<TrackHistory>(5, History(0, 0, 1))));  // 320 bytes, 128 announced
    EXPECT_EQ(protocol.histories().size(), 2u);
    // No HistoryStart: the list is incomplete, with 128 of the 6400 bytes announced by 901.
    EXPECT_EQ(sink.said, (std::vector<Said>{Event(PE::HistoryList, 100),
                                            Wrote(WithChecksum("$PHLX900,902,3"))}));
}

TEST_F(LoggerProtocolTest, OverlongSentenceIsDroppedAndTheStreamRecovers) {
    Identify("ZIV3000Erev");
    // The line runs past kMaxLineLength before any line end, so it is dropped. The next '$' starts
    // afresh, and 861 still gets its 826 reply.
    Feed("$PHLX865," + std::string(LoggerProtocol::kMaxLineLength + 10, 'A'));
    Feed("\r\n" + WithChecksum("$PHLX861"));
    EXPECT_EQ(sink.Sentences(), std::vector<std::string>{WithChecksum("$PHLX826")});
}

TEST_F(LoggerProtocolTest, EmptyChunksDoNothing) {
    // A null pointer with a positive length, a zero length and a negative length each take in no
    // bytes, not even the '$'.
    protocol.FeedBytes(nullptr, 5);
    const std::uint8_t byte = '$';
    protocol.FeedBytes(&byte, 0);
    protocol.FeedBytes(&byte, -1);
    // No '$' was taken in: without one of its own, a sentence is dropped.
    Feed("PHLX865*00\r\n");
    EXPECT_TRUE(sink.said.empty());
}

// A logger that answers synchronously from inside the sink: its bytes are framed
// after the current chunk, not in the middle of the sentence being handled.
TEST_F(LoggerProtocolTest, BytesFedFromTheSinkAreFramedAfterTheChunk) {
    // Echo feeds an 861 back into the protocol while the 829 reply is being reported, so the call
    // comes from inside FeedBytes.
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
    p.FeedBytes(WithChecksum("$PHLX865") + WithChecksum("$PHLX870"));
    // The 870 from the original chunk raises EraseDone before the echoed 861 gets its 826 reply.
    EXPECT_EQ(echo.said, (std::vector<Said>{Wrote(WithChecksum("$PHLX829")), Event(PE::EraseDone),
                                            Wrote(WithChecksum("$PHLX826"))}));
}

// --- Answer parser --------------------------------------------------------

TEST_F(LoggerProtocolTest, AnswerTable) {
    // Each row identifies the model when one is named, hands one answer to HandleSentence, and
    // compares the result and everything said.
    const struct {
        const char* model;
        const char* answer;
        std::vector<Said> said;
        // Handled is the default. In these rows only a connect answer on RA260, a disconnect and a
        // $GPGGA sentence give another result.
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
    // A fresh protocol per row keeps state out of the next row. DIV3000 answers 861 in $PMTK form.
    // Out-of-range counts, out-of-range package sizes, unknown codes and a bare $PHLX are all
    // handled with nothing said.
    for (const auto& c : cases) {
        Recorder recorder;
        LoggerProtocol p(&recorder);
        // Rows with an empty model check answers before identification, such as the product
        // answers that set the model.
        if (*c.model != '\0') {
            IdentifyAs(p, recorder, c.model);
        }
        EXPECT_EQ(p.HandleSentence(WithChecksum(c.answer)), c.result) << c.answer;
        EXPECT_EQ(recorder.said, c.said) << c.model << " " << c.answer;
    }
}

// The model is looked up once, when the logger names it; only an exact name
// is a known model.
TEST_F(LoggerProtocolTest, ProductAnswersSetTheModel) {
    // Each product answer replaces the reported name and looks the model up again.
    Handle("$PMTK852,DIV3000");
    EXPECT_EQ(protocol.reportedModel(), "DIV3000");
    EXPECT_EQ(protocol.model(), FindLoggerModel("DIV3000"));
    Handle("$PHLX001,RA260");  // not a product answer in this family
    EXPECT_EQ(protocol.reportedModel(), "DIV3000");
    Handle("$PTSI001,RA260");
    EXPECT_EQ(protocol.reportedModel(), "RA260");
    ASSERT_NE(protocol.model(), nullptr);
    EXPECT_EQ(protocol.model()->name, "RA260");

    // Tracing is on only around the capture, so the unknown-model message is read from stderr.
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    Handle("$PHLX852,ra260");
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    EXPECT_EQ(protocol.reportedModel(), "ra260");
    // The name differs only in case, yet the lookup still fails. The reported text keeps the name
    // exactly as sent.
    EXPECT_EQ(protocol.model(), nullptr);
    EXPECT_NE(traced.find("Unknown logger model \"ra260\""), std::string::npos) << traced;
}

TEST_F(LoggerProtocolTest, TransferAnswersSetTheirState) {
    // 601 empties the list and announces a new one.
    ListHistories({History(1, 2, 3)});
    // A 601 for 5 empties the list, even though a complete list of one history was held.
    Handle("$PHLX601,5");
    EXPECT_EQ(protocol.historyCount(), 5);
    EXPECT_FALSE(protocol.HistoryListComplete());
    EXPECT_TRUE(protocol.histories().empty());

    // 901 announces the bytes of the list and counts them from 0 again: after
    // 64 of 128 bytes a new 901 for 64 completes the list with the next 64.
    Answer("$PHLX901,128,9");
    DeliverPackage(Package({History(0, 0, 1)}));
    EXPECT_FALSE(protocol.HistoryListComplete());
    Answer("$PHLX901,64,9");
    DeliverPackage(Package({History(0, 1, 1)}));
    EXPECT_TRUE(protocol.HistoryListComplete());
    EXPECT_EQ(protocol.histories().size(), 2u);

    // 902 starts a package of the size it gives; its checksum text is kept.
    Handle("$PHLX902,1,512,123456789ABCDEF");
    EXPECT_TRUE(protocol.CollectingPackage());
    // The checksum text is cut to its first 11 characters: 123456789ABCDEF is kept as 123456789AB.
    EXPECT_EQ(protocol.packageChecksum(), "123456789AB");
    // 511 of the 512 bytes leave the package open; one more byte closes it.
    Feed(std::vector<std::uint8_t>(511, 0));
    EXPECT_TRUE(protocol.CollectingPackage());
    Feed(std::vector<std::uint8_t>(1, 0));
    EXPECT_FALSE(protocol.CollectingPackage());
}

TEST_F(LoggerProtocolTest, RefusedPackageLeavesTheStateAlone) {
    // A first accepted package sets the checksum text to 0A0B0C0D and is completed with its 64
    // bytes.
    Answer("$PHLX902,1,64,0A0B0C0D");
    Feed(std::vector<std::uint8_t>(64, 0));
    ASSERT_FALSE(protocol.CollectingPackage());
    sink.said.clear();
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    // 70000 is above the 65536 limit named in the trace, so the announcement is refused, and the
    // checksum and collection state are unchanged.
    Handle("$PHLX902,1,70000,FFFFFFFF");
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    EXPECT_NE(traced.find("Invalid package size (70000 > 65536)"), std::string::npos) << traced;
    EXPECT_FALSE(protocol.CollectingPackage());
    EXPECT_EQ(protocol.packageChecksum(), "0A0B0C0D");
    EXPECT_TRUE(sink.said.empty());
    // What follows is still read as sentences.
    Answer("$PHLX870");
    EXPECT_EQ(sink.said, std::vector<Said>{Event(PE::EraseDone)});
}

TEST_F(LoggerProtocolTest, AbsurdHistoryCountIsIgnored) {
    ListHistories({History(1, 2, 3)});
    // An out-of-range count leaves the earlier count, the list and its completeness untouched, and
    // raises no event.
    Handle("$PHLX601,70000");
    EXPECT_EQ(protocol.historyCount(), 1);
    EXPECT_EQ(protocol.histories().size(), 1u);
    EXPECT_TRUE(protocol.HistoryListComplete());
    EXPECT_TRUE(sink.said.empty());
}

TEST_F(LoggerProtocolTest, AnswersAreTracedWithTheirNames) {
    Identify("ZIV3000Erev");
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    Answer("$PHLX865");
    Answer("$PHLX001,X");
    Answer("$PHLX444");
    Answer("$PTSI001,RA260");
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    // Each traced line gives the direction and the answer's name, followed by the sentence itself.
    // 865 is named RETURN HW VER and its 829 reply FW VER; an unlisted code is UNKNOWN. $PHLX001
    // from a $PHLX logger leaves no trace line.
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
    Identify("ZI-770");
    // ZI-770 stores the value as the log address but says nothing until the matching
    // acknowledgement arrives.
    Answer("$PMTK182,3,8,1F400");
    EXPECT_EQ(protocol.logAddress(), 0x1F400u);
    EXPECT_TRUE(sink.said.empty());

    // The acknowledgement for 182,2 releases what was held: the size event and the next query,
    // 182,2,10.
    Answer("$PMTK001,182,2,3");
    EXPECT_EQ(sink.said, (std::vector<Said>{Event(PE::MtkLogSize, 0x1F400),
                                            WroteMtk(WithChecksum("$PMTK182,2,10"))}));

    // The record count answer empties the memory read so far.
    Answer("$PMTK182,8,00000000,0909");
    ASSERT_EQ(protocol.memoryImage().size(), 2u);
    sink.said.clear();
    // The record count 0x2A is kept and the image emptied; nothing is said, because ZI-770 waits
    // for an acknowledgement again.
    Answer("$PMTK182,3,10,2A");
    EXPECT_EQ(protocol.logRecordCount(), 0x2Au);
    EXPECT_TRUE(protocol.memoryImage().empty());
    EXPECT_TRUE(sink.said.empty());

    // The read asks from address 0 for the whole 0x1F400 bytes reported as the log address.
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
    Identify("DIV3000");
    Answer("$PMTK182,3,8,1f400");  // strtoul reads lower-case hex too
    // DIV3000 replies to each answer straight away, so the size query and the memory read follow
    // without acknowledgements.
    Answer("$PMTK182,3,10,2A");
    EXPECT_EQ(sink.said,
              (std::vector<Said>{
                  Event(PE::MtkLogSize, 0x1F400), WroteMtk(WithChecksum("$PMTK182,2,10")),
                  Event(PE::MtkLogProgress, 0), WroteMtk(WithChecksum("$PMTK182,7,0,1F400"))}));
    // Nothing was held back for an acknowledgement.
    sink.said.clear();
    Answer("$PMTK001,182,2,3");
    EXPECT_TRUE(sink.said.empty());
}

// Each case starts from a one-byte image and appends the hex pairs of the data field. The offset
// field does not place the bytes, and progress reports the new total.
TEST_F(LoggerProtocolTest, LogDataIsAppendedPairByPair) {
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
    // Even when nothing is appended, MtkLogProgress is raised with the current size.
    for (const auto& c : cases) {
        Recorder recorder;
        LoggerProtocol p(&recorder);
        IdentifyAs(p, recorder, "DIV3000");
        p.FeedBytes(WithChecksum("$PMTK182,8,00000000,77"));
        recorder.said.clear();
        p.FeedBytes(WithChecksum(c.answer));
        std::vector<std::uint8_t> expected = {0x77};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(p.memoryImage(), expected) << c.answer;
        EXPECT_EQ(recorder.said,
                  std::vector<Said>{
                      Event(PE::MtkLogProgress, static_cast<std::int64_t>(expected.size()))})
            << c.answer;
    }
}

TEST_F(LoggerProtocolTest, LogMemoryStopsGrowingAtItsLimit) {
    Identify("DIV3000");
    // Data answers as long as a sentence may be, up to one byte below the limit.
    constexpr std::size_t kPerAnswer = (LoggerProtocol::kMaxLineLength - 32) / 2;
    const std::string full =
        WithChecksum("$PMTK182,8,00000000," + std::string(kPerAnswer * 2, 'E'));
    std::size_t left = LoggerProtocol::kMaxMtkLogBytes - 1;
    // Full answers are sent until fewer than kPerAnswer bytes remain. One shorter answer then
    // brings the image to one byte below kMaxMtkLogBytes.
    for (; left >= kPerAnswer; left -= kPerAnswer) {
        Feed(full);
    }
    Answer("$PMTK182,8,00000000," + std::string(left * 2, 'E'));
    ASSERT_EQ(protocol.memoryImage().size(), LoggerProtocol::kMaxMtkLogBytes - 1);

    // Only one byte still fits: 0x0A from the first answer is taken, and the rest of it and the
    // whole second answer are dropped.
    Answer("$PMTK182,8,00000000,0A0B0C0D");
    Answer("$PMTK182,8,00000000,0A0B0C0D");
    EXPECT_EQ(protocol.memoryImage().size(), LoggerProtocol::kMaxMtkLogBytes);
    EXPECT_EQ(protocol.memoryImage().back(), 0x0A);
}

// --- History download -----------------------------------------------------

TEST(DeviceTimeTest, ConvertsFromTheYear2000AndKeepsWhatWouldBeNegative) {
    // Device seconds are offset by 946684800 with 32-bit wraparound. Among these cases, only a
    // result above 0x7FFFFFFF returns the device value unchanged.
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
    Identify("ZIV3000Erev");
    Answer("$PHLX601,20");
    // The 901 announces 1280 bytes, twenty 64-byte entries, so the first ten-history package
    // leaves the list incomplete.
    Answer("$PHLX901,1280");
    std::vector<TrackHistory> list;
    for (int i = 0; i < 20; ++i) {
        list.push_back(History(static_cast<std::uint32_t>(i * 3600), i * 100, 10 + i));
    }
    sink.said.clear();
    DeliverPackage(Package(std::vector<TrackHistory>(list.begin(), list.begin() + 10)));
    EXPECT_FALSE(protocol.HistoryListComplete());
    DeliverPackage(Package(std::vector<TrackHistory>(list.begin() + 10, list.end())));

    const Said ack = Wrote(WithChecksum("$PHLX900,902,3"));
    // In each pair of acknowledgements, the first answers the 902 announcement and the second
    // follows the package. HistoryStart follows the complete list with the first history's log
    // count, 10.
    EXPECT_EQ(sink.said,
              (std::vector<Said>{ack, Event(PE::HistoryList, 20), ack, ack,
                                 Event(PE::HistoryList, 20), ack, Event(PE::HistoryStart, 10)}));
    ASSERT_EQ(protocol.histories().size(), 20u);
    // Start times come back converted: device time 0 becomes 946684800.
    EXPECT_EQ(protocol.histories()[0].startTime, 946684800u);
    EXPECT_EQ(protocol.histories()[19].startTime, 946684800u + 19 * 3600);
    // The last history's log index is 19 * 100 = 1900.
    EXPECT_EQ(protocol.histories()[19].logIndex, 1900);
    EXPECT_TRUE(protocol.HistoryListComplete());
    // A list package adds no records.
    EXPECT_TRUE(protocol.records().empty());
}

TEST_F(LoggerProtocolTest, HistoryListIsTracedInLocalTime) {
    // Seoul is UTC+9, so device time 0, midnight UTC on 2000-01-01, is traced as 09:00.
    testing::ScopedTimeZone zone("Asia/Seoul");
    Answer("$PHLX601,2");
    Answer("$PHLX901,128");
    Answer("$PHLX902,1,128,FFFFFFFF");
    SetTraceEnabled(true);
    ::testing::internal::CaptureStderr();
    Feed(Package({History(0, 5, 7), History(86400 + 60, 12, -1)}));
    const std::string traced = ::testing::internal::GetCapturedStderr();
    SetTraceEnabled(false);
    // Only the block up to the first blank line is compared.
    EXPECT_EQ(traced.substr(0, traced.find("\r\n\r\n") + 4),
              "Track History[Track-20000101-09:00] : #1/2, Log Index : 5, Log Count : 7\r\n"
              "Track History[Track-20000102-09:01] : #2/2, Log Index : 12, Log Count : -1\r\n"
              "\r\n");
    // A negative count marks an unusable history; it stays in the list.
    EXPECT_EQ(protocol.histories().size(), 2u);
}

TEST_F(LoggerProtocolTest, RecordPackageTakesWholeRecordsOnly) {
    ListHistories({History(0, 0, 5)});
    // Choosing history 0 starts its download, so the next package is read as records.
    protocol.StartHistoryDownload({0});
    sink.said.clear();
    std::vector<std::uint8_t> bytes = Package({Fix(10, 1), Fix(20, 2), Fix(30, 3)});
    // Three 32-byte fixes make 96 bytes; the 4 filler bytes are not a whole record and are
    // dropped.
    bytes.resize(100, 0xEE);
    DeliverPackage(bytes);
    const Said ack = Wrote(WithChecksum("$PHLX900,902,3"));
    EXPECT_EQ(sink.said, (std::vector<Said>{ack, Event(PE::HistoryProgress, 3), ack}));
    ASSERT_EQ(protocol.records().size(), 3u);
    // Record times are converted too: device second 30 becomes 946684830.
    DecodedRecord expected = Fix(946684830u, 3);
    EXPECT_EQ(protocol.records()[2], expected);
}

TEST_F(LoggerProtocolTest, TwoChosenHistoriesDownloadInOrder) {
    std::vector<TrackHistory> list;
    for (int i = 0; i < 10; ++i) {
        // History 3 holds four records and the others two; only 3 and 7 are asked for.
        list.push_back(History(0, i * 1000, i == 3 ? 4 : 2));
    }
    ListHistories(list);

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
    // History 3 is asked for with 703, its log index 3000 and count 4. After 3 records and then 1
    // it is done, and history 7 follows with 7000,2. The download ends with DownloadComplete and
    // an 827 sentence.
    EXPECT_EQ(sink.said,
              (std::vector<Said>{Event(PE::HistoryStart, 4), Wrote(WithChecksum("$PHLX703,3000,4")),
                                 ack, Event(PE::HistoryProgress, 3), ack,                 //
                                 ack, Event(PE::HistoryProgress, 4), ack,                 //
                                 Event(PE::HistoryDone, 1), Event(PE::HistoryStart, 2),   //
                                 Wrote(WithChecksum("$PHLX703,7000,2")),                  //
                                 ack, Event(PE::HistoryProgress, 2), ack,                 //
                                 Event(PE::HistoryDone, 2), Event(PE::DownloadComplete),  //
                                 Wrote(WithChecksum("$PHLX827"))}));
    ASSERT_EQ(protocol.records().size(), 6u);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(protocol.records()[static_cast<std::size_t>(i - 1)],
                  Fix(946684800u + static_cast<std::uint32_t>(i), i));
    }
    // After the last history is done, no package is being collected.
    EXPECT_FALSE(protocol.CollectingPackage());
}

// --- Hostile or broken download streams ----------------------------------

TEST_F(LoggerProtocolTest, ChosenIndicesOutsideTheListAreSkipped) {
    ListHistories({History(0, 0, 1), History(0, 10, 2), History(0, 20, 3)});
    // -1, 99 and 3 fall outside the three-entry list, so only index 2 is asked for, with its log
    // index 20 and count 3.
    protocol.StartHistoryDownload({-1, 99, 2, 3});
    EXPECT_EQ(sink.said, (std::vector<Said>{Event(PE::HistoryStart, 3),
                                            Wrote(WithChecksum("$PHLX703,20,3"))}));
    // History 2 alone: its three records end the download.
    sink.said.clear();
    DeliverPackage(Package({Fix(1, 1), Fix(2, 2), Fix(3, 3)}));
    EXPECT_NE(std::find(sink.said.begin(), sink.said.end(), Event(PE::DownloadComplete)),
              sink.said.end());

    sink.said.clear();
    // With no index in range, nothing is sent and no download begins.
    protocol.StartHistoryDownload({-5, 3});
    EXPECT_TRUE(sink.said.empty());
    // Nothing is being downloaded: a package is not taken.
    DeliverPackage(Package({Fix(4, 4)}));
    EXPECT_EQ(protocol.records().size(), 3u);
}

TEST_F(LoggerProtocolTest, RecordPackagesWithoutAHistoryAreIgnored) {
    ListHistories({History(0, 0, 1)});
    DeliverPackage(Package({Fix(1, 1)}));  // nothing chosen yet
    protocol.StartHistoryDownload({0});
    DeliverPackage(Package({Fix(2, 2)}));  // completes the download
    DeliverPackage(Package({Fix(3, 3)}));  // after the end

    ASSERT_EQ(protocol.records().size(), 1u);
    // Only the package delivered while history 0 was downloading was taken.
    EXPECT_EQ(protocol.records()[0].extra, 2u);
    int completes = 0;
    for (const Said& s : sink.said) {
        completes += s.event == PE::DownloadComplete ? 1 : 0;
    }
    // DownloadComplete is raised once, and not again for the package after the end.
    EXPECT_EQ(completes, 1);
}

// A new list arrives under a download that was under way, and the history
// being downloaded is not in it: its packages are not taken.
TEST_F(LoggerProtocolTest, RecordPackagesOfAHistoryNoLongerListedAreIgnored) {
    ListHistories({History(0, 0, 3), History(0, 10, 3), History(0, 20, 3)});
    protocol.StartHistoryDownload({2});
    DeliverPackage(Package({Fix(1, 1)}));
    ASSERT_EQ(protocol.records().size(), 1u);

    // The new list holds a single history, so index 2 from the running download is gone.
    // Completing the list also drops the records taken so far.
    Answer("$PHLX601,1");
    Answer("$PHLX901,64");
    DeliverPackage(Package({History(0, 0, 3)}));
    ASSERT_TRUE(protocol.HistoryListComplete());
    ASSERT_TRUE(protocol.records().empty());
    sink.said.clear();

    DeliverPackage(Package({Fix(2, 2), Fix(3, 3)}));
    EXPECT_TRUE(protocol.records().empty());
    // The package is still acknowledged, though its records are dropped.
    EXPECT_EQ(sink.said, std::vector<Said>{Wrote(WithChecksum("$PHLX900,902,3"))});
}

TEST_F(LoggerProtocolTest, RecordsBeyondTheLogCountAreNotTaken) {
    ListHistories({History(0, 0, 2)});
    protocol.StartHistoryDownload({0});
    sink.said.clear();
    // Four records arrive for a history counted as two. The extra two are dropped, and the history
    // and the download end at once.
    DeliverPackage(Package({Fix(1, 1), Fix(2, 2), Fix(3, 3), Fix(4, 4)}));
    EXPECT_EQ(protocol.records().size(), 2u);
    const Said ack = Wrote(WithChecksum("$PHLX900,902,3"));
    EXPECT_EQ(sink.said,
              (std::vector<Said>{ack, Event(PE::HistoryProgress, 2), ack, Event(PE::HistoryDone, 1),
                                 Event(PE::DownloadComplete), Wrote(WithChecksum("$PHLX827"))}));
}

TEST_F(LoggerProtocolTest, HistoryListStopsGrowingAtItsLimit) {
    // The 901 total of -1 is never reached, so the list stays incomplete. 70 packages of 1024
    // histories offer 71680 entries, and the list stops at kMaxHistoryCount.
    Answer("$PHLX601," + std::to_string(LoggerProtocol::kMaxHistoryCount));
    Answer("$PHLX901,-1");  // never reached: the logger just keeps sending
    const std::vector<std::uint8_t> package =
        Package(std::vector<TrackHistory>(1024, History(0, 0, 1)));
    for (int i = 0; i < 70; ++i) {
        DeliverPackage(package);
    }
    EXPECT_EQ(protocol.histories().size(),
              static_cast<std::size_t>(LoggerProtocol::kMaxHistoryCount));
    EXPECT_FALSE(protocol.HistoryListComplete());
}

// A session started anew drops what a conversation cut off in the middle left
// behind: the rest of a package is read as sentences again.
TEST_F(LoggerProtocolTest, ANewConversationDropsAHalfPackage) {
    // Only 100 of the 512 announced bytes arrive before the new conversation starts.
    Answer("$PHLX902,1,512,FFFFFFFF");
    Feed(std::vector<std::uint8_t>(100, 0));
    ASSERT_TRUE(protocol.CollectingPackage());
    // StartConversation ends package collection, so the next answer is framed as text.
    protocol.StartConversation();
    EXPECT_FALSE(protocol.CollectingPackage());
    sink.said.clear();
    Answer("$PHLX852,DIV3000");
    EXPECT_EQ(sink.said, std::vector<Said>{Event(PE::ProductIdentified)});

    Feed("$PHLX86");
    protocol.StartConversation();
    Feed("5*00\r\n");  // the half sentence is gone too
    EXPECT_EQ(sink.said.size(), 1u);
}

// --- Packages reported to the observer ------------------------------------

// Each package is reported as it came, under the query it answers, wherever
// the chunks are cut; '$' and line feeds inside a package are data.
TEST(PhlxPackageReportTest, EveryPackageUnderItsQueryAcrossChunkBoundaries) {
    std::vector<std::uint8_t> list = Package({History(0, 0, 1), History(0, 436, 2)});
    list[3] = '$';  // reserved bytes
    list[4] = '\n';
    std::vector<std::uint8_t> records = Package({Fix(1, 1), Fix(2, 2)});
    records[3] = '$';
    records[4] = '\n';
    const auto text = [](std::string_view start) { return Bytes(WithChecksum(start)); };

    // Chunks of 1 and 7 bytes cut sentences and packages at many places; 1024 feeds each stream in
    // one piece.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1024}}) {
        SCOPED_TRACE(chunk);
        Recorder sink;
        PackageLog log;
        LoggerProtocol protocol(&sink);
        protocol.SetPackageObserver(&log);
        const auto feed = [&](const std::vector<std::vector<std::uint8_t>>& pieces) {
            std::vector<std::uint8_t> stream;
            for (const auto& piece : pieces) {
                stream.insert(stream.end(), piece.begin(), piece.end());
            }
            // The stream is cut into pieces of chunk bytes; the last piece may be shorter.
            for (std::size_t at = 0; at < stream.size(); at += chunk) {
                const std::size_t n = std::min(chunk, stream.size() - at);
                protocol.FeedBytes(stream.data() + at, static_cast<int>(n));
            }
        };
        // A package follows its announcement only once the announcement is
        // acknowledged, never in the same read.
        feed({text("$PHLX852,ZIV3000Erev"), text("$PHLX601,2"), text("$PHLX901,128"),
              text("$PHLX902,1,128,0A0B0C0D")});
        feed({list});
        ASSERT_TRUE(protocol.HistoryListComplete());
        protocol.StartHistoryDownload({1});
        feed({text("$PHLX901,64"), text("$PHLX902,1,64,FFFFFFFF")});
        feed({records});

        ASSERT_EQ(log.packages.size(), 2u);
        // The list package is reported with zeros in the query fields. The record package carries
        // the chosen history's log index 436 and count 2.
        EXPECT_EQ(log.packages[0], (PhlxPackage{PhlxPackage::HistoryList, 0, 0, list}));
        EXPECT_EQ(log.packages[1], (PhlxPackage{PhlxPackage::Records, 436, 2, records}));
        // The records the protocol took match a direct decode of the same bytes.
        EXPECT_EQ(protocol.records(), DecodeRecordPackage(records));
    }
}

TEST(PhlxPackageReportTest, AnAnnouncementOutOfRangeStartsNoPackage) {
    Recorder sink;
    PackageLog log;
    LoggerProtocol protocol(&sink);
    protocol.SetPackageObserver(&log);
    // None of the three 902 announcements starts a package, so nothing is reported and no
    // collection is under way after the chunk.
    protocol.FeedBytes(WithChecksum("$PHLX601,1") + WithChecksum("$PHLX902,1,70000,0") +
                       WithChecksum("$PHLX902,1,-5,0") + WithChecksum("$PHLX902,1,x") +
                       WithChecksum("$PHLX860"));
    EXPECT_TRUE(log.packages.empty());
    EXPECT_FALSE(protocol.CollectingPackage());
}

TEST(PhlxPackageDecodeTest, WholeEntriesWithTheDownloadsTimes) {
    std::vector<std::uint8_t> histories = Package({History(0, 5, 7), History(86400, 12, -1)});
    // 63 trailing bytes fall short of one 64-byte entry and are not decoded.
    histories.resize(histories.size() + 63, 0xEE);  // not a whole entry
    const std::vector<TrackHistory> decoded = DecodeHistoryPackage(histories);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0], History(ConvertDeviceTime(0), 5, 7));
    EXPECT_EQ(decoded[1], History(ConvertDeviceTime(86400), 12, -1));

    std::vector<std::uint8_t> records = Package({Fix(0, 1), Fix(770000000, 2)});
    // 31 trailing bytes fall short of one 32-byte record.
    records.resize(records.size() + 31, 0xEE);
    const std::vector<DecodedRecord> fixes = DecodeRecordPackage(records);
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[0], Fix(ConvertDeviceTime(0), 1));
    EXPECT_EQ(fixes[1], Fix(ConvertDeviceTime(770000000), 2));
    // An empty package decodes to no records.
    EXPECT_TRUE(DecodeRecordPackage({}).empty());
}

}  // namespace
}  // namespace movra
