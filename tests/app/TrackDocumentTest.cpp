// The document on its own: identities that follow a track wherever it moves,
// and the rule that says whether closing now would lose work.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/TrackDocument.h"

namespace movra {
namespace {

// Builds a track of two points one minute apart, starting at `time`, so tracks built with
// different times differ in their points.
Track Trip(const std::string& name, std::int32_t time) {
    Track track;
    track.name = name;
    track.distance = "1.000 KM";
    track.duration = "00시간 01분 00초";
    track.points = {{time, 37.5f, 127.0f, 0, 0, 0}, {time + 60, 37.6f, 127.1f, 0, 0, 0}};
    // Ticked; SetTicked(…, false) later shows up as 0 here.
    track.selected = 1;
    return track;
}

TEST(TrackDocumentTest, IdentitiesStayWithTheirTracksThroughMergesAndClears) {
    TrackDocument document;
    document.tracks() = {Trip("a", 0), Trip("b", 100), Trip("c", 200)};
    // Tracks assigned straight into tracks() have no identity until this call; IdAt is only
    // meaningful after it.
    document.IdentifyNewTracks();
    const std::uint64_t a = document.IdAt(0), b = document.IdAt(1), c = document.IdAt(2);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);

    // The indices may come in any order; the gone identities still come back in track order, a
    // before c.
    const std::optional<TrackDocument::Merged> merged = document.Merge({2, 0});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->goneIds, (std::vector<std::uint64_t>{a, c}));
    ASSERT_EQ(document.tracks().size(), 2u);
    EXPECT_EQ(document.IndexOf(b), 0);
    // The merged track is placed after the one left untouched, taking a fresh identity of its own.
    EXPECT_EQ(document.IndexOf(merged->mergedId), 1);
    EXPECT_EQ(document.IndexOf(a), -1);
    EXPECT_EQ(document.IndexOf(c), -1);
    // A merge that cannot be made changes nothing.
    EXPECT_FALSE(document.Merge({0, 0}));
    EXPECT_EQ(document.IndexOf(b), 0);

    document.Clear();
    document.tracks().push_back(Trip("d", 300));
    document.IdentifyNewTracks();
    // A new track never takes an identity a cleared one had.
    EXPECT_EQ(document.IndexOf(b), -1);
    EXPECT_EQ(document.IndexOf(merged->mergedId), -1);
    EXPECT_EQ(document.IndexOf(document.IdAt(0)), 0);
}

TEST(TrackDocumentTest, PanelEditsReachOnlyTracksThatExist) {
    TrackDocument document;
    document.tracks() = {Trip("a", 0)};
    EXPECT_TRUE(document.SetUsage(0, "출퇴근용"));
    EXPECT_TRUE(document.SetPurpose(0, "거래처"));
    EXPECT_TRUE(document.SetTicked(0, false));
    // Indices past the end and below zero are both refused, and nothing is written.
    EXPECT_FALSE(document.SetUsage(1, "x"));
    EXPECT_FALSE(document.SetPurpose(-1, "x"));
    EXPECT_FALSE(document.SetTicked(5, true));
    EXPECT_EQ(document.tracks()[0].usage, "출퇴근용");
    EXPECT_EQ(document.tracks()[0].purpose, "거래처");
    EXPECT_EQ(document.tracks()[0].selected, 0);
}

// One row of the unsaved-work rule: a change applied to freshly loaded tracks, whether a logger
// read is still under way, and the answer expected.
struct UnsavedCase {
    const char* name;
    std::function<void(TrackDocument&)> step;
    bool stillReading;
    bool unsaved;
};

class UnsavedWorkTest : public ::testing::TestWithParam<UnsavedCase> {};

// Each case starts from two tracks as loaded from a file.
TEST_P(UnsavedWorkTest, AsTabled) {
    TrackDocument document;
    // AppendLoaded makes these two tracks the saved state, so an untouched document has nothing to
    // lose.
    document.AppendLoaded({Trip("a", 0), Trip("b", 100)});
    GetParam().step(document);
    // The same document answers differently by stillReading alone: a read in progress counts as
    // work unless the document is empty.
    EXPECT_EQ(document.HasUnsavedWork(GetParam().stillReading), GetParam().unsaved);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, UnsavedWorkTest,
    ::testing::Values(
        UnsavedCase{"AsLoaded", [](TrackDocument&) {}, false, false},
        UnsavedCase{"ALoggerReadStillGoingIn", [](TrackDocument&) {}, true, true},
        UnsavedCase{"NothingToLoseWhileReading", [](TrackDocument& d) { d.Clear(); }, true, false},
        UnsavedCase{"AUsageEdit", [](TrackDocument& d) { d.SetUsage(0, "출퇴근용"); }, false, true},
        UnsavedCase{"AnEditUndone",
                    [](TrackDocument& d) {
                        // Setting a value and putting it back leaves nothing unsaved, so the rule
                        // compares the tracks' contents, not whether a setter ran.
                        d.SetPurpose(1, "x");
                        d.SetPurpose(1, "");
                    },
                    false, false},
        // The tick and the colour are not kept in a file.
        UnsavedCase{"ATickAndAColour",
                    [](TrackDocument& d) {
                        d.SetTicked(0, false);
                        d.tracks()[1].color = 0x123456;
                    },
                    false, false},
        UnsavedCase{"AMerge",
                    [](TrackDocument& d) {
                        // A merge changes what the file would hold, so it counts even with no
                        // label edited.
                        d.Merge({0, 1});
                    },
                    false, true},
        UnsavedCase{"AnAddressLookedUp",
                    [](TrackDocument& d) { d.tracks()[0].startAddress = "서울"; }, false, true},
        UnsavedCase{"AnotherFileAppended",
                    [](TrackDocument& d) { d.AppendLoaded({Trip("c", 200)}); }, false, false},
        UnsavedCase{"AFileAppendedToChangedWork",
                    [](TrackDocument& d) {
                        // Appending a file after an edit does not reset the saved state; the
                        // earlier edit is still unsaved.
                        d.SetUsage(0, "일반업무용");
                        d.AppendLoaded({Trip("c", 200)});
                    },
                    false, true},
        UnsavedCase{"SavedWhole",
                    [](TrackDocument& d) {
                        d.SetUsage(0, "일반업무용");
                        d.Saved(false);
                    },
                    false, false},
        UnsavedCase{"SavedTickedOnlyWithOneUnticked",
                    [](TrackDocument& d) {
                        d.SetUsage(0, "일반업무용");
                        d.SetTicked(1, false);
                        // A save of ticked tracks only leaves the unticked one out of the file, so
                        // its edits still count as unsaved.
                        d.Saved(true);
                    },
                    false, true},
        UnsavedCase{"SavedTickedOnlyWithEveryTrackTicked",
                    [](TrackDocument& d) {
                        d.SetUsage(0, "일반업무용");
                        // With every track ticked, a ticked-only save writes them all and clears
                        // the rule.
                        d.Saved(true);
                    },
                    false, false},
        UnsavedCase{"APointMoved",
                    [](TrackDocument& d) { d.tracks()[1].points[0].lat = 37.50001f; }, false,
                    true}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace movra
