#pragma once

// GPX files: the import reads any well-formed GPX (and the loggers' own files,
// which add "<start>", "<stop>" and "<tripdist>") into one track; the export
// writes GPX 1.1 that other GPS tools read, one <trk> per track.
//
// Import rules: every `trkpt` element, wherever it stands, gives a point in
// document order, with `lat` and `lon` from its attributes and `time`, `ele`
// and `speed` from the elements inside it (by local name, so a namespaced
// extension counts too). Times are ISO 8601 instants ("Z" or an offset; none
// means UTC, as GPX prescribes); a time that cannot be read leaves the point
// at time 0. "<start>" and "<stop>" give the track's start and end time texts,
// "<tripdist>" (metres) its distance; nothing else is computed for them.
// Name, duration and positions come from the first and last point. A GPX track
// is never cut by time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/FileLoad.h"
#include "tracks/Track.h"

namespace movra {

inline constexpr std::string_view kGpxLoadCaption = "로그파일 불러오기";
inline constexpr std::string_view kGpxOpenFailed = "로그파일을 열 수 없습니다";
inline constexpr std::string_view kGpxNoTrackPoints = "파일에 트랙 포인트가 없습니다";
inline constexpr std::string_view kGpxSaveCaption = "GPX 파일 저장하기";
inline constexpr std::string_view kGpxSaveFailed = "GPX 파일을 저장할 수 없습니다";
inline constexpr std::string_view kGpxSaved = "GPX 파일 저장을 완료하였습니다";

using LoadEventSink = std::function<void(ProtocolEvent event, std::int64_t value)>;

// Seconds since 1970 UTC of an ISO 8601 date and time ("2024-05-01T09:30:00Z",
// "...+09:00", fractions of a second dropped). Nothing when the text is not
// such a time or the instant does not fit a 32-bit time.
std::optional<std::int32_t> ParseGpxTime(std::string_view text);

// Reads one GPX file into `track`: sends FileLoadStarted, HistoryStart with
// the file length and HistoryProgress with the position read so far (the
// progress bar's range and steps). False when the file cannot be opened or is
// not XML: nothing is filled then. True otherwise; a file without any track
// point leaves `track.points` empty and its texts untouched, and the caller
// must not add such a track (kGpxNoTrackPoints tells the user why).
// A track that was read is ticked and gets a fresh colour.
bool ParseGpxFile(Track& track, const std::string& path, const LoadEventSink& onEvent);

// The same on bytes already in memory (no events).
bool ParseGpx(std::string_view bytes, Track& track);

// The GPX loader: ParseGpxFile, the address lookup for the first and last
// point, and the drawing sequence numbered from `base`. One track per file.
LoadResult LoadGpxFile(const std::string& path, int base, const LoadCallbacks& callbacks);

// Export. Points keep their time (left out when 0, the .dat files' "no time"),
// elevation, and the program's speed number in the "movra:speed" extension;
// lat/lon/ele are written with as many digits as the stored floats need to
// read back exactly.
std::string AddGpxExtension(const std::string& path);
std::string EncodeGpx(const std::vector<Track>& tracks, bool selectedOnly);
SaveResult WriteGpx(const std::string& path, const std::vector<Track>& tracks, bool selectedOnly);

}  // namespace movra
