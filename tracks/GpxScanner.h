#pragma once

// What the GPX import takes from a document, the rules it picks it out by, and
// the fast way through a file: a scanner that reads the bytes as they come, in
// steps, and keeps nothing of the document but the track points.
//
// The scanner reads well-formed UTF-8 GPX the way the complete XML reader
// (pugixml, GpxFile.cpp) reads it, to the same content bit for bit: elements,
// attributes, text, comments and processing instructions. Whatever else a file
// holds (another encoding, a DOCTYPE, a CDATA section, a character reference in
// a value the import reads, a NUL byte) or any flaw in it makes the scanner give
// up, and the caller reads the file again with the complete reader, which also
// knows what to keep of a damaged file. So the scanner only has to be right
// where it answers at all; the fuzz target holds the two readers to the same
// content on every input the scanner accepts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tracks/Track.h"

namespace movra {

// What a GPX document gives the import.
struct GpxContent {
    std::vector<TrackPoint> points;
    std::optional<std::string> startTime;  // "<start>", as the track's startTime text
    std::optional<std::string> endTime;    // "<stop>"
    std::optional<std::string> distance;   // "<tripdist>", as the distance text
};

namespace gpx {

// The elements the import reads.
enum class Element { Other, TrackPoint, Time, Elevation, Speed, Start, Stop, TripDistance };

// XML's white space, and a text without it at either end.
bool IsXmlSpace(char c);
std::string_view TrimXml(std::string_view text);

// Which element a local name is, whatever its namespace.
Element ElementOf(std::string_view localName);

// The name without its prefix.
std::string_view LocalName(std::string_view name);

// Whether an attribute declares a namespace ("xmlns" or "xmlns:p").
bool IsNamespaceDeclaration(std::string_view attribute);

// The namespace declarations in scope while a document is walked: for each
// prefix ("" for the default namespace) the URIs declared by the open
// elements, innermost last. pugixml does not resolve namespaces itself.
class NamespaceScope {
public:
    // An attribute of an element being entered; true when it declared a
    // namespace ("xmlns" or "xmlns:p").
    bool Declare(std::string_view attribute, std::string_view uri);
    // The same attribute of the element being left.
    void Undeclare(std::string_view attribute);
    // The namespace of an element name; nothing for a prefix never declared.
    std::optional<std::string_view> NamespaceOf(std::string_view name) const;

private:
    std::unordered_map<std::string, std::vector<std::string>> uris_;
};

// Which of the import's elements an element is, when it belongs to GPX (or,
// for the speed, to the program's own extension); Other for everything else.
Element Classify(std::string_view name, const NamespaceScope& scope);

// The leading number of a text, as atof reads it, but never dependent on the
// C locale (a desktop session may have set a decimal comma). No number: 0.
float LeadingFloat(std::string_view text);
double LeadingDouble(std::string_view text);

// The track's start or end time text from an element's text; nothing when it
// is no time.
std::optional<std::string> TimeText(std::string_view text);

}  // namespace gpx

class GpxScanner {
public:
    // `expectedBytes`: the file's length, to make room for its points at once.
    explicit GpxScanner(std::uint64_t expectedBytes = 0);

    // The next bytes of the file. False once the scanner has given up (see the
    // top of this file); later calls then do nothing.
    bool Feed(std::string_view bytes);
    // The end of the file: false when the scanner gives up (a document that
    // is not complete is left to the complete reader too).
    bool Finish();

    // What the document gave; complete only after Finish answered true.
    GpxContent& content() { return content_; }

private:
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };
    // An open element. The import's elements with a value remember the first
    // text inside them (pugixml's child_value) until their end.
    struct Open {
        std::string name;
        std::uint32_t declarations = 0;  // namespace declarations it made
        gpx::Element kind = gpx::Element::Other;
        std::uint64_t seq = 0;  // the order of its start tag in the document
        bool wanted = false;    // its value is assigned at its end
        bool hasText = false;
        std::string text;
    };

    // Scans complete items from the front of `data`; returns the bytes used,
    // or nothing after giving up. `atEnd`: no more bytes will come.
    std::optional<std::size_t> Scan(std::string_view data, bool atEnd);
    bool CheckStart(std::string_view data, bool atEnd, bool& decided);
    bool OnStartTag(std::string_view name, const std::vector<Attribute>& attributes, bool empty);
    bool OnText(std::string_view text);
    bool OnEndTag();

    GpxContent content_;
    gpx::NamespaceScope scope_;
    std::vector<Open> open_;
    std::vector<std::string> declared_;  // the attribute names that declared, innermost last
    std::vector<Attribute> attributes_;
    std::string pending_;  // bytes of an item not yet complete
    bool failed_ = false;
    bool started_ = false;  // the byte order mark and the declaration were checked
    bool sawElement_ = false;

    // The point being read: the seq of its trkpt, 0 when none, and for each of
    // its values the seq of the start tag that gave it. A value goes to the
    // point when its element started later than whatever gave the value
    // before (the point's own start among them): the order the complete reader
    // assigns them in, at each start tag.
    std::uint64_t seq_ = 0;
    std::uint64_t point_ = 0;
    TrackPoint current_;
    std::uint64_t timeSeq_ = 0;
    std::uint64_t elevationSeq_ = 0;
    std::uint64_t speedSeq_ = 0;
    std::uint64_t startSeq_ = 0;
    std::uint64_t stopSeq_ = 0;
    std::uint64_t distanceSeq_ = 0;
};

}  // namespace movra
