#pragma once

// GPX files: the import reads any well-formed GPX (and the loggers' own files,
// which add "<start>", "<stop>" and "<tripdist>") into one track; the export
// writes GPX 1.1 that other GPS tools read, one <trk> per track.
//
// Import rules: every `trkpt` element, wherever it stands, gives a point in
// document order, with `lat` and `lon` from its attributes and `time`, `ele`
// and `speed` from the elements inside it. Times are ISO 8601 instants ("Z" or
// an offset; none means UTC, as GPX prescribes); a time that cannot be read
// leaves the point at time 0. "<start>" and "<stop>" give the track's start and
// end time texts, "<tripdist>" (metres) its distance; nothing else is computed
// for them. Name, duration and positions come from the first and last point. A
// GPX track is never cut by time.
//
// Namespaces: an element counts only in no namespace or in a GPX namespace
// (http://www.topografix.com/GPX/1/0 or /1/1); `speed` also in the program's
// own extension namespace (kGpxExtensionNamespace), which the export writes, so
// an exported file reads back. Elements of other vocabularies are ignored even
// where their local name matches ours: a Garmin gpxtpx:speed is metres per
// second, not our speed number.
//
// Damaged files: a logger unplugged or switched off while writing leaves a
// file that breaks off anywhere. The parser's partial document is kept, and
// every trkpt whose end tag came before the damage gives its point; the point
// being written is lost, as is a "<start>", "<stop>" or "<tripdist>" element
// that was never closed.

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
inline constexpr std::string_view kGpxExtensionNamespace = "urn:movraworks:movraviewer:gpx:1";
// The common track point extension (speed in m/s, course in degrees), written
// for the points of a generic MediaTek log.
inline constexpr std::string_view kTrackPointExtensionNamespace =
    "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";
inline constexpr std::string_view kGpxSaveCaption = "GPX 파일 저장하기";
inline constexpr std::string_view kGpxSaveFailed = "GPX 파일을 저장할 수 없습니다";
inline constexpr std::string_view kGpxSaved = "GPX 파일 저장을 완료하였습니다";

// Seconds since 1970 UTC of an ISO 8601 date and time ("2024-05-01T09:30:00Z",
// "...+09:00", fractions of a second dropped). Nothing when the text is not
// such a time or the instant does not fit a 32-bit time.
std::optional<std::int32_t> ParseGpxTime(std::string_view text);

// "로그파일이 손상되어 트랙 포인트 %d개만 불러왔습니다.": a damaged file of which
// `pointsKept` points were read.
std::string GpxDamagedMessage(std::size_t pointsKept);

// Reads one GPX file into `track`: sends Opened once the file is open, Length
// with the file length and Position with the position read so far (the
// progress bar's range and steps). Answers
//   Ok             the whole file was read;
//   Damaged        the file breaks off or is not well-formed after at least
//                  one complete point: those points were read;
//   NoTrackPoints  XML without a single complete point;
//   OpenFailed     the file cannot be opened or holds no XML element at all.
// Only Ok and Damaged fill `track` (ticked, with a fresh colour); otherwise
// it is left untouched, and the caller must not add it.
LoadStatus ParseGpxFile(Track& track, const std::string& path, const LoadEventSink& onEvent);

// The same on bytes already in memory (no events).
LoadStatus ParseGpx(std::string_view bytes, Track& track);

// The same with the complete XML reader alone. ParseGpx and ParseGpxFile read
// with a streaming scanner (GpxScanner.h) and leave to this reader only what
// the scanner does not take: damaged files and the rarer parts of XML. Both
// give the same track for every file the scanner takes.
LoadStatus ParseGpxDocument(std::string_view bytes, Track& track);

// The GPX loader: ParseGpxFile and the address lookup for the first and last
// point. One track per file; a damaged file gives the points it kept with
// GpxDamagedMessage.
LoadResult LoadGpxFile(const std::string& path, const LoadCallbacks& callbacks);

// Export. Points keep their time (left out when 0, the .dat files' "no time"),
// elevation, and the program's speed number in the "movra:speed" extension;
// lat/lon/ele are written with as many digits as the stored floats need to
// read back exactly.
std::string AddGpxExtension(const std::string& path);
std::string EncodeGpx(const std::vector<Track>& tracks, bool selectedOnly);
SaveResult WriteGpx(const std::string& path, const std::vector<Track>& tracks, bool selectedOnly);

}  // namespace movra
