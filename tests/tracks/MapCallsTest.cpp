/*
 * Checks the exact call texts produced to draw tracks on the map view, and the darkening of track
 * colours. Each drawing emits one polyline call per track with that track's point calls, then
 * marker calls, update(), and one visibility call per track. The variants differ only in track
 * numbering, markers and a leading clear(). DrawingSequence yields the same calls one at a time
 * from its own copy of the data.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "tracks/MapCalls.h"

namespace movra {
namespace {

Track MakeTrack(std::uint32_t color, std::vector<TrackPoint> points) {
    Track t;
    t.color = color;
    t.points = std::move(points);
    return t;
}

// Three tracks as the controller holds them; track 2 has two points.
class MapDrawingTest : public ::testing::Test {
protected:
    // Colours are stored as 0xBBGGRR with red in the low byte, so 0x563412 is drawn as '#123456';
    // each point literal gives 0 for the first TrackPoint field, then lat and lon.
    std::vector<Track> tracks = {
        MakeTrack(0x563412, {{0, 37.5f, 127.0f}}),
        MakeTrack(0x000000, {}),
        MakeTrack(0xFEFEFE, {{0, 37.25f, 127.25f}, {0, 37.75f, 127.5f}}),
    };
    std::vector<TrackPoint> markers = {{0, 37.5f, 127.1f}, {0, 36.0f, 128.0f}};
};

TEST_F(MapDrawingTest, AfterTheAddressLookupEveryTrackFromZeroWithMarkers) {
    // Tracks are numbered by their index, and markers are numbered from 0. Coordinates print with
    // nine decimals of the float's exact value, so 127.1f prints as 127.099998474. 0xFEFEFE is
    // written unchanged, not passed through ReadableTrackColor.
    const std::vector<std::string> expected = {
        "addLogPolyLine('#123456')",
        "pushRawPos('0','37.500000000','127.000000000')",
        "addLogPolyLine('#000000')",  // a track without points still gets its polyline
        "addLogPolyLine('#FEFEFE')",
        "pushRawPos('2','37.250000000','127.250000000')",
        "pushRawPos('2','37.750000000','127.500000000')",
        "pushPOI('0','37.500000000','127.099998474')",
        "pushPOI('1','36.000000000','128.000000000')",
        "update()",
        "showRawPath('0','1')",
        "showRawPath('1','1')",
        "showRawPath('2','1')",
    };
    EXPECT_EQ(AddressLookupDoneCalls(tracks, markers), expected);
}

// The map view sends a big drawing in pieces while the tracks may change: the
// sequence goes on from its own copy, where it stopped.
TEST_F(MapDrawingTest, ADrawingMadeInPiecesKeepsTheTracksAsTheyWere) {
    const std::vector<std::string> whole = AddressLookupDoneCalls(tracks, markers);
    // The sequence's size is its total call count, taken before any call is made.
    DrawingSequence drawing = AddressLookupDoneDrawing(tracks, markers);
    EXPECT_EQ(drawing.size(), whole.size());
    std::vector<std::string> made(3);
    for (std::string& call : made) {
        ASSERT_TRUE(drawing.Next(call));
    }
    tracks[2].points.clear();
    tracks.clear();
    markers[1].lat = 1.0f;
    std::vector<std::string> rest = drawing.Rest();
    made.insert(made.end(), rest.begin(), rest.end());
    EXPECT_EQ(made, whole);
    // Once the sequence is used up, Next returns false and leaves its argument untouched, and Rest
    // gives nothing more.
    std::string call = "unchanged";
    EXPECT_FALSE(drawing.Next(call));
    EXPECT_TRUE(drawing.Rest().empty());
}

TEST_F(MapDrawingTest, DriveFilesAndMergeRedrawWithoutMarkersTheMergeClearingFirst) {
    const std::vector<std::string> drawn = DriveFilesLoadedCalls(tracks);
    // Three polylines, three point calls, one update() and three visibility calls; no marker calls
    // and no clear().
    EXPECT_EQ(drawn.size(), 3u + 3u + 1u + 3u);
    EXPECT_EQ(drawn.front(), "addLogPolyLine('#123456')");
    for (const std::string& call : drawn) {
        EXPECT_EQ(call.find("pushPOI"), std::string::npos);
        EXPECT_NE(call, "clear()");
    }

    // The merge redraw must be clear() followed by exactly the drive-files drawing.
    std::vector<std::string> merged = TracksMergedCalls(tracks);
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(merged.front(), "clear()");
    merged.erase(merged.begin());
    EXPECT_EQ(merged, drawn);
}

TEST_F(MapDrawingTest, AFileLoadNumbersItsTracksFromTheTracksAlreadyShown) {
    const std::vector<std::string> expected = {
        "addLogPolyLine('#123456')", "pushRawPos('3','37.500000000','127.000000000')",
        "addLogPolyLine('#000000')", "update()",
        "showRawPath('3','1')",      "showRawPath('4','1')",
    };
    // With 3 tracks already shown, the loaded tracks are numbered 3 and 4 in both the point and
    // the visibility calls.
    EXPECT_EQ(FileLoadedCalls({tracks[0], tracks[1]}, 3), expected);
    // With no tracks, only update() is sent.
    EXPECT_EQ(FileLoadedCalls({}, 3), std::vector<std::string>{"update()"});
}

TEST(MapCallTextTest, TicksFocusAndPositionsAreFormattedExactly) {
    EXPECT_EQ(TrackVisibilityCall(2, false), "showRawPath('2','0')");
    EXPECT_EQ(TrackVisibilityCall(2, true), "showRawPath('2','1')");
    EXPECT_EQ(TrackFocusCall(5), "setBounds('5')");
    // The widest texts a float can give must come out whole.
    EXPECT_EQ(PushRawPosCall(2147483647, FLT_MAX, -FLT_MAX),
              "pushRawPos('2147483647','340282346638528859811704183484516925440.000000000',"
              "'-340282346638528859811704183484516925440.000000000')");
    // -0.0f keeps its minus sign, and 1e-10f rounds to zero at nine decimals.
    EXPECT_EQ(PushPoiCall(-1, -0.0f, 1e-10f), "pushPOI('-1','-0.000000000','0.000000000')");
}

TEST(MapCallsTest, TrackColoursAreDarkenedUntilReadable) {
    const struct {
        // White 0xFFFFFF drops to 150 in each channel, and for 0x00FEFE red and green both become
        // 0xA9 = 169, giving a luma of 0.886 × 169 ≈ 149.7.
        std::uint32_t color;
        std::uint32_t shown;
    } cases[] = {
        {0x000000, 0x000000},  // dark colours stay as they are
        {0x3C8C1E, 0x3C8C1E},
        {0xFFFFFF, 0x969696},  // white becomes mid grey (lightness 150)
        {0x00FEFE, 0x00A9A9},  // yellow keeps its hue, darker
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadableTrackColor(c.color), c.shown) << std::hex << c.color;
    }
    // Steps of 0x010203 sample about 254 colours across the 24-bit range, and none may come out
    // with a luma above kMostTrackLightness plus 0.6 for rounding.
    for (std::uint32_t color = 0; color < 0x1000000; color += 0x010203) {
        const std::uint32_t shown = ReadableTrackColor(color);
        const double r = shown & 0xFF, g = (shown >> 8) & 0xFF, b = (shown >> 16) & 0xFF;
        ASSERT_LE(0.299 * r + 0.587 * g + 0.114 * b, kMostTrackLightness + 0.6) << color;
    }
}

}  // namespace
}  // namespace movra
