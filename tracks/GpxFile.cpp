#include "tracks/GpxFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <pugixml.hpp>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/SafeFile.h"
#include "base/Trace.h"
#include "base/UtcTime.h"
#include "tracks/Conversion.h"
#include "tracks/GpxScanner.h"
#include "tracks/LogFile.h"

namespace movra {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

using gpx::Element;
using gpx::IsXmlSpace;
using gpx::TrimXml;

// The import's namespace rules on a document node: its declarations come into
// scope when it is entered and go when it is left.
void Enter(gpx::NamespaceScope& scope, const pugi::xml_node& node) {
    for (const pugi::xml_attribute& a : node.attributes()) {
        scope.Declare(a.name(), a.value());
    }
}

void Leave(gpx::NamespaceScope& scope, const pugi::xml_node& node) {
    for (const pugi::xml_attribute& a : node.attributes()) {
        scope.Undeclare(a.name());
    }
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// After a parse error, the elements the parser had not closed yet. They can
// only be the last element at each level, from the root down to the deepest
// node parsed; going up from there, each one is closed when its end tag (or,
// for the deepest one, "/>") follows in the bytes before the error.
//
// The node offsets pugixml reports are offsets into the bytes as read only
// when it did not have to convert them from another encoding; otherwise every
// element on that path is taken as open, which may give up one point too many
// but never keeps half a point.
class OpenElements {
public:
    OpenElements() = default;
    OpenElements(const pugi::xml_document& doc, std::string_view bytes,
                 const pugi::xml_parse_result& parsed) {
        std::vector<pugi::xml_node> path;  // root first
        pugi::xml_node deepest;
        for (pugi::xml_node node = doc.last_child(); node; node = node.last_child()) {
            deepest = node;
            if (node.type() == pugi::node_element) {
                path.push_back(node);
            }
        }
        std::size_t closed = 0;  // elements closed, counted from the deepest
        const bool offsetsValid = parsed.encoding == pugi::encoding_utf8 && deepest &&
                                  deepest.offset_debug() >= 0 && parsed.offset >= 0;
        if (offsetsValid) {
            // At the end of the bytes pugixml reports the last byte as the
            // place of the error, so that byte still counts.
            const std::string_view before = bytes.substr(
                0,
                std::min<std::size_t>(static_cast<std::size_t>(parsed.offset) + 1, bytes.size()));
            std::size_t at = static_cast<std::size_t>(deepest.offset_debug());
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                std::optional<std::size_t> end;
                if (*it == deepest) {
                    end = EmptyElementEnd(before, at);
                }
                if (!end) {
                    end = EndTagEnd(before, at, it->name());
                }
                if (!end) {
                    break;
                }
                at = *end;
                ++closed;
            }
        }
        for (std::size_t i = 0; i + closed < path.size(); ++i) {
            open_.insert(path[i].hash_value());
        }
    }

    bool IsOpen(const pugi::xml_node& node) const { return open_.count(node.hash_value()) != 0; }

private:
    // The end of the start tag that begins at `at` when it closes itself
    // ("<trkpt .../>"); quoted attribute values are skipped.
    static std::optional<std::size_t> EmptyElementEnd(std::string_view bytes, std::size_t at) {
        char quote = 0;
        for (std::size_t i = at; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i > at && bytes[i - 1] == '/' ? std::optional<std::size_t>(i + 1)
                                                     : std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The end of the first "</name>" (spaces allowed before ">") at or after `at`.
    static std::optional<std::size_t> EndTagEnd(std::string_view bytes, std::size_t at,
                                                std::string_view name) {
        const std::string tag = "</" + std::string(name);
        for (std::size_t found = bytes.find(tag, at); found != std::string_view::npos;
             found = bytes.find(tag, found + 1)) {
            std::size_t i = found + tag.size();
            while (i < bytes.size() && IsXmlSpace(bytes[i])) {
                ++i;
            }
            if (i < bytes.size() && bytes[i] == '>') {
                return i + 1;
            }
        }
        return std::nullopt;
    }

    std::unordered_set<std::size_t> open_;
};

// Walks the document in order without recursion (a hostile file may nest
// elements thousands deep) and picks out the elements the import reads.
// Elements still open in a damaged document give nothing.
GpxContent Collect(const pugi::xml_document& doc, const OpenElements& open) {
    GpxContent content;
    gpx::NamespaceScope scope;
    pugi::xml_node point;  // the trkpt being read, or null
    TrackPoint current;

    auto enter = [&](const pugi::xml_node& node) {
        if (node.type() != pugi::node_element) {
            return;
        }
        Enter(scope, node);
        switch (gpx::Classify(node.name(), scope)) {
            case Element::TrackPoint:
                point = node;
                current = TrackPoint{};
                current.lat = gpx::LeadingFloat(node.attribute("lat").value());
                current.lon = gpx::LeadingFloat(node.attribute("lon").value());
                break;
            case Element::Time:
                if (point) {
                    current.time = ParseGpxTime(node.child_value()).value_or(0);
                }
                break;
            case Element::Elevation:
                if (point) {
                    current.altitude = gpx::LeadingFloat(node.child_value());
                }
                break;
            case Element::Speed:
                if (point) {
                    current.speed = gpx::LeadingFloat(node.child_value());
                }
                break;
            case Element::Start:
                if (auto text = gpx::TimeText(node.child_value()); text && !open.IsOpen(node)) {
                    content.startTime = std::move(text);
                }
                break;
            case Element::Stop:
                if (auto text = gpx::TimeText(node.child_value()); text && !open.IsOpen(node)) {
                    content.endTime = std::move(text);
                }
                break;
            case Element::TripDistance:
                if (!open.IsOpen(node)) {
                    content.distance =
                        KilometresText(gpx::LeadingDouble(node.child_value()) / 1000.0);
                }
                break;
            case Element::Other:
                break;
        }
    };
    auto leave = [&](const pugi::xml_node& node) {
        if (point && node == point) {
            if (!open.IsOpen(node)) {
                content.points.push_back(current);
            }
            point = pugi::xml_node();
        }
        if (node.type() == pugi::node_element) {
            Leave(scope, node);
        }
    };

    pugi::xml_node node = doc.first_child();
    while (node) {
        enter(node);
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node) {
            leave(node);
            if (pugi::xml_node sibling = node.next_sibling()) {
                node = sibling;
                break;
            }
            node = node.parent();
            if (node.type() == pugi::node_document) {
                node = pugi::xml_node();
            }
        }
    }
    return content;
}

// Any element at all: something the parser took for XML.
bool HasElement(const pugi::xml_document& doc) {
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

void FillTrack(Track& track, GpxContent content) {
    if (content.points.empty()) {
        return;
    }
    track.points = std::move(content.points);
    const TrackPoint& first = track.points.front();
    const TrackPoint& last = track.points.back();
    track.name = TrackNameText(first.time);
    // A GPX track shows a negative span as computed, not as "-".
    track.duration = DurationText(static_cast<double>(last.time) - static_cast<double>(first.time));
    track.startPosition = PositionText(first.lat, first.lon);
    track.endPosition = PositionText(last.lat, last.lon);
    if (content.startTime) {
        track.startTime = std::move(*content.startTime);
    }
    if (content.endTime) {
        track.endTime = std::move(*content.endTime);
    }
    if (content.distance) {
        track.distance = std::move(*content.distance);
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    track.color = DrawTrackColor();
    track.selected = 1;
}

constexpr unsigned kParseOptions = pugi::parse_default;

// The shortest fixed-point text that reads back to the same float: GPX wants
// plain decimals, never an exponent.
std::string FloatText(float value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// The hundredths of a dilution of precision as a decimal ("1.25").
std::string DopText(std::uint16_t hundredths) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%02u", hundredths / 100u, hundredths % 100u);
    return buffer;
}

std::string IsoTimeText(std::int32_t time);

// A point of a generic MediaTek log: what it logged, in the order GPX 1.1
// wants (ele, time, fix, sat, hdop, vdop, pdop, extensions).
void AppendDetailedPoint(pugi::xml_node trkpt, const TrackPoint& p, const FixDetail& d) {
    if (d.hasHeight || p.altitude != 0.0f) {
        trkpt.append_child("ele").text().set(FloatText(p.altitude).c_str());
    }
    if (p.time != 0) {
        std::string time = IsoTimeText(p.time);
        if (d.millisecond != FixDetail::kNoMillisecond && !time.empty()) {
            char ms[8];
            std::snprintf(ms, sizeof ms, ".%03u", static_cast<unsigned>(d.millisecond));
            time.insert(time.size() - 1, ms);
        }
        trkpt.append_child("time").text().set(time.c_str());
    }
    if (const char* fix = GpxFixText(d); *fix != '\0') {
        trkpt.append_child("fix").text().set(fix);
    }
    if (d.satellitesInUse != FixDetail::kNoSatellites) {
        trkpt.append_child("sat").text().set(static_cast<unsigned>(d.satellitesInUse));
    }
    if (d.hdop != FixDetail::kNoDop) {
        trkpt.append_child("hdop").text().set(DopText(d.hdop).c_str());
    }
    if (d.vdop != FixDetail::kNoDop) {
        trkpt.append_child("vdop").text().set(DopText(d.vdop).c_str());
    }
    if (d.pdop != FixDetail::kNoDop) {
        trkpt.append_child("pdop").text().set(DopText(d.pdop).c_str());
    }
    const bool speed = d.hasSpeed || p.speed != 0.0f;
    const bool course = d.headingTenths != FixDetail::kNoHeading;
    if (!speed && !course) {
        return;
    }
    pugi::xml_node extensions = trkpt.append_child("extensions");
    if (p.speed != 0.0f) {
        extensions.append_child("movra:speed").text().set(FloatText(p.speed).c_str());
    }
    pugi::xml_node common = extensions.append_child("gpxtpx:TrackPointExtension");
    if (speed) {
        // Our number is tenths of km/h.
        const float metresPerSecond = p.speed / 36.0f;
        common.append_child("gpxtpx:speed").text().set(FloatText(metresPerSecond).c_str());
    }
    if (course) {
        char text[16];
        std::snprintf(text, sizeof text, "%u.%u", d.headingTenths / 10u, d.headingTenths % 10u);
        common.append_child("gpxtpx:course").text().set(text);
    }
}

std::string IsoTimeText(std::int32_t time) {
    const CivilTime t = BreakDownUtc(time);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return buffer;
}

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override {
        out_.append(static_cast<const char*>(data), size);
    }

private:
    std::string& out_;
};

}  // namespace

std::optional<std::int32_t> ParseGpxTime(std::string_view text) {
    text = TrimXml(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !Digits(text, 11, 2, hour) ||
        text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' ||
        !Digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        const std::size_t digitsStart = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        if (at == digitsStart) {
            return std::nullopt;
        }
    }
    std::int64_t offset = 0;
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z" || zone.empty()) {
        // GPX times are UTC; a missing designator means the same.
    } else if (zone.front() == '+' || zone.front() == '-') {
        int zoneHours = 0, zoneMinutes = 0;
        const bool shape = (zone.size() == 3 && Digits(zone, 1, 2, zoneHours)) ||
                           (zone.size() == 5 && Digits(zone, 1, 2, zoneHours) &&
                            Digits(zone, 3, 2, zoneMinutes)) ||
                           (zone.size() == 6 && Digits(zone, 1, 2, zoneHours) && zone[3] == ':' &&
                            Digits(zone, 4, 2, zoneMinutes));
        if (!shape || zoneHours > 23 || zoneMinutes > 59) {
            return std::nullopt;
        }
        offset = (zoneHours * 3600 + zoneMinutes * 60) * (zone.front() == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const std::int64_t seconds =
        DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    if (seconds < INT32_MIN || seconds > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(seconds);
}

std::string GpxDamagedMessage(std::size_t pointsKept) {
    return "로그파일이 손상되어 트랙 포인트 " + std::to_string(pointsKept) + "개만 불러왔습니다.";
}

namespace {

// Parses `bytes` (left as they are: the damage check reads them) and fills the
// track from what is complete.
LoadStatus ParseBytes(std::string_view bytes, Track& track, const std::string& source) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), kParseOptions);
    OpenElements open;
    if (!parsed) {
        tracef("%s is not well-formed XML: %s at %lld\r\n", source.c_str(), parsed.description(),
               static_cast<long long>(parsed.offset));
        if (!HasElement(doc)) {
            return LoadStatus::OpenFailed;
        }
        open = OpenElements(doc, bytes, parsed);
    }
    GpxContent content = Collect(doc, open);
    if (content.points.empty()) {
        return LoadStatus::NoTrackPoints;
    }
    const std::size_t kept = content.points.size();
    FillTrack(track, std::move(content));
    if (!parsed) {
        tracef("%s is damaged: %zu track points kept\r\n", source.c_str(), kept);
        return LoadStatus::Damaged;
    }
    return LoadStatus::Ok;
}

// The track from what the scanner read off a well-formed document.
LoadStatus FromScanner(GpxScanner& scanner, Track& track) {
    if (scanner.content().points.empty()) {
        return LoadStatus::NoTrackPoints;
    }
    FillTrack(track, std::move(scanner.content()));
    return LoadStatus::Ok;
}

}  // namespace

LoadStatus ParseGpxDocument(std::string_view bytes, Track& track) {
    try {
        return ParseBytes(bytes, track, "GPX text");
    } catch (const std::bad_alloc&) {
        return LoadStatus::OpenFailed;
    }
}

LoadStatus ParseGpx(std::string_view bytes, Track& track) {
    try {
        GpxScanner scanner(bytes.size());
        if (scanner.Feed(bytes) && scanner.Finish()) {
            return FromScanner(scanner, track);
        }
        return ParseBytes(bytes, track, "GPX text");
    } catch (const std::bad_alloc&) {
        return LoadStatus::OpenFailed;
    }
}

LoadStatus ParseGpxFile(Track& track, const std::string& path, const LoadEventSink& onEvent) {
    // Only a regular file has a length to show progress against; a folder or a
    // device is "cannot open".
    std::error_code ec;
    const std::uint64_t length = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        return LoadStatus::OpenFailed;
    }
    auto send = [&onEvent](FileLoadEvent event, std::int64_t value) {
        if (onEvent) {
            onEvent(event, value);
        }
    };
    send(FileLoadEvent::Opened, 0);
    send(FileLoadEvent::Length, static_cast<std::int64_t>(length));

    try {
        // Read in steps so the progress bar moves on a large file; never more
        // than the length measured at the start. Each step goes through the
        // scanner as it comes, so a file of a million points is never held
        // whole, nor its document built.
        GpxScanner scanner(length);
        bool scanning = true;
        std::string step(kReadChunk, '\0');
        std::uint64_t position = 0;
        while (position < length) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, length - position));
            in.read(step.data(), static_cast<std::streamsize>(wanted));
            const auto got = static_cast<std::size_t>(in.gcount());
            position += got;
            if (scanning) {
                scanning = scanner.Feed(std::string_view(step.data(), got));
            }
            send(FileLoadEvent::Position, static_cast<std::int64_t>(position));
            if (got < wanted) {
                break;  // the file shrank while we read it, or a read error
            }
        }
        if (scanning && scanner.Finish()) {
            return FromScanner(scanner, track);
        }
        // Something the scanner leaves to the complete reader, or a damaged
        // file: the same bytes again, whole, for the document reader.
        std::string bytes(static_cast<std::size_t>(position), '\0');
        in.clear();
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return ParseBytes(bytes, track, path);
    } catch (const std::bad_alloc&) {
        // A file larger than the memory there is: as good as unreadable.
        return LoadStatus::OpenFailed;
    }
}

LoadResult LoadGpxFile(const std::string& path, const LoadCallbacks& callbacks) {
    LoadResult result;
    result.caption = kGpxLoadCaption;
    Track track;
    const LoadStatus status = ParseGpxFile(track, path, callbacks.onEvent);
    if (status == LoadStatus::OpenFailed || status == LoadStatus::NoTrackPoints) {
        result.status = status;
        result.message = status == LoadStatus::OpenFailed ? kGpxOpenFailed : kGpxNoTrackPoints;
        return result;
    }
    if (status == LoadStatus::Damaged) {
        result.status = status;
        result.message = GpxDamagedMessage(track.points.size());
    }
    if (callbacks.lookUpAddresses) {
        callbacks.lookUpAddresses(track);
    }
    result.tracks.push_back(std::move(track));
    return result;
}

std::string AddGpxExtension(const std::string& path) {
    return AddExtensionUnlessNamed(path, ".gpx");
}

std::string EncodeGpx(const std::vector<Track>& tracks, bool selectedOnly) {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node gpx = doc.append_child("gpx");
    gpx.append_attribute("version") = "1.1";
    gpx.append_attribute("creator") = "MovraViewer";
    gpx.append_attribute("xmlns") = "http://www.topografix.com/GPX/1/1";
    gpx.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    gpx.append_attribute("xmlns:movra") = std::string(kGpxExtensionNamespace).c_str();
    gpx.append_attribute("xsi:schemaLocation") =
        "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd";

    // The common track point extension carries a generic MediaTek log's
    // speed in m/s and its course; its namespace is declared only when a
    // track has such details, so every other export stays as it was.
    const bool anyDetails = std::any_of(tracks.begin(), tracks.end(), [&](const Track& track) {
        return (!selectedOnly || track.selected != 0) && track.HasDetails();
    });
    if (anyDetails) {
        gpx.insert_attribute_before("xmlns:gpxtpx", gpx.attribute("xsi:schemaLocation")) =
            std::string(kTrackPointExtensionNamespace).c_str();
    }

    for (const Track& track : tracks) {
        if (selectedOnly && track.selected == 0) {
            continue;
        }
        pugi::xml_node trk = gpx.append_child("trk");
        if (!track.name.empty()) {
            trk.append_child("name").text().set(track.name.c_str());
        }
        pugi::xml_node segment = trk.append_child("trkseg");
        const bool detailed = track.HasDetails();
        for (std::size_t i = 0; i < track.points.size(); ++i) {
            const TrackPoint& p = track.points[i];
            pugi::xml_node trkpt = segment.append_child("trkpt");
            trkpt.append_attribute("lat") = FloatText(p.lat).c_str();
            trkpt.append_attribute("lon") = FloatText(p.lon).c_str();
            if (detailed) {
                AppendDetailedPoint(trkpt, p, track.details[i]);
                continue;
            }
            // GPX 1.1 fixes the order: ele, time, ..., extensions.
            if (p.altitude != 0.0f) {
                trkpt.append_child("ele").text().set(FloatText(p.altitude).c_str());
            }
            if (p.time != 0) {
                trkpt.append_child("time").text().set(IsoTimeText(p.time).c_str());
            }
            // Our speed number (tenths of km/h from a logger, or a GPX file's own
            // number) is not the m/s of the common extensions, so it keeps a
            // namespace of its own.
            if (p.speed != 0.0f) {
                trkpt.append_child("extensions")
                    .append_child("movra:speed")
                    .text()
                    .set(FloatText(p.speed).c_str());
            }
        }
    }
    std::string out;
    StringWriter writer(out);
    doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return out;
}

SaveResult WriteGpx(const std::string& path, const std::vector<Track>& tracks, bool selectedOnly) {
    SaveResult result;
    result.caption = kGpxSaveCaption;
    result.ok = WriteFileAtomically(path, EncodeGpx(tracks, selectedOnly));
    result.message = result.ok ? kGpxSaved : kGpxSaveFailed;
    return result;
}

}  // namespace movra
