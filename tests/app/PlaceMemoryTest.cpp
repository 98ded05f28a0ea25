// Usage and purpose remembered by place: which tracks a remembered pair
// matches (both directions, the 100 m radius), the newest pair winning,
// forgetting, and the memory file: written whole, read back, and a damaged one
// ignored and written anew.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/PlaceMemory.h"
#include "tracks/Geodesy.h"

namespace movra {
namespace {

// A latitude and longitude in single precision, the same float fields the tracks below are built
// from, so distances are measured on exactly the coordinates the memory sees.
struct Place {
    float lat = 0.0f;
    float lon = 0.0f;
};

// Converts both places from geographic WGS84 into the UTM-K grid and measures the distance there.
// The 99 m and 101 m cases below are placed with this measure, so they fall on either side of 100
// m by it.
double Metres(Place a, Place b) {
    CoordinateConverter grid;
    grid.SetSource(CoordinateConverter::kWgs84, CoordinateConverter::kGeographic);
    grid.SetTarget(CoordinateConverter::kWgs84, CoordinateConverter::kUtmK);
    return GridDistance(grid, a.lon, a.lat, b.lon, b.lat);
}

// The first place (in single precision) at least `metres` north of `from`.
Place North(Place from, double metres) {
    // Steps the latitude one float at a time toward 90 until the distance is reached. Near
    // latitude 37.5 one float step is 2^-18 degrees, about 0.42 m, so the result overshoots by
    // under half a metre: 99 m stays below 100 and 101 m stays above.
    Place p = from;
    while (Metres(from, p) < metres) {
        p.lat = std::nextafter(p.lat, 90.0f);
    }
    return p;
}

// Fixed places several kilometres apart, far beyond the 100 m radius, so none can match for
// another.
const Place kHome{37.5665f, 126.9780f};
const Place kOffice{37.4979f, 127.0276f};
const Place kShop{37.5512f, 127.0196f};

// The middle point is the same in every track, so two tracks differ only in their first and last
// points. Times run 0, 60 and 120.
Track Drive(Place from, Place to, const char* usage = "", const char* purpose = "") {
    Track track;
    track.points = {TrackPoint{0, from.lat, from.lon}, TrackPoint{60, 37.53f, 127.0f},
                    TrackPoint{120, to.lat, to.lon}};
    track.usage = usage;
    track.purpose = purpose;
    return track;
}

std::string Found(const PlaceMemory& memory, const Track& track) {
    const PlacePair* pair = memory.Find(track);
    return pair == nullptr ? "<none>" : pair->usage + "/" + pair->purpose;
}

TEST(PlaceMemoryTest, APairMatchesItsPlacesEitherWayWithinTheRadius) {
    PlaceMemory memory;
    ASSERT_TRUE(memory.Remember(Drive(kHome, kOffice, "출퇴근용", "출근")));
    // Checks that North really gave at least 99 m, so a failing case points at the radius and not
    // at the stepping.
    ASSERT_GE(Metres(kHome, North(kHome, 99.0)), 99.0);
    // "only the start" shares just one end with the pair, Home to Home matches only one of its
    // places, and a track with no points has no ends at all.
    const struct {
        const char* what;
        Track track;
        const char* found;
    } cases[] = {
        {"the same way", Drive(kHome, kOffice), "출퇴근용/출근"},
        {"the other way", Drive(kOffice, kHome), "출퇴근용/출근"},
        {"start 99 m off", Drive(North(kHome, 99.0), kOffice), "출퇴근용/출근"},
        {"end 99 m off, the other way", Drive(kOffice, North(kHome, 99.0)), "출퇴근용/출근"},
        {"start 101 m off", Drive(North(kHome, 101.0), kOffice), "<none>"},
        {"end 101 m off", Drive(kHome, North(kOffice, 101.0)), "<none>"},
        {"only the start", Drive(kHome, kShop), "<none>"},
        {"both ends at one of the places", Drive(kHome, kHome), "<none>"},
        {"no points", Track{}, "<none>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Found(memory, c.track), c.found) << c.what;
    }
}

TEST(PlaceMemoryTest, TheNewestPairWinsAndSamePlacesAreReplaced) {
    PlaceMemory memory;
    memory.Remember(Drive(kHome, kOffice, "출퇴근용", "출근"));
    memory.Remember(Drive(kHome, kShop, "일반업무용", "납품"));
    // The way back, labelled later, replaces the pair at the same places.
    memory.Remember(Drive(kOffice, kHome, "출퇴근용", "퇴근"));
    // The way back to the same two places replaced the Home–Office pair instead of adding a third.
    ASSERT_EQ(memory.pairs().size(), 2u);
    EXPECT_EQ(Found(memory, Drive(kHome, kOffice)), "출퇴근용/퇴근");
    EXPECT_EQ(Found(memory, Drive(kHome, kShop)), "일반업무용/납품");

    // Two pairs 150 m apart: a trip halfway between matches both, the newer wins.
    const Place near = North(kShop, 150.0);
    // 150 m from the shop is outside the radius, so this counts as a new place and a third pair is
    // added.
    memory.Remember(Drive(kHome, near, "출퇴근용", "새 매장"));
    ASSERT_EQ(memory.pairs().size(), 3u);
    // 75 m north of the shop lies within 100 m of both the shop and the new place, so both pairs
    // match and the newer one is returned.
    EXPECT_EQ(Found(memory, Drive(kHome, North(kShop, 75.0))), "출퇴근용/새 매장");
    // Remembering Home–Shop again replaces that pair and makes it the newest, so it now wins the
    // same halfway trip.
    memory.Remember(Drive(kHome, kShop, "일반업무용", "납품 2"));
    EXPECT_EQ(Found(memory, Drive(kHome, North(kShop, 75.0))), "일반업무용/납품 2");

    Track labelled = Drive(kShop, kHome);
    // Apply copies the matching pair's usage and purpose into the track and returns true, here for
    // a trip driven the other way.
    EXPECT_TRUE(memory.Apply(labelled));
    EXPECT_EQ(labelled.usage, "일반업무용");
    EXPECT_EQ(labelled.purpose, "납품 2");
    Track other = Drive(kOffice, kShop, "x", "y");
    // No pair joins the office and the shop, so Apply returns false and leaves the track's own
    // labels untouched.
    EXPECT_FALSE(memory.Apply(other));
    EXPECT_EQ(other.usage, "x");
}

TEST(PlaceMemoryTest, ClearingBothForgetsThePlaces) {
    PlaceMemory memory;
    memory.Remember(Drive(kHome, kOffice, "출퇴근용", ""));
    // A track with no points gives no places, so Remember returns false.
    EXPECT_FALSE(memory.Remember(Track{}));
    // Remembering the same places with both labels empty removes the pair and returns true.
    EXPECT_TRUE(memory.Remember(Drive(kOffice, kHome, "", "")));
    EXPECT_TRUE(memory.pairs().empty());
    // Nothing is left to forget, so the same call now returns false.
    EXPECT_FALSE(memory.Remember(Drive(kOffice, kHome, "", "")));
}

// Each test gets a fresh folder from mkdtemp, which fills in the XXXXXX of the pattern in place;
// the memory file's path is built inside it. The destructor passes an error_code so that removing
// the folder cannot throw.
class PlaceMemoryFileTest : public ::testing::Test {
protected:
    PlaceMemoryFileTest() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "movra-places-XXXXXX").string();
        dir_ = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
        path_ = dir_ + "/" + std::string(kPlaceMemoryFileName);
    }
    ~PlaceMemoryFileTest() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Write(const std::string& bytes) {
        // Binary mode with truncation puts exactly the given bytes on disk, with no line-end
        // translation.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        // Reads the whole file as raw bytes; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
    std::string path_;
};

TEST_F(PlaceMemoryFileTest, TheFileHoldsThePairsAsWritten) {
    PlaceMemory memory;
    // A missing file is not an error: Load returns true with an empty memory.
    EXPECT_TRUE(memory.Load(path_));  // no file yet: an empty memory
    EXPECT_TRUE(memory.pairs().empty());
    // The purpose holds a comma, quotes, a tab, a backslash, CR and LF, so it exercises every
    // escape the file format uses.
    memory.Remember(Drive(kHome, kOffice, "출퇴근용", "본사, \"A동\"\t출근\\2층\r\n점심"));
    memory.Remember(Drive(kHome, kShop, "", "납품"));
    ASSERT_TRUE(memory.Save(path_));
    const std::string bytes = Read();
    EXPECT_EQ(bytes.substr(0, kPlaceMemoryHeader.size() + 1),
              std::string(kPlaceMemoryHeader) + "\n");
    // On disk the fields are tab-separated. Tab, backslash, CR and LF are written as \t, \\, \r
    // and \n, while quotes and the comma stay as they are, and each pair ends in a newline.
    EXPECT_NE(bytes.find("\t출퇴근용\t본사, \"A동\"\\t출근\\\\2층\\r\\n점심\n"), std::string::npos)
        << bytes;

    PlaceMemory again;
    ASSERT_TRUE(again.Load(path_));
    ASSERT_EQ(again.pairs().size(), 2u);
    // Pairs come back in the order they were saved, and the purpose comes back exactly, with every
    // escape undone.
    EXPECT_EQ(again.pairs()[0].purpose, "본사, \"A동\"\t출근\\2층\r\n점심");
    EXPECT_NEAR(again.pairs()[0].startLat, kHome.lat, 1e-6);
    EXPECT_NEAR(again.pairs()[1].endLon, kShop.lon, 1e-6);
    // The reloaded Home–Shop pair still matches a trip driven the other way.
    EXPECT_EQ(Found(again, Drive(kShop, kHome)), "/납품");
}

TEST_F(PlaceMemoryFileTest, ADamagedFileIsIgnoredAndWrittenAnewOnTheNextSave) {
    const std::string header = std::string(kPlaceMemoryHeader) + "\n";
    // One pair as six tab-separated fields: four coordinates, then usage and purpose.
    const std::string good = "37.5\t127.0\t37.6\t127.1\t출퇴근용\t출근\n";
    // The nan and exponent cases show that a coordinate must be a plain decimal. "too large" is
    // kMaxPlaceMemoryBytes newlines after the header, so it is over the limit by the header's
    // length.
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"empty", ""},
        {"another header", "MovraViewer usage places 2\n" + good},
        {"a field short", header + "37.5\t127.0\t37.6\t127.1\t출퇴근용\n"},
        {"a field too many", header + "37.5\t127.0\t37.6\t127.1\ta\tb\tc\n"},
        {"a latitude beyond 90", header + "90.5\t127.0\t37.6\t127.1\ta\tb\n"},
        {"a longitude that is no number", header + "37.5\t12x\t37.6\t127.1\ta\tb\n"},
        {"not a number", header + "nan\t127.0\t37.6\t127.1\ta\tb\n"},
        {"an exponent", header + "3.75e1\t127.0\t37.6\t127.1\ta\tb\n"},
        {"an unknown escape", header + "37.5\t127.0\t37.6\t127.1\ta\\q\tb\n"},
        {"a backslash at the end", header + "37.5\t127.0\t37.6\t127.1\ta\tb\\\n"},
        {"binary", header + std::string("\0\xFF\x01", 3)},
        {"too large", header + std::string(kMaxPlaceMemoryBytes, '\n')},
    };
    // For each damaged input, parsing must fail with a message. Loading that file fails, empties
    // the memory and leaves the file untouched, and the next Save writes a fresh file that parses
    // to one pair.
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(ParsePlaceMemory(c.bytes, &error));
        EXPECT_FALSE(error.empty());
        Write(c.bytes);
        PlaceMemory memory;
        // This pair is remembered before Load, to show that a failed Load drops what the memory
        // already held.
        memory.Remember(Drive(kHome, kOffice, "stale", ""));
        EXPECT_FALSE(memory.Load(path_));
        EXPECT_TRUE(memory.pairs().empty());
        EXPECT_EQ(Read(), c.bytes);  // left alone until the memory is saved
        memory.Remember(Drive(kHome, kOffice, "출퇴근용", ""));
        ASSERT_TRUE(memory.Save(path_));
        const auto parsed = ParsePlaceMemory(Read());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->size(), 1u);
    }
    // What the program writes, with CR LF line ends and blank lines, reads.
    EXPECT_TRUE(ParsePlaceMemory(header + good));
    // CR LF line ends and blank lines are accepted, as the comment above says.
    EXPECT_TRUE(ParsePlaceMemory("MovraViewer usage places 1\r\n\r\n" + good + "\n"));
    // A header with no lines after it parses to zero pairs.
    EXPECT_EQ(ParsePlaceMemory(header)->size(), 0u);

    std::filesystem::create_directories(dir_ + "/folder");
    PlaceMemory memory;
    // A folder at the path makes both Load and Save fail.
    EXPECT_FALSE(memory.Load(dir_ + "/folder"));
    EXPECT_FALSE(memory.Save(dir_ + "/folder"));
}

}  // namespace
}  // namespace movra
