#pragma once

// Usage and purpose remembered by place. Each time the user sets the usage or
// the purpose of a track, the track's start and end positions are remembered
// with what it now says; with AUTO_USAGE=1 a new track from a download or a
// logger's drive that starts and ends within kPlaceRadiusMetres of a
// remembered pair, in either direction, gets that pair's usage and purpose. The
// newest pair wins.
//
// The memory is a small text file beside Setting.ini ("UsagePlaces.txt",
// UTF-8), written through a temporary file. A damaged file is ignored as a
// whole (with a trace): the next remembered track writes it anew.
//
//   MovraViewer usage places 1
//   <start lat>\t<start lon>\t<end lat>\t<end lon>\t<usage>\t<purpose>
//   ...
//
// oldest first; in the texts a backslash, a tab, CR and LF are written as \\,
// \t, \r and \n.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/Track.h"

namespace movra {

inline constexpr std::string_view kPlaceMemoryFileName = "UsagePlaces.txt";
inline constexpr std::string_view kPlaceMemoryHeader = "MovraViewer usage places 1";
inline constexpr double kPlaceRadiusMetres = 100.0;
// A file larger than this is not one the program wrote.
inline constexpr std::size_t kMaxPlaceMemoryBytes = 4u << 20;

struct PlacePair {
    double startLat = 0.0;
    double startLon = 0.0;
    double endLat = 0.0;
    double endLon = 0.0;
    std::string usage;
    std::string purpose;

    bool operator==(const PlacePair&) const = default;
};

// The memory file's bytes and back. Parse gives nothing for a damaged file and
// says what is wrong in `error`.
std::string EncodePlaceMemory(const std::vector<PlacePair>& pairs);
std::optional<std::vector<PlacePair>> ParsePlaceMemory(std::string_view bytes,
                                                       std::string* error = nullptr);

// The file beside Setting.ini.
std::string PlaceMemoryFilePath();

class PlaceMemory {
public:
    PlaceMemory() = default;
    explicit PlaceMemory(std::vector<PlacePair> pairs) : pairs_(std::move(pairs)) {}

    // Reads the file: a missing file is an empty memory; a damaged (or
    // unreadable) one is left alone, traced, and the memory starts empty.
    // False when the file was damaged or unreadable.
    bool Load(const std::string& path);
    // Writes the whole memory through a temporary file. False on failure.
    bool Save(const std::string& path) const;

    // Remembers the track's first and last point with its usage and purpose,
    // replacing pairs at the same places (within the radius, either
    // direction). A track with neither usage nor purpose makes the memory
    // forget those places. A track without points is ignored. True when the
    // memory changed.
    bool Remember(const Track& track);

    // The newest pair whose places the track starts and ends at, either way
    // round; nothing for a track without points or without a match.
    const PlacePair* Find(const Track& track) const;

    // Sets the usage and purpose of a matching pair on the track. True when a
    // pair matched.
    bool Apply(Track& track) const;

    const std::vector<PlacePair>& pairs() const { return pairs_; }

private:
    std::vector<PlacePair> pairs_;  // oldest first
};

}  // namespace movra
