/*
 * Keeps downloaded map tiles on disk under folder/source/z/x/y and drops the least recently used
 * ones to stay within a byte limit. ParseTileKey checks requested coordinates, TileSourceUrl fills
 * a URL template, and TileSourceId hashes the template into the name of its subfolder. TileCache
 * keeps an index of files, sizes and stamps, filled by one scan on the first Put or Size; Get and
 * Put update file times and that index, so the oldest stamp marks the tile to drop first.
 */
#include "app/TileCache.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "base/Trace.h"

namespace movra {
namespace fs = std::filesystem;

namespace {

// Example: with limit 8 (zoom 3), "7" gives 7 while "8", "07", "-1", "+1" and "" give nothing; at
// most seven digits keeps from_chars well inside the int range.
std::optional<int> ParseTileNumber(std::string_view text, int limit) {
    // One spelling per number: no sign, no blank, no leading zero.
    if (text.empty() || text.size() > 7 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value >= limit) {
        return std::nullopt;
    }
    return value;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A name the cache wrote for a tile: digits only (temporary files start with a dot).
bool IsTileFileName(const std::string& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Exactly 16 lowercase hex digits, the form TileSourceId produces, so the source adds one plain
// folder name to the tile path.
bool IsSourceId(std::string_view id) {
    return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Example: tile "5" in process 1234 with the counter at 0 gives ".5.1234.0.tmp". The leading dot
// keeps the scan from taking it for a tile, and the process id and counter keep concurrent writers
// apart. Where getpid is not compiled in, the process part is 0.
std::string TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    long process = 0;
#if defined(__unix__) || defined(__APPLE__)
    process = static_cast<long>(::getpid());
#endif
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", process, counter.fetch_add(1));
    return "." + target.filename().string() + suffix;
}

}  // namespace

std::optional<TileKey> ParseTileKey(std::string_view z, std::string_view x, std::string_view y) {
    // The zoom runs from 0 to kMaxTileZoom, and at zoom z both the column and the row must lie
    // below 2^z; at zoom 3 that is 0 to 7.
    const std::optional<int> zoom = ParseTileNumber(z, kMaxTileZoom + 1);
    if (!zoom) {
        return std::nullopt;
    }
    const int side = 1 << *zoom;
    const std::optional<int> column = ParseTileNumber(x, side);
    const std::optional<int> row = ParseTileNumber(y, side);
    if (!column || !row) {
        return std::nullopt;
    }
    return TileKey{*zoom, *column, *row};
}

std::string TileSourceUrl(std::string_view urlTemplate, const TileKey& key) {
    std::string url(urlTemplate);
    static constexpr char kSubdomains[] = {'a', 'b', 'c'};
    ReplaceAll(url, "{z}", std::to_string(key.z));
    ReplaceAll(url, "{x}", std::to_string(key.x));
    // {-y} counts rows from the other edge: at zoom 3, row 2 gives 8 - 1 - 2 = 5.
    ReplaceAll(url, "{-y}", std::to_string((1 << key.z) - 1 - key.y));
    ReplaceAll(url, "{y}", std::to_string(key.y));
    // {s} picks a, b or c by (x + y) % 3: x 5 and y 2 give 7 % 3 = 1, so b. {r} is removed.
    ReplaceAll(url, "{s}", std::string(1, kSubdomains[(key.x + key.y) % 3]));
    ReplaceAll(url, "{r}", "");
    return url;
}

std::string TileSourceId(std::string_view urlTemplate) {
    // FNV-1a: stable from one build and one computer to the next, unlike std::hash.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : urlTemplate) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Recognizes PNG, JPEG and WebP by their leading signature bytes; an empty result means the bytes
// are not taken as an image.
std::string_view TileImageType(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        return "image/png";
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff") {
        return "image/jpeg";
    }
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    return {};
}

// Example: "500" gives 500 × 1,048,576 = 524,288,000 bytes and "0" gives 0; the cap of 1,048,576
// megabytes is 2^40 bytes.
std::uint64_t TileCacheLimitFromSetting(std::string_view text) {
    constexpr std::uint64_t kMegabyte = 1024 * 1024;
    // More than a terabyte of tiles is no meaningful setting; it would only overflow.
    constexpr std::uint64_t kMostMegabytes = 1024 * 1024;
    text = TrimBlanks(text);
    std::uint64_t megabytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), megabytes);
    // Empty text takes the default silently; text such as "12 MB" or "-5" is traced and also takes
    // the default.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        if (!text.empty()) {
            tracef("map tiles: %s \"%.*s\" is no number of megabytes; %llu is used\r\n",
                   kMapTileCacheSetting, int(text.size()), text.data(),
                   static_cast<unsigned long long>(kDefaultTileCacheMegabytes));
        }
        megabytes = kDefaultTileCacheMegabytes;
    }
    return std::min(megabytes, kMostMegabytes) * kMegabyte;
}

TileCache::TileCache(fs::path folder, std::uint64_t limitBytes)
    : folder_(std::move(folder)), limit_(limitBytes) {}

fs::path TileCache::PathOf(std::string_view source, const TileKey& key) const {
    return folder_ / std::string(source) / std::to_string(key.z) / std::to_string(key.x) /
           std::to_string(key.y);
}

// Gives nothing for a source of the wrong form, a missing, empty, oversized or non-regular file, a
// read error, or bytes that are no image.
std::optional<std::string> TileCache::Get(std::string_view source, const TileKey& key) {
    if (!enabled() || !IsSourceId(source)) {
        return std::nullopt;
    }
    const fs::path path = PathOf(source, key);
    std::error_code ec;
    // Only a plain file the cache wrote: a link planted in the folder is not followed.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size == 0 || size > kMaxTileBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return std::nullopt;
    }
    if (TileImageType(bytes).empty()) {
        // Not what the cache stores (a cut write, a stray file): out with it.
        fs::remove(path, ec);
        Forget(path.lexically_relative(folder_).generic_string());
        return std::nullopt;
    }
    // Seen now: the last to go when room is needed.
    const Stamp now = NextStamp();
    // The file's time becomes its last use, so a later run's scan rebuilds the same order. The
    // index is updated only once a scan has filled it, since the scan reads this time from disk.
    fs::last_write_time(path, now, ec);
    if (scanned_) {
        const std::string relative = path.lexically_relative(folder_).generic_string();
        Forget(relative);
        Remember(relative, bytes.size(), now);
    }
    return bytes;
}

bool TileCache::Put(std::string_view source, const TileKey& key, std::string_view bytes) {
    // A tile larger than the whole limit is refused up front; otherwise the room loop below would
    // empty the cache and still not fit it.
    if (!enabled() || !IsSourceId(source) || bytes.size() > kMaxTileBytes ||
        bytes.size() > limit_ || TileImageType(bytes).empty()) {
        return false;
    }
    ScanOnce();
    const fs::path path = PathOf(source, key);
    const std::string relative = path.lexically_relative(folder_).generic_string();
    Forget(relative);  // a tile stored again replaces itself

    // Room first: the folder never holds more than its limit.
    while (total_ + bytes.size() > limit_ && !age_.empty()) {
        // age_ orders by stamp first, so its first entry is the tile used longest ago.
        const std::string oldest = age_.begin()->second;
        std::error_code ec;
        fs::remove(folder_ / oldest, ec);
        Forget(oldest);
    }

    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        tracef("map tiles: cannot make %s: %s\r\n", path.parent_path().string().c_str(),
               ec.message().c_str());
        return false;
    }
    // Written beside its place and renamed, so no reader ever sees half a tile.
    // No sync: a tile lost in a crash is fetched again.
    const fs::path temporary = path.parent_path() / TemporaryName(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            tracef("map tiles: cannot write %s\r\n", temporary.string().c_str());
            return false;
        }
    }
    const Stamp now = NextStamp();
    // Stamped before the rename, so the file appears with the same time the index records.
    fs::last_write_time(temporary, now, ec);
    fs::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        tracef("map tiles: cannot store %s: %s\r\n", path.string().c_str(), ec.message().c_str());
        return false;
    }
    Remember(relative, bytes.size(), now);
    return true;
}

std::uint64_t TileCache::Size() {
    ScanOnce();
    return total_;
}

void TileCache::ScanOnce() {
    if (scanned_) {
        return;
    }
    // Marked before the scan, so a missing folder or a scan error is not retried on later calls.
    scanned_ = true;
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
        return;
    }
    // Links are not followed: only what lies in the folder itself counts.
    for (fs::recursive_directory_iterator
             it(folder_, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        // is_regular_file follows links, so is_symlink is checked as well; only plain files with
        // digit-only names count.
        if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError) ||
            !IsTileFileName(entry.path().filename().string())) {
            continue;
        }
        const std::uintmax_t size = entry.file_size(entryError);
        const Stamp seen = entry.last_write_time(entryError);
        if (!entryError) {
            Remember(entry.path().lexically_relative(folder_).generic_string(), size, seen);
            // Keeps lastStamp_ at or past every stamp on disk, so new stamps sort after old files.
            lastStamp_ = std::max(lastStamp_, seen);
        }
    }
    // A smaller limit than last time: down to it now.
    while (total_ > limit_ && !age_.empty()) {
        const std::string oldest = age_.begin()->second;
        fs::remove(folder_ / oldest, ec);
        Forget(oldest);
    }
}

void TileCache::Forget(const std::string& relative) {
    const auto found = files_.find(relative);
    if (found == files_.end()) {
        return;
    }
    total_ -= found->second.size;
    age_.erase({found->second.seen, relative});
    files_.erase(found);
}

void TileCache::Remember(const std::string& relative, std::uint64_t size, Stamp seen) {
    // Forgetting first keeps total_ from counting a remembered file twice.
    Forget(relative);
    files_[relative] = Entry{size, seen};
    age_.insert({seen, relative});
    total_ += size;
}

// Stamps only move forward: if the clock reads at or before the last stamp, one microsecond past
// it is used, so two tiles stored in the same tick still have an order.
TileCache::Stamp TileCache::NextStamp() {
    Stamp now = Clock::now();
    if (now <= lastStamp_) {
        now = lastStamp_ + std::chrono::microseconds(1);
    }
    lastStamp_ = now;
    return now;
}

}  // namespace movra
