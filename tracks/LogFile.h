#pragma once

// The program's own track file (".dat"), byte-compatible with the files the
// Windows program writes and reads:
//
//   head    1548 bytes  the saving computer's SettingsRecord
//   then per track:
//     text line  the eleven texts "name,usage,...,endAddress\r\n" in CP949,
//                every byte increased by 10 (mod 256)
//     count      signed 32-bit little-endian n
//     points     n x (latitude double, longitude double), little-endian
//
// No magic number, version or track count: the file ends after the last track.
// Only positions are kept; a loaded point has time, speed and height 0.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/FileLoad.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra {

inline constexpr std::string_view kLogFileLoadCaption = "로그파일 불러오기";
inline constexpr std::string_view kLogFileOpenFailed = "로그파일을 열 수 없습니다";
inline constexpr std::string_view kLogFileSaveCaption = "로그파일 저장하기";
inline constexpr std::string_view kLogFileSaveFailed = "로그파일을 저장할 수 없습니다";
inline constexpr std::string_view kLogFileSaved = "로그파일 저장을 완료하였습니다";

// The save dialog's extension rules: ".dat" (".csv") is appended unless the
// file name already holds it somewhere, so "trip.dat.bak" stays as it is.
// Only the file name counts, not the folders above it.
std::string AddExtensionUnlessNamed(const std::string& path, std::string_view extension);
std::string AddDatExtension(const std::string& path);
std::string AddCsvExtension(const std::string& path);

// The whole file as bytes: the settings head, then every track (only the
// ticked ones when `selectedOnly`), in order.
std::string EncodeLogFile(const std::vector<Track>& tracks, const SettingsRecord& settings,
                          bool selectedOnly);

// Saves through a temporary file; the previous file survives any failure.
SaveResult SaveLogFile(const std::string& path, const std::vector<Track>& tracks,
                       const SettingsRecord& settings, bool selectedOnly);

// Reads a .dat file: sends Opened once the file is open and reads
// every complete track. New tracks get a fresh colour and are ticked; no text
// is recomputed and no address looked up.
LoadResult LoadLogFile(const std::string& path, const LoadCallbacks& callbacks);

// The reading part on its own: `size` bytes from `in` (nothing beyond them is
// read). Memory stays proportional to `size` whatever counts the file holds.
LoadResult ReadLogFile(std::streambuf& in, std::uint64_t size);
LoadResult ParseLogFile(std::string_view bytes);

}  // namespace movra
