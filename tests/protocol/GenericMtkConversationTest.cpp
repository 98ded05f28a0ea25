#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/LoggerProtocol.h"
#include "protocol/Sentence.h"
#include "tests/protocol/ProtocolRecorder.h"

// The conversation with a generic MediaTek logger, answer by answer: its
// firmware release identifies it, the read asks for the format register, the
// memory in use and then the memory chunk by chunk; a chunk that does not
// continue the memory is not taken, and a read that stops bringing bytes ends.

namespace movra::testing {
namespace {

std::string Hex(std::size_t n, std::uint8_t first) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>((first + i) & 0xFF));
        out += two;
    }
    return out;
}

std::string Chunk(std::size_t offset, std::size_t n, std::uint8_t first) {
    char head[32];
    std::snprintf(head, sizeof head, "182,8,%08zX,", offset);
    // Longer than any sentence the program builds: written as a logger does.
    return WithChecksum("$PMTK" + std::string(head) + Hex(n, first));
}

TEST(GenericMtkConversationTest, IdentifiedByItsReleaseAndReadInChunks) {
    Recorder recorder;
    LoggerProtocol protocol(&recorder);
    // A release text with a control character and a long tail is cut to what
    // may be shown.
    protocol.FeedBytes(BuildPmtkSentence("705,AXN_1.30\x07" + std::string(60, 'x') + ",0000"));
    EXPECT_EQ(protocol.reportedModel(), "MTK (AXN_1.30" + std::string(32, 'x') + ")");
    ASSERT_NE(protocol.model(), nullptr);
    EXPECT_TRUE(protocol.model()->layoutFromMemory);
    EXPECT_EQ(recorder.said, (std::vector<Said>{Event(ProtocolEvent::ProductIdentified)}));
    recorder.said.clear();

    protocol.FeedBytes(BuildPmtkSentence("182,3,2,0007FE7F"));
    EXPECT_EQ(protocol.logFormat(), 0x7FE7Fu);
    protocol.FeedBytes(BuildPmtkSentence("182,3,8,00004100"));  // 16 KiB + 256 bytes in use
    EXPECT_EQ(recorder.said, (std::vector<Said>{WroteMtk(BuildPmtkSentence("182,2,8", "x")),
                                                Event(ProtocolEvent::MtkLogSize, 0x4100),
                                                WroteMtk(BuildPmtkSentence("182,7,0,4000", "x"))}));
    recorder.said.clear();

    protocol.FeedBytes(Chunk(0, 0x2000, 0));
    protocol.FeedBytes(Chunk(0x1000, 16, 0xEE));  // not where the memory goes on: dropped
    protocol.FeedBytes(Chunk(0x2000, 0x2000, 0));
    protocol.FeedBytes(BuildPmtkSentence("001,182,7,3"));
    EXPECT_EQ(protocol.memoryImage().size(), 0x4000u);
    ASSERT_FALSE(recorder.Sentences().empty());
    EXPECT_EQ(recorder.Sentences().back(), BuildPmtkSentence("182,7,4000,100", "x"));
    protocol.FeedBytes(Chunk(0x4000, 0x100, 0x40));
    recorder.said.clear();
    protocol.FeedBytes(BuildPmtkSentence("001,182,7,3"));
    EXPECT_EQ(recorder.said, (std::vector<Said>{Event(ProtocolEvent::MtkReadDone)}));
    ASSERT_EQ(protocol.memoryImage().size(), 0x4100u);
    EXPECT_EQ(protocol.memoryImage()[0x4000], 0x40);
}

TEST(GenericMtkConversationTest, AReadThatBringsNothingEndsAndAnEmptyLogAtOnce) {
    {
        Recorder recorder;
        LoggerProtocol protocol(&recorder);
        protocol.FeedBytes(BuildPmtkSentence("705,M-241"));
        protocol.FeedBytes(BuildPmtkSentence("182,3,8,00010000"));
        protocol.FeedBytes(Chunk(0, 0x100, 0));
        protocol.FeedBytes(BuildPmtkSentence("001,182,7,3"));  // asks again from 0x100
        recorder.said.clear();
        protocol.FeedBytes(BuildPmtkSentence("001,182,7,3"));  // nothing came: done
        EXPECT_EQ(recorder.said, (std::vector<Said>{Event(ProtocolEvent::MtkReadDone)}));
        EXPECT_EQ(protocol.memoryImage().size(), 0x100u);
    }
    {
        Recorder recorder;
        LoggerProtocol protocol(&recorder);
        protocol.FeedBytes(BuildPmtkSentence("705,M-241"));
        recorder.said.clear();
        protocol.FeedBytes(BuildPmtkSentence("182,3,8,00000000"));
        EXPECT_EQ(recorder.said, (std::vector<Said>{Event(ProtocolEvent::MtkLogSize, 0),
                                                    Event(ProtocolEvent::MtkReadDone)}));
    }
    {
        // A $PHLX logger is not taken for one.
        Recorder recorder;
        LoggerProtocol protocol(&recorder);
        protocol.FeedBytes(BuildPhlxSentence("705,X"));
        EXPECT_EQ(protocol.model(), nullptr);
    }
}

}  // namespace
}  // namespace movra::testing
