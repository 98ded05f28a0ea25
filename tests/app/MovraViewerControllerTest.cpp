// The controller's reaction to every event, the first command by model, the
// download with the log file list, the address lookup chain, the
// confirm-and-clear question, merging, the panel, loading and saving, all
// through the fakes (manual clock, queued workers, recording UI).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <type_traits>
#include <variant>

#include "app/Messages.h"
#include "base/ByteOrder.h"
#include "protocol/LoggerProtocol.h"
#include "protocol/Sentence.h"
#include "tests/app/ControllerFakes.h"
#include "tracks/LogFile.h"
#include "tracks/MapCalls.h"

namespace movra::testing {
namespace {

using Lines = std::vector<std::string>;

// The line the fake link records for an outgoing sentence, with the line end trimmed by Chomp.
std::string Written(const std::string& sentence) {
    return "write " + Chomp(sentence);
}

// The journal text of a message box in the recording UI's format, with Ok as the default buttons.
std::string Message(const char* text, const char* caption, MessageIcon icon,
                    MessageButtons buttons = MessageButtons::Ok) {
    return MessageEntry(text, caption, icon, buttons);
}

const std::string kConfirmClearMessage =
    Message(kConfirmClearText, kApplicationName, MessageIcon::None, MessageButtons::YesNo);
const std::string kNoLogMessage = Message(kNoLogText, kReadLogCaption, MessageIcon::Warning);

bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Prefixes each expected map call the way the journal records calls into the map view.
Lines MapLines(const std::vector<std::string>& calls) {
    Lines lines;
    for (const std::string& call : calls) {
        lines.push_back("map " + call);
    }
    return lines;
}

// The lines from the first occurrence of `from` to the end.
Lines From(const Lines& lines, const std::string& from) {
    // When `from` is absent, the iterator is end and the result is empty.
    auto it = std::find(lines.begin(), lines.end(), from);
    return Lines(it, lines.end());
}

// A byte-for-byte copy, so binary packages can go through the fake link's Answer.
std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A fix as the logger sends it: device seconds (from 2000-01-01 UTC).
DecodedRecord Fix(std::uint32_t deviceTime, float lat, float lon, std::uint8_t button = 0) {
    // Speed and height are constant; only the time, the position and the button mark vary between
    // calls.
    DecodedRecord r;
    r.time = deviceTime;
    r.lat = lat;
    r.lon = lon;
    r.speed = 300;
    r.height = 20;
    r.buttonMark = button;
    return r;
}

// Every track has the addresses of its own first and last point.
void ExpectOwnAddresses(const std::vector<Track>& tracks) {
    for (const Track& t : tracks) {
        // An ASSERT inside a void helper returns only from the helper, so the calling test goes
        // on.
        ASSERT_FALSE(t.points.empty()) << t.name;
        const TrackPoint& first = t.points.front();
        const TrackPoint& last = t.points.back();
        // The fake address service's text depends on the coordinates, so an answer attached to the
        // wrong track shows up as a mismatch.
        EXPECT_EQ(t.startAddress, TableAddresses::Text(first.lat, first.lon)) << t.name;
        EXPECT_EQ(t.endAddress, TableAddresses::Text(last.lat, last.lon)) << t.name;
    }
}

class ControllerTest : public ::testing::Test {
protected:
    // Create builds a fresh controller with its fakes; tests call it again to start over.
    void SetUp() override { rig.Create(); }

    // A logger of `model` answering on COM3 for `operation`.
    void Connect(const std::string& model, PendingOperation operation = PendingOperation::Read) {
        rig.ports.ports = {"COM3"};
        rig.link.openable = {"COM3"};
        rig.controller->StartSession(operation);
        // Advancing the manual clock lets the timer work started by StartSession run before the
        // logger answers.
        rig.timers.Advance(100);
        // Drops the connection journal, so callers see only what follows the product answer.
        rig.Take();
        // The tests send *00 as the checksum of every answer.
        rig.link.Answer("$PHLX852," + model + "*00\r\n");
    }

    // One $PHLX binary transfer: the announcement, the package announcement
    // and the package, in the chunks a logger sends them.
    void Transfer(const std::vector<std::uint8_t>& package) {
        // The announcement carries the package size, and the package announcement offset 0, the
        // size and FFFFFFFF; then come the raw bytes.
        rig.link.Answer("$PHLX901," + std::to_string(package.size()) + "*00\r\n");
        rig.link.Answer("$PHLX902,0," + std::to_string(package.size()) + ",FFFFFFFF*00\r\n");
        rig.link.Answer(Bytes(package));
    }

    // A "ZIV3000Erev" that lists one history per entry of `trips` (each a list
    // of fixes); returns after the history list has arrived.
    void ListHistories(const std::vector<std::vector<DecodedRecord>>& trips) {
        // Kept so that SendRecords can serve the records of a listed history by its index.
        trips_ = trips;
        Connect("ZIV3000Erev");
        // Answers, in order, the replies this model's session waits for before the history count.
        rig.link.Answer("$PHLX865*00\r\n");
        rig.link.Answer("$PHLX861*00\r\n");
        rig.link.Answer("$PHLX859*00\r\n");
        rig.link.Answer("$PHLX601," + std::to_string(trips.size()) + "*00\r\n");
        // One TrackHistory entry per trip, of kSize bytes each; logIndex runs on cumulatively, so
        // trips of 3 and 2 records get indices 0 and 3.
        std::vector<std::uint8_t> package(trips.size() * TrackHistory::kSize);
        std::int32_t index = 0;
        for (std::size_t i = 0; i < trips.size(); ++i) {
            TrackHistory h;
            // An empty trip gets start time 0.
            h.startTime = trips[i].empty() ? 0 : trips[i].front().time;
            h.logIndex = index;
            h.logCount = static_cast<std::int32_t>(trips[i].size());
            index += h.logCount;
            h.Write(package.data() + i * TrackHistory::kSize);
        }
        Transfer(package);
    }

    // The logger answers the log query of history `i`.
    void SendRecords(std::size_t i) {
        // The records are encoded back to back, kSize bytes each, in the trip's order.
        std::vector<std::uint8_t> package(trips_[i].size() * DecodedRecord::kSize);
        for (std::size_t k = 0; k < trips_[i].size(); ++k) {
            trips_[i][k].Write(package.data() + k * DecodedRecord::kSize);
        }
        Transfer(package);
    }

    // Runs jobs and reports until the queue is empty.
    void Settle() { rig.workers.RunAll(); }

    // A .dat file of `count` tracks "T0".."Tn", two points each, one hour and
    // 1.5 km, with addresses stored.
    std::string WriteTracksFile(int count) {
        std::vector<Track> tracks;
        for (int i = 0; i < count; ++i) {
            Track t;
            t.name = "T" + std::to_string(i);
            // Stored as text, so the merge test can check that two tracks add up to "3.000 KM" and
            // two hours.
            t.duration = "01시간 00분 00초";
            t.distance = "1.500 KM";
            t.startTime = "2024-05-0" + std::to_string(i + 1) + " 09:00:00";
            t.endTime = "2024-05-0" + std::to_string(i + 1) + " 10:00:00";
            t.startAddress = "start " + std::to_string(i);
            t.endAddress = "end " + std::to_string(i);
            // Both points have time 0; the positions shift by i degrees, so the ends of every
            // track differ.
            t.points = {TrackPoint{0, 37.0f + static_cast<float>(i), 127.0f},
                        TrackPoint{0, 37.5f + static_cast<float>(i), 127.5f}};
            t.selected = 1;
            tracks.push_back(t);
        }
        SettingsRecord settings;
        // The file's header carries cut time 3600, which loading copies into the controller's
        // settings.
        settings.trackCutTime = 3600;
        // files_ gives every call a new name, so an earlier file is not overwritten.
        const std::string path = rig.scratch.File("tracks" + std::to_string(files_++) + ".dat");
        EXPECT_TRUE(SaveLogFile(path, tracks, settings, false).ok);
        return path;
    }

    // Tracks in the controller through a .dat file (WriteTracksFile).
    void LoadTracks(int count, MessageAnswer keepOrClear = MessageAnswer::No) {
        const std::string path = WriteTracksFile(count);
        // The clear question is asked only when tracks are loaded, so an answer is queued only
        // then; an unused answer would be taken by a later question.
        if (!rig.controller->tracks().empty()) {
            rig.ui.answers.push_back(keepOrClear);
        }
        rig.controller->LoadFile(path, LoadFilter::LogFile);
        Settle();
    }

    ControllerRig rig;
    // The trips last listed by ListHistories, indexed as the histories are.
    std::vector<std::vector<DecodedRecord>> trips_;
    int files_ = 0;
};

TEST_F(ControllerTest, SetUpReadsThePortProfileAndTheSettingsFile) {
    // Defaults without a profile or a settings file: automatic port search, COM1 as the manual
    // port, cut time 3600, and the caption.
    EXPECT_TRUE(rig.controller->supervisor().autoFindPort());
    EXPECT_EQ(rig.controller->supervisor().manualPort(), "COM1");
    EXPECT_EQ(rig.controller->settings().trackCutTime, 3600);
    EXPECT_EQ(rig.ui.caption, "MovraViewer v1.7");

    // The keys sit under an empty section header "[]", with CRLF line ends.
    std::ofstream(rig.scratch.File("Setting.ini"))
        << "[]\r\nTRACK_CUT_TIME=600\r\nGEOCODE_URL=http://127.0.0.1:8080\r\n";
    // The stored "1" turns automatic search off, the opposite of its name; the settings tests
    // below write it the same way.
    rig.profile.values["SETTINGS/AUTO_FINDING_COMPORT"] = "1";
    rig.profile.values["SETTINGS/MANUAL_COMPORT"] = "COM7";
    // Re-creating reads the profile and the file again.
    rig.Create();
    EXPECT_FALSE(rig.controller->supervisor().autoFindPort());
    EXPECT_EQ(rig.controller->supervisor().manualPort(), "COM7");
    EXPECT_EQ(rig.controller->settings().trackCutTime, 600);
    EXPECT_EQ(rig.addresses.serviceUrl, "http://127.0.0.1:8080");
}

// One event from any of the three enums, its value, and the exact journal it must produce.
struct EventCase {
    const char* name;
    std::variant<ProtocolEvent, ControllerEvent, FileLoadEvent> event;
    std::int64_t value;
    Lines journal;
};

class EventTest : public ControllerTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTest, ReactsAsTabled) {
    const EventCase& c = GetParam();
    MovraViewerController& controller = *rig.controller;
    // The generic lambda with if constexpr picks the handler that matches the variant's
    // alternative, so one table covers all three event types.
    std::visit(
        [&](auto event) {
            using Event = decltype(event);
            if constexpr (std::is_same_v<Event, ProtocolEvent>) {
                controller.OnProtocolEvent(event, c.value);
            } else if constexpr (std::is_same_v<Event, ControllerEvent>) {
                controller.OnControllerEvent(event, c.value);
            } else {
                controller.OnFileLoadEvent(event, c.value);
            }
        },
        c.event);
    // Take drains the journal, so each case sees only its own lines.
    EXPECT_EQ(rig.Take(), c.journal);
}

// The name lambda turns each case's name into the test's suffix, so names must be unique and fit
// for an identifier. Codes cast from numbers outside the enums must journal nothing.
INSTANTIATE_TEST_SUITE_P(
    Events, EventTest,
    ::testing::Values(
        EventCase{"EraseDone",
                  ProtocolEvent::EraseDone,
                  0,
                  {"wait.hide", Message(kEraseDoneText, kEraseCaption, MessageIcon::None)}},
        EventCase{"HistoryDone",
                  ProtocolEvent::HistoryDone,
                  3,
                  {"progress.center", "progress.overall.pos 3"}},
        EventCase{"HistoryStart",
                  ProtocolEvent::HistoryStart,
                  40,
                  {"progress.center", "progress.item.range 40"}},
        EventCase{"HistoryProgress",
                  ProtocolEvent::HistoryProgress,
                  7,
                  {"progress.center", "progress.item.pos 7"}},
        EventCase{"MtkLogSize",
                  ProtocolEvent::MtkLogSize,
                  0,
                  {"wait.text 로그 파일을 추출중입니다.\n0/0", "wait.show"}},
        EventCase{"MtkLogProgress",
                  ProtocolEvent::MtkLogProgress,
                  0,
                  {"wait.text 로그 파일을 추출중입니다.\n0/0"}},
        EventCase{"DecodeStart",
                  ProtocolEvent::DecodeStart,
                  5,
                  {"progress.overall.range 5", "progress.address.range 0", "progress.show"}},
        EventCase{"DecodeSector", ProtocolEvent::DecodeSector, 2, {"progress.overall.pos 2"}},
        EventCase{"SectorStart", ProtocolEvent::SectorStart, 65536, {"progress.item.range 65536"}},
        EventCase{"SectorProgress", ProtocolEvent::SectorProgress, 512, {"progress.item.pos 512"}},
        EventCase{"FileLoadStarted",
                  ControllerEvent::FileLoadStarted,
                  0,
                  {"wait.text 로그 파일을 추출중입니다.\n잠시만 기다려주세요.", "wait.center",
                   "wait.show"}},
        EventCase{"FileOpened",
                  FileLoadEvent::Opened,
                  0,
                  {"wait.text 로그 파일을 추출중입니다.\n잠시만 기다려주세요.", "wait.center",
                   "wait.show"}},
        EventCase{
            "FileLength", FileLoadEvent::Length, 40, {"progress.center", "progress.item.range 40"}},
        EventCase{
            "FilePosition", FileLoadEvent::Position, 7, {"progress.center", "progress.item.pos 7"}},
        EventCase{
            "AddressProgress", ControllerEvent::AddressProgress, 4, {"progress.address.pos 4"}},
        EventCase{"DriveFilesLoadedWithoutTracks",
                  ControllerEvent::DriveFilesLoaded,
                  0,
                  {"progress.hide", "wait.hide", "panel.fill 0", "map update()"}},
        // The payload events come through their own methods; as bare codes
        // they change nothing.
        EventCase{"SelectionMadeWithoutPayload", ControllerEvent::SelectionMade, 3, {}},
        EventCase{"TracksLoadedWithoutPayload", ControllerEvent::TracksLoaded, 1, {}},
        EventCase{"ControllerCodeAsProtocolEvent", static_cast<ProtocolEvent>(20), 1, {}},
        EventCase{"UnusedCode28", static_cast<ProtocolEvent>(28), 1, {}},
        EventCase{"UnknownCode", static_cast<ProtocolEvent>(99), 1, {}},
        EventCase{"UnknownControllerCode", static_cast<ControllerEvent>(99), 1, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ControllerTest, FastLinkRequestSetsTimer1To500Ms) {
    // Only the last recorded timer start is checked: id 1 with a 500 ms period.
    rig.controller->OnProtocolEvent(ProtocolEvent::FastLinkRequest, 0);
    ASSERT_FALSE(rig.timers.starts.empty());
    EXPECT_EQ(rig.timers.starts.back().id, 1);
    EXPECT_EQ(rig.timers.starts.back().period, 500);
}

TEST_F(ControllerTest, SentencesGoToTheLinkOnlyWhileItIsOpen) {
    // With the link closed the sentence is dropped and not held: after the open, only the two
    // later writes appear.
    rig.controller->OnSentence(ProtocolEvent::WriteSentence, "$PHLX827*31\r\n");
    EXPECT_TRUE(rig.link.writes.empty());
    rig.link.openable = {"COM3"};
    rig.link.Open("COM3", 38400);
    rig.controller->OnSentence(ProtocolEvent::WriteSentence, "$PHLX827*31\r\n");
    // Both kinds of sentence go out unchanged, line ends included.
    rig.controller->OnSentence(ProtocolEvent::WriteMtkSentence, "$PMTK182,2,8*33\r\n");
    EXPECT_EQ(rig.link.writes, (Lines{"$PHLX827*31\r\n", "$PMTK182,2,8*33\r\n"}));
}

struct FirstCommandCase {
    const char* name;
    const char* model;
    PendingOperation operation;
    Lines journal;  // after the product answer
};

class FirstCommandTest : public ControllerTest,
                         public ::testing::WithParamInterface<FirstCommandCase> {};

TEST_P(FirstCommandTest, SendsTheModelsFirstCommand) {
    const FirstCommandCase& c = GetParam();
    // Connect drains the journal before the product answer, so the journal holds only the reaction
    // to it.
    Connect(c.model, c.operation);
    EXPECT_EQ(rig.Take(), c.journal);
}

// The lines an erase shows before its first command.
const std::string kErasingLines[] = {std::string("wait.text ") + kErasingWaitText, "wait.show"};

// A read sends the model's first query, while an erase shows the wait window and then its erase
// command. The lower-case model name gets nothing, so model names match exactly, and one listed
// model sends nothing either way.
INSTANTIATE_TEST_SUITE_P(
    FirstCommands, FirstCommandTest,
    ::testing::Values(
        FirstCommandCase{"Div3000Read",
                         "DIV3000",
                         PendingOperation::Read,
                         {Written(BuildPmtkSentence("182,2,8"))}},
        FirstCommandCase{"Ziv3000ErevRead",
                         "ZIV3000Erev",
                         PendingOperation::Read,
                         {Written(BuildPhlxSentence("832"))}},
        FirstCommandCase{
            "Zi770Read", "ZI-770", PendingOperation::Read, {Written(BuildPmtkSentence("182,2,8"))}},
        FirstCommandCase{"Ra260ReadWaitsForTheLogger", "RA260", PendingOperation::Read, {}},
        FirstCommandCase{"UnknownModelRead", "ziv3000erev", PendingOperation::Read, {}},
        FirstCommandCase{"Div3000Erase",
                         "DIV3000",
                         PendingOperation::Erase,
                         {kErasingLines[0], kErasingLines[1], Written(BuildPhlxSentence("839"))}},
        FirstCommandCase{"Ziv3000ErevErase",
                         "ZIV3000Erev",
                         PendingOperation::Erase,
                         {kErasingLines[0], kErasingLines[1], Written(BuildPhlxSentence("839"))}},
        FirstCommandCase{
            "Zi770Erase",
            "ZI-770",
            PendingOperation::Erase,
            {kErasingLines[0], kErasingLines[1], Written(BuildPmtkSentence("182,6,1"))}},
        FirstCommandCase{"Ra260EraseSendsNothing", "RA260", PendingOperation::Erase, {}},
        FirstCommandCase{"UnknownModelErase", "ziv3000erev", PendingOperation::Erase, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ControllerTest, ProductAnswerWithoutAPendingOperationSendsNothing) {
    // Opened directly, not through StartSession, so no operation is pending.
    rig.link.openable = {"COM3"};
    rig.link.Open("COM3", 38400);
    rig.Take();
    rig.link.Answer("$PHLX852,ZIV3000Erev*00\r\n");
    EXPECT_TRUE(rig.Take().empty());
}

TEST_F(ControllerTest, ErasingZiv3000ErevEndsWithTheDoneMessage) {
    Connect("ZIV3000Erev", PendingOperation::Erase);
    rig.Take();
    // This answer ends the erase: the wait window hides, the done message appears, and the outcome
    // is Erased.
    rig.link.Answer("$PHLX870*00\r\n");
    EXPECT_EQ(rig.Take(),
              (Lines{"wait.hide", Message(kEraseDoneText, kEraseCaption, MessageIcon::None)}));
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::Erased);
}

// No history on the logger: exactly one sentence, the disconnect, and then
// the message.
TEST_F(ControllerTest, EmptyHistoryListDisconnectsThenTellsTheUser) {
    Connect("ZIV3000Erev");
    // Three answers in one chunk: the link splits them at their line ends.
    rig.link.Answer("$PHLX865*00\r\n$PHLX861*00\r\n$PHLX859*00\r\n");
    rig.Take();
    // A count of 0 sends only the 827 sentence before the warning; the next check pins that
    // sentence's text, checksum included.
    rig.link.Answer("$PHLX601,0*00\r\n");
    EXPECT_EQ(rig.Take(), (Lines{"write $PHLX827*31", kNoLogMessage}));
    EXPECT_EQ(Chomp(BuildPhlxSentence("827")), "$PHLX827*31");
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::NothingStored);
}

TEST_F(ControllerTest, HistoryListFillsTheLogFileListInDeviceMode) {
    ListHistories({{Fix(1000, 37.5f, 127.0f)}, {Fix(9000, 37.6f, 127.1f)}});
    const Lines journal = rig.Take();
    // From the first centering on: the list's range, the two histories shown, then another
    // sentence goes out and the item range is set.
    EXPECT_EQ(From(journal, "progress.center"),
              (Lines{"progress.center", "progress.overall.range 2", "progress.address.range 0",
                     "list.histories 2", Written(BuildPhlxSentence("900,902,3")), "progress.center",
                     "progress.item.range 1"}));
    ASSERT_EQ(rig.ui.shownHistories.size(), 2u);
    // The second history's logIndex is 1, the number of records before it.
    EXPECT_EQ(rig.ui.shownHistories[1].logIndex, 1);
}

// Cancelling the list (SelectionMade with nothing ticked), even twice, leaves the
// logger connected and sends nothing.
TEST_F(ControllerTest, CancelledSelectionSendsNothingAndKeepsThePortOpen) {
    ListHistories({{Fix(1000, 37.5f, 127.0f)}});
    rig.Take();
    // An empty selection counts as a cancel, and repeating it changes nothing.
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {});
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {});
    EXPECT_TRUE(rig.Take().empty());
    EXPECT_TRUE(rig.link.IsOpen());
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::SelectionCancelled);
}

TEST_F(ControllerTest, SelectionIndicesOutsideTheListAreDropped) {
    ListHistories({{Fix(1000, 37.5f, 127.0f)}, {Fix(9000, 37.6f, 127.1f)}});
    rig.Take();
    // -1 and 7 are out of the two-entry list and are dropped, leaving only index 1.
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {-1, 1, 7});
    EXPECT_EQ(rig.Take(), (Lines{"progress.center", "progress.item.range 1",
                                 Written(BuildPhlxSentence("703,1,1")), "progress.overall.range 1",
                                 "progress.address.range 1", "progress.show"}));
    // A selection with no valid index, and a drive-files selection when no drive files were
    // listed, journal nothing.
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {5});
    EXPECT_TRUE(rig.Take().empty());
    rig.controller->OnSelectionMade(LogListMode::DriveFiles, {0});
    EXPECT_TRUE(rig.Take().empty());
}

// `movra` has no panel and no map: the controller then makes no map calls at
// all, and everything else (sentences, questions, progress, wait, outcomes)
// is what the window gets, in the same order.
TEST_F(ControllerTest, WithoutPanelAndMapEverythingElseIsTheSame) {
    // Loads, a download with a merge and panel events, then a clearing load; it returns everything
    // journaled along the way.
    const auto journey = [&] {
        Lines journal;
        const auto take = [&] {
            const Lines part = rig.Take();
            journal.insert(journal.end(), part.begin(), part.end());
        };
        LoadTracks(2);
        take();
        ListHistories({{Fix(1000, 37.5f, 127.0f), Fix(1060, 37.6f, 127.1f)},
                       {Fix(9000, 37.6f, 127.1f), Fix(9060, 37.7f, 127.2f)}});
        take();
        // Tracks are loaded, so the selection asks the clear question.
        rig.ui.answers.push_back(MessageAnswer::No);  // keep the loaded tracks
        rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0, 1});
        SendRecords(0);
        SendRecords(1);
        Settle();
        rig.controller->OnMergeConfirmed({0, 3});
        rig.controller->OnTrackVisibilityChanged(1, false);
        rig.controller->OnTrackFocused(2);
        LoadTracks(1, MessageAnswer::Yes);  // cleared before the load
        take();
        return journal;
    };
    // Colours are drawn anew on every load; the rest of a track is its work.
    const auto work = [&] {
        Lines texts;
        for (const Track& t : rig.controller->tracks()) {
            texts.push_back(t.name + "|" + t.distance + "|" + t.startAddress + "|" + t.endAddress +
                            "|" + std::to_string(t.points.size()));
        }
        return texts;
    };
    const Lines withViews = journey();
    const Lines tracksWithViews = work();
    rig.link.Close();
    // Rebuilds on the same address fake, passing false so that the second controller has no views.
    rig.CreateWith(&rig.addresses, false);
    const Lines withoutViews = journey();

    Lines expected;
    for (const std::string& line : withViews) {
        // The expected journal is the first run's journal without its map and panel lines.
        if (line.rfind("map ", 0) != 0 && line.rfind("panel.", 0) != 0) {
            expected.push_back(line);
        }
    }
    // Without this guard, a first run that drew nothing would make the comparison prove nothing.
    ASSERT_NE(expected.size(), withViews.size());  // the journey drew on the map
    EXPECT_EQ(withoutViews, expected);
    EXPECT_EQ(work(), tracksWithViews);
}

class DownloadTest : public ControllerTest {
protected:
    // Two trips an hour and a half apart (two tracks), the second with a
    // button-marked fix.
    void DownloadTwoTrips() {
        // The last record of the second trip has latitude 0 and makes no point, so that track ends
        // at its button-marked second record.
        ListHistories(
            {{Fix(1000, 37.50f, 127.00f), Fix(1060, 37.51f, 127.01f), Fix(1120, 37.52f, 127.02f)},
             {Fix(7000, 35.10f, 129.00f), Fix(7060, 35.11f, 129.01f, 1),
              Fix(7120, 0.0f, 129.02f)}});
        rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0, 1});
        SendRecords(0);
        SendRecords(1);
    }
};

TEST_F(DownloadTest, DownloadBecomesTracksWithAddressesLookedUpOneAtATime) {
    DownloadTwoTrips();
    ASSERT_EQ(rig.controller->tracks().size(), 2u);
    // Once the records are in, the disconnect sentence is the last write.
    EXPECT_EQ(Chomp(rig.link.writes.back()), Chomp(BuildPhlxSentence("827")));
    // All six records count, the one without a position included.
    EXPECT_EQ(rig.observer.downloadedRecords, 6u);

    // The panel and the map have the tracks before the first lookup has run:
    // a slow address service holds nothing up.
    EXPECT_EQ(rig.addresses.calls, 0);
    const Lines shown = rig.Take();
    // The expected drawing, each call prefixed; the point of interest is the button-marked record,
    // printed from float to nine decimals.
    const Lines draw = MapLines(
        AddressLookupDoneCalls(rig.controller->tracks(), rig.controller->pointsOfInterest()));
    EXPECT_TRUE(Contains(draw, "map pushPOI('0','35.110000610','129.009994507')"));
    const auto fill = std::find(shown.begin(), shown.end(), "panel.fill 2");
    ASSERT_NE(fill, shown.end());
    // At least the drawing's length must follow the fill line before the slice below is taken.
    ASSERT_GE(static_cast<std::size_t>(shown.end() - fill), draw.size() + 1);
    // The drawing follows panel.fill 2 directly.
    EXPECT_EQ(Lines(fill + 1, fill + 1 + static_cast<std::ptrdiff_t>(draw.size())), draw);
    ASSERT_EQ(rig.ui.panel.size(), 2u);
    EXPECT_TRUE(rig.ui.panel[0].startAddress.empty());

    // Strictly one lookup at a time: the next starts when the previous has
    // reported, and each answer fills its own row as it lands.
    EXPECT_EQ(rig.workers.PendingJobs(), 1u);
    rig.workers.RunOneJob();
    EXPECT_EQ(rig.workers.PendingJobs(), 0u);
    rig.workers.RunOneReport();
    EXPECT_EQ(rig.workers.PendingJobs(), 1u);
    EXPECT_EQ(rig.Take(), (Lines{"panel.addresses 0", "progress.address.pos 1"}));
    // The first report fills only row 0; row 1 stays blank until its own report.
    EXPECT_EQ(rig.ui.panel[0].startAddress, TableAddresses::Text(37.50, 127.00));
    EXPECT_TRUE(rig.ui.panel[1].startAddress.empty());
    Settle();

    const std::vector<Track>& tracks = rig.controller->tracks();
    EXPECT_EQ(tracks[0].startAddress, TableAddresses::Text(37.50, 127.00));
    EXPECT_EQ(tracks[0].endAddress, TableAddresses::Text(37.52, 127.02));
    EXPECT_EQ(tracks[1].startAddress, TableAddresses::Text(35.10, 129.00));
    EXPECT_EQ(tracks[1].endAddress, TableAddresses::Text(35.11, 129.01));
    // The button mark is the only point of interest.
    ASSERT_EQ(rig.controller->pointsOfInterest().size(), 1u);
    EXPECT_EQ(rig.ui.panel[1].endAddress, TableAddresses::Text(35.11, 129.01));

    // The end of the chain neither fills the panel again (the user's ticks
    // and edits since the fill stay) nor draws again.
    EXPECT_EQ(rig.Take(), (Lines{"panel.addresses 1", "progress.address.pos 2", "progress.hide"}));
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::TracksReady);
    EXPECT_FALSE(rig.controller->busy());
}

TEST_F(DownloadTest, ProgressFollowsTheDownloadAndTheLookups) {
    DownloadTwoTrips();
    Settle();
    const Lines journal = rig.Take();
    Lines progress;
    for (const std::string& line : journal) {
        // Keeps the progress lines except the centering, so their order can be compared.
        if (line.rfind("progress.", 0) == 0 && line != "progress.center") {
            progress.push_back(line);
        }
    }
    EXPECT_EQ(progress,
              (Lines{"progress.overall.range 2", "progress.address.range 0",  // the list
                     "progress.item.range 3",  // the list is complete
                     "progress.item.range 3",  // history 0 starts
                     "progress.overall.range 2", "progress.address.range 2", "progress.show",
                     "progress.item.pos 3", "progress.overall.pos 1", "progress.item.range 3",
                     "progress.item.pos 3", "progress.overall.pos 2", "progress.show",
                     "progress.address.range 2", "progress.address.pos 1", "progress.address.pos 2",
                     "progress.hide"}));
}

// With tracks loaded, No keeps them: the new ones are appended, every track
// is looked up again from the first, and the redraw sends all of them.
TEST_F(DownloadTest, AnsweringNoToTheClearQuestionKeepsLoadedTracks) {
    LoadTracks(2);
    rig.Take();
    ListHistories({{Fix(1000, 37.5f, 127.0f), Fix(1060, 37.6f, 127.1f)}});
    rig.ui.answers = {MessageAnswer::No};
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    SendRecords(0);
    Settle();
    EXPECT_TRUE(Contains(rig.journal, kConfirmClearMessage));
    // The two loaded tracks and the new one; all three are looked up again, hence three calls.
    ASSERT_EQ(rig.controller->tracks().size(), 3u);
    EXPECT_EQ(rig.controller->tracks()[0].name, "T0");
    // The lookup replaces the loaded track's stored address.
    EXPECT_EQ(rig.controller->tracks()[0].startAddress, TableAddresses::Text(37.0, 127.0));
    EXPECT_EQ(rig.addresses.calls, 3);
    EXPECT_TRUE(Contains(rig.journal, "map showRawPath('2','1')"));
    EXPECT_TRUE(Contains(rig.journal, "map pushRawPos('0','37.000000000','127.000000000')"));
    EXPECT_FALSE(Contains(rig.journal, "map clear()"));
}

TEST_F(DownloadTest, AnsweringYesClearsTracksPanelAndMapFirst) {
    LoadTracks(2);
    ListHistories({{Fix(1000, 37.5f, 127.0f), Fix(1060, 37.6f, 127.1f)}});
    rig.Take();
    rig.ui.answers = {MessageAnswer::Yes};
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    const Lines journal = rig.Take();
    ASSERT_GE(journal.size(), 3u);
    // The question, panel.clear and map clear() come before anything of the download.
    EXPECT_EQ(Lines(journal.begin(), journal.begin() + 3),
              (Lines{kConfirmClearMessage, "panel.clear", "map clear()"}));
    SendRecords(0);
    Settle();
    ASSERT_EQ(rig.controller->tracks().size(), 1u);
    // Only the new track is looked up.
    EXPECT_EQ(rig.addresses.calls, 1);
}

TEST_F(ControllerTest, NoQuestionWhenNothingIsLoaded) {
    ListHistories({{Fix(1000, 37.5f, 127.0f)}});
    rig.Take();
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    EXPECT_FALSE(Contains(rig.Take(), kConfirmClearMessage));
}

// Fixes without a position make no track: nothing to look up, and the
// download's progress display does not stay up.
TEST_F(ControllerTest, DownloadWithoutPositionsClosesTheProgressDisplay) {
    // Latitude 0 and longitude 0 each count as no position, so neither record makes a point.
    ListHistories({{Fix(1000, 0.0f, 127.0f), Fix(1060, 37.0f, 0.0f)}});
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    SendRecords(0);
    Settle();
    EXPECT_TRUE(rig.controller->tracks().empty());
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::NoNewTracks);
}

TEST_F(ControllerTest, ClearingTracksDuringTheLookupEndsTheChain) {
    ListHistories({{Fix(1000, 37.5f, 127.0f), Fix(1060, 37.6f, 127.1f)}});
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    SendRecords(0);
    ASSERT_EQ(rig.workers.PendingJobs(), 1u);
    rig.ui.answers = {MessageAnswer::Yes};
    // Yes clears the tracks and ends the lookup chain, and the AllFiles filter loads nothing; the
    // pending lookup then runs in Settle without reopening the progress display.
    rig.controller->LoadFile(rig.scratch.File("none.dat"), LoadFilter::AllFiles);
    EXPECT_TRUE(rig.controller->tracks().empty());
    Settle();
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_FALSE(rig.controller->busy());
}

TEST_F(ControllerTest, DecodedImageWithoutFixesSaysSoWithoutASentence) {
    rig.link.openable = {"COM3"};
    rig.link.Open("COM3", 38400);
    rig.Take();
    // 100 bytes of 0xFF decode to no record; the image is handed over directly, so no sentence
    // goes out.
    rig.controller->DecodeMemoryImage(std::vector<std::uint8_t>(100, 0xFF),
                                      *FindLoggerModel("DIV3000"));
    Settle();
    const Lines journal = rig.Take();
    ASSERT_FALSE(journal.empty());
    // The last two lines: the progress display closes, then the warning.
    EXPECT_EQ(Lines(journal.end() - 2, journal.end()), (Lines{"progress.hide", kNoLogMessage}));
    EXPECT_TRUE(rig.link.writes.empty());
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::NothingStored);
}

// A log memory that a logger without a MediaTek layout hands over is not
// decoded with another model's layout: the user hears there is no log.
TEST_F(ControllerTest, MemoryOfALoggerWithoutALayoutDecodesToNothing) {
    // One sector holding one good DIV3000 record of time and position.
    std::vector<std::uint8_t> sector(512 + 13, 0xFF);
    // The record starts at offset 512: a 32-bit time, then latitude and longitude as floats.
    WriteU16(sector.data(), 1);
    WriteU32(sector.data() + 2, 0x1 | 0x4 | 0x8);
    WriteU32(sector.data() + 508, 0xBBBBBBBB);
    WriteU32(sector.data() + 512, 1715555400);
    WriteF32(sector.data() + 516, 37.5f);
    WriteF32(sector.data() + 520, 127.0f);
    sector[524] = 0;
    // The record's last byte is the XOR of its twelve bytes, computed after the fields are
    // written.
    for (std::size_t i = 512; i < 524; ++i) {
        sector[524] ^= sector[i];
    }
    // Two upper-case hex digits per byte; a buffer of 3 leaves room for snprintf's terminating
    // NUL.
    std::string hex;
    for (const std::uint8_t b : sector) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        hex += pair;
    }

    for (const char* model : {"DIV3000", "ZIV3000Erev"}) {
        SCOPED_TRACE(model);
        // A fresh controller per model, so the first model's track does not count for the second.
        rig.Create();
        Connect(model);
        // The whole sector in one dump sentence at offset 0.
        rig.link.Answer("$PMTK182,8,00000000," + hex + "*00\r\n");
        rig.link.Answer("$PMTK001,182,7,3*00\r\n");
        Settle();
        if (std::string(model) == "DIV3000") {
            EXPECT_EQ(rig.controller->tracks().size(), 1u);
        } else {
            EXPECT_TRUE(rig.controller->tracks().empty());
            EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::NothingStored);
            const Lines journal = rig.Take();
            EXPECT_NE(std::find(journal.begin(), journal.end(), kNoLogMessage), journal.end());
        }
    }
}

// Fixes from a kept dump take a finished download's way: the clear question,
// the conversion, the panel and the map, then one lookup per track.
TEST_F(ControllerTest, ConvertedRecordsBecomeTracksAsADownloadsDo) {
    LoadTracks(1);
    rig.Take();
    rig.ui.answers = {MessageAnswer::Yes};
    // The gap between 1060 and 7000 separates the two tracks, and the button-marked record becomes
    // the one point of interest.
    rig.controller->ConvertDownloadedRecords(
        {Fix(1000, 37.50f, 127.00f), Fix(1060, 37.52f, 127.02f), Fix(7000, 35.10f, 129.00f),
         Fix(7060, 35.11f, 129.01f, 1)});
    // Still one job at a time, as in a download.
    EXPECT_EQ(rig.workers.PendingJobs(), 1u);  // one lookup at a time
    Settle();

    const std::vector<Track>& tracks = rig.controller->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].startAddress, TableAddresses::Text(37.50, 127.00));
    EXPECT_EQ(tracks[0].endAddress, TableAddresses::Text(37.52, 127.02));
    EXPECT_EQ(tracks[1].startAddress, TableAddresses::Text(35.10, 129.00));
    EXPECT_EQ(tracks[1].endAddress, TableAddresses::Text(35.11, 129.01));
    EXPECT_EQ(rig.addresses.calls, 2);

    // The question and the clearing, the panel fill, the drawing, then the progress display and
    // one address report per track.
    Lines expected = {kConfirmClearMessage, "panel.clear", "map clear()", "panel.fill 2"};
    const Lines draw = MapLines(AddressLookupDoneCalls(tracks, rig.controller->pointsOfInterest()));
    expected.insert(expected.end(), draw.begin(), draw.end());
    expected.insert(
        expected.end(),
        {"progress.show", "progress.address.range 2", "panel.addresses 0", "progress.address.pos 1",
         "panel.addresses 1", "progress.address.pos 2", "progress.hide"});
    EXPECT_EQ(rig.Take(), expected);
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::TracksReady);
    EXPECT_FALSE(rig.controller->busy());

    // Fixes without a position make no track and leave no progress display.
    rig.ui.answers = {MessageAnswer::No};
    rig.controller->ConvertDownloadedRecords({Fix(9000, 0.0f, 127.0f)});
    Settle();
    EXPECT_EQ(rig.controller->tracks().size(), 2u);
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::NoNewTracks);
}

// A merge of ticked tracks 1 and 3 out of 0-3: tracks 0 and 2 stay in front,
// the merged track goes last; the map is cleared, the panel refilled and every
// track drawn again without markers.
TEST_F(ControllerTest, MergeReplacesTheTickedTracksByOneAtTheEnd) {
    LoadTracks(4);
    rig.Take();
    rig.controller->MergeTracksCommand();
    // The command shows the list of the four tracks for ticking.
    EXPECT_EQ(rig.Take(), (Lines{"list.tracks 4"}));
    rig.controller->OnMergeConfirmed({1, 3});
    const std::vector<Track>& tracks = rig.controller->tracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].name, "T0");
    EXPECT_EQ(tracks[1].name, "T2");
    // The merged track takes the first ticked track's name with " (1)", sums distances and
    // durations, ends with the last part's stored end address and holds all four points.
    EXPECT_EQ(tracks[2].name, "T1 (1)");
    EXPECT_EQ(tracks[2].distance, "3.000 KM");
    EXPECT_EQ(tracks[2].duration, "02시간 00분 00초");
    EXPECT_EQ(tracks[2].endAddress, "end 3");
    EXPECT_EQ(tracks[2].points.size(), 4u);
    // The redraw uses the same calls as a finished drive read.
    Lines expected = {"map clear()", "panel.fill 3"};
    const Lines draw = MapLines(DriveFilesLoadedCalls(tracks));
    expected.insert(expected.end(), draw.begin(), draw.end());
    EXPECT_EQ(rig.Take(), expected);
}

TEST_F(ControllerTest, MergeNeedsTwoValidTicks) {
    LoadTracks(3);
    const std::vector<Track> before = rig.controller->tracks();
    rig.Take();
    // An empty list and a single tick change nothing, and {0, 9} and {-1, 2} have only one valid
    // index each.
    for (const std::vector<int>& ticked : {std::vector<int>{}, std::vector<int>{1},
                                           std::vector<int>{0, 9}, std::vector<int>{-1, 2}}) {
        rig.controller->OnMergeConfirmed(ticked);
        EXPECT_EQ(rig.controller->tracks(), before);
    }
    // Refused merges journal nothing either.
    EXPECT_TRUE(rig.Take().empty());
}

TEST_F(ControllerTest, PanelEventsChangeTheTrackAndTheMap) {
    LoadTracks(3);
    rig.Take();
    rig.controller->OnTrackVisibilityChanged(1, false);
    rig.controller->OnTrackFocused(2);
    rig.controller->OnTrackUsageEdited(0, "일반업무용");
    rig.controller->OnTrackPurposeEdited(2, "거래처 방문");
    // Visibility and focus reach the map, while the usage and purpose edits only change the track.
    EXPECT_EQ(rig.Take(), (Lines{"map showRawPath('1','0')", "map setBounds('2')"}));
    EXPECT_EQ(rig.controller->tracks()[1].selected, 0);
    EXPECT_EQ(rig.controller->tracks()[0].usage, "일반업무용");
    EXPECT_EQ(rig.controller->tracks()[2].purpose, "거래처 방문");
    rig.controller->OnTrackVisibilityChanged(1, true);
    EXPECT_EQ(rig.controller->tracks()[1].selected, 1);

    // Rows that are not tracks change nothing.
    const std::vector<Track> before = rig.controller->tracks();
    rig.Take();
    // -1, one past the end, and far past the end.
    for (int index : {-1, 3, 1000}) {
        rig.controller->OnTrackVisibilityChanged(index, false);
        rig.controller->OnTrackFocused(index);
        rig.controller->OnTrackUsageEdited(index, "x");
        rig.controller->OnTrackPurposeEdited(index, "y");
    }
    EXPECT_TRUE(rig.Take().empty());
    EXPECT_EQ(rig.controller->tracks(), before);
}

TEST_F(ControllerTest, LoadingALogFileDrawsItsTracksNumberedAfterTheLoadedOnes) {
    LoadTracks(2);
    EXPECT_EQ(rig.controller->settings().trackCutTime, 3600);
    rig.Take();
    LoadTracks(1, MessageAnswer::No);
    const Lines journal = rig.Take();
    ASSERT_EQ(rig.controller->tracks().size(), 3u);
    // The question, the wait window, the drawing of only the new track numbered after the two
    // loaded ones, then the panel fill of all three and the wait window's end.
    Lines expected = {kConfirmClearMessage,
                      "wait.text 로그 파일을 추출중입니다.\n잠시만 기다려주세요.", "wait.center",
                      "wait.show"};
    const Lines draw = MapLines(FileLoadedCalls({rig.controller->tracks()[2]}, 2));
    expected.insert(expected.end(), draw.begin(), draw.end());
    expected.push_back("panel.fill 3");
    expected.push_back("wait.hide");
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FilesLoaded);
}

TEST_F(ControllerTest, LoadingReplacesTheSettingsWithTheFilesHead) {
    std::ofstream(rig.scratch.File("Setting.ini")) << "[]\r\nTRACK_CUT_TIME=600\r\n";
    rig.Create();
    ASSERT_EQ(rig.controller->settings().trackCutTime, 600);
    LoadTracks(1);
    // The loaded file's header replaces the 600 read from the settings file.
    EXPECT_EQ(rig.controller->settings().trackCutTime, 3600);
}

TEST_F(ControllerTest, FileThatCannotBeOpenedIsReported) {
    rig.controller->LoadFile(rig.scratch.File("missing"), LoadFilter::LogFile);
    // The LogFile filter appends ".dat" to a name without an extension, and the path is recorded
    // before the read fails.
    EXPECT_EQ(rig.controller->lastFilePath(), rig.scratch.File("missing.dat"));
    Settle();
    EXPECT_EQ(rig.Take(),
              (Lines{Message(kCannotOpenLogText, kLoadLogCaption, MessageIcon::Exclamation)}));
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FileFailed);
}

TEST_F(ControllerTest, GpxFilterLoadsOneTrackWithItsAddresses) {
    std::ofstream(rig.scratch.File("drive.gpx"))
        << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg>\n"
           "<trkpt lat=\"37.5\" lon=\"127.0\"><time>2024-05-01T00:00:00Z</time></trkpt>\n"
           "<trkpt lat=\"37.6\" lon=\"127.1\"><time>2024-05-01T00:10:00Z</time></trkpt>\n"
           "</trkseg></trk></gpx>\n";
    // The Gpx filter appends ".gpx" in the same way.
    rig.controller->LoadFile(rig.scratch.File("drive"), LoadFilter::Gpx);
    Settle();
    ASSERT_EQ(rig.controller->tracks().size(), 1u);
    EXPECT_EQ(rig.controller->tracks()[0].points.size(), 2u);
    EXPECT_EQ(rig.controller->tracks()[0].endAddress, TableAddresses::Text(37.6, 127.1));
    EXPECT_TRUE(Contains(rig.journal, "map showRawPath('0','1')"));
    // The wait window is closed after the load.
    EXPECT_FALSE(rig.ui.waitShown);
}

TEST_F(ControllerTest, AllFilesFilterAfterYesLeavesNoTracksAndLoadsNothing) {
    LoadTracks(2);
    rig.Take();
    rig.ui.answers = {MessageAnswer::Yes};
    // After Yes, the AllFiles filter loads nothing even though the file exists.
    rig.controller->LoadFile(rig.scratch.File("tracks0.dat"), LoadFilter::AllFiles);
    Settle();
    EXPECT_TRUE(rig.controller->tracks().empty());
    EXPECT_EQ(rig.Take(), (Lines{kConfirmClearMessage, "panel.clear", "map clear()"}));
}

TEST_F(ControllerTest, LoadCommandUsesTheOpenDialogsFilters) {
    // Index 1 of the three open filters is the GPX one, and it decides how the file is read.
    rig.ui.fileChoice = FileChoice{rig.scratch.File("a.gpx"), 1};
    rig.controller->LoadLogFileCommand();
    ASSERT_EQ(rig.ui.openFilters.size(), 3u);
    EXPECT_EQ(rig.ui.openFilters[1].pattern, "*.gpx");
    EXPECT_EQ(rig.controller->lastFilePath(), rig.scratch.File("a.gpx"));
    rig.ui.fileChoice.reset();
    rig.Take();
    // With no file chosen, only the dialog is journaled.
    rig.controller->LoadLogFileCommand();
    EXPECT_EQ(rig.Take(), (Lines{"dialog.open"}));
}

struct SaveCase {
    const char* name;
    MessageAnswer selectedOnly;
    int filter;
    const char* chosen;
    const char* written;  // nullptr: nothing written
    Lines journalTail;
};

class SaveTest : public ControllerTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, AsksSavesAndTells) {
    const SaveCase& c = GetParam();
    LoadTracks(2);
    // Track 0 is unticked before every save.
    rig.controller->OnTrackVisibilityChanged(0, false);
    rig.Take();
    rig.ui.answers = {c.selectedOnly};
    rig.ui.fileChoice = FileChoice{rig.scratch.File(c.chosen), c.filter};
    rig.controller->SaveLogFileCommand();
    // The first question asks whether to save only the selected tracks, with Cancel as a third
    // answer.
    Lines expected = {Message(kSaveSelectedQuestionText, kApplicationName, MessageIcon::None,
                              MessageButtons::YesNoCancel)};
    expected.insert(expected.end(), c.journalTail.begin(), c.journalTail.end());
    EXPECT_EQ(rig.Take(), expected);
    if (c.written != nullptr) {
        EXPECT_TRUE(std::filesystem::exists(rig.scratch.File(c.written)));
        EXPECT_EQ(rig.controller->lastFilePath(), rig.scratch.File(c.written));
    } else {
        // When nothing is written, the chosen name itself must not exist.
        EXPECT_FALSE(std::filesystem::exists(rig.scratch.File(c.chosen)));
    }
}

// Filter 0 adds ".dat" and filter 1 ".csv", filter 2 keeps a name that already has an extension,
// and filter 3 writes nothing; Cancel ends before the dialog.
INSTANTIATE_TEST_SUITE_P(
    Save, SaveTest,
    ::testing::Values(
        SaveCase{"CancelStopsBeforeTheDialog", MessageAnswer::Cancel, 0, "out", nullptr, {}},
        SaveCase{"LogFile",
                 MessageAnswer::No,
                 0,
                 "out",
                 "out.dat",
                 {"dialog.save", Message(kSaveDoneText, kSaveLogCaption, MessageIcon::None)}},
        SaveCase{"FileListCsv",
                 MessageAnswer::Yes,
                 1,
                 "list",
                 "list.csv",
                 {"dialog.save", Message("파일리스트 저장을 완료하였습니다", "파일리스트 저장하기",
                                         MessageIcon::None)}},
        SaveCase{"PathCsvKeepsAnExtensionInTheName",
                 MessageAnswer::No,
                 2,
                 "path.csv.txt",
                 "path.csv.txt",
                 {"dialog.save", Message("경로추출 파일 저장을 완료하였습니다",
                                         "경로추출 파일 저장하기", MessageIcon::None)}},
        SaveCase{"AllFilesWritesNothing", MessageAnswer::No, 3, "any", nullptr, {"dialog.save"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ControllerTest, SelectedOnlySaveLeavesUntickedTracksOut) {
    LoadTracks(3);
    rig.controller->OnTrackVisibilityChanged(1, false);
    // Saving with selectedOnly true leaves out the unticked track, so reloading gives T0 and T2.
    ASSERT_TRUE(rig.controller->SaveTracks(rig.scratch.File("sel"), SaveFormat::LogFile, true));
    rig.ui.answers = {MessageAnswer::Yes};
    rig.controller->LoadFile(rig.scratch.File("sel.dat"), LoadFilter::LogFile);
    Settle();
    ASSERT_EQ(rig.controller->tracks().size(), 2u);
    EXPECT_EQ(rig.controller->tracks()[1].name, "T2");
}

TEST_F(ControllerTest, SaveIntoAMissingFolderFails) {
    LoadTracks(1);
    rig.Take();
    // SaveTracks returns false and reports the failure itself.
    EXPECT_FALSE(rig.controller->SaveTracks(rig.scratch.File("no/such/dir/x.dat"),
                                            SaveFormat::LogFile, false));
    EXPECT_EQ(rig.Take(),
              (Lines{Message(kCannotSaveLogText, kSaveLogCaption, MessageIcon::Exclamation)}));
}

TEST_F(ControllerTest, SettingsDialogChoicesTakeEffect) {
    rig.ports.ports = {"COM3", "COM9"};
    // No form is queued, so the dialog is cancelled; it was still given the port list.
    rig.controller->SettingsCommand();
    EXPECT_EQ(rig.ui.settingsPorts, (Lines{"COM3", "COM9"}));
    EXPECT_TRUE(rig.controller->supervisor().autoFindPort());

    SettingsForm manual;
    manual.texts["TRACK_CUT_TIME"] = "120";
    manual.autoFindPort = false;
    manual.manualPort = "COM9";
    // A new address service: lookups from now on use it.
    manual.texts["GEOCODE_URL"] = "http://127.0.0.1:8081";
    manual.texts["GEOCODE_KEY"] = "other-key";
    rig.ui.settingsForm = manual;
    rig.controller->SettingsCommand();
    EXPECT_EQ(rig.addresses.serviceUrl, "http://127.0.0.1:8081");
    EXPECT_EQ(rig.addresses.serviceKey, "other-key");
    // The port list is read again for each dialog.
    EXPECT_EQ(rig.ui.settingsPorts, (Lines{"COM3", "COM9"}));  // a fresh list each time
    EXPECT_FALSE(rig.controller->supervisor().autoFindPort());
    EXPECT_EQ(rig.controller->supervisor().manualPort(), "COM9");
    EXPECT_EQ(rig.controller->settings().trackCutTime, 120);

    // The automatic option keeps the manual port as it was.
    SettingsChoice automatic;
    automatic.manualPort = "COM3";
    // A default SettingsChoice turns automatic search on and leaves the manual port at COM9, not
    // the COM3 it carries.
    rig.controller->ApplySettings(automatic);
    EXPECT_TRUE(rig.controller->supervisor().autoFindPort());
    EXPECT_EQ(rig.controller->supervisor().manualPort(), "COM9");
}

std::string FileText(const std::string& path) {
    // Read as bytes, so line ends and encoding are compared exactly.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// OK in the settings dialog: the controller writes the file (the record's
// values always, the others only when changed, every other line kept as it
// was, CP949) and the two profile values, and tells nobody when all went well.
TEST_F(ControllerTest, SettingsOkWritesTheFileAndTheProfile) {
    const std::string path = rig.scratch.File("Setting.ini");
    std::ofstream(path, std::ios::binary)
        << "; written by hand\r\n[]\r\nOIL_BILL=1500\r\nGEOCODE_KEY=kept\r\n"
           "TRACK_SPLIT=stop\r\n\r\n[OTHER]\r\nOIL_BILL=elsewhere\r\n";
    SettingsForm choice;
    choice.autoFindPort = false;
    choice.manualPort = "/dev/ttyUSB1";
    // The keys are spelled as the settings file spells them.
    choice.texts = {{"CAR_MILEAGE", "12.5"},  // the record's: written unchanged too
                    {"OIL_BILL", "1600"},
                    {"EMPOLYEE_NUM", "-"},
                    {"EMPOLYEE_NAME", "김철수"},
                    {"TRACK_CUT_TIME", "0"},
                    {"MAP_TILE_URL", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"},
                    {"GEOCODE_KEY", "kept"},
                    {"DEPARTMENT", "영업부"},
                    {"TRACK_SPLIT", "stop"},
                    {"AUTO_USAGE", "1"}};
    rig.ui.settingsForm = choice;
    rig.controller->SettingsCommand();
    // The dialog was shown the file's values.
    EXPECT_EQ(rig.ui.settingsShown.Text("OIL_BILL"), "1500");
    EXPECT_EQ(rig.ui.settingsShown.Text("GEOCODE_KEY"), "kept");
    EXPECT_EQ(rig.ui.settingsShown.Text("TRACK_SPLIT"), "stop");
    // CAR_MILEAGE is not in the file, so the dialog shows "0.0".
    EXPECT_EQ(rig.ui.settingsShown.Text("CAR_MILEAGE"), "0.0");

    EXPECT_EQ(rig.Take(), (Lines{"dialog.settings"}));
    // OIL_BILL changes in place, keys not yet in the file go to the end of the "[]" section before
    // its blank line, MAP_TILE_URL is not written, the Korean values are CP949 bytes, and the
    // other section stays as it was.
    EXPECT_EQ(FileText(path),
              "; written by hand\r\n[]\r\nOIL_BILL=1600\r\nGEOCODE_KEY=kept\r\n"
              "TRACK_SPLIT=stop\r\nCAR_MILEAGE=12.5\r\nEMPOLYEE_NUM=-\r\n"
              "EMPOLYEE_NAME=\xB1\xE8\xC3\xB6\xBC\xF6\r\nTRACK_CUT_TIME=0\r\n"
              "DEPARTMENT=\xBF\xB5\xBE\xF7\xBA\xCE\r\nAUTO_USAGE=1\r\n\r\n"
              "[OTHER]\r\nOIL_BILL=elsewhere\r\n");
    // Manual search is stored as "1".
    EXPECT_EQ(rig.profile.values,
              (std::map<std::string, std::string>{{"SETTINGS/AUTO_FINDING_COMPORT", "1"},
                                                  {"SETTINGS/MANUAL_COMPORT", "/dev/ttyUSB1"}}));

    // The automatic option keeps the port chosen in the list.
    choice.autoFindPort = true;
    choice.texts.clear();
    rig.ui.settingsForm = choice;
    rig.controller->SettingsCommand();
    // Automatic search is stored as "0", and the manual port keeps its last value.
    EXPECT_EQ(rig.profile.values["SETTINGS/AUTO_FINDING_COMPORT"], "0");
    EXPECT_EQ(rig.profile.values["SETTINGS/MANUAL_COMPORT"], "/dev/ttyUSB1");

    // Cancel writes nothing.
    const std::string before = FileText(path);
    rig.profile.values.clear();
    // A reset form cancels the dialog.
    rig.ui.settingsForm.reset();
    rig.controller->SettingsCommand();
    EXPECT_EQ(FileText(path), before);
    EXPECT_TRUE(rig.profile.values.empty());
}

// A settings file that cannot be written: the profile is still written, the
// user is told once with the file's path, and the settings hold until the
// program ends.
TEST_F(ControllerTest, SettingsThatCannotBeSavedAreSaidOnceAndStillApply) {
    // A plain file where a folder is expected makes the settings folder impossible to create.
    std::ofstream(rig.scratch.File("not-a-folder")) << "x";
    const std::string folder = rig.scratch.File("not-a-folder") + "/config";
    setenv("MOVRA_CONFIG_DIR", folder.c_str(), 1);
    SettingsForm choice;
    choice.texts = {{"CAR_MILEAGE", "0.0"}, {"TRACK_CUT_TIME", "600"}};
    rig.ui.settingsForm = choice;
    rig.controller->SettingsCommand();
    // Only the dialog and one warning that names the full path of the settings file.
    EXPECT_EQ(rig.Take(),
              (Lines{"dialog.settings",
                     MessageEntry(FormatMessage(kCannotSaveSettingsFormat, folder + "/Setting.ini"),
                                  kSettingsCaption, MessageIcon::Warning, MessageButtons::Ok)}));
    EXPECT_EQ(rig.profile.values["SETTINGS/AUTO_FINDING_COMPORT"], "0");
    // The profile and the new cut time apply anyway.
    EXPECT_EQ(rig.controller->settings().trackCutTime, 600);
}

TEST_F(ControllerTest, PrintShowsTheReportOfTheTracks) {
    LoadTracks(2);
    rig.Take();
    rig.controller->PrintCommand();
    // The report is given the two tracks.
    EXPECT_EQ(rig.Take(), (Lines{"report 2"}));
}

class DriveLoaderTest : public ControllerTest {
protected:
    void WriteGpx(const std::string& path, float lat) {
        // Two points five minutes apart, the second 0.1 degrees further north.
        std::ofstream(path) << "<gpx><trk><trkseg><trkpt lat=\"" << lat
                            << "\" lon=\"127\"><time>2024-05-01T00:00:00Z</time></trkpt>"
                               "<trkpt lat=\""
                            << lat + 0.1f
                            << "\" lon=\"127.1\"><time>2024-05-01T00:05:00Z</time></trkpt>"
                               "</trkseg></trk></gpx>";
    }

    // A logger drive found by the fallback of a search without serial ports:
    // a.gpx and c.gpx are good, b.gpx was cut after its first point, d.gpx
    // before any point, and e.gpx is no GPX at all.
    void FindDrive() {
        root_ = rig.scratch.File("E");
        std::filesystem::create_directories(root_ + "/track");
        WriteGpx(root_ + "/track/a.gpx", 37.0f);
        std::ofstream(root_ + "/track/b.gpx")
            << "<gpx><trk><trkseg><trkpt lat=\"38\" lon=\"128\"></trkpt><trkpt lat=\"38.1";
        WriteGpx(root_ + "/track/c.gpx", 36.0f);
        std::ofstream(root_ + "/track/d.gpx") << "<gpx><trk><trkseg><trkpt lat=\"39";
        std::ofstream(root_ + "/track/e.gpx") << "not xml";
        // With no serial ports, the search falls back to the listed drive roots once the clock has
        // advanced.
        rig.drives.roots = {root_};
        rig.controller->ReadLogCommand();
        rig.timers.Advance(300);
        ASSERT_EQ(rig.ui.shownDriveFiles.size(), 5u);
        rig.Take();
    }

    std::string root_;
};

TEST_F(DriveLoaderTest, ReadsTheChosenFilesWithAddresses) {
    FindDrive();
    // The tracks follow the order of the selection, so c.gpx comes first.
    rig.controller->OnSelectionMade(LogListMode::DriveFiles, {2, 0});
    EXPECT_EQ(rig.controller->driveFiles().size(), 2u);
    Settle();
    const std::vector<Track>& tracks = rig.controller->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_FLOAT_EQ(tracks[0].points[0].lat, 36.0f);  // in the order of the selection
    EXPECT_EQ(tracks[1].startAddress, TableAddresses::Text(37.0, 127.0));
    const Lines journal = rig.Take();
    // The read opens with the overall and address ranges and the progress display.
    EXPECT_EQ(Lines(journal.begin(), journal.begin() + 3),
              (Lines{"progress.overall.range 2", "progress.address.range 2", "progress.show"}));
    EXPECT_TRUE(Contains(journal, "progress.overall.pos 2"));
    EXPECT_TRUE(Contains(journal, "progress.address.pos 2"));
    EXPECT_TRUE(Contains(journal, "wait.show"));
    EXPECT_FALSE(rig.ui.waitShown);
    // At the end the displays close, the panel fills and the tracks are drawn.
    const Lines end = From(journal, "progress.hide");
    Lines expected = {"progress.hide", "wait.hide", "panel.fill 2"};
    const Lines draw = MapLines(DriveFilesLoadedCalls(tracks));
    expected.insert(expected.end(), draw.begin(), draw.end());
    EXPECT_EQ(end, expected);
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FilesLoaded);
    // Tracks read from a drive count as unsaved.
    EXPECT_TRUE(rig.controller->HasUnsavedChanges());  // read from a logger
}

// Good, damaged and unreadable files on one drive: every file is tried, what
// could be read is listed and drawn, and one message at the end names each
// file that could not be read in full.
TEST_F(DriveLoaderTest, EveryFileIsTriedAndTheOnesNotReadInFullAreNamedAtTheEnd) {
    FindDrive();
    rig.controller->OnSelectionMade(LogListMode::DriveFiles, {0, 1, 2, 3, 4});
    Settle();
    const std::vector<Track>& tracks = rig.controller->tracks();
    // a, b and c give tracks, b with its one complete point; d and e give none.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_FLOAT_EQ(tracks[0].points[0].lat, 37.0f);
    ASSERT_EQ(tracks[1].points.size(), 1u);
    EXPECT_FLOAT_EQ(tracks[1].points[0].lat, 38.0f);
    EXPECT_FLOAT_EQ(tracks[2].points[0].lat, 36.0f);
    ExpectOwnAddresses(tracks);
    const Lines journal = rig.Take();
    EXPECT_TRUE(Contains(journal, "progress.overall.pos 5"));
    EXPECT_TRUE(Contains(journal, "progress.address.pos 5"));
    Lines expected = {"progress.hide", "wait.hide", "panel.fill 3"};
    const Lines draw = MapLines(DriveFilesLoadedCalls(tracks));
    expected.insert(expected.end(), draw.begin(), draw.end());
    // One message with one line per file, in the order of the files.
    const std::string problems =
        root_ + "/track/b.gpx: 로그파일이 손상되어 트랙 포인트 1개만 불러왔습니다.\n" + root_ +
        "/track/d.gpx: 파일에 트랙 포인트가 없습니다\n" + root_ +
        "/track/e.gpx: 로그파일을 열 수 없습니다";
    expected.push_back(
        MessageEntry(problems, kLoadLogCaption, MessageIcon::Warning, MessageButtons::Ok));
    EXPECT_EQ(From(journal, "progress.hide"), expected);
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_FALSE(rig.ui.waitShown);
    EXPECT_FALSE(rig.controller->busy());
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FilesPartlyRead);
}

// Two reads of a logger drive overlap: the end of the first does not close
// the progress window the second still needs.
TEST_F(DriveLoaderTest, TheFirstOfTwoOverlappingDriveReadsLeavesTheProgressUp) {
    FindDrive();
    rig.controller->OnSelectionMade(LogListMode::DriveFiles, {0});
    // The first read's reports are still queued when the second read starts.
    rig.workers.RunOneJob();  // the first read is done; its reports wait in the queue
    rig.controller->ReadLogCommand();
    rig.timers.Advance(300);
    rig.controller->OnSelectionMade(LogListMode::DriveFiles, {2});
    ASSERT_EQ(rig.workers.PendingJobs(), 1u);
    // Running the first read's reports must leave the display up while the second read waits.
    while (rig.workers.RunOneReport()) {
    }
    EXPECT_TRUE(rig.controller->ReadingFromLogger());
    EXPECT_TRUE(rig.ui.progressShown);
    Settle();
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_EQ(rig.controller->tracks().size(), 2u);
}

// Nothing readable at all: the message, and a failed session.
TEST_F(DriveLoaderTest, ADriveOfUnreadableFilesFails) {
    FindDrive();
    rig.controller->OnSelectionMade(LogListMode::DriveFiles, {3, 4});
    Settle();
    EXPECT_TRUE(rig.controller->tracks().empty());
    EXPECT_EQ(rig.Take().back(),
              MessageEntry(root_ + "/track/d.gpx: 파일에 트랙 포인트가 없습니다\n" + root_ +
                               "/track/e.gpx: 로그파일을 열 수 없습니다",
                           kLoadLogCaption, MessageIcon::Warning, MessageButtons::Ok));
    // With no track at all the outcome is FileFailed, not FilesPartlyRead.
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FileFailed);
    EXPECT_FALSE(rig.ui.progressShown);
}

// A lookup still running when the user clears the tracks and loads a file
// lands nowhere: not on the loaded tracks, and the chain does not go on to
// replace their stored addresses.
TEST_F(DownloadTest, ALookupAnsweringAfterAClearAndALoadLeavesTheLoadedTracksAlone) {
    DownloadTwoTrips();
    ASSERT_EQ(rig.workers.PendingJobs(), 1u);  // the first track's lookup
    const std::string path = WriteTracksFile(2);
    rig.ui.answers = {MessageAnswer::Yes};
    rig.controller->LoadFile(path, LoadFilter::LogFile);
    EXPECT_FALSE(rig.ui.progressShown);  // clearing ended the lookups
    // The old lookup and the file read.
    ASSERT_EQ(rig.workers.PendingJobs(), 2u);
    // The file read runs first, out of the queue's order.
    rig.workers.RunJobAt(1);  // the file is read before the lookup answers
    while (rig.workers.RunOneReport()) {
    }
    ASSERT_EQ(rig.controller->tracks().size(), 2u);
    rig.Take();
    Settle();
    EXPECT_TRUE(rig.Take().empty());  // the late answer touches nothing
    const std::vector<Track>& tracks = rig.controller->tracks();
    EXPECT_EQ(tracks[0].startAddress, "start 0");
    EXPECT_EQ(tracks[0].endAddress, "end 0");
    EXPECT_EQ(tracks[1].startAddress, "start 1");
    EXPECT_EQ(tracks[1].endAddress, "end 1");
    // The late lookup was the only call, and the file's stored addresses stay.
    EXPECT_EQ(rig.addresses.calls, 1);
    EXPECT_FALSE(rig.controller->HasUnsavedChanges());
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_FALSE(rig.ui.waitShown);
}

struct MergeDuringLookupCase {
    const char* name;
    // Indices of the tracks ticked for the merge while the second track's lookup is pending.
    std::vector<int> merged;
};

class MergeDuringLookupTest : public ControllerTest,
                              public ::testing::WithParamInterface<MergeDuringLookupCase> {};

// A merge while addresses are looked up: every answer lands on the track it
// was asked for, or nowhere when that track was merged away; a merged track
// one of whose parts still waited is looked up itself.
TEST_P(MergeDuringLookupTest, EveryTrackEndsWithTheAddressesOfItsOwnEnds) {
    // Three trips far apart in time give three tracks.
    ListHistories({{Fix(1000, 37.1f, 127.1f), Fix(1060, 37.11f, 127.11f)},
                   {Fix(8000, 37.2f, 127.2f), Fix(8060, 37.21f, 127.21f)},
                   {Fix(15000, 37.3f, 127.3f), Fix(15060, 37.31f, 127.31f)}});
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0, 1, 2});
    SendRecords(0);
    SendRecords(1);
    SendRecords(2);
    ASSERT_EQ(rig.controller->tracks().size(), 3u);
    rig.workers.RunOneJob();
    rig.workers.RunOneReport();  // the first track has its addresses; the second is asked
    ASSERT_EQ(rig.workers.PendingJobs(), 1u);
    rig.controller->OnMergeConfirmed(GetParam().merged);
    ASSERT_EQ(rig.controller->tracks().size(), 2u);
    // The lookups are still running after the merge.
    EXPECT_TRUE(rig.ui.progressShown);
    Settle();
    ExpectOwnAddresses(rig.controller->tracks());
    EXPECT_FALSE(rig.ui.progressShown);
    EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::TracksReady);
    // The panel holds the two tracks left after the merge.
    EXPECT_EQ(rig.ui.panel.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Merges, MergeDuringLookupTest,
    ::testing::Values(MergeDuringLookupCase{"TheAnsweredTrackAndAWaitingOne", {0, 2}},
                      MergeDuringLookupCase{"TheAskedTrackAndAWaitingOne", {1, 2}},
                      MergeDuringLookupCase{"TheAnsweredTrackAndTheAskedOne", {0, 1}}),
    [](const auto& param) { return std::string(param.param.name); });

// Yes in the next log file list clears the tracks; the lookup that was still
// running for them must not close the new download's progress window.
TEST_F(ControllerTest, AnAbandonedLookupLeavesTheNextDownloadsProgressAlone) {
    ListHistories({{Fix(1000, 37.5f, 127.0f), Fix(1060, 37.6f, 127.1f)}});
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    SendRecords(0);
    ASSERT_EQ(rig.workers.PendingJobs(), 1u);
    // A second list while the old lookup is still pending; Yes then clears the tracks.
    ListHistories({{Fix(9000, 35.1f, 129.0f), Fix(9060, 35.2f, 129.1f)}});
    rig.ui.answers = {MessageAnswer::Yes};
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    ASSERT_TRUE(rig.ui.progressShown);
    rig.Take();
    Settle();  // the old lookup answers while the download runs
    EXPECT_TRUE(rig.Take().empty());
    EXPECT_TRUE(rig.ui.progressShown);
    SendRecords(0);
    Settle();
    // Only the new download's track remains, with its own addresses.
    ASSERT_EQ(rig.controller->tracks().size(), 1u);
    ExpectOwnAddresses(rig.controller->tracks());
    EXPECT_FALSE(rig.ui.progressShown);
}

// Whatever became of the file, a load that showed the wait window closes it,
// and what could be read is kept.
TEST_F(ControllerTest, EveryFileLoadClosesItsWaitWindowAndKeepsWhatWasRead) {
    const std::string dat = WriteTracksFile(2);
    std::string datBytes;
    {
        std::ifstream in(dat, std::ios::binary);
        datBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // One damaged file: its filter, the message expected last, the number of tracks kept and the
    // outcome.
    struct Case {
        const char* name;
        std::string contents;
        LoadFilter filter;
        const char* message;
        std::size_t tracks;
        SessionOutcome outcome;
    };
    // A file that is not XML, a file whose root is open but which has no complete point, one
    // complete point, and a .dat file that loses its last eight bytes and keeps one track.
    const std::vector<Case> cases = {
        {"not XML", "lat,lon\n37.5,127.0\n", LoadFilter::Gpx, kCannotOpenLogText, 0,
         SessionOutcome::FileFailed},
        {"no complete point", "<gpx><trk><trkseg><trkpt lat=\"37.5\" lon=\"127", LoadFilter::Gpx,
         "파일에 트랙 포인트가 없습니다", 0, SessionOutcome::FileFailed},
        {"GPX cut after one point",
         "<gpx><trk><trkseg><trkpt lat=\"37.5\" lon=\"127\"/><trkpt lat=\"37.6\" lon=\"12",
         LoadFilter::Gpx, "로그파일이 손상되어 트랙 포인트 1개만 불러왔습니다.", 1,
         SessionOutcome::FilesPartlyRead},
        {".dat cut inside its second track", datBytes.substr(0, datBytes.size() - 8),
         LoadFilter::LogFile, "로그파일이 손상되어 트랙 1개만 불러왔습니다.", 1,
         SessionOutcome::FilesPartlyRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller per case, so tracks from an earlier case do not count.
        rig.Create();
        const std::string path =
            rig.scratch.File(std::string("case.") + (c.filter == LoadFilter::Gpx ? "gpx" : "dat"));
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.contents;
        }
        rig.controller->LoadFile(path, c.filter);
        Settle();
        const Lines journal = rig.Take();
        EXPECT_TRUE(Contains(journal, "wait.show"));
        EXPECT_FALSE(rig.ui.waitShown);
        EXPECT_EQ(journal.back(), Message(c.message, kLoadLogCaption, MessageIcon::Exclamation));
        EXPECT_EQ(rig.controller->tracks().size(), c.tracks);
        EXPECT_EQ(rig.observer.outcomes.back(), c.outcome);
        // Tracks kept from a damaged file are as loaded, so nothing is unsaved.
        EXPECT_FALSE(rig.controller->HasUnsavedChanges());  // loaded as the file is
    }
}

// Through the load command, a logger file cut at any tag boundary or inside a
// number: its complete points are loaded, the user hears what happened, and
// the wait window closes.
TEST_F(ControllerTest, ALoggerFileCutAnywhereLoadsItsCompletePointsAndSaysSo) {
    const std::string full =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
        "<trkpt lat=\"37.5\" lon=\"127.0\"><ele>1.5</ele></trkpt>\n"
        "<trkpt lat=\"37.6\" lon=\"127.1\"/>\n</trkseg></trk></gpx>\n";
    // ends[k] is the offset just past point k's end; rootOpen is just past the '>' of the gpx
    // start tag, and complete is just past "</gpx>".
    const std::size_t ends[] = {full.find("</trkpt>") + 8, full.find("127.1\"/>") + 8};
    const std::size_t rootOpen = full.find('>', full.find("<gpx")) + 1;
    const std::size_t complete = full.find("</gpx>") + 6;
    std::vector<std::size_t> cuts;
    // Cuts before every '<' and after every '>'.
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (full[i] == '<') {
            cuts.push_back(i);
        } else if (full[i] == '>') {
            cuts.push_back(i + 1);
        }
    }
    for (const char* number : {"37.5", "1.5<", "127.1"}) {
        // Two characters into each of three numbers, a cut inside a value.
        cuts.push_back(full.find(number) + 2);
    }
    const std::string path = rig.scratch.File("cut.gpx");
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        rig.Create();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << full.substr(0, cut);
        }
        rig.controller->LoadFile(path, LoadFilter::Gpx);
        Settle();
        // Counts the points whose end lies at or before the cut, so a cut inside "127.1" keeps 1.
        const std::size_t kept = (ends[0] <= cut ? 1u : 0u) + (ends[1] <= cut ? 1u : 0u);
        const Lines journal = rig.Take();
        EXPECT_FALSE(rig.ui.waitShown);
        if (cut >= complete) {
            EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FilesLoaded);
        } else if (kept > 0) {
            EXPECT_EQ(journal.back(), Message(("로그파일이 손상되어 트랙 포인트 " +
                                               std::to_string(kept) + "개만 불러왔습니다.")
                                                  .c_str(),
                                              kLoadLogCaption, MessageIcon::Exclamation));
            EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FilesPartlyRead);
        } else {
            // A cut before the root element opens makes the file unreadable; a later one gives a
            // readable file without points.
            EXPECT_EQ(journal.back(), Message(cut >= rootOpen ? "파일에 트랙 포인트가 없습니다"
                                                              : kCannotOpenLogText,
                                              kLoadLogCaption, MessageIcon::Exclamation));
            EXPECT_EQ(rig.observer.outcomes.back(), SessionOutcome::FileFailed);
        }
        ASSERT_EQ(rig.controller->tracks().size(), kept > 0 ? 1u : 0u);
        if (kept > 0) {
            EXPECT_EQ(rig.controller->tracks()[0].points.size(), kept);
            EXPECT_EQ(
                rig.controller->tracks()[0].endAddress,
                kept == 1 ? TableAddresses::Text(37.5, 127.0) : TableAddresses::Text(37.6, 127.1));
        }
    }
}

// Tracks differ from what was last saved or loaded: that is what closing the
// window asks about. Ticks and colours are not kept in a file and do not count.
TEST_F(ControllerTest, UnsavedChangesAreTracksThatDifferFromTheLastSaveOrLoad) {
    auto unsaved = [this] { return rig.controller->HasUnsavedChanges(); };
    EXPECT_FALSE(unsaved());
    LoadTracks(2);
    EXPECT_FALSE(unsaved());
    rig.controller->OnTrackVisibilityChanged(0, false);
    // A tick does not count as a change.
    EXPECT_FALSE(unsaved());
    rig.controller->OnTrackPurposeEdited(1, "고객 방문");
    EXPECT_TRUE(unsaved());
    rig.controller->OnTrackPurposeEdited(1, "");
    // The comparison is with the content last saved or loaded, so undoing an edit clears the
    // change.
    EXPECT_FALSE(unsaved());  // back as it was
    rig.controller->OnTrackUsageEdited(0, "출퇴근용");
    EXPECT_TRUE(unsaved());
    // A file without the unticked track, and a CSV, leave work unsaved.
    ASSERT_TRUE(rig.controller->SaveTracks(rig.scratch.File("some"), SaveFormat::LogFile, true));
    // A selected-only file and a CSV are not full saves.
    EXPECT_TRUE(unsaved());
    ASSERT_TRUE(rig.controller->SaveTracks(rig.scratch.File("path"), SaveFormat::PathCsv, false));
    EXPECT_TRUE(unsaved());
    ASSERT_TRUE(rig.controller->SaveTracks(rig.scratch.File("all"), SaveFormat::LogFile, false));
    EXPECT_FALSE(unsaved());
    // Tracks loaded beside saved ones are as saved; beside changed ones the
    // change stays unsaved.
    LoadTracks(1, MessageAnswer::No);
    // After a full save, loading beside the saved tracks stays clean; after the merge, a load
    // beside the changed tracks stays unsaved.
    EXPECT_FALSE(unsaved());
    rig.controller->OnMergeConfirmed({0, 1});
    EXPECT_TRUE(unsaved());
    LoadTracks(1, MessageAnswer::No);
    EXPECT_TRUE(unsaved());
    ASSERT_TRUE(rig.controller->SaveTracks(rig.scratch.File("all"), SaveFormat::LogFile, false));
    EXPECT_FALSE(unsaved());
    // Tracks from a logger are unsaved from the moment they are made.
    ListHistories({{Fix(1000, 37.5f, 127.0f), Fix(1060, 37.6f, 127.1f)}});
    rig.ui.answers = {MessageAnswer::No};
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    SendRecords(0);
    // Unsaved already before the lookups run.
    EXPECT_TRUE(unsaved());
    Settle();
    EXPECT_TRUE(unsaved());
    // Clearing leaves nothing to lose.
    rig.ui.answers = {MessageAnswer::Yes};
    // Clearing with Yes leaves nothing to lose.
    rig.controller->LoadFile(rig.scratch.File("none"), LoadFilter::AllFiles);
    EXPECT_FALSE(unsaved());
}

TEST_F(ControllerTest, WorkerReportsAfterTheControllerIsGoneDoNothing) {
    LoadTracks(1);
    ListHistories({{Fix(1000, 37.5f, 127.0f), Fix(1060, 37.6f, 127.1f)}});
    rig.ui.answers = {MessageAnswer::No};
    rig.controller->OnSelectionMade(LogListMode::DeviceHistories, {0});
    SendRecords(0);
    rig.controller->LoadFile(rig.scratch.File("tracks0.dat"), LoadFilter::LogFile);
    rig.controller->DecodeMemoryImage(std::vector<std::uint8_t>(70000, 0xFF),
                                      *FindLoggerModel("ZI-770"));
    // At least a lookup, the file read and the decode are queued.
    ASSERT_GE(rig.workers.PendingJobs(), 3u);
    rig.workers.RunOneJob();
    // Destroyed with one job done and the rest still queued: later jobs and reports must journal
    // nothing, and the link's listener is cleared.
    rig.controller.reset();
    rig.Take();
    Settle();
    EXPECT_TRUE(rig.journal.empty());
    EXPECT_EQ(rig.link.listener, nullptr);
}

TEST(ThreadWorkerRunnerTest, ReportsReachTheUiQueueInOrder) {
    std::mutex mutex;
    std::vector<UiTask> queue;
    std::vector<int> seen;
    {
        // Jobs post from worker threads, so the queue is filled under the mutex.
        ThreadWorkerRunner runner([&](UiTask task) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(task));
        });
        for (int job = 0; job < 3; ++job) {
            // Each job posts 50 tasks that encode job*100+i; since i < 100, the job and the index
            // are recovered below.
            runner.Run([job, &seen](const PostToUi& post) {
                for (int i = 0; i < 50; ++i) {
                    post([job, i, &seen] { seen.push_back(job * 100 + i); });
                }
            });
        }
    }  // joins every job
    // The tasks run on the test thread, so seen needs no lock.
    for (UiTask& task : queue) {
        task();
    }
    ASSERT_EQ(seen.size(), 150u);
    for (int job = 0; job < 3; ++job) {
        std::vector<int> mine;
        for (int v : seen) {
            if (v / 100 == job) {
                mine.push_back(v % 100);
            }
        }
        // Jobs may interleave, but each job's tasks keep their order.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        EXPECT_EQ(mine.size(), 50u);
    }
}

TEST(DriveRootsTest, ReadsTheColonSeparatedFolders) {
    unsetenv("MOVRA_DRIVE_ROOTS");
    // Unset gives no value, unlike an empty variable, which gives an empty list.
    EXPECT_FALSE(DriveRootsFromEnvironment().has_value());
    setenv("MOVRA_DRIVE_ROOTS", "/media/a::/mnt/b:", 1);
    // Empty entries, between two colons or after a trailing one, are dropped.
    EXPECT_EQ(DriveRootsFromEnvironment(), (std::vector<std::string>{"/media/a", "/mnt/b"}));
    setenv("MOVRA_DRIVE_ROOTS", "", 1);
    EXPECT_EQ(DriveRootsFromEnvironment(), std::vector<std::string>{});
    unsetenv("MOVRA_DRIVE_ROOTS");
}

}  // namespace
}  // namespace movra::testing
