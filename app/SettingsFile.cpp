/*
 * Reads and writes a Windows-style profile file by working directly on its raw bytes. SplitLines
 * indexes the lines as offsets, FindSection finds the span of the wanted section, and
 * FindProfileValue or SetProfileValue look up or splice a key inside that span. SettingsFile wraps
 * these with whole-file reads and a write through WriteFileAtomically, converting values between
 * UTF-8 and CP949 at that boundary. Load reads the file once and feeds every key through
 * RecordFromValues.
 */
#include "app/SettingsFile.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/Cp949.h"
#include "base/SafeFile.h"
#include "base/TextNumbers.h"
#include "base/Trace.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace movra {
namespace fs = std::filesystem;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A CR is also dropped at the end, so a line that SplitLines left with a CR (a file ending in "\r"
// without LF) still compares cleanly.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only ASCII letters fold; bytes above 127 (CP949) must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

struct Line {
    std::size_t begin = 0;  // first byte
    std::size_t end = 0;    // one past the last byte before the line break
    std::size_t next = 0;   // one past the line break (== end at the file's end)
};

// Lines are offsets into `file`, so an edit can splice around one line and leave every other byte
// alone. An empty file gives no lines, and a final LF adds no empty last line because the loop
// stops at the file's size.
std::vector<Line> SplitLines(std::string_view file) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < file.size()) {
        const std::size_t lf = file.find('\n', begin);
        Line line;
        line.begin = begin;
        if (lf == std::string_view::npos) {
            line.end = line.next = file.size();
        } else {
            // The `lf > begin` test keeps an empty line from reaching back into the previous
            // line's bytes.
            line.end = (lf > begin && file[lf - 1] == '\r') ? lf - 1 : lf;
            line.next = lf + 1;
        }
        lines.push_back(line);
        begin = line.next;
    }
    return lines;
}

// The section a header line opens, or nothing when the line is no header.
std::optional<std::string_view> SectionName(std::string_view trimmed) {
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    trimmed.remove_prefix(1);
    const std::size_t close = trimmed.find(']');
    // With no ']', `close` is npos and substr takes the rest, so "[abc" still names section "abc".
    return Trim(trimmed.substr(0, close));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> KeyValue(std::string_view trimmed) {
    // A line starting with ';' is a comment. Only the first '=' splits, so "A=b=c" gives key "A"
    // and value "b=c".
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return Entry{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// Where the wanted section's lines are: the header's index and one past its
// last line, or nothing when the file has no such section.
struct SectionSpan {
    std::size_t header = 0;
    std::size_t end = 0;
};

std::optional<SectionSpan> FindSection(std::string_view file, const std::vector<Line>& lines,
                                       std::string_view section) {
    // The first header with a matching name wins; a later section of the same name is never
    // searched.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name =
            SectionName(Trim(file.substr(lines[i].begin, lines[i].end - lines[i].begin)));
        if (!name || !SameName(*name, section)) {
            continue;
        }
        SectionSpan span{i, i + 1};
        // The span runs to the next header line or to the file's end.
        while (span.end < lines.size() &&
               !SectionName(Trim(file.substr(lines[span.end].begin,
                                             lines[span.end].end - lines[span.end].begin)))) {
            ++span.end;
        }
        return span;
    }
    return std::nullopt;
}

std::string_view LineText(std::string_view file, const Line& line) {
    return file.substr(line.begin, line.end - line.begin);
}

// A character starts at each byte that is not a UTF-8 continuation byte (10xxxxxx); the text is
// cut before the lead byte of the character after the limit. With a limit of 2 on three 3-byte
// Hangul syllables, it returns the first 6 bytes.
std::string CutCharacters(const std::string& utf8, std::size_t maxCharacters) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (count == maxCharacters) {
                return utf8.substr(0, i);
            }
            ++count;
        }
    }
    return utf8;
}

enum class ReadOutcome { Read, Missing, Failed };

// Missing is kept apart from Failed so that Write may create an absent file but never overwrite
// one it could not read.
ReadOutcome ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return ReadOutcome::Missing;
    }
    // A directory or other non-regular path counts as Failed, not Missing.
    if (ec || !fs::is_regular_file(status)) {
        return ReadOutcome::Failed;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        return ReadOutcome::Failed;
    }
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), static_cast<std::streamsize>(size));
    // Shrinks to what was actually read, in case the file got shorter after its size was taken.
    out.resize(static_cast<std::size_t>(in.gcount()));
    return in.bad() ? ReadOutcome::Failed : ReadOutcome::Read;
}

// The value of `key` in the empty-named section of the file's bytes, as UTF-8.
std::string ValueIn(std::string_view file, std::string_view key, std::string_view defaultValue) {
    const auto value = FindProfileValue(file, kSettingsSection, key);
    if (!value) {
        return std::string(defaultValue);
    }
    // The cut is applied after the CP949 conversion, so the limit counts characters, not bytes.
    return CutCharacters(Cp949ToUtf8(*value), kMaxSettingCharacters);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::string SettingsDirectory(const SettingsLocation& where) {
    // Precedence: MOVRA_CONFIG_DIR, then a writable executable folder, then XDG_CONFIG_HOME, then
    // HOME, then the current directory.
    if (!where.configDir.empty()) {
        return where.configDir;
    }
    if (!where.executableDir.empty() && where.executableDirWritable) {
        return where.executableDir;
    }
    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    if (!where.xdgConfigHome.empty() && where.xdgConfigHome.front() == '/') {
        return where.xdgConfigHome + "/MovraViewer";
    }
    if (!where.home.empty()) {
        return where.home + "/.config/MovraViewer";
    }
    return ".";
}

SettingsLocation CurrentSettingsLocation() {
    SettingsLocation where;
    where.configDir = Environment("MOVRA_CONFIG_DIR");
    where.xdgConfigHome = Environment("XDG_CONFIG_HOME");
    where.home = Environment("HOME");
    std::error_code ec;
    // Where /proc/self/exe cannot be read, executableDir stays empty and SettingsDirectory passes
    // over it.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        where.executableDir = executable.parent_path().string();
#if defined(__unix__) || defined(__APPLE__)
        where.executableDirWritable = ::access(where.executableDir.c_str(), W_OK) == 0;
#endif
    }
    return where;
}

std::string DefaultSettingsFilePath() {
    return SettingsDirectory(CurrentSettingsLocation()) + "/" + std::string(kSettingsFileName);
}

std::optional<std::string> FindProfileValue(std::string_view file, std::string_view section,
                                            std::string_view key) {
    const std::vector<Line> lines = SplitLines(file);
    const auto span = FindSection(file, lines, section);
    if (!span) {
        return std::nullopt;
    }
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const auto entry = KeyValue(Trim(LineText(file, lines[i])));
        if (!entry || !SameName(entry->key, key)) {
            continue;
        }
        std::string_view value = entry->value;
        // Quotes are stripped only when the same quote opens and closes a value of at least two
        // bytes: "abc" in double quotes gives abc; a lone opening quote stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

std::string SetProfileValue(std::string_view file, std::string_view section, std::string_view key,
                            std::string_view value) {
    // A line break inside the value would start a line of its own.
    std::string entry = std::string(key) + "=";
    for (char c : value) {
        // "a\nb" is written as "a b".
        entry += (c == '\r' || c == '\n') ? ' ' : c;
    }
    // The new line breaks follow the file: CRLF when the file already has one or has no LF at all
    // (empty, or a single line), else LF.
    const std::string_view newline =
        file.find("\r\n") != std::string_view::npos || file.find('\n') == std::string_view::npos
            ? "\r\n"
            : "\n";
    const std::vector<Line> lines = SplitLines(file);
    const auto span = FindSection(file, lines, section);
    std::string out;
    // A missing section is appended at the end, after making sure the last line ends with a break.
    if (!span) {
        out = file;
        if (!out.empty() && out.back() != '\n') {
            out += newline;
        }
        out += "[" + std::string(section) + "]";
        out += newline;
        out += entry;
        out += newline;
        return out;
    }
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const auto existing = KeyValue(Trim(LineText(file, lines[i])));
        if (existing && SameName(existing->key, key)) {
            // Only the bytes between the line's start and its break are replaced, so the original
            // break stays. Only the first matching key in the section changes.
            out = file.substr(0, lines[i].begin);
            out += entry;
            out += file.substr(lines[i].end);
            return out;
        }
    }
    // A new key goes after the section's last non-blank line.
    std::size_t after = span->header;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        if (!Trim(LineText(file, lines[i])).empty()) {
            after = i;
        }
    }
    // When the section holds only blank lines, `after` is the header and the key goes right below
    // it; trailing blank lines stay after the new key.
    const Line& last = lines[after];
    out = file.substr(0, last.next);
    if (last.next == last.end) {
        out += newline;  // the file ended without a line break
    }
    out += entry;
    out += newline;
    out += file.substr(last.next);
    return out;
}

std::string SettingsFile::Read(std::string_view key, std::string_view defaultValue) const {
    std::string bytes;
    // A missing file and an unreadable one both give the default.
    if (ReadWholeFile(path_, bytes) != ReadOutcome::Read) {
        return std::string(defaultValue);
    }
    return ValueIn(bytes, key, defaultValue);
}

bool SettingsFile::Write(std::string_view key, std::string_view value) const {
    std::string bytes;
    // A file that is there but cannot be read must not be replaced by one
    // holding this key alone.
    if (ReadWholeFile(path_, bytes) == ReadOutcome::Failed) {
        tracef("settings file %s cannot be read; %.*s not written\r\n", path_.c_str(),
               static_cast<int>(key.size()), key.data());
        return false;
    }
    const fs::path folder = fs::path(path_).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        // The error code is discarded here; Write's result comes from the atomic write alone.
        fs::create_directories(folder, ec);
    }
    // The value is converted to CP949 before splicing, since the file's bytes are CP949.
    return WriteFileAtomically(path_,
                               SetProfileValue(bytes, kSettingsSection, key, Utf8ToCp949(value)));
}

void SettingsFile::Load(SettingsRecord& record) const {
    // One read of the file for all five keys (a missing file gives every default).
    std::string file;
    // An unreadable file is treated like a missing one, so every key takes its default.
    if (ReadWholeFile(path_, file) != ReadOutcome::Read) {
        file.clear();
    }
    record = RecordFromValues([&file](std::string_view key) -> std::optional<std::string> {
        // Checked first so a missing key gives nullopt (and so its readDefault), while a key
        // present with an empty value gives "". ValueIn alone cannot tell these apart.
        if (!FindProfileValue(file, kSettingsSection, key)) {
            return std::nullopt;
        }
        return ValueIn(file, key, "");
    });
}

SettingsRecord RecordFromValues(
    const std::function<std::optional<std::string>(std::string_view key)>& text) {
    SettingsRecord record;
    const auto value = [&](const SettingKey& key) {
        std::optional<std::string> found = text(key.key);
        // A missing key falls back to the key's readDefault: a missing TRACK_CUT_TIME reads as
        // "3600" and becomes 3600.
        return found ? std::move(*found) : std::string(key.readDefault);
    };
    const auto field = [&](const SettingKey& key, std::string& into) {
        std::string found = value(key);
        // An empty value, even one present in the file, leaves the field as the fresh record had
        // it.
        if (!found.empty()) {
            into = std::move(found);
        }
    };
    field(kCarMileageKey, record.carMileage);
    field(kOilBillKey, record.oilBill);
    field(kEmployeeNumberKey, record.employeeNumber);
    field(kEmployeeNameKey, record.employeeName);
    const std::string cut = value(kTrackCutTimeKey);
    if (!cut.empty()) {
        record.trackCutTime = LeadingInt32(cut);
    }
    // Hold exactly what the fixed fields can: the report then shows what a
    // saved .dat head will carry.
    std::array<std::uint8_t, SettingsRecord::kSize> bytes{};
    // The round trip through the fixed byte layout trims each field to what a .dat head can store.
    record.Write(bytes.data());
    return SettingsRecord::Read(bytes.data());
}

std::string ReadSetting(std::string_view key, std::string_view defaultValue) {
    // Each call resolves the default path anew, reading the environment again, so a changed
    // MOVRA_CONFIG_DIR takes effect on the next call.
    return SettingsFile::Default().Read(key, defaultValue);
}

bool WriteSetting(std::string_view key, std::string_view value) {
    return SettingsFile::Default().Write(key, value);
}

void LoadSettings(SettingsRecord& record) {
    SettingsFile::Default().Load(record);
}

}  // namespace movra
