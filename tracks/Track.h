#pragma once

// The in-memory records every part of the program exchanges: a fix as the viewer
// keeps it, a track with its eleven summary texts and a file found on a logger
// that mounts as a drive.
//
// Texts are UTF-8 inside the program; the Korean code page (CP949) belongs to
// the file formats and is converted at their boundaries.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/FixDetail.h"

namespace movra {

struct TrackPoint {
    std::int32_t time = 0;  // seconds since 1970 UTC; 0 when the source had no time
    float lat = 0.0f;       // degrees
    float lon = 0.0f;       // degrees
    float speed = 0.0f;     // tenths of km/h from the device; GPX <speed> as written
    float altitude = 0.0f;  // metres
    float extra = 0.0f;     // carried over from the decoded record, read by nothing

    bool operator==(const TrackPoint&) const = default;
};

struct Track {
    std::string name;           // "Track%04d/%02d/%02d_%02d:%02d", local time of the first fix
    std::string usage;          // "출퇴근용", "일반업무용" or empty
    std::string purpose;        // free text
    std::string duration;       // "%02d시간 %02d분 %02d초" or "-"
    std::string distance;       // "%.3f KM"
    std::string startTime;      // "%04d-%02d-%02d %02d:%02d:%02d", local time
    std::string endTime;        // same format, last fix
    std::string startPosition;  // "위도:%f 경도:%f"
    std::string endPosition;
    std::string startAddress;  // empty until looked up
    std::string endAddress;
    std::uint32_t color = 0;  // red in the low byte, green, blue; top byte 0
    std::vector<TrackPoint> points;
    std::int32_t selected = 0;  // non-zero when ticked
    // What a generic MediaTek log kept of each point beyond TrackPoint, one
    // per point; empty for every other source. Only the JSON lines and the
    // GPX export read it, and only while it is as long as `points` (an edit
    // that changes the points leaves it behind, and it is then ignored).
    std::vector<FixDetail> details;

    bool HasDetails() const { return !details.empty() && details.size() == points.size(); }

    bool operator==(const Track&) const = default;
};

struct LogFileEntry {
    std::string path;        // "<drive root>/track/<file name>"
    std::uint32_t size = 0;  // low 32 bits of the file length

    bool operator==(const LogFileEntry&) const = default;
};

// A copy of the tracks, equal to them field for field. The controller keeps
// such a copy of the tracks as last saved; the points of a large file are tens
// of megabytes, and their room is advised to huge pages (base/HugePages.h)
// before they are copied into it.
std::vector<Track> CopyTracks(const std::vector<Track>& tracks);

}  // namespace movra
