// The emulated loggers on their own: what they hear, at which line speed, and
// what they answer, with sentences written out by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/DemoDrive.h"
#include "emulator/LoggerEmulator.h"
#include "emulator/Wire.h"

namespace movra::emulator {
namespace {

// Host sentences are framed by the same MakeSentence as the logger's answers, so
// SentencesCarryTheWireChecksum pins MakeSentence against wire text written out by hand.
std::string Host(std::string_view family, std::string_view body) {
    return MakeSentence(family, body);
}

// Everything the logger has to say right now, split into sentences.
std::vector<std::string> Answers(LoggerEmulator& logger) {
    // TakeOutput is called until it returns empty, because one call need not hand over everything
    // that is queued.
    std::string all;
    while (true) {
        const std::string part = logger.TakeOutput();
        if (part.empty()) {
            break;
        }
        all += part;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each piece keeps its trailing '\n'. A tail with no line feed is kept as the last piece, so
    // an answer cut short still shows: "a\nb" gives {"a\n", "b"}.
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(all.substr(start));
            break;
        }
        lines.push_back(all.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

// Only the model differs from a default config. The drive defaults to the demo drive made with
// default options.
LoggerEmulator Logger(LoggerModel model, FixList drive = MakeDemoDrive({})) {
    EmulatorConfig config;
    config.model = model;
    return LoggerEmulator(config, std::move(drive));
}

TEST(LoggerEmulatorTest, SentencesCarryTheWireChecksum) {
    // Known sentences of the loggers' command set.
    EXPECT_EQ(MakeSentence("PHLX", "810"), "$PHLX810*35\r\n");
    EXPECT_EQ(MakeSentence("PTSI", "000,TSI"), "$PTSI000,TSI*4C\r\n");
    EXPECT_EQ(MakeSentence("PMTK", "182,2,8"), "$PMTK182,2,8*33\r\n");
    // A '$' inside the text is left out of the sum just like the leading one, so the two checksums
    // match.
    EXPECT_EQ(NmeaChecksum("$PH$LX810"), NmeaChecksum("$PHLX810"));
}

TEST(LoggerEmulatorTest, EachModelAnswersItsProbeOnlyAtItsSpeed) {
    struct Case {
        LoggerModel model;
        int baud;
        std::string probe;
        std::string answer;  // empty: not heard
    };
    const std::string phlx810 = Host("PHLX", "810");
    const std::string tsi = Host("PTSI", "000,TSI");
    // Each model is given the PHLX probe at 38400 and the PTSI probe at 115200. An empty answer
    // means the logger must stay silent.
    const Case cases[] = {
        {LoggerModel::Ziv3000Erev, 38400, phlx810, "$PHLX852,ZIV3000Erev*7D\r\n"},
        {LoggerModel::Ziv3000Erev, 115200, tsi, ""},
        {LoggerModel::Div3000, 38400, phlx810, MakeSentence("PHLX", "852,DIV3000")},
        {LoggerModel::Div3000, 115200, tsi, ""},
        {LoggerModel::Zi770, 38400, phlx810, ""},
        {LoggerModel::Zi770, 115200, tsi, MakeSentence("PTSI", "001,ZI-770")},
        {LoggerModel::Ra260, 38400, phlx810, ""},
        {LoggerModel::Ra260, 115200, tsi, MakeSentence("PTSI", "001,RA260")},
        {LoggerModel::Zi770, 0, phlx810, MakeSentence("PHLX", "852,ZI-770")},  // speed unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(TraitsOf(c.model).name) + " at " + std::to_string(c.baud));
        // A fresh logger for every case, so one probe cannot change how the next case is heard.
        LoggerEmulator logger = Logger(c.model);
        logger.SetLineSpeed(c.baud);
        logger.Receive(c.probe);
        const auto answers = Answers(logger);
        if (c.answer.empty()) {
            EXPECT_TRUE(answers.empty());
        } else {
            // ASSERT keeps answers[0] from being read on an empty list. Only the first sentence is
            // compared, so any later ones are allowed.
            ASSERT_FALSE(answers.empty());
            EXPECT_EQ(answers[0], c.answer);
        }
    }
}

TEST(LoggerEmulatorTest, Ra260AsksForTheFastLinkAndThenHearsOnlyThere) {
    LoggerEmulator logger = Logger(LoggerModel::Ra260);
    logger.SetLineSpeed(115200);
    // At 115200 the RA260 answers with its name and then asks for the fast link with PHLX859.
    logger.Receive(Host("PTSI", "000,TSI"));
    EXPECT_EQ(Answers(logger), (std::vector<std::string>{MakeSentence("PTSI", "001,RA260"),
                                                         MakeSentence("PHLX", "859")}));
    logger.Receive(Host("PHLX", "701"));
    EXPECT_TRUE(Answers(logger).empty()) << "still at 115200";
    // The logger hears PHLX701 only once the line is at kFastLinkBaud.
    logger.SetLineSpeed(kFastLinkBaud);
    logger.Receive(Host("PHLX", "701"));
    EXPECT_EQ(Answers(logger), (std::vector<std::string>{MakeSentence("PHLX", "601,4")}));
    // After the disconnect it is back at its power-on speed.
    logger.Receive(Host("PHLX", "827"));
    EXPECT_EQ(Answers(logger), (std::vector<std::string>{MakeSentence("PHLX", "860")}));
    // After PHLX827 and its PHLX860 answer, the logger listens at 115200 again, even though the
    // line was last set to the fast speed.
    EXPECT_EQ(logger.ListeningBaud(), 115200);
}

TEST(LoggerEmulatorTest, SentencesWithWrongChecksumsAreNotAnswered) {
    LoggerEmulator logger = Logger(LoggerModel::Ziv3000Erev);
    logger.SetLineSpeed(38400);
    // These are a wrong checksum, a one-digit checksum, no checksum, a space before CR LF and
    // non-hex digits. Each one is counted as rejected, which gives 5.
    for (const std::string bad : {"$PHLX810*34\r\n", "$PHLX810*3\r\n", "$PHLX810\r\n",
                                  "$PHLX810*35 \r\n", "$PHLX810*ZZ\r\n"}) {
        logger.Receive(bad);
    }
    EXPECT_TRUE(Answers(logger).empty());
    EXPECT_EQ(logger.RejectedSentences(), 5u);
    // Noise around a good sentence, and a sentence split over two reads.
    logger.Receive("\x01\xFFzz$PH");
    logger.Receive("LX810*35\r\n");
    EXPECT_EQ(Answers(logger).size(), 1u);
}

TEST(LoggerEmulatorTest, PhlxPackagesWaitForEveryAcknowledgement) {
    EmulatorConfig config;
    // With 100 records per package the trip must span at least two packages, which is checked at
    // the end.
    config.recordsPerPackage = 100;
    const FixList drive = MakeDemoDrive({});
    const auto trip = SplitTrips(drive)[1];
    // trip.last is exclusive: count is last - first, and drive[trip.first] is the trip's first
    // fix.
    const std::size_t count = trip.last - trip.first;
    LoggerEmulator logger(config, drive);
    logger.SetLineSpeed(38400);

    logger.Receive(Host("PHLX", "703," + std::to_string(trip.first) + "," + std::to_string(count)));
    // The PHLX901 answer gives the byte total as count * 32, that is 32 bytes per record, followed
    // by the record count.
    EXPECT_EQ(Answers(logger),
              (std::vector<std::string>{MakeSentence(
                  "PHLX", "901," + std::to_string(count * 32) + "," + std::to_string(count))}));
    std::size_t received = 0;
    int packages = 0;
    // This acknowledges the PHLX901 answer. Each loop turn then expects a PHLX902 announcement,
    // acknowledges it, takes one package and acknowledges the package.
    logger.Receive(Host("PHLX", "900,901,3"));
    while (received < count * 32) {
        const auto announcement = Answers(logger);
        ASSERT_EQ(announcement.size(), 1u);
        ASSERT_TRUE(announcement[0].starts_with("$PHLX902,")) << announcement[0];
        EXPECT_TRUE(logger.TakeOutput().empty()) << "the package waits for its acknowledgement";
        logger.Receive(Host("PHLX", "900,902,3"));
        const std::string package = logger.TakeOutput();
        ASSERT_FALSE(package.empty());
        EXPECT_LE(package.size(), 100u * 32);
        // The first record of the trip is in the first package, device time first.
        if (packages == 0) {
            // The first four bytes are read little-endian. The top byte is widened to uint32
            // before the shift by 24, so the shift never lands in the sign bit of an int.
            const auto device = static_cast<std::uint32_t>(
                static_cast<std::uint8_t>(package[0]) | static_cast<std::uint8_t>(package[1]) << 8 |
                static_cast<std::uint8_t>(package[2]) << 16 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(package[3])) << 24);
            // The device time plus this fixed offset must equal the UTC of the trip's first fix.
            EXPECT_EQ(device + 946684800ll, drive[trip.first].utc);
        }
        received += package.size();
        ++packages;
        // This second acknowledgement answers the package itself. It leads to the next
        // announcement, or to silence after the last package.
        logger.Receive(Host("PHLX", "900,902,3"));
    }
    EXPECT_EQ(received, count * 32);
    EXPECT_GE(packages, 2);
    EXPECT_TRUE(Answers(logger).empty());
}

TEST(LoggerEmulatorTest, MediaTekStatusAndDataAnswers) {
    EmulatorConfig config;
    config.model = LoggerModel::Zi770;
    // With 300-byte chunks, a 1000-byte read splits into 300, 300, 300 and 100.
    config.mtkChunkBytes = 300;
    LoggerEmulator logger(config, MakeDemoDrive({}));
    logger.SetLineSpeed(115200);
    const MtkImage& image = logger.Image();
    char address[16];
    // The status answer carries usedBytes as eight upper-case hex digits.
    std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(image.usedBytes));

    logger.Receive(Host("PMTK", "182,2,8"));
    EXPECT_EQ(Answers(logger),
              (std::vector<std::string>{MakeSentence("PMTK", std::string("182,3,8,") + address),
                                        MakeSentence("PMTK", "001,182,2,3")}));

    logger.Receive(Host("PMTK", "182,7,200,3E8"));  // 1000 bytes from offset 0x200
    const auto data = Answers(logger);
    ASSERT_EQ(data.size(), 5u);  // 300, 300, 300, 100, then the end
    std::string hex;
    for (std::size_t i = 0; i < 4; ++i) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "$PMTK182,8,%08X,",
                      static_cast<unsigned>(0x200 + 300 * i));
        ASSERT_TRUE(data[i].starts_with(prefix)) << data[i];
        // The hex between the prefix and '*' is joined and compared with image bytes 0x200 up to
        // 0x5E8 as rendered by HexText.
        hex += data[i].substr(std::string(prefix).size(),
                              data[i].find('*') - std::string(prefix).size());
    }
    EXPECT_EQ(hex, HexText(std::span<const std::uint8_t>(image.bytes.data() + 0x200, 1000)));
    EXPECT_EQ(data[4], MakeSentence("PMTK", "001,182,7,3"));

    // The DIV3000 does not acknowledge its status queries.
    LoggerEmulator div = Logger(LoggerModel::Div3000);
    div.Receive(Host("PMTK", "182,2,10"));
    const auto answers = Answers(div);
    // The DIV3000 sends only the PMTK182,3 status line, with no PMTK001 line after it.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].starts_with("$PMTK182,3,10,")) << answers[0];
}

TEST(LoggerEmulatorTest, FaultNames) {
    struct Case {
        const char* name;
        bool ok;
    };
    // A name is accepted alone or as name-after=N with N a non-negative whole number. An empty N,
    // a minus sign, trailing letters, an unknown name and an empty name all fail, and the error
    // text must be set exactly when the call fails.
    const Case cases[] = {{"garbage", true},
                          {"bad-checksum", true},
                          {"short-package", true},
                          {"silence", true},
                          {"unplug", true},
                          {"silence-after=0", true},
                          {"unplug-after=1500", true},
                          {"unplug-after=", false},
                          {"unplug-after=-3", false},
                          {"silence-after=12x", false},
                          {"noise", false},
                          {"", false}};
    for (const Case& c : cases) {
        FaultPlan plan;
        std::string error;
        EXPECT_EQ(AddFault(c.name, plan, &error), c.ok) << c.name;
        EXPECT_EQ(error.empty(), c.ok) << c.name;
    }
    FaultPlan plan;
    // A null error pointer is accepted, and the number after '=' lands in unplugAfter.
    ASSERT_TRUE(AddFault("unplug-after=1500", plan, nullptr));
    EXPECT_EQ(plan.unplugAfter, 1500u);
}

TEST(LoggerEmulatorTest, UnplugAfterBytesAndReplug) {
    EmulatorConfig config;
    config.faults.unplugAfter = 10;
    LoggerEmulator logger(config, MakeDemoDrive({}));
    logger.Receive(Host("PHLX", "810"));
    // Only the first 10 bytes of the answer get out ("$PHLX852,Z" is 10 characters). After that
    // the logger counts as unplugged.
    EXPECT_EQ(logger.TakeOutput(), "$PHLX852,Z");
    EXPECT_TRUE(logger.Unplugged());
    logger.Receive(Host("PHLX", "810"));
    // While unplugged, the logger answers nothing, even a query it would otherwise answer.
    EXPECT_TRUE(logger.TakeOutput().empty());

    logger.Replug();
    logger.Receive(Host("PHLX", "810"));
    // After Replug the whole answer comes through.
    EXPECT_EQ(Answers(logger), (std::vector<std::string>{"$PHLX852,ZIV3000Erev*7D\r\n"}));
}

TEST(LoggerEmulatorTest, GarbageNeverStartsASentence) {
    EmulatorConfig config;
    config.faults.garbage = true;
    LoggerEmulator logger(config, MakeDemoDrive({}));
    for (int i = 0; i < 50; ++i) {
        logger.Receive(Host("PHLX", "810"));
    }
    std::string all;
    for (std::string part; !(part = logger.TakeOutput()).empty();) {
        all += part;
    }
    std::size_t dollars = 0;
    for (const char ch : all) {
        dollars += ch == '$';
    }
    // Fifty queries must give exactly 50 '$', so the garbage never holds a '$'. The size check
    // shows that garbage was really added.
    EXPECT_EQ(dollars, 50u);
    EXPECT_GT(all.size(), 50 * MakeSentence("PHLX", "852,ZIV3000Erev").size());
}

}  // namespace
}  // namespace movra::emulator
