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

#include "protocol/Trace.h"
#include "tracks/Conversion.h"
#include "tracks/LogFile.h"
#include "tracks/MapCalls.h"
#include "tracks/SafeFile.h"
#include "tracks/UtcTime.h"

namespace movra {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr const char* kExtensionNamespace = "urn:movraworks:movraviewer:gpx:1";

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimXml(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "gpxtpx:speed" → "speed".
std::string_view LocalName(const char* name) {
    std::string_view n(name);
    const std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The leading number of a text, as atof reads it, but never dependent on the
// C locale (a desktop session may have set a decimal comma). No number: 0.
template <typename Number>
Number LeadingNumber(std::string_view text) {
    text = TrimXml(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    Number value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : Number(0);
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

struct GpxContent {
    std::vector<TrackPoint> points;
    std::optional<std::string> startTime;
    std::optional<std::string> endTime;
    std::optional<std::string> distance;
};

std::optional<std::string> TimeText(const char* text) {
    const auto time = ParseGpxTime(text);
    if (!time) {
        return std::nullopt;
    }
    return LocalTimeText(*time);
}

// Walks the document in order without recursion (a hostile file may nest
// elements thousands deep) and picks out the elements the import reads.
GpxContent Collect(const pugi::xml_document& doc) {
    GpxContent content;
    pugi::xml_node point;  // the trkpt being read, or null
    TrackPoint current;

    auto enter = [&](const pugi::xml_node& node) {
        if (node.type() != pugi::node_element) {
            return;
        }
        const std::string_view name = LocalName(node.name());
        if (name == "trkpt") {
            point = node;
            current = TrackPoint{};
            current.lat = LeadingNumber<float>(node.attribute("lat").value());
            current.lon = LeadingNumber<float>(node.attribute("lon").value());
        } else if (point && name == "time") {
            current.time = ParseGpxTime(node.child_value()).value_or(0);
        } else if (point && name == "ele") {
            current.altitude = LeadingNumber<float>(node.child_value());
        } else if (point && name == "speed") {
            current.speed = LeadingNumber<float>(node.child_value());
        } else if (name == "start") {
            if (auto text = TimeText(node.child_value())) {
                content.startTime = std::move(text);
            }
        } else if (name == "stop") {
            if (auto text = TimeText(node.child_value())) {
                content.endTime = std::move(text);
            }
        } else if (name == "tripdist") {
            content.distance = KilometresText(LeadingNumber<double>(node.child_value()) / 1000.0);
        }
    };
    auto leave = [&](const pugi::xml_node& node) {
        if (point && node == point) {
            content.points.push_back(current);
            point = pugi::xml_node();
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

bool ParseGpx(std::string_view bytes, Track& track) {
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size(), kParseOptions)) {
        return false;
    }
    FillTrack(track, Collect(doc));
    return true;
}

bool ParseGpxFile(Track& track, const std::string& path, const LoadEventSink& onEvent) {
    // Only a regular file has a length to show progress against; a folder or a
    // device is "cannot open".
    std::error_code ec;
    const std::uint64_t length = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        return false;
    }
    auto send = [&onEvent](ProtocolEvent event, std::int64_t value) {
        if (onEvent) {
            onEvent(event, value);
        }
    };
    send(ProtocolEvent::FileLoadStarted, 0);
    send(ProtocolEvent::HistoryStart, static_cast<std::int64_t>(length));

    try {
        // Read in steps so the progress bar moves on a large file; never more
        // than the length measured at the start.
        std::string bytes;
        std::uint64_t position = 0;
        while (position < length) {
            const auto step =
                static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, length - position));
            const std::size_t before = bytes.size();
            bytes.resize(before + step);
            in.read(bytes.data() + before, static_cast<std::streamsize>(step));
            const auto got = static_cast<std::size_t>(in.gcount());
            bytes.resize(before + got);
            position += got;
            send(ProtocolEvent::HistoryProgress, static_cast<std::int64_t>(position));
            if (got < step) {
                break;  // the file shrank while we read it, or a read error
            }
        }

        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer_inplace(bytes.data(), bytes.size(), kParseOptions);
        if (!parsed) {
            tracef("%s is not XML: %s at %lld\r\n", path.c_str(), parsed.description(),
                   static_cast<long long>(parsed.offset));
            return false;
        }
        FillTrack(track, Collect(doc));
        return true;
    } catch (const std::bad_alloc&) {
        // A file larger than the memory there is: as good as unreadable.
        return false;
    }
}

LoadResult LoadGpxFile(const std::string& path, int base, const LoadCallbacks& callbacks) {
    LoadResult result;
    result.caption = kGpxLoadCaption;
    Track track;
    if (!ParseGpxFile(track, path, callbacks.onEvent)) {
        result.status = LoadStatus::OpenFailed;
        result.message = kGpxOpenFailed;
        return result;
    }
    if (track.points.empty()) {
        result.status = LoadStatus::NoTrackPoints;
        result.message = kGpxNoTrackPoints;
        return result;
    }
    if (callbacks.lookUpAddresses) {
        AddressRequest request = MakeAddressRequest(track);
        callbacks.lookUpAddresses(request);
        track.startAddress = request.startAddress;
        track.endAddress = request.endAddress;
    }
    result.tracks.push_back(std::move(track));
    result.mapCalls = FileLoadedCalls(result.tracks, base);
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
    gpx.append_attribute("xmlns:movra") = kExtensionNamespace;
    gpx.append_attribute("xsi:schemaLocation") =
        "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd";

    for (const Track& track : tracks) {
        if (selectedOnly && track.selected == 0) {
            continue;
        }
        pugi::xml_node trk = gpx.append_child("trk");
        if (!track.name.empty()) {
            trk.append_child("name").text().set(track.name.c_str());
        }
        pugi::xml_node segment = trk.append_child("trkseg");
        for (const TrackPoint& p : track.points) {
            pugi::xml_node trkpt = segment.append_child("trkpt");
            trkpt.append_attribute("lat") = FloatText(p.lat).c_str();
            trkpt.append_attribute("lon") = FloatText(p.lon).c_str();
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
