/*
 * Tests MergeTracks, which joins selected tracks of a list in place, and the text helpers it
 * relies on. The merged track takes its start texts, name, colour and tick from the first index
 * selected. It takes its end texts from the last selected index, and its points are joined in
 * selection order. Its distance and duration are the sums of the parsed texts, written back by
 * MergedDurationText. The merged track is appended after the tracks left unmerged, which keep
 * their order. A selection it refuses leaves the list untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/Merge.h"

namespace movra {
namespace {

// Four tracks as the panel shows them; every text names its track so that a
// text taken from the wrong track shows.
class MergeTest : public ::testing::Test {
protected:
    // Four tracks whose durations and distances are chosen so that sums cross a day, carry minutes
    // and add to exact kilometre texts.
    MergeTest() {
        const char* durations[] = {"00시간 10분 00초", "23시간 00분 00초", "00시간 20분 00초",
                                   "02시간 01분 01초"};
        const char* distances[] = {"1.000 KM", "12.345 KM", "3.000 KM", "0.656 KM"};
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            Track t;
            t.name = "Track" + n;
            t.usage = "usage" + n;
            t.purpose = "purpose" + n;
            t.duration = durations[i];
            t.distance = distances[i];
            t.startTime = "start" + n;
            t.endTime = "end" + n;
            t.startPosition = "startPos" + n;
            t.endPosition = "endPos" + n;
            t.startAddress = "startAddr" + n;
            t.endAddress = "endAddr" + n;
            // Colours are 0x010101, 0x020202, 0x030303 and 0x040404, so a colour taken from the
            // wrong track shows.
            t.color = 0x10101u * static_cast<unsigned>(i + 1);
            // Ticks alternate 0, 1, 0, 1.
            t.selected = i % 2;
            for (int k = 0; k <= i; ++k) {
                // Track i holds i+1 points; the first field is i*100+k, so each point names its
                // track and position.
                t.points.push_back(
                    {i * 100 + k, 37.0f + static_cast<float>(i), 127.0f + static_cast<float>(k)});
            }
            tracks.push_back(t);
        }
    }

    std::vector<Track> tracks;
};

TEST_F(MergeTest, TracksOneAndThreeOfFour) {
    const std::vector<Track> before = tracks;
    ASSERT_TRUE(MergeTracks(tracks, {1, 3}));

    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0], before[0]);
    EXPECT_EQ(tracks[1], before[2]);

    const Track& m = tracks[2];
    // The merged track keeps the first selected name with " (1)" appended.
    EXPECT_EQ(m.name, "Track1 (1)");
    EXPECT_EQ(m.usage, "usage1");
    EXPECT_EQ(m.purpose, "purpose1");
    EXPECT_EQ(m.startTime, "start1");
    EXPECT_EQ(m.startPosition, "startPos1");
    EXPECT_EQ(m.startAddress, "startAddr1");
    EXPECT_EQ(m.endTime, "end3");
    EXPECT_EQ(m.endPosition, "endPos3");
    EXPECT_EQ(m.endAddress, "endAddr3");
    // Colour and tick come from the first selected track, not the last.
    EXPECT_EQ(m.color, before[1].color);
    EXPECT_EQ(m.selected, before[1].selected);
    std::vector<TrackPoint> points = before[1].points;
    points.insert(points.end(), before[3].points.begin(), before[3].points.end());
    EXPECT_EQ(m.points, points);
    // 12.345 + 0.656 = 13.001 km, printed with three decimals.
    EXPECT_EQ(m.distance, "13.001 KM");
    // 82800 + 7261 = 90061 seconds, which is one day (86400) and 3661 seconds.
    EXPECT_EQ(m.duration, "1일 01시간 01분 01초");  // 23:00:00 + 02:01:01
}

TEST_F(MergeTest, PointsFollowTheSelectionOrder) {
    const std::vector<Track> before = tracks;
    ASSERT_TRUE(MergeTracks(tracks, {2, 0, 3}));
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0], before[1]);
    const Track& m = tracks[1];
    EXPECT_EQ(m.name, "Track2 (1)");
    EXPECT_EQ(m.endAddress, "endAddr3");
    // 3 + 1 + 4 points, in the order 2, 0, 3 as selected, not in list order.
    ASSERT_EQ(m.points.size(), 3u + 1u + 4u);
    EXPECT_EQ(m.points[0], before[2].points[0]);
    EXPECT_EQ(m.points[3], before[0].points[0]);
    EXPECT_EQ(m.points[4], before[3].points[0]);
    // 1200 + 600 + 7261 = 9061 seconds, which is 2 hours, 31 minutes and 1 second; it stays under
    // a day, so there is no day count.
    EXPECT_EQ(m.duration, "02시간 31분 01초");
}

TEST_F(MergeTest, AMergedTrackMergesAgainWithItsDayCount) {
    ASSERT_TRUE(MergeTracks(tracks, {1, 3}));  // 0, 2, "Track1 (1)" of 1일 01시간 01분 01초
    // Merges the merged track (index 2) with Track0, so its day-count duration has to be read
    // back.
    ASSERT_TRUE(MergeTracks(tracks, {2, 0}));
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Track2");
    EXPECT_EQ(tracks[1].name, "Track1 (1) (1)");
    // 90061 + 600 = 90661 seconds, one day (86400) and 4261 seconds, which is 1 hour, 11 minutes
    // and 1 second.
    EXPECT_EQ(tracks[1].duration, "1일 01시간 11분 01초");
    EXPECT_EQ(tracks[1].distance, "14.001 KM");
    EXPECT_EQ(tracks[1].endAddress, "endAddr0");
}

TEST_F(MergeTest, RefusesASelectionItCannotMergeAndChangesNothing) {
    const std::vector<Track> before = tracks;
    // Empty, a single track, an index past the end, a negative index, and a duplicate index, alone
    // or among three.
    const std::vector<std::vector<int>> selections = {{}, {1}, {1, 4}, {-1, 2}, {2, 2}, {0, 1, 0}};
    for (const auto& selection : selections) {
        EXPECT_FALSE(MergeTracks(tracks, selection)) << ::testing::PrintToString(selection);
        // Each refused selection must leave every track, field and point unchanged.
        EXPECT_EQ(tracks, before);
    }
}

TEST(MergeTextsTest, DurationTextsReadWithAndWithoutDays) {
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"01시간 01분 01초", 3661},
        {"1일 01시간 01분 01초", 90061},
        {"2일 00시간 00분 00초", 172800},
        {"100시간 00분 00초", 360000},  // three digits of hours count in full
        {"01시간 xx분", 3600},          // reading stops at the first field that does not match
        {"-", 0},
        {"", 0},
    };
    // For example, "1일 01시간 01분 01초" is 86400 + 3600 + 60 + 1 = 90061 seconds.
    for (const auto& c : cases) {
        EXPECT_EQ(DurationSeconds(c.text), c.seconds) << c.text;
    }
}

TEST(MergeTextsTest, MergedDurationsGetADayCountFromOneDayOn) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {90061, "1일 01시간 01분 01초"}, {3661, "01시간 01분 01초"},
        {86400, "1일 00시간 00분 00초"}, {86399, "23시간 59분 59초"},
        {0, "00시간 00분 00초"},         {200000, "2일 07시간 33분 20초"},
    };
    // 200000 seconds is 2 days (172800) and 27200 seconds, which is 7 hours (25200), 33 minutes
    // (1980) and 20 seconds.
    for (const auto& c : cases) {
        EXPECT_EQ(MergedDurationText(c.seconds), c.text) << c.seconds;
    }
}

TEST(MergeTextsTest, DistanceTextsReadAsKilometres) {
    // The leading number is read after any spaces and the rest of the text is ignored, and a text
    // with no number reads as 0.
    EXPECT_EQ(DistanceKilometres("12.345 KM"), 12.345);
    EXPECT_EQ(DistanceKilometres(" 2.5 KM"), 2.5);
    EXPECT_EQ(DistanceKilometres("7 KM KM"), 7.0);
    EXPECT_EQ(DistanceKilometres("KM"), 0.0);
    EXPECT_EQ(DistanceKilometres(""), 0.0);
}

}  // namespace
}  // namespace movra
