#include "tracks/CsvExport.h"

#include <array>
#include <cstdio>
#include <cstring>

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

// Writes `value` (0 to 9999: every year a 32-bit time reaches) with leading
// zeros to `width` digits.
char* AppendPadded(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "%04d-%02d-%02d,%02d:%02d:%02d" of the instant, broken down as UTC.
char* AppendDateTimeColumns(char* out, std::int64_t seconds) {
    const CivilTime t = BreakDownUtc(seconds);
    if (t.year < 0 || t.year > 9999) {
        // Not from a 32-bit time; printf's own widening then.
        const int n = std::snprintf(out, 64, "%04lld-%02d-%02d,%02d:%02d:%02d",
                                    static_cast<long long>(t.year), t.month, t.day, t.hour,
                                    t.minute, t.second);
        return out + (n > 0 ? n : 0);
    }
    out = AppendPadded(out, t.year, 4);
    *out++ = '-';
    out = AppendPadded(out, t.month, 2);
    *out++ = '-';
    out = AppendPadded(out, t.day, 2);
    *out++ = ',';
    out = AppendPadded(out, t.hour, 2);
    *out++ = ':';
    out = AppendPadded(out, t.minute, 2);
    *out++ = ':';
    return AppendPadded(out, t.second, 2);
}

char* AppendInteger(char* out, unsigned long long value) {
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto n = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(out, p, n);
    return out + n;
}

// The rows go out in blocks of about this size: few large writes, and the
// text of a million points is never held twice.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// The longest row: two numbers, two date columns, four fixed numbers.
constexpr std::size_t kMaxRowBytes = 2 * 24 + 2 * 24 + 4 * (kFixedTextRoom + 4);

template <typename Sink>
void EmitPath(Sink&& sink, const std::vector<Track>& tracks, bool selectedOnly) {
    sink(kPathHeader);
    unsigned long long row = 0;
    std::string block;
    block.reserve(kBlockBytes + kMaxRowBytes);
    char line[kMaxRowBytes];
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (selectedOnly && t.selected == 0) {
            continue;
        }
        for (const TrackPoint& p : t.points) {
            char* out = AppendInteger(line, row);
            *out++ = ',';
            out = AppendInteger(out, i + 1);
            *out++ = ',';
            out = AppendDateTimeColumns(out, p.time);
            *out++ = ',';
            out = AppendDateTimeColumns(out, std::int64_t{p.time} + kKoreanTimeOffset);
            *out++ = ',';
            out = AppendFixed(out, static_cast<double>(p.lat), 6);
            std::memcpy(out, ",N,", 3);
            out = AppendFixed(out + 3, static_cast<double>(p.lon), 6);
            std::memcpy(out, ",E,", 3);
            out = AppendFixed(out + 3, static_cast<double>(p.altitude), 6);
            *out++ = ',';
            // Device speeds are kept in tenths of km/h.
            out = AppendFixed(out, static_cast<double>(p.speed) / 10.0, 6);
            *out++ = '\r';
            *out++ = '\n';
            block.append(line, static_cast<std::size_t>(out - line));
            if (block.size() >= kBlockBytes) {
                sink(block);
                block.clear();
            }
            ++row;
        }
    }
    if (!block.empty()) {
        sink(block);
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
    std::size_t points = 0;
    for (const Track& t : tracks) {
        points += selectedOnly && t.selected == 0 ? 0 : t.points.size();
    }
    out.reserve(kPathHeader.size() + points * 100);  // a row is about 95 bytes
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
