/*
 * Checks the table of logger models. Every entry is found by its own exact name, and no name
 * appears twice. Near-miss spellings find nothing. Each model's first read command, erase command,
 * reply family, connect answer, command holding and log memory flag match a row written out here.
 * Commands are compared as finished sentences, so BuildModelCommand must add the same checksum
 * WithChecksum does, and must give an empty string for a command the model lacks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/LoggerModel.h"
#include "tests/protocol/ProtocolRecorder.h"

namespace movra {
namespace {

// The name a logger reports is compared exactly: a near miss is a model the
// program does not know.
TEST(LoggerModelTest, ModelsAreFoundByTheirExactName) {
    // Collects the names seen so far; insert reports false for a second copy, which flags a
    // duplicate entry.
    std::set<std::string_view> names;
    for (const LoggerModel& model : LoggerModels()) {
        EXPECT_EQ(FindLoggerModel(model.name), &model) << model.name;
        EXPECT_TRUE(names.insert(model.name).second) << "twice: " << model.name;
    }
    // The set also pins the table to exactly these four models, so a model added to the table must
    // be added here and to the rows below.
    EXPECT_EQ(names, (std::set<std::string_view>{"DIV3000", "ZIV3000Erev", "RA260", "ZI-770"}));
    // Each near miss is empty, differs in case, drops or adds a character, or has a trailing
    // space; every one must give nullptr.
    for (const char* near : {"", "ZI770", "zi-770", "DIV3000 ", "RA2600", "ZIV3000"}) {
        EXPECT_EQ(FindLoggerModel(near), nullptr) << near;
    }
}

// What differs between the models, row by row.
TEST(LoggerModelTest, EachRowSaysHowTheModelIsSpokenTo) {
    const struct {
        const char* name;
        const char* firstRead;  // the sentence without its checksum, empty for none
        const char* erase;
        ReplyFamily replies;
        ConnectAnswer onConnect;
        bool holds;
        bool memory;
    } rows[] = {
        {"DIV3000", "$PMTK182,2,8", "$PHLX839", ReplyFamily::Pmtk, ConnectAnswer::Nothing, false,
         true},
        {"ZIV3000Erev", "$PHLX832", "$PHLX839", ReplyFamily::Phlx,
         ConnectAnswer::QueryHistoryNumber, false, false},
        {"RA260", "", "", ReplyFamily::Phlx, ConnectAnswer::FastLink, false, false},
        {"ZI-770", "$PMTK182,2,8", "$PMTK182,6,1", ReplyFamily::Pmtk, ConnectAnswer::Nothing, true,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LoggerModel* model = FindLoggerModel(row.name);
        ASSERT_NE(model, nullptr);
        // An empty row field stands for a command the model lacks, which must build to an empty
        // string rather than a bare checksum.
        const auto sentence = [](const char* start) {
            return *start == '\0' ? std::string() : testing::WithChecksum(start);
        };
        EXPECT_EQ(BuildModelCommand(model->firstRead), sentence(row.firstRead));
        EXPECT_EQ(BuildModelCommand(model->erase), sentence(row.erase));
        EXPECT_EQ(model->erase.Exists(), *row.erase != '\0');
        EXPECT_EQ(model->replies, row.replies);
        EXPECT_EQ(model->onConnect, row.onConnect);
        EXPECT_EQ(model->holdsCommandsUntilAcknowledged, row.holds);
        EXPECT_EQ(model->KeepsLogMemory(), row.memory);
    }
    // Lists only the models whose memory flag is true in the rows above, DIV3000 and ZI-770,
    // joined by the separator passed in.
    EXPECT_EQ(MemoryModelNames(" or "), "DIV3000 or ZI-770");
}

}  // namespace
}  // namespace movra
