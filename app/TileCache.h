#pragma once

// The map's tiles on disk: every tile the map page has shown once is kept in
// the user's cache folder, so the map still has its ground offline, and the
// tile server is asked only for what is not there yet (its usage policy asks
// exactly that of every client).
//
// A tile is known by its tile server and its z/x/y numbers and nothing else:
// the numbers are checked (whole decimal numbers, z from 0 to kMaxTileZoom,
// x and y inside the 2^z × 2^z grid), so a file name is never made from text
// that came over the network and no request can reach a file outside the
// cache folder. Tiles of different tile servers live in folders of their own.
//
// The folder has a size limit; when a new tile would go over it, the tiles
// seen longest ago go first. Only pictures (PNG, JPEG, WebP) of at most
// kMaxTileBytes are stored; anything else an upstream server answers (an error
// page, a huge body) is never kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace movra {

// The page's tile layer goes to zoom 19; deeper tiles are never asked for.
inline constexpr int kMaxTileZoom = 19;
// Standard map tiles are 10 to 100 KB; anything above this is no tile.
inline constexpr std::size_t kMaxTileBytes = 1024 * 1024;
// The setting in Setting.ini, in megabytes (of 1024 × 1024 bytes); 0 keeps
// nothing on disk.
inline constexpr const char* kMapTileCacheSetting = "MAP_TILE_CACHE_MB";
inline constexpr std::uint64_t kDefaultTileCacheMegabytes = 500;

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey&) const = default;
    auto operator<=>(const TileKey&) const = default;
};

// The key for the three path parts "z", "x", "y": plain decimal digits
// without a sign or a leading zero, inside the zoom's grid; nullopt otherwise.
std::optional<TileKey> ParseTileKey(std::string_view z, std::string_view x, std::string_view y);

// The tile's address at the tile server: {z}, {x}, {y}, {-y} (the grid counted
// from the south), {s} (one of the subdomains a, b, c, as Leaflet picks it)
// and {r} (no high-resolution suffix) replaced in `urlTemplate`.
std::string TileSourceUrl(std::string_view urlTemplate, const TileKey& key);

// A short name for a tile server (16 hex digits of a hash of its template):
// the folder its tiles are cached under.
std::string TileSourceId(std::string_view urlTemplate);

// "image/png", "image/jpeg" or "image/webp" after the bytes' signature; empty
// for anything else.
std::string_view TileImageType(std::string_view bytes);

// The cache limit in bytes from the setting's text; the default for a text
// that is not a plain number.
std::uint64_t TileCacheLimitFromSetting(std::string_view text);

class TileCache {
public:
    // `folder` is the cache's own folder (created when the first tile is
    // stored); a limit of 0 keeps nothing.
    TileCache(std::filesystem::path folder, std::uint64_t limitBytes);

    bool enabled() const { return limit_ > 0 && !folder_.empty(); }
    const std::filesystem::path& folder() const { return folder_; }
    std::uint64_t limit() const { return limit_; }

    // The stored picture of that tile, or nullopt. A tile that is read counts
    // as seen now.
    std::optional<std::string> Get(std::string_view source, const TileKey& key);

    // Stores a picture; older tiles go first when the folder would grow past
    // its limit. False (nothing stored) for anything that is not a picture,
    // a picture larger than kMaxTileBytes or the limit, or a write that failed.
    bool Put(std::string_view source, const TileKey& key, std::string_view bytes);

    // Bytes held in the folder now, as this cache counts them.
    std::uint64_t Size();

    // Where a tile is kept (whether it is there or not).
    std::filesystem::path PathOf(std::string_view source, const TileKey& key) const;

private:
    using Clock = std::filesystem::file_time_type::clock;
    using Stamp = std::filesystem::file_time_type;
    struct Entry {
        std::uint64_t size = 0;
        Stamp seen;
    };

    void ScanOnce();
    void Forget(const std::string& relative);
    void Remember(const std::string& relative, std::uint64_t size, Stamp seen);
    // A time after every stamp given out before, so the order of use is kept
    // even where the file system's clock is coarse.
    Stamp NextStamp();

    std::filesystem::path folder_;
    std::uint64_t limit_ = 0;
    bool scanned_ = false;
    std::uint64_t total_ = 0;
    std::map<std::string, Entry> files_;           // path relative to the folder
    std::set<std::pair<Stamp, std::string>> age_;  // oldest first
    Stamp lastStamp_ = Stamp::min();  // the file clock may count from a date still to come
};

}  // namespace movra
