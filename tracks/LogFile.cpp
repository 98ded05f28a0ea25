#include "tracks/LogFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <streambuf>
#include <system_error>

#include "base/ByteOrder.h"
#include "base/Cp949.h"
#include "base/HugePages.h"
#include "base/SafeFile.h"
#include "base/Trace.h"
#include "tracks/Conversion.h"

namespace movra {
namespace {

constexpr std::uint8_t kScramble = 10;
constexpr std::size_t kPointBytes = 16;
constexpr std::size_t kTextCount = 11;
// Points read at once: 64 KiB.
constexpr std::size_t kPointsPerRead = 4096;

// A comma or a line break inside a text would shift the fields (or end the
// line) when the file is read back; the full-width comma reads as a comma to a
// person and stays one field to the reader.
std::string LineSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ',') {
            out += "\xEF\xBC\x8C";  // U+FF0C, CP949 A3 AC
        } else if (c == '\r' || c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string TextLine(const Track& t) {
    const std::array<const std::string*, kTextCount> texts = {
        &t.name,    &t.usage,         &t.purpose,     &t.duration,     &t.distance,  &t.startTime,
        &t.endTime, &t.startPosition, &t.endPosition, &t.startAddress, &t.endAddress};
    std::string line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += LineSafe(*texts[i]);
    }
    line += "\r\n";
    std::string bytes = Utf8ToCp949(line);
    for (char& c : bytes) {
        c = static_cast<char>(static_cast<std::uint8_t>(c) + kScramble);
    }
    return bytes;
}

template <typename Sink>
void EmitLogFile(Sink&& sink, const std::vector<Track>& tracks, const SettingsRecord& settings,
                 bool selectedOnly) {
    std::array<std::uint8_t, SettingsRecord::kSize> head{};
    settings.Write(head.data());
    sink(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    for (const Track& track : tracks) {
        if (selectedOnly && track.selected == 0) {
            continue;
        }
        sink(TextLine(track));
        std::string block(4 + track.points.size() * kPointBytes, '\0');
        auto* p = reinterpret_cast<std::uint8_t*>(block.data());
        WriteI32(p, static_cast<std::int32_t>(track.points.size()));
        p += 4;
        for (const TrackPoint& point : track.points) {
            WriteF64(p, static_cast<double>(point.lat));
            WriteF64(p + 8, static_cast<double>(point.lon));
            p += kPointBytes;
        }
        sink(block);
    }
}

// Narrows a stored double to the float a point keeps. Values beyond the float
// range become infinities instead of undefined behaviour; they come only from
// files this program did not write.
float NarrowToFloat(double value) {
    if (std::isnan(value)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (value > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -static_cast<double>(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// Reads at most `size` bytes from the buffer, whatever lies beyond.
class BoundedReader {
public:
    BoundedReader(std::streambuf& in, std::uint64_t size) : in_(in), size_(size) {}

    std::uint64_t remaining() const { return size_ - position_; }
    bool atEnd() const { return position_ >= size_; }

    // The next byte, or -1 at the end.
    int Get() {
        if (atEnd()) {
            return -1;
        }
        std::char_traits<char>::int_type c = std::char_traits<char>::eof();
        try {
            c = in_.sbumpc();
        } catch (const std::exception&) {
            // A read error (a pulled stick) ends the file here.
        }
        if (c == std::char_traits<char>::eof()) {
            size_ = position_;  // the file was shorter than it said
            return -1;
        }
        ++position_;
        return static_cast<int>(c);  // 0-255: sbumpc widens through unsigned char
    }

    bool Read(std::uint8_t* out, std::size_t count) {
        if (count > remaining()) {
            return false;
        }
        std::streamsize got = 0;
        try {
            got = in_.sgetn(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        } catch (const std::exception&) {
            got = 0;
        }
        position_ += static_cast<std::uint64_t>(got);
        if (static_cast<std::size_t>(got) != count) {
            size_ = position_;
            return false;
        }
        return true;
    }

private:
    std::streambuf& in_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

// Splits the unscrambled line at commas into the eleven texts: pieces 0 to 9
// that end at a comma fill their field, later ones are dropped, and the text
// after the last comma always goes to endAddress.
void FillTexts(Track& track, std::string_view line) {
    const std::array<std::string*, kTextCount> fields = {
        &track.name,        &track.usage,        &track.purpose,   &track.duration,
        &track.distance,    &track.startTime,    &track.endTime,   &track.startPosition,
        &track.endPosition, &track.startAddress, &track.endAddress};
    std::size_t piece = 0;
    std::size_t start = 0;
    for (std::size_t comma = line.find(','); comma != std::string_view::npos;
         comma = line.find(',', start)) {
        if (piece < kTextCount - 1) {
            *fields[piece] = Cp949ToUtf8(line.substr(start, comma - start));
        }
        ++piece;
        start = comma + 1;
    }
    track.endAddress = Cp949ToUtf8(line.substr(start));
}

enum class LineEnd { Complete, Cut };

LineEnd ReadTextLine(BoundedReader& reader, std::string& line) {
    line.clear();
    for (int raw = reader.Get(); raw >= 0; raw = reader.Get()) {
        const auto c = static_cast<std::uint8_t>(raw - kScramble);
        if (c == '\n') {
            return LineEnd::Complete;
        }
        if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    return LineEnd::Cut;
}

std::string DamagedMessage(std::size_t tracksRead) {
    return "로그파일이 손상되어 트랙 " + std::to_string(tracksRead) + "개만 불러왔습니다.";
}

// Reads track blocks up to the end; true when the file ended cleanly.
bool ReadTracks(BoundedReader& reader, std::vector<Track>& tracks) {
    bool damaged = false;
    std::string line;
    std::vector<std::uint8_t> block(kPointsPerRead * kPointBytes);
    while (!reader.atEnd()) {
        if (ReadTextLine(reader, line) == LineEnd::Cut) {
            damaged = true;
            break;
        }
        if (TraceEnabled()) {
            trace(Cp949ToUtf8(line) + "\r\n");
        }
        std::array<std::uint8_t, 4> countBytes{};
        if (!reader.Read(countBytes.data(), countBytes.size())) {
            damaged = true;
            break;
        }
        const std::int32_t count = ReadI32(countBytes.data());
        if (count <= 0) {
            // A track without points has no start or end to show; the next
            // block still starts right here, so reading goes on.
            damaged = true;
            continue;
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * kPointBytes;
        if (bytes > reader.remaining()) {
            damaged = true;
            break;
        }
        Track track;
        FillTexts(track, line);
        track.color = DrawTrackColor();
        track.selected = 1;
        // The points are read in blocks of many, not one read per point, into
        // room advised to huge pages (a file may hold a million points).
        track.points.reserve(static_cast<std::size_t>(count));
        AdviseHugePages(track.points);
        track.points.resize(static_cast<std::size_t>(count));
        std::size_t done = 0;
        while (done < track.points.size()) {
            const std::size_t n = std::min(track.points.size() - done, kPointsPerRead);
            if (!reader.Read(block.data(), n * kPointBytes)) {
                break;
            }
            for (std::size_t i = 0; i < n; ++i) {
                TrackPoint& point = track.points[done + i];
                point.lat = NarrowToFloat(ReadF64(block.data() + i * kPointBytes));
                point.lon = NarrowToFloat(ReadF64(block.data() + i * kPointBytes + 8));
            }
            done += n;
        }
        if (done != track.points.size()) {
            damaged = true;  // the file ended early after all
            break;
        }
        tracks.push_back(std::move(track));
    }
    return !damaged;
}

}  // namespace

std::string AddExtensionUnlessNamed(const std::string& path, std::string_view extension) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.find(extension, nameStart) != std::string::npos) {
        return path;
    }
    return path + std::string(extension);
}

std::string AddDatExtension(const std::string& path) {
    return AddExtensionUnlessNamed(path, ".dat");
}

std::string AddCsvExtension(const std::string& path) {
    return AddExtensionUnlessNamed(path, ".csv");
}

std::string EncodeLogFile(const std::vector<Track>& tracks, const SettingsRecord& settings,
                          bool selectedOnly) {
    std::string bytes;
    EmitLogFile([&bytes](std::string_view part) { bytes += part; }, tracks, settings, selectedOnly);
    return bytes;
}

SaveResult SaveLogFile(const std::string& path, const std::vector<Track>& tracks,
                       const SettingsRecord& settings, bool selectedOnly) {
    SafeFile file(path);
    EmitLogFile([&file](std::string_view part) { file.Write(part); }, tracks, settings,
                selectedOnly);
    SaveResult result;
    result.caption = kLogFileSaveCaption;
    result.ok = file.Commit();
    result.message = result.ok ? kLogFileSaved : kLogFileSaveFailed;
    return result;
}

LoadResult ReadLogFile(std::streambuf& in, std::uint64_t size) {
    LoadResult result;
    result.caption = kLogFileLoadCaption;
    BoundedReader reader(in, size);
    bool damaged = false;

    std::array<std::uint8_t, SettingsRecord::kSize> head{};
    if (reader.Read(head.data(), head.size())) {
        result.settings = SettingsRecord::Read(head.data());
        try {
            damaged = !ReadTracks(reader, result.tracks);
        } catch (const std::bad_alloc&) {
            // A "line" of gigabytes without a line end: what was read stays.
            damaged = true;
        }
    } else {
        // A cut head would install half a record over the user's settings.
        damaged = true;
    }

    if (damaged) {
        result.status = LoadStatus::Damaged;
        result.message = DamagedMessage(result.tracks.size());
    }
    return result;
}

LoadResult ParseLogFile(std::string_view bytes) {
    std::stringbuf buffer{std::string(bytes), std::ios::in};
    return ReadLogFile(buffer, bytes.size());
}

LoadResult LoadLogFile(const std::string& path, const LoadCallbacks& callbacks) {
    std::filebuf file;
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec || !file.open(path, std::ios::in | std::ios::binary)) {
        LoadResult failed;
        failed.status = LoadStatus::OpenFailed;
        failed.message = kLogFileOpenFailed;
        failed.caption = kLogFileLoadCaption;
        return failed;
    }
    if (callbacks.onEvent) {
        callbacks.onEvent(FileLoadEvent::Opened, 0);
    }
    return ReadLogFile(file, size);
}

}  // namespace movra
