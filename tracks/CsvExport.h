#pragma once

// The two spreadsheet exports: the file list ("파일리스트", one row per track)
// and the path extraction ("경로추출", one row per point). Both are CP949 with
// CR LF line ends; a text holding a comma, a double quote or a line break is
// quoted (RFC 4180) so it cannot shift the columns.

#include <string>
#include <string_view>
#include <vector>

#include "tracks/FileLoad.h"
#include "tracks/Track.h"

namespace movra {

inline constexpr std::string_view kFileListSaveCaption = "파일리스트 저장하기";
inline constexpr std::string_view kFileListSaveFailed = "파일리스트를 저장할 수 없습니다";
inline constexpr std::string_view kFileListSaved = "파일리스트 저장을 완료하였습니다";
inline constexpr std::string_view kPathCsvSaveCaption = "경로추출 파일 저장하기";
inline constexpr std::string_view kPathCsvSaveFailed = "경로추출 파일을 저장할 수 없습니다";
inline constexpr std::string_view kPathCsvSaved = "경로추출 파일 저장을 완료하였습니다";

// The file contents. With `selectedOnly`, unticked tracks are left out but the
// others keep their index in `tracks` (NO, and TRACK NUMBER = index + 1), so
// the numbering shows gaps.
std::string FileListCsv(const std::vector<Track>& tracks, bool selectedOnly);
std::string PathCsv(const std::vector<Track>& tracks, bool selectedOnly);

// Save through a temporary file; the previous file survives any failure.
SaveResult WriteFileListCsv(const std::string& path, const std::vector<Track>& tracks,
                            bool selectedOnly);
SaveResult WritePathCsv(const std::string& path, const std::vector<Track>& tracks,
                        bool selectedOnly);

// A CSV field: as it is, or in double quotes with inner quotes doubled when it
// holds a comma, a double quote, CR or LF.
std::string CsvField(std::string_view text);

}  // namespace movra
