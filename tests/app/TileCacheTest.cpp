/*
 * Tests the on-disk tile cache and the helpers around it: parsing z/x/y into a key, filling a tile
 * server's address template, naming a source by a fixed-length id, telling pictures by their
 * signature, and turning the megabyte setting into a byte limit. TileCache is built on a folder
 * and a byte limit; Put stores a picture under source/z/x/y and Get reads it back, and both move a
 * tile to the recently seen end. Eviction drops the tile seen longest ago until the bytes fit, and
 * a new cache on the same folder finds the tiles already there and trims them to its own limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/TileCache.h"
#include "tests/support/FileTestSupport.h"

namespace movra {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

// A PNG signature and `size` bytes in all: what the cache takes for a tile.
std::string Png(std::size_t size, char fill = 'p') {
    // Eight signature bytes; the length is given explicitly because the string holds characters a
    // plain C string would not carry whole.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    // A size under eight still keeps the whole signature; from eight up the result is exactly
    // `size` bytes, so Png(3000) counts as 3000 bytes against a limit.
    bytes.resize(std::max<std::size_t>(size, bytes.size()), fill);
    return bytes;
}

// Bytes of every tile file on disk (what the folder really holds).
std::uint64_t BytesOnDisk(const fs::path& folder) {
    // Sums what is really on disk, so the tests can check the cache's own Size against it rather
    // than trusting it.
    std::uint64_t total = 0;
    std::error_code ec;
    // The error_code form means a folder that does not exist yet gives 0 instead of throwing, and
    // the walk stops at the first error.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; ++it) {
        if (it->is_regular_file()) {
            total += it->file_size();
        }
    }
    return total;
}

// One source id shared by the cache tests; tiles from any other template land in a folder of their
// own.
const std::string kSource = TileSourceId("https://tile.example/{z}/{x}/{y}.png");

TEST(TileKeyTest, OnlyWholeNumbersInsideTheZoomsGridAreTiles) {
    struct Case {
        const char* z;
        const char* x;
        const char* y;
        bool valid;
    };
    // Zoom z has 2^z columns and rows, so zoom 19 allows 0 to 524287 and zoom 20 is refused
    // outright; every spelling but the plain decimal one is rejected, so each tile has exactly one
    // key.
    const Case cases[] = {
        {"0", "0", "0", true},
        {"1", "1", "1", true},
        {"19", "524287", "524287", true},
        {"12", "3490", "1584", true},
        {"20", "0", "0", false},  // deeper than the map goes
        {"1", "2", "0", false},   // outside the grid of zoom 1
        {"3", "0", "8", false},
        {"-1", "0", "0", false},
        {"+1", "0", "0", false},
        {"01", "0", "0", false},  // one spelling per number
        {"1", "00", "0", false},
        {"", "0", "0", false},
        {"1", "0", "", false},
        {"1a", "0", "0", false},
        {"1", " 0", "0", false},
        {"1", "0.0", "0", false},
        {"1", "..", "0", false},
        {"1", "%2e", "0", false},
        {"4294967297", "0", "0", false},  // would wrap round in 32 bits
        {"19", "99999999999999999999", "0", false},
    };
    for (const Case& c : cases) {
        const std::optional<TileKey> key = ParseTileKey(c.z, c.x, c.y);
        EXPECT_EQ(key.has_value(), c.valid) << c.z << "/" << c.x << "/" << c.y;
    }
    // A valid key keeps the numbers themselves, so the tile at 12/3490/1584 compares equal to a
    // key built from integers.
    EXPECT_EQ(ParseTileKey("12", "3490", "1584"), (TileKey{12, 3490, 1584}));
}

TEST(TileKeyTest, TheTileServersAddressFollowsItsTemplate) {
    const TileKey key{12, 3490, 1584};
    EXPECT_EQ(TileSourceUrl("https://tile.openstreetmap.org/{z}/{x}/{y}.png", key),
              "https://tile.openstreetmap.org/12/3490/1584.png");
    EXPECT_EQ(TileSourceUrl("https://{s}.tile.example/{z}/{x}/{y}{r}.png", key),
              "https://b.tile.example/12/3490/1584.png");  // (3490 + 1584) % 3 = 1
    EXPECT_EQ(TileSourceUrl("http://127.0.0.1:8080/tms/{z}/{x}/{-y}.jpg", key),
              "http://127.0.0.1:8080/tms/12/3490/2511.jpg");
    EXPECT_EQ(TileSourceId("https://a/{z}/{x}/{y}"), TileSourceId("https://a/{z}/{x}/{y}"));
    EXPECT_NE(TileSourceId("https://a/{z}/{x}/{y}"), TileSourceId("https://b/{z}/{x}/{y}"));
    // Even an empty template gets an id of the same 16-character length, which keeps folder names
    // under the cache uniform.
    EXPECT_EQ(TileSourceId("").size(), 16u);
}

TEST(TileKeyTest, PicturesAreKnownByTheirSignature) {
    EXPECT_EQ(TileImageType(Png(100)), "image/png");
    EXPECT_EQ(TileImageType(std::string("\xff\xd8\xff\xe0 jfif", 9)), "image/jpeg");
    EXPECT_EQ(TileImageType(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), "image/webp");
    // A server's error page served with a 200 must not be taken for a tile, so anything without a
    // known signature yields the empty type.
    EXPECT_EQ(TileImageType("<html>Too many requests</html>"), "");
    EXPECT_EQ(TileImageType(""), "");
    // A signature cut short is no match.
    EXPECT_EQ(TileImageType("\x89PN"), "");
}

TEST(TileKeyTest, TheLimitSettingIsInMegabytes) {
    constexpr std::uint64_t kMb = 1024 * 1024;
    // Empty, negative, non-numeric and overflowing settings all fall back to 500 MB; only a clean
    // 0 turns the cache off.
    EXPECT_EQ(TileCacheLimitFromSetting(""), 500 * kMb);
    EXPECT_EQ(TileCacheLimitFromSetting("0"), 0u);
    EXPECT_EQ(TileCacheLimitFromSetting("20"), 20 * kMb);
    EXPECT_EQ(TileCacheLimitFromSetting(" 7 "), 7 * kMb);
    EXPECT_EQ(TileCacheLimitFromSetting("-5"), 500 * kMb);
    EXPECT_EQ(TileCacheLimitFromSetting("lots"), 500 * kMb);
    EXPECT_EQ(TileCacheLimitFromSetting("99999999999999999999999"), 500 * kMb);
    // A huge but readable number is held at 1024 × 1024 MB rather than falling back to the
    // default.
    EXPECT_EQ(TileCacheLimitFromSetting("9999999999"), 1024 * 1024 * kMb);
}

TEST(TileCacheTest, AStoredTileIsReadBackAndOnlyPicturesAreStored) {
    ScratchDir dir;
    TileCache cache(dir.path() / "tiles", 1024 * 1024);
    const TileKey key{5, 27, 12};
    EXPECT_FALSE(cache.Get(kSource, key));
    const std::string tile = Png(2000);
    ASSERT_TRUE(cache.Put(kSource, key, tile));
    EXPECT_EQ(cache.Get(kSource, key), tile);
    // The file has no extension and sits under the source id, then zoom, then column, with the row
    // as the file name.
    EXPECT_EQ(cache.PathOf(kSource, key), dir.path() / "tiles" / kSource / "5" / "27" / "12");

    EXPECT_FALSE(cache.Put(kSource, {5, 1, 1}, "<html>error</html>"));
    EXPECT_FALSE(cache.Put(kSource, {5, 1, 2}, Png(kMaxTileBytes + 1)));
    EXPECT_FALSE(cache.Put("../../etc", {5, 1, 3}, Png(100)));  // not a source name
    EXPECT_FALSE(cache.Get("../../etc", key));
    EXPECT_FALSE(cache.Get(kSource, {5, 1, 1}));
    // Only the one accepted tile counts; each refused Put left nothing behind.
    EXPECT_EQ(cache.Size(), tile.size());

    // Another tile server's tiles are kept apart.
    const std::string other = TileSourceId("https://other.example/{z}/{x}/{y}.png");
    EXPECT_FALSE(cache.Get(other, key));
}

// With a 10000-byte limit, three 3000-byte tiles fit (9000) and a fourth would make 12000, so one
// must go each time.
TEST(TileCacheTest, TheFolderNeverGrowsPastItsLimitAndTheTileSeenLongestAgoGoesFirst) {
    ScratchDir dir;
    const fs::path folder = dir.path() / "tiles";
    TileCache cache(folder, 10000);
    for (int x = 0; x < 3; ++x) {
        ASSERT_TRUE(cache.Put(kSource, {3, x, 0}, Png(3000)));
    }
    // Tile 0 is looked at again: tile 1 is now the one seen longest ago.
    ASSERT_TRUE(cache.Get(kSource, {3, 0, 0}));
    // Oldest first after the Get: 1, 2, 0. Put 3 drops 1; the Get of 0 below makes it 2, 3, 0;
    // puts 4 to 7 then drop 2, 3, 0 and 4 in turn, leaving 5, 6 and 7.
    for (int x = 3; x < 8; ++x) {
        ASSERT_TRUE(cache.Put(kSource, {3, x, 0}, Png(3000)));
        EXPECT_LE(BytesOnDisk(folder), 10000u) << "after tile " << x;
        EXPECT_EQ(cache.Size(), BytesOnDisk(folder));
        if (x == 3) {
            EXPECT_TRUE(cache.Get(kSource, {3, 0, 0}));
            EXPECT_FALSE(cache.Get(kSource, {3, 1, 0}));
        }
    }
    EXPECT_TRUE(cache.Get(kSource, {3, 7, 0}));
    EXPECT_TRUE(cache.Get(kSource, {3, 6, 0}));
    EXPECT_FALSE(cache.Get(kSource, {3, 2, 0}));

    // A tile larger than the whole limit is not stored, and evicts nothing.
    EXPECT_FALSE(cache.Put(kSource, {3, 0, 1}, Png(10001)));
    EXPECT_TRUE(cache.Get(kSource, {3, 7, 0}));
}

TEST(TileCacheTest, ANewStartFindsTheTilesAndKeepsToASmallerLimit) {
    ScratchDir dir;
    const fs::path folder = dir.path() / "tiles";
    {
        // The first cache goes out of scope before the next opens, so its files are on disk for
        // the restart to find.
        TileCache first(folder, 100000);
        for (int x = 0; x < 6; ++x) {
            ASSERT_TRUE(first.Put(kSource, {4, x, 3}, Png(4000, char('a' + x))));
        }
    }
    TileCache again(folder, 100000);
    EXPECT_EQ(again.Get(kSource, {4, 2, 3}), Png(4000, 'c'));
    // The restart counts the tiles found on disk: six of 4000 bytes each.
    EXPECT_EQ(again.Size(), 6u * 4000u);

    // Room for only two 4000-byte tiles: of the six, the tile read just above and the last one
    // written are the two seen most recently.
    TileCache smaller(folder, 10000);
    EXPECT_LE(smaller.Size(), 10000u);
    EXPECT_LE(BytesOnDisk(folder), 10000u);
    EXPECT_TRUE(smaller.Get(kSource, {4, 2, 3}));  // the one read last stays
    EXPECT_TRUE(smaller.Get(kSource, {4, 5, 3}));
}

TEST(TileCacheTest, OnlyPlainTileFilesInTheFolderAreServed) {
    ScratchDir dir;
    const fs::path folder = dir.path() / "tiles";
    TileCache cache(folder, 100000);
    // This Put also creates the zoom and column folders, so the link and the stray file below can
    // be placed next to it.
    ASSERT_TRUE(cache.Put(kSource, {2, 1, 1}, Png(500)));
    // A link planted where a tile would be, pointing out of the folder.
    const std::string secret = dir.File("secret.png");
    WriteBytes(secret, Png(300, 's'));
    fs::create_symlink(secret, cache.PathOf(kSource, {2, 1, 2}));
    // A link is refused even though its target holds a valid picture.
    EXPECT_FALSE(cache.Get(kSource, {2, 1, 2}));
    // A file that is no picture (a write cut short elsewhere) is dropped.
    WriteBytes(cache.PathOf(kSource, {2, 1, 3}).string(), "half");
    EXPECT_FALSE(cache.Get(kSource, {2, 1, 3}));
    // Get deletes such a file, so it is not checked again at the next lookup.
    EXPECT_FALSE(fs::exists(cache.PathOf(kSource, {2, 1, 3})));
}

TEST(TileCacheTest, ALimitOfZeroKeepsNothing) {
    ScratchDir dir;
    TileCache cache(dir.path() / "tiles", 0);
    // A limit of zero switches the cache off rather than making one that evicts every tile.
    EXPECT_FALSE(cache.enabled());
    EXPECT_FALSE(cache.Put(kSource, {1, 0, 0}, Png(100)));
    // Turned off, it does not even create its folder.
    EXPECT_FALSE(fs::exists(dir.path() / "tiles"));
}

}  // namespace
}  // namespace movra
