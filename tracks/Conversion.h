#pragma once

// Turning the fixes of a download or a decoded memory dump into tracks: fixes
// without a position are dropped, the rest are cut into tracks by time, each
// track is measured on the UTM-K grid and summarised, and button-marked fixes
// become points of interest.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Records.h"
#include "tracks/Track.h"
#include "tracks/TrackModel.h"

namespace movra {

// The summary texts. Times are broken down in the computer's local time zone
// (TZ), as the user reads them.
std::string TrackNameText(std::int32_t time);    // "Track%04d/%02d/%02d_%02d:%02d"
std::string LocalTimeText(std::int32_t time);    // "%04d-%02d-%02d %02d:%02d:%02d"
std::string PositionText(float lat, float lon);  // "위도:%f 경도:%f"
std::string KilometresText(double kilometres);   // "%.3f KM"

// "%02d시간 %02d분 %02d초" from a difference in seconds; hours are not limited to
// 24. A negative difference is formatted as computed (the GPX import shows it
// like that; the conversion shows "-" instead).
std::string DurationText(double seconds);

// Three std::rand() % 255 draws: the first is blue (third byte), the second
// green, the third red (low byte). So no component is ever 255. The generator
// is not seeded here.
std::uint32_t DrawTrackColor();

// Fills name, duration, distance, start and end time and position, colour and
// `selected` = 1 of a track from its points and the measured distance in
// metres. Usage, purpose and addresses are left alone. A track without points
// has nothing to summarise and is left unchanged.
void SummarizeTrack(Track& track, double distanceMetres);

struct ConversionResult {
    int tracksAdded = 0;
    // When tracks were added, the address lookup chain starts again from the
    // first track of the model (older tracks are looked up again too): the
    // index to look up first.
    int addressIndex = 0;
};

// Appends the tracks cut from `records` to `model.tracks` and the button-marked
// fixes to `model.pointsOfInterest`. A fix whose time is more than
// `trackCutTime` seconds after the earliest fix of the current track starts a
// new track. Nothing that was in the model is removed.
ConversionResult ConvertLogToTracks(TrackModel& model, const std::vector<DecodedRecord>& records,
                                    std::int32_t trackCutTime);

// The rule that cuts a download into tracks: "time" (TRACK_SPLIT=time, the
// rule above, what the program has always done) or "stop" (where the car
// stood still, tracks/StopSplit.h).
enum class TrackSplitMode { Time, Stop };

struct TrackSplit {
    TrackSplitMode mode = TrackSplitMode::Time;
    std::int32_t stopTime = 300;  // seconds (TRACK_STOP_TIME); "stop" only

    bool operator==(const TrackSplit&) const = default;
};

// The same with the rule chosen in the settings. With TrackSplitMode::Time
// this is exactly the conversion above.
ConversionResult ConvertLogToTracks(TrackModel& model, const std::vector<DecodedRecord>& records,
                                    std::int32_t trackCutTime, const TrackSplit& split);

// Appends finished tracks to the model and, when there are any, prepares the
// address lookup from the first track of the model: the end of every
// conversion.
ConversionResult AppendConvertedTracks(TrackModel& model, std::vector<Track> newTracks);

// The address lookup chain skips tracks without points (a damaged file can
// hold one): it has no position to look up, and its addresses stay empty.
// Returns the first index at or after `from` of a track with points, or
// tracks.size() when there is none, which ends the chain.
int NextAddressIndex(const std::vector<Track>& tracks, int from);

}  // namespace movra
