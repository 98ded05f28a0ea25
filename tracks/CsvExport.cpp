#include "tracks/CsvExport.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/Cp949.h"
#include "base/FixedText.h"
#include "base/SafeFile.h"
#include "base/UtcTime.h"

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

// Writes `value` (0 to 99) as two digits.
char* AppendTwoDigits(char* out, std::uint32_t value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

// "%04d-%02d-%02d,%02d:%02d:%02d" of instants broken down as UTC. The points
// of a track mostly share their day: the date text is kept for the day last
// written, and only the time of day is worked out for each point.
class DateTimeColumns {
public:
    char* Append(char* out, std::int64_t seconds) {
        if (!haveDay_ || seconds < dayStart_ || seconds - dayStart_ >= 86400) {
            std::int64_t day = seconds / 86400;
            if (seconds % 86400 < 0) {
                --day;
            }
            const CivilTime t = BreakDownUtc(day * 86400);
            if (t.year < 0 || t.year > 9999) {
                // Not from a 32-bit time; printf's own widening then.
                const CivilTime full = BreakDownUtc(seconds);
                const int n = std::snprintf(out, 64, "%04lld-%02d-%02d,%02d:%02d:%02d",
                                            static_cast<long long>(full.year), full.month, full.day,
                                            full.hour, full.minute, full.second);
                return out + (n > 0 ? n : 0);
            }
            char* d = AppendPadded(date_, t.year, 4);
            *d++ = '-';
            d = AppendPadded(d, t.month, 2);
            *d++ = '-';
            AppendPadded(d, t.day, 2);
            dayStart_ = day * 86400;
            haveDay_ = true;
        }
        const auto rest = static_cast<std::uint32_t>(seconds - dayStart_);
        std::memcpy(out, date_, sizeof date_);
        out += sizeof date_;
        *out++ = ',';
        const std::uint32_t minutes = rest / 60;
        out = AppendTwoDigits(out, minutes / 60);
        *out++ = ':';
        out = AppendTwoDigits(out, minutes % 60);
        *out++ = ':';
        return AppendTwoDigits(out, rest % 60);
    }

private:
    char date_[10] = {};
    std::int64_t dayStart_ = 0;  // the first second of the day of `date_`
    bool haveDay_ = false;
};

// The row number as a text counted up in place: a row adds one to the last
// digit, and a carry is one digit more now and then, not a division per digit
// of every row.
class RowNumber {
public:
    // The text is copied with all its room (a row count has at most 20
    // digits): a copy of known size, not a call.
    static constexpr std::size_t kRoom = 24;

    const char* data() const { return digits_; }
    std::size_t size() const { return length_; }

    void Next() {
        std::size_t i = length_;
        while (i > 0 && digits_[i - 1] == '9') {
            digits_[--i] = '0';
        }
        if (i > 0) {
            ++digits_[i - 1];
            return;
        }
        // All nines became zeros: a one in front.
        std::memmove(digits_ + 1, digits_, length_);
        digits_[0] = '1';
        ++length_;
    }

private:
    char digits_[kRoom] = {'0'};
    std::size_t length_ = 1;
};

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

// A number column of the path file. Fixes in a row often repeat a value (the
// height in whole metres, a speed of 0 while standing, the latitude while
// driving due east or west): its text is then copied from the row before,
// bit for bit the same float, instead of being worked out again.
class RepeatedFixedColumn {
public:
    // The widest text of a float with six decimals ("-3402...440.000000").
    static constexpr std::size_t kTextRoom = 48;

    // Writes `format(out)`, the text of `value`; a value the same as the last
    // row's gets that row's text.
    template <typename Format>
    char* Append(char* out, float value, Format format) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        if (have_ && bits == bits_) {
            // All the room copied, the length known: one fixed-size move.
            std::memcpy(out, text_, kTextRoom);
            return out + length_;
        }
        char* const end = format(out);
        const auto length = static_cast<std::size_t>(end - out);
        have_ = length <= kTextRoom;
        if (have_) {
            std::memcpy(text_, out, kTextRoom);
            length_ = length;
            bits_ = bits;
        }
        return end;
    }

private:
    char text_[kTextRoom] = {};
    std::size_t length_ = 0;
    std::uint32_t bits_ = 0;
    bool have_ = false;
};

// The rows go out in blocks of about this size: few large writes, and the
// text of a million points is never held twice.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// The longest row: two numbers, two date columns, four fixed numbers, and
// the room a repeated column's text is copied with.
constexpr std::size_t kMaxRowBytes =
    2 * 24 + 2 * 24 + 4 * (kFixedTextRoom + 4) + RepeatedFixedColumn::kTextRoom;

template <typename Sink>
void EmitPath(Sink&& sink, const std::vector<Track>& tracks, bool selectedOnly) {
    sink(kPathHeader);
    // Each row is written straight into the block, which always has room for
    // one more: no row is copied a second time.
    std::vector<char> block(kBlockBytes + kMaxRowBytes);
    char* const blockEnd = block.data() + kBlockBytes;
    char* out = block.data();
    RowNumber row;
    DateTimeColumns utc;
    DateTimeColumns korean;
    RepeatedFixedColumn latitude;
    RepeatedFixedColumn longitude;
    RepeatedFixedColumn altitude;
    RepeatedFixedColumn speed;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (selectedOnly && t.selected == 0) {
            continue;
        }
        // The track's column, with its comma, copied with all its room.
        char trackColumn[RowNumber::kRoom] = {};
        char* trackEnd = AppendInteger(trackColumn, i + 1);
        *trackEnd++ = ',';
        const auto trackBytes = static_cast<std::size_t>(trackEnd - trackColumn);
        for (const TrackPoint& p : t.points) {
            std::memcpy(out, row.data(), RowNumber::kRoom);
            out += row.size();
            *out++ = ',';
            std::memcpy(out, trackColumn, sizeof trackColumn);
            out += trackBytes;
            out = utc.Append(out, p.time);
            *out++ = ',';
            out = korean.Append(out, std::int64_t{p.time} + kKoreanTimeOffset);
            *out++ = ',';
            out = latitude.Append(out, p.lat, [&](char* at) {
                return AppendFixed(at, static_cast<double>(p.lat), 6);
            });
            std::memcpy(out, ",N,", 3);
            out = longitude.Append(out + 3, p.lon, [&](char* at) {
                return AppendFixed(at, static_cast<double>(p.lon), 6);
            });
            std::memcpy(out, ",E,", 3);
            out = altitude.Append(out + 3, p.altitude, [&](char* at) {
                return AppendFixed(at, static_cast<double>(p.altitude), 6);
            });
            *out++ = ',';
            // Device speeds are kept in tenths of km/h.
            out = speed.Append(out, p.speed, [&](char* at) {
                return AppendFixed(at, static_cast<double>(p.speed) / 10.0, 6);
            });
            *out++ = '\r';
            *out++ = '\n';
            if (out >= blockEnd) {
                sink(std::string_view(block.data(), static_cast<std::size_t>(out - block.data())));
                out = block.data();
            }
            row.Next();
        }
    }
    if (out != block.data()) {
        sink(std::string_view(block.data(), static_cast<std::size_t>(out - block.data())));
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
