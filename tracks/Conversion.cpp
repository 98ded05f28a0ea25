#include "tracks/Conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

#include "base/FixedText.h"
#include "base/HugePages.h"
#include "base/LocalTime.h"
#include "base/Trace.h"
#include "tracks/Geodesy.h"
#include "tracks/StopSplit.h"

namespace movra {
namespace {

// The time rule that cuts a download into tracks: a fix more than the cut
// time after the earliest fix of its track starts a new track. The earliest
// time starts at the first record's, whether or not that record has a
// position.
class TimeCut {
public:
    TimeCut(std::int32_t firstTime, std::int32_t trackCutTime)
        : reference_(firstTime), cut_(static_cast<double>(trackCutTime)) {}

    // Whether the fix at `time` (one with a position) starts a new track.
    bool StartsNewTrack(std::int32_t time) {
        if (time < reference_) {
            reference_ = time;
        }
        const double gap =
            std::difftime(static_cast<std::time_t>(time), static_cast<std::time_t>(reference_));
        if (gap > cut_) {
            reference_ = time;
            return true;
        }
        return false;
    }

    // A track cut for another reason starts its own time from `time`.
    void Restart(std::int32_t time) { reference_ = time; }

private:
    std::int32_t reference_;
    double cut_;
};

bool HasPosition(const DecodedRecord& record) {
    return record.lat != 0.0f && record.lon != 0.0f;
}

// How many fixes each track of the download gets, by the same rule as the
// conversion: each track's points are then given their room once.
std::vector<std::size_t> TrackLengths(const std::vector<DecodedRecord>& records,
                                      std::int32_t trackCutTime) {
    std::vector<std::size_t> lengths;
    TimeCut rule(static_cast<std::int32_t>(records.front().time), trackCutTime);
    for (const DecodedRecord& record : records) {
        if (!HasPosition(record)) {
            continue;
        }
        if (rule.StartsNewTrack(static_cast<std::int32_t>(record.time)) && !lengths.empty() &&
            lengths.back() > 0) {
            lengths.push_back(0);
        }
        if (lengths.empty()) {
            lengths.push_back(0);
        }
        ++lengths.back();
    }
    return lengths;
}

// Tracks of more fixes than this are measured on two threads.
constexpr std::size_t kFixesMeasuredInParallel = 20000;

// The grid length of tracks [first, last), each from the fix at its start up
// to the first fix of the next track: the step that leads into a new track
// belongs to the track that ends. The steps are summed in their order, as
// they always were, so a length comes out the same to the last bit whoever
// measures it.
void MeasureTracks(const std::vector<DecodedRecord>& records,
                   const std::vector<std::size_t>& starts, std::size_t first, std::size_t last,
                   double* lengths) {
    // Projecting the previous fix again would only repeat the number already
    // computed for it, and so would working out the terms of a latitude the
    // fix before had too.
    const CoordinateConverter& converter = UtmKGrid();
    CoordinateConverter::LatitudeMemo lastLatitude;
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] + 1 : records.size();
        double distance = 0.0;
        bool havePrevious = false;
        double previousX = 0.0;
        double previousY = 0.0;
        for (std::size_t i = starts[k]; i < end; ++i) {
            const DecodedRecord& record = records[i];
            if (!HasPosition(record)) {
                continue;
            }
            double x = 0.0;
            double y = 0.0;
            converter.Convert(static_cast<double>(record.lon), static_cast<double>(record.lat), x,
                              y, lastLatitude);
            if (havePrevious) {
                const double dx = x - previousX;
                const double dy = y - previousY;
                distance += std::sqrt(dx * dx + dy * dy);
            }
            havePrevious = true;
            previousX = x;
            previousY = y;
        }
        lengths[k] = distance;
    }
}

// The grid length of every track that starts at `starts`. The projection is
// most of a conversion's work: a large download's tracks are measured in two
// halves at once, each track whole on one thread, when the computer has a
// second core.
std::vector<double> TrackDistances(const std::vector<DecodedRecord>& records,
                                   const std::vector<std::size_t>& starts) {
    std::vector<double> lengths(starts.size(), 0.0);
    const std::size_t tracks = starts.size();
    // The first track that starts in the second half of the records.
    const std::size_t split = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), records.size() / 2) - starts.begin());
    if (records.size() >= kFixesMeasuredInParallel && split > 0 && split < tracks &&
        std::thread::hardware_concurrency() > 1) {
        try {
            std::thread second(
                [&] { MeasureTracks(records, starts, split, tracks, lengths.data()); });
            MeasureTracks(records, starts, 0, split, lengths.data());
            second.join();
            return lengths;
        } catch (const std::system_error&) {
            // No thread to be had: all of them on this one.
        }
    }
    MeasureTracks(records, starts, 0, tracks, lengths.data());
    return lengths;
}

// The broken-down local time; all zero (shown as 1900-01-00) in the unlikely
// case the C library cannot convert the instant.
std::tm LocalTime(std::int32_t time) {
    return LocalCalendar(time).value_or(std::tm{});
}

}  // namespace

std::string TrackNameText(std::int32_t time) {
    const std::tm t = LocalTime(time);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Track%04d/%02d/%02d_%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    return buffer;
}

std::string LocalTimeText(std::int32_t time) {
    const std::tm t = LocalTime(time);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string PositionText(float lat, float lon) {
    return "위도:" + FixedText(static_cast<double>(lat), 6) +
           " 경도:" + FixedText(static_cast<double>(lon), 6);
}

std::string KilometresText(double kilometres) {
    return FixedText(kilometres, 3) + " KM";
}

std::string DurationText(double seconds) {
    // Two 32-bit times can be up to 2^32 - 1 s apart, more than an int holds.
    const auto whole = static_cast<long long>(std::trunc(seconds));
    const long long hours = whole / 3600;
    const long long secs = whole % 60;
    const auto minutes =
        static_cast<long long>(std::trunc((seconds - static_cast<double>(hours) * 3600.0) / 60.0));
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%02lld시간 %02lld분 %02lld초", hours, minutes, secs);
    return buffer;
}

std::uint32_t DrawTrackColor() {
    const auto blue = static_cast<std::uint32_t>(std::rand() % 255);
    const auto green = static_cast<std::uint32_t>(std::rand() % 255);
    const auto red = static_cast<std::uint32_t>(std::rand() % 255);
    return (blue << 16) | (green << 8) | red;
}

void SummarizeTrack(Track& track, double distanceMetres) {
    if (track.points.empty()) {
        return;
    }
    const TrackPoint& first = track.points.front();
    const TrackPoint& last = track.points.back();

    track.name = TrackNameText(first.time);
    const double d =
        std::difftime(static_cast<std::time_t>(last.time), static_cast<std::time_t>(first.time));
    track.duration = d >= 0.0 ? DurationText(d) : "-";
    track.startTime = LocalTimeText(first.time);
    track.endTime = LocalTimeText(last.time);
    track.startPosition = PositionText(first.lat, first.lon);
    track.endPosition = PositionText(last.lat, last.lon);
    track.color = DrawTrackColor();
    track.selected = 1;
    track.distance = KilometresText(distanceMetres / 1000.0);
}

ConversionResult ConvertLogToTracks(TrackModel& model, const std::vector<DecodedRecord>& records,
                                    std::int32_t trackCutTime) {
    ConversionResult result;
    if (records.empty()) {
        return result;
    }

    const std::vector<std::size_t> lengths = TrackLengths(records, trackCutTime);
    std::size_t trackNumber = 0;
    const auto makeRoom = [&](Track& track) {
        if (trackNumber < lengths.size()) {
            track.points.reserve(lengths[trackNumber]);
            AdviseHugePages(track.points);
            if (HasFixDetail(records.front())) {
                track.details.reserve(lengths[trackNumber]);
            }
        }
    };

    Track segment;
    makeRoom(segment);
    std::vector<Track> newTracks;
    newTracks.reserve(lengths.size());
    TimeCut rule(static_cast<std::int32_t>(records.front().time), trackCutTime);
    // Asked once: the line of every fix is only made when someone reads it.
    const bool tracing = TraceEnabled();
    // Where each track starts in the records: its length is measured after.
    std::vector<std::size_t> starts;
    starts.reserve(lengths.size());

    for (std::size_t i = 0; i < records.size(); ++i) {
        const DecodedRecord& record = records[i];
        TrackPoint point;
        point.time = static_cast<std::int32_t>(record.time);
        point.lat = record.lat;
        point.lon = record.lon;
        point.speed = static_cast<float>(record.speed);
        point.altitude = static_cast<float>(record.height);
        point.extra = static_cast<float>(record.extra);

        if (!HasPosition(record)) {
            continue;  // no position: no distance, no time test, no point, no mark
        }
        if (tracing) {
            tracef("index : %d, utc:%ld, lat:%f, lon:%f, speed:%d, alt:%f\r\n", static_cast<int>(i),
                   static_cast<long>(point.time), static_cast<double>(point.lat),
                   static_cast<double>(point.lon), static_cast<int>(record.speed),
                   static_cast<double>(point.altitude));
        }

        // A generic MediaTek log may go back in time (a restart with a wrong
        // clock, a memory that wrapped): its track is cut there, so that the
        // time of a track never runs backwards. The fixed models' fixes carry
        // no detail and are cut as they always were.
        const bool detailed = HasFixDetail(record);
        const bool backwards =
            detailed && !segment.points.empty() && point.time < segment.points.back().time;
        const bool timeCut = rule.StartsNewTrack(point.time);
        if (backwards && !timeCut) {
            rule.Restart(point.time);
        }
        if ((timeCut || backwards) && !segment.points.empty()) {
            newTracks.push_back(std::move(segment));
            // The next track starts as the first did: every text is written
            // anew by SummarizeTrack, and the others stay empty.
            segment = Track{};
            ++trackNumber;
            makeRoom(segment);
        }
        if (segment.points.empty()) {
            starts.push_back(i);
        }
        segment.points.push_back(point);
        if (detailed) {
            segment.details.resize(segment.points.size() - 1);
            segment.details.push_back(*FixDetailOf(record));
        }
        if (record.buttonMark == 1) {
            model.pointsOfInterest.push_back(point);
        }
    }
    if (!segment.points.empty()) {
        newTracks.push_back(std::move(segment));
    }
    const std::vector<double> distances = TrackDistances(records, starts);
    for (std::size_t k = 0; k < newTracks.size(); ++k) {
        SummarizeTrack(newTracks[k], distances[k]);
    }
    return AppendConvertedTracks(model, std::move(newTracks));
}

ConversionResult ConvertLogToTracks(TrackModel& model, const std::vector<DecodedRecord>& records,
                                    std::int32_t trackCutTime, const TrackSplit& split) {
    if (split.mode == TrackSplitMode::Stop) {
        return AppendConvertedTracks(model,
                                     SplitAtStops(records, split.stopTime, model.pointsOfInterest));
    }
    return ConvertLogToTracks(model, records, trackCutTime);
}

ConversionResult AppendConvertedTracks(TrackModel& model, std::vector<Track> newTracks) {
    ConversionResult result;
    if (newTracks.empty()) {
        return result;
    }
    result.tracksAdded = static_cast<int>(newTracks.size());
    model.tracks.insert(model.tracks.end(), std::make_move_iterator(newTracks.begin()),
                        std::make_move_iterator(newTracks.end()));
    result.addressIndex = NextAddressIndex(model.tracks, 0);
    return result;
}

int NextAddressIndex(const std::vector<Track>& tracks, int from) {
    auto index = static_cast<std::size_t>(from < 0 ? 0 : from);
    while (index < tracks.size() && tracks[index].points.empty()) {
        ++index;
    }
    return static_cast<int>(index < tracks.size() ? index : tracks.size());
}

}  // namespace movra
