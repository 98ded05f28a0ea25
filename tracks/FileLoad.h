#pragma once

// What the file loaders (.dat and GPX) hand back, and how they report while
// they run. The loaders are plain functions: the controller runs them on a
// worker thread, passes callbacks that queue events to the UI thread, and turns
// the result into tracks, the map's drawing sequence (numbered from the
// tracks there are when the result arrives) and a message box.
// The savers answer with the message the user is shown either way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra {

enum class LoadStatus {
    Ok,
    OpenFailed,     // could not be opened, or (GPX) holds no XML element: nothing was read
    Damaged,        // the file breaks off or is corrupt: what was complete before the
                    // damage was read (.dat: whole tracks; GPX: whole track points)
    NoTrackPoints,  // GPX: XML without a single complete track point
};

// What a loader reports while it runs, with one value.
enum class FileLoadEvent {
    Opened,    // the file is open (0)
    Length,    // GPX: the file's length in bytes
    Position,  // GPX: the bytes read so far
};
using LoadEventSink = std::function<void(FileLoadEvent event, std::int64_t value)>;

struct LoadCallbacks {
    // Opened once the file is open; the GPX loader also sends Length and
    // Position as it reads.
    LoadEventSink onEvent;

    // GPX only: fills in the start and end address of the track (the reverse
    // geocoding client). Called on the loader's thread; may be empty.
    std::function<void(Track& track)> lookUpAddresses;
};

struct LoadResult {
    LoadStatus status = LoadStatus::Ok;
    std::vector<Track> tracks;  // to append to the controller's list, in order
    // .dat only: the settings head of the file, to install in place of the
    // settings in memory. Absent when the head itself was cut short.
    std::optional<SettingsRecord> settings;
    // A message box to show (exclamation icon) after the tracks are taken over;
    // empty when all went well.
    std::string message;
    std::string caption;
    // The file that was read (set by whoever started the load).
    std::string path;
};

// The outcome of a save: the message box to show. `ok` false means the
// exclamation icon and the previous file, if any, left as it was.
struct SaveResult {
    bool ok = false;
    std::string message;
    std::string caption;
};

}  // namespace movra
