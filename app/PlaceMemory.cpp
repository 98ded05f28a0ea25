/*
 * Remembers usage and purpose texts by the pair of places a track starts and ends at, and keeps
 * them in a text file: a header line, then one line per pair with four degree values at seven
 * decimals and the two texts escaped, separated by tabs. Remember replaces any pair whose places
 * match the track's within kPlaceRadiusMetres, in either direction. Find and Apply look the newest
 * pair up for a track. Load and Save move the whole list between memory and the file; Load empties
 * the memory first.
 */
#include "app/PlaceMemory.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/SettingsFile.h"
#include "base/FixedText.h"
#include "base/SafeFile.h"
#include "base/Trace.h"
#include "tracks/Geodesy.h"

namespace movra {
namespace fs = std::filesystem;

namespace {

// Each line after the header has these fields: start latitude, start longitude, end latitude, end
// longitude, usage, purpose.
constexpr std::size_t kFields = 6;

// The backslash is doubled before tabs and line breaks get escaped, so Unescape can tell an
// escaped tab from a text holding a backslash followed by 't'. For example, "a<TAB>b\x" becomes
// "a\tb\\x".
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// This reverses Escape. A lone trailing backslash or any other escaped letter returns nullopt, and
// ParsePlaceMemory then rejects the whole file.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// The whole field must be plain fixed notation, finite, and no larger than `limit` in size.
// "-37.25" is accepted; "", "1e2" (from_chars stops at the 'e') and "91" against 90 are rejected.
std::optional<double> Degrees(std::string_view text, double limit) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) ||
        std::fabs(value) > limit) {
        return std::nullopt;
    }
    return value;
}

// Every separator starts a new part. So "a\t\tb" gives three parts, an empty line gives one empty
// part, and text ending in '\n' ends with an empty part, which the parser skips as a blank line.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

// Within the radius, on the grid track lengths are measured on.
bool Near(double lat1, double lon1, double lat2, double lon2) {
    return GridDistance(UtmKGrid(), lon1, lat1, lon2, lat2) <= kPlaceRadiusMetres;
}

// The pair's places are the track's (from its first and last point), either
// way round.
bool SamePlaces(const PlacePair& pair, double startLat, double startLon, double endLat,
                double endLon) {
    // A trip back from B to A matches the pair stored for A to B, so both directions share one
    // entry.
    const bool forward = Near(pair.startLat, pair.startLon, startLat, startLon) &&
                         Near(pair.endLat, pair.endLon, endLat, endLon);
    const bool backward = Near(pair.startLat, pair.startLon, endLat, endLon) &&
                          Near(pair.endLat, pair.endLon, startLat, startLon);
    return forward || backward;
}

}  // namespace

std::string EncodePlaceMemory(const std::vector<PlacePair>& pairs) {
    std::string out(kPlaceMemoryHeader);
    out += '\n';
    for (const PlacePair& pair : pairs) {
        out += FixedText(pair.startLat, 7) + '\t' + FixedText(pair.startLon, 7) + '\t' +
               FixedText(pair.endLat, 7) + '\t' + FixedText(pair.endLon, 7) + '\t' +
               Escape(pair.usage) + '\t' + Escape(pair.purpose) + '\n';
    }
    return out;
}

std::optional<std::vector<PlacePair>> ParsePlaceMemory(std::string_view bytes, std::string* error) {
    const auto fail = [error](std::string what) -> std::optional<std::vector<PlacePair>> {
        if (error != nullptr) {
            *error = std::move(what);
        }
        return std::nullopt;
    };
    // The size limit is checked before splitting, so an oversized input is never parsed.
    if (bytes.size() > kMaxPlaceMemoryBytes) {
        return fail("too large (" + std::to_string(bytes.size()) + " bytes)");
    }
    std::vector<PlacePair> pairs;
    std::size_t number = 0;
    for (std::string_view line : Split(bytes, '\n')) {
        ++number;
        // CRLF line ends are accepted as well as LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (number == 1) {
            if (line != kPlaceMemoryHeader) {
                return fail("line 1 is not \"" + std::string(kPlaceMemoryHeader) + "\"");
            }
            continue;
        }
        // Blank lines are allowed anywhere after the header, including the empty part after a
        // final newline.
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string_view> fields = Split(line, '\t');
        const std::string where = "line " + std::to_string(number);
        if (fields.size() != kFields) {
            return fail(where + " has " + std::to_string(fields.size()) + " fields, not " +
                        std::to_string(kFields));
        }
        const auto startLat = Degrees(fields[0], 90.0);
        const auto startLon = Degrees(fields[1], 180.0);
        const auto endLat = Degrees(fields[2], 90.0);
        const auto endLon = Degrees(fields[3], 180.0);
        // The limits are 90 for latitudes and 180 for longitudes.
        if (!startLat || !startLon || !endLat || !endLon) {
            return fail(where + ": a position is not a latitude and longitude");
        }
        auto usage = Unescape(fields[4]);
        auto purpose = Unescape(fields[5]);
        if (!usage || !purpose) {
            return fail(where + ": a text holds an unknown escape");
        }
        pairs.push_back(PlacePair{*startLat, *startLon, *endLat, *endLon, std::move(*usage),
                                  std::move(*purpose)});
    }
    return pairs;
}

std::string PlaceMemoryFilePath() {
    return SettingsDirectory(CurrentSettingsLocation()) + "/" + std::string(kPlaceMemoryFileName);
}

// A missing file returns true with nothing remembered. Any other problem is traced and returns
// false, and the memory stays empty because it was cleared first.
bool PlaceMemory::Load(const std::string& path) {
    pairs_.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return true;
    }
    std::string bytes;
    std::string error;
    // file_size is called only for a regular file. For anything else, the size stays 0 and the
    // next check reports the error.
    const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
    if (!fs::is_regular_file(status) || ec) {
        error = "not a file that can be read";
    } else if (size > kMaxPlaceMemoryBytes) {
        error = "too large (" + std::to_string(size) + " bytes)";
    } else {
        std::ifstream in(path, std::ios::binary);
        bytes.resize(static_cast<std::size_t>(size));
        // The file is read in one call of exactly the measured size; a short read counts as a
        // failure.
        if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
            error = "cannot be read";
        }
    }
    if (error.empty()) {
        if (std::optional<std::vector<PlacePair>> pairs = ParsePlaceMemory(bytes, &error)) {
            pairs_ = std::move(*pairs);
            return true;
        }
    }
    tracef("usage places %s ignored: %s\r\n", path.c_str(), error.c_str());
    return false;
}

bool PlaceMemory::Save(const std::string& path) const {
    // The result of creating the folder is not checked; only the outcome of the write decides the
    // return value.
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    std::string error;
    if (!WriteFileAtomically(path, EncodePlaceMemory(pairs_), &error)) {
        tracef("usage places not saved: %s\r\n", error.c_str());
        return false;
    }
    return true;
}

// Returns true when a pair was added or removed. Every stored pair matching this track's places is
// dropped first, so after a call at most one pair for these places remains.
bool PlaceMemory::Remember(const Track& track) {
    if (track.points.empty()) {
        return false;
    }
    const TrackPoint& first = track.points.front();
    const TrackPoint& last = track.points.back();
    PlacePair pair{first.lat, first.lon, last.lat, last.lon, track.usage, track.purpose};
    const std::size_t before = pairs_.size();
    std::erase_if(pairs_, [&](const PlacePair& old) {
        return SamePlaces(old, pair.startLat, pair.startLon, pair.endLat, pair.endLon);
    });
    // With both texts empty, the places are forgotten rather than stored. The method returns true
    // only if something was removed.
    if (pair.usage.empty() && pair.purpose.empty()) {
        return pairs_.size() != before;
    }
    pairs_.push_back(std::move(pair));
    return true;
}

const PlacePair* PlaceMemory::Find(const Track& track) const {
    if (track.points.empty()) {
        return nullptr;
    }
    const TrackPoint& first = track.points.front();
    const TrackPoint& last = track.points.back();
    // The search runs from the back, so the most recently remembered pair wins over older
    // overlapping ones, including pairs loaded from the file.
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
        if (SamePlaces(*it, first.lat, first.lon, last.lat, last.lon)) {
            return &*it;
        }
    }
    return nullptr;
}

// Both texts are overwritten, even with empty ones from a pair that was loaded from the file.
bool PlaceMemory::Apply(Track& track) const {
    const PlacePair* pair = Find(track);
    if (pair == nullptr) {
        return false;
    }
    track.usage = pair->usage;
    track.purpose = pair->purpose;
    return true;
}

}  // namespace movra
