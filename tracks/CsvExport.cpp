#include "tracks/CsvExport.h"

#include <array>
#include <cstdio>

#include "tracks/Cp949.h"
#include "tracks/FixedText.h"
#include "tracks/SafeFile.h"
#include "tracks/UtcTime.h"

namespace movra {
namespace {

constexpr std::string_view kFileListHeader =
    "NO,트랙이름,사용용도,운행목적,트랙시간,이동거리,시작시각,종료시각,시작위치(주소),종료위치("
    "주소),"
    "시작위치(위경도),종료위치(위경도)\r\n";
constexpr std::string_view kPathHeader =
    "INDEX,TRACK NUMBER,UTC DATE,UTC TIME,LOCAL DATE,LOCAL "
    "TIME,LATITUDE,N/S,LONGITUDE,E/W,ALTITUDE,"
    "SPEED\r\n";

// The path file's local columns are Korean time, whatever zone the computer is in.
constexpr std::int64_t kKoreanTimeOffset = 9 * 3600;

template <typename Sink>
void EmitFileList(Sink&& sink, const std::vector<Track>& tracks, bool selectedOnly) {
    sink(Utf8ToCp949(kFileListHeader));
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (selectedOnly && t.selected == 0) {
            continue;
        }
        // The addresses come before the positions here, as in the header.
        const std::array<const std::string*, 11> texts = {
            &t.name,       &t.usage,         &t.purpose,    &t.duration,
            &t.distance,   &t.startTime,     &t.endTime,    &t.startAddress,
            &t.endAddress, &t.startPosition, &t.endPosition};
        std::string row = std::to_string(i);
        for (const std::string* text : texts) {
            row += ',';
            row += CsvField(*text);
        }
        row += "\r\n";
        sink(Utf8ToCp949(row));
    }
}

std::string DateTimeColumns(std::int64_t seconds) {
    const CivilTime t = BreakDownUtc(seconds);
    char buffer[64];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d,%02d:%02d:%02d",
                      static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

template <typename Sink>
void EmitPath(Sink&& sink, const std::vector<Track>& tracks, bool selectedOnly) {
    sink(kPathHeader);
    long long row = 0;
    std::string line;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (selectedOnly && t.selected == 0) {
            continue;
        }
        for (const TrackPoint& p : t.points) {
            line = std::to_string(row) + ',' + std::to_string(i + 1) + ',';
            line += DateTimeColumns(p.time);
            line += ',';
            line += DateTimeColumns(p.time + kKoreanTimeOffset);
            line += ',' + FixedText(static_cast<double>(p.lat), 6) + ",N,";
            line += FixedText(static_cast<double>(p.lon), 6) + ",E,";
            line += FixedText(static_cast<double>(p.altitude), 6) + ',';
            // Device speeds are kept in tenths of km/h.
            line += FixedText(static_cast<double>(p.speed) / 10.0, 6) + "\r\n";
            sink(line);
            ++row;
        }
    }
}

template <typename Emit>
SaveResult Save(const std::string& path, Emit emit, std::string_view caption, std::string_view done,
                std::string_view failed) {
    SafeFile file(path);
    emit([&file](std::string_view part) { file.Write(part); });
    SaveResult result;
    result.ok = file.Commit();
    result.caption = caption;
    result.message = result.ok ? done : failed;
    return result;
}

}  // namespace

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string FileListCsv(const std::vector<Track>& tracks, bool selectedOnly) {
    std::string out;
    EmitFileList([&out](std::string_view part) { out += part; }, tracks, selectedOnly);
    return out;
}

std::string PathCsv(const std::vector<Track>& tracks, bool selectedOnly) {
    std::string out;
    EmitPath([&out](std::string_view part) { out += part; }, tracks, selectedOnly);
    return out;
}

SaveResult WriteFileListCsv(const std::string& path, const std::vector<Track>& tracks,
                            bool selectedOnly) {
    return Save(
        path, [&](auto sink) { EmitFileList(sink, tracks, selectedOnly); }, kFileListSaveCaption,
        kFileListSaved, kFileListSaveFailed);
}

SaveResult WritePathCsv(const std::string& path, const std::vector<Track>& tracks,
                        bool selectedOnly) {
    return Save(
        path, [&](auto sink) { EmitPath(sink, tracks, selectedOnly); }, kPathCsvSaveCaption,
        kPathCsvSaved, kPathCsvSaveFailed);
}

}  // namespace movra
