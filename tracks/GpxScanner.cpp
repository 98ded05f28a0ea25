/*
 * Streams GPX bytes chunk by chunk and gathers track points, start and stop times and trip
 * distance into content_ without building a document tree. Feed hands each chunk to Scan, which
 * walks the markup and returns how many bytes it consumed; an unfinished tag, text run or comment
 * is kept in pending_ and rescanned once more bytes arrive. Start tags, text and end tags go to
 * OnStartTag, OnText and OnEndTag, which share a stack of open elements, a namespace scope and
 * sequence numbers that decide which value wins. Anything the scanner will not read as the
 * complete reader would makes Scan answer nothing, and failed_ then stays set. Finish must follow
 * the last Feed.
 */
#include "tracks/GpxScanner.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/HugePages.h"
#include "tracks/Conversion.h"
#include "tracks/GpxFile.h"

namespace movra {
namespace gpx {
namespace {

// Elements in either of these namespaces, or in none, are GPX elements to Classify.
constexpr std::string_view kGpx10Namespace = "http://www.topografix.com/GPX/1/0";
constexpr std::string_view kGpx11Namespace = "http://www.topografix.com/GPX/1/1";

// Parses the number at the start of the trimmed text and ignores anything after it: " +12.5m "
// gives 12.5. Empty text, text that is no number, or a number out of range gives 0.
template <typename Number>
Number LeadingNumber(std::string_view text) {
    text = TrimXml(text);
    // from_chars takes no '+' sign, so one is dropped here first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    Number value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : Number(0);
}

// "xmlns" declares the default namespace, "xmlns:p" the prefix p.
std::optional<std::string_view> DeclaredPrefix(std::string_view attribute) {
    // The default namespace is keyed by the empty prefix, as NamespaceOf looks it up.
    if (attribute == "xmlns") {
        return std::string_view();
    }
    if (attribute.substr(0, 6) == "xmlns:") {
        return attribute.substr(6);
    }
    return std::nullopt;
}

}  // namespace

// Only these four bytes are XML white space; any other byte, a no-break space among them, is kept.
bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A value written across lines, such as "\n  12.5\n", reads as "12.5".
std::string_view TrimXml(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// True for "xmlns" and for every "xmlns:..." attribute.
bool IsNamespaceDeclaration(std::string_view attribute) {
    return DeclaredPrefix(attribute).has_value();
}

// Matches the local name only and exactly, so "TrkPt" is Other; the namespace check is left to
// Classify.
Element ElementOf(std::string_view localName) {
    static const std::pair<std::string_view, Element> kNames[] = {
        {"trkpt", Element::TrackPoint},      {"time", Element::Time},   {"ele", Element::Elevation},
        {"speed", Element::Speed},           {"start", Element::Start}, {"stop", Element::Stop},
        {"tripdist", Element::TripDistance},
    };
    for (const auto& [name, element] : kNames) {
        if (localName == name) {
            return element;
        }
    }
    return Element::Other;
}

// Everything after the last colon: "gpx:trkpt" gives "trkpt", and "trkpt" stays as it is.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Each prefix keeps a stack of URIs with the innermost declaration last, so a nested redeclaration
// hides an outer one until Undeclare pops it. An attribute that declares nothing returns false.
bool NamespaceScope::Declare(std::string_view attribute, std::string_view uri) {
    const auto prefix = DeclaredPrefix(attribute);
    if (!prefix) {
        return false;
    }
    uris_[std::string(*prefix)].emplace_back(uri);
    return true;
}

// Undoes one Declare; calls must come in reverse order, as OnEndTag makes them through declared_.
// A prefix with nothing left is ignored.
void NamespaceScope::Undeclare(std::string_view attribute) {
    if (const auto prefix = DeclaredPrefix(attribute)) {
        auto found = uris_.find(std::string(*prefix));
        if (found != uris_.end() && !found->second.empty()) {
            found->second.pop_back();
        }
    }
}

std::optional<std::string_view> NamespaceScope::NamespaceOf(std::string_view name) const {
    // The prefix is what stands before the first colon; a name without a colon asks for the
    // default namespace.
    const std::size_t colon = name.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view()
                                                             : name.substr(0, colon));
    const auto found = uris_.find(prefix);
    if (found == uris_.end() || found->second.empty()) {
        if (prefix.empty()) {
            return std::string_view();  // no default declared: no namespace
        }
        // An undeclared prefix binds no namespace at all, and Classify then treats the element as
        // Other.
        return std::nullopt;
    }
    return std::string_view(found->second.back());
}

// Example: "trkpt" with no default namespace, or with the default bound to the GPX 1.1 URI, is
// TrackPoint; "gpxtpx:speed" bound to another URI is Other; a speed counts under its prefix only
// when that prefix is bound to kGpxExtensionNamespace.
Element Classify(std::string_view name, const NamespaceScope& scope) {
    const Element element = ElementOf(LocalName(name));
    // Most element names stop here, before any namespace lookup.
    if (element == Element::Other) {
        return element;
    }
    const std::optional<std::string_view> ns = scope.NamespaceOf(name);
    if (!ns) {
        return Element::Other;
    }
    if (ns->empty() || *ns == kGpx10Namespace || *ns == kGpx11Namespace) {
        return element;
    }
    if (element == Element::Speed && *ns == kGpxExtensionNamespace) {
        return element;
    }
    return Element::Other;
}

float LeadingFloat(std::string_view text) {
    return LeadingNumber<float>(text);
}

double LeadingDouble(std::string_view text) {
    return LeadingNumber<double>(text);
}

// An unreadable time gives nothing, so OnEndTag keeps the earlier value; a readable one is turned
// into text by LocalTimeText.
std::optional<std::string> TimeText(std::string_view text) {
    const auto time = ParseGpxTime(text);
    if (!time) {
        return std::nullopt;
    }
    return LocalTimeText(*time);
}

}  // namespace gpx

namespace {

using gpx::Element;

// pugixml's character classes: a name starts with a letter, '_', ':' or any
// byte above 127 and goes on with those, digits, '-' and '.'.
bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 128;
}

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return IsNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Also true for empty text.
bool WhiteOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsSpace);
}

// A text the import reads is taken as the complete reader takes it only when
// no character reference needs decoding; line ends and tabs read alike either
// way (every value is trimmed and read as a number or a time).
bool PlainValue(std::string_view text) {
    // An '&' may start an entity or a character reference, which this scanner does not decode;
    // refusing the text hands the file to the complete reader.
    return text.find('&') == std::string_view::npos;
}

// The encoding pugixml would find in a leading "<?xml ...?>": its own scan of
// the declaration, so that every document it would convert from Latin-1 (or
// read as anything but UTF-8) goes to it.
std::optional<std::string_view> DeclaredEncoding(std::string_view data) {
    // Needs "<?xml" followed by white space; "<?xml-stylesheet" or a file without a declaration
    // gives nothing, which CheckStart takes as UTF-8.
    if (data.size() < 6 || data.substr(0, 5) != "<?xml" || !IsSpace(data[5])) {
        return std::nullopt;
    }
    // The scan ends at the first '?', the end of the declaration, so an encoding attribute must
    // come before it.
    for (std::size_t i = 6; i + 1 < data.size(); ++i) {
        if (data[i] == '?') {
            return std::nullopt;
        }
        // The first "en" must begin "encoding"; anything else gives the "?" sentinel, which
        // IsUtf8Name rejects, so the complete reader decides.
        if (data[i] == 'e' && data[i + 1] == 'n') {
            std::size_t at = i;
            if (data.substr(at, 8) != "encoding") {
                return std::string_view("?");  // not what pugixml expects: let it decide
            }
            at += 8;
            while (at < data.size() && IsSpace(data[at])) {
                ++at;
            }
            if (at >= data.size() || data[at] != '=') {
                return std::string_view("?");
            }
            ++at;
            while (at < data.size() && IsSpace(data[at])) {
                ++at;
            }
            // Either quote opens the value; the closing quote is not checked.
            const char quote = at < data.size() && data[at] == '"' ? '"' : '\'';
            if (at >= data.size() || data[at] != quote) {
                return std::string_view("?");
            }
            // The value runs over name characters: encoding="UTF-8" gives "UTF-8".
            const std::size_t start = ++at;
            while (at < data.size() && IsNameChar(data[at])) {
                ++at;
            }
            return data.substr(start, at - start);
        }
    }
    return std::nullopt;
}

// Compares case-insensitively against "utf-8", because setting bit 0x20 lowers 'A'..'Z': "UTF-8"
// and "Utf-8" pass, while "utf8" and "ISO-8859-1" fail.
bool IsUtf8Name(std::string_view encoding) {
    if (encoding.size() != 5) {
        return false;
    }
    const char* expected = "utf-8";
    for (std::size_t i = 0; i < 5; ++i) {
        if ((encoding[i] | (encoding[i] >= 'A' && encoding[i] <= 'Z' ? 0x20 : 0)) != expected[i]) {
            return false;
        }
    }
    return true;
}

// Assumed size of one trkpt in a file; it is used only to size the reservation.
constexpr std::size_t kBytesPerPointGuess = 64;

}  // namespace

GpxScanner::GpxScanner(std::uint64_t expectedBytes) {
    // Room for the points of a file of this size, touched only as they come.
    const std::uint64_t guess = expectedBytes / kBytesPerPointGuess;
    // Example: a 10 MiB file gives 10485760 / 64 = 163840 points reserved. A file of 256 KiB or
    // less (a guess of 4096 or less) reserves nothing, and neither does a guess of 2^28 or more.
    if (guess > 4096 && guess < (std::uint64_t{1} << 28)) {
        content_.points.reserve(static_cast<std::size_t>(guess));
        AdviseHugePages(content_.points);
    }
}

bool GpxScanner::Feed(std::string_view bytes) {
    // Once any chunk has failed, every later chunk is ignored.
    if (failed_) {
        return false;
    }
    // The NUL check covers only this chunk, which is enough because each chunk passes through
    // here.
    if (bytes.find('\0') != std::string_view::npos) {
        // pugixml ends the document at a NUL byte; what that means is its call.
        failed_ = true;
        return false;
    }
    std::optional<std::size_t> used;
    // With nothing pending, the chunk is scanned in place and only its unused tail is copied.
    // Otherwise the new bytes join the leftovers and the consumed front is erased.
    if (pending_.empty()) {
        used = Scan(bytes, false);
        if (used) {
            pending_.assign(bytes.substr(*used));
        }
    } else {
        pending_.append(bytes);
        used = Scan(pending_, false);
        if (used) {
            pending_.erase(0, *used);
        }
    }
    // A nullopt from Scan means the bytes hold something only the complete reader handles, and the
    // failure is kept from then on.
    failed_ = !used;
    return !failed_;
}

bool GpxScanner::Finish() {
    if (failed_) {
        return false;
    }
    // With atEnd set, every unfinished construct becomes a failure instead of a wait.
    const std::optional<std::size_t> used = Scan(pending_, true);
    // Every byte used, every element closed, and one element at least: the
    // document pugixml would read without an error.
    failed_ = !used || *used != pending_.size() || !open_.empty() || !sawElement_;
    pending_.clear();
    return !failed_;
}

// The byte order mark and the declared encoding, once at the start.
bool GpxScanner::CheckStart(std::string_view data, bool atEnd, bool& decided) {
    // Answers false to hand the file to the complete reader, true with decided false to wait for
    // more bytes, and true with decided true to let scanning begin.
    decided = false;
    // Example: a first chunk of 4 bytes waits; Scan consumes 0 of them and Feed keeps them
    // pending.
    if (data.size() < 6 && !atEnd) {
        return true;  // not enough to tell
    }
    if (data.size() >= 2 && ((static_cast<unsigned char>(data[0]) == 0xFE &&
                              static_cast<unsigned char>(data[1]) == 0xFF) ||
                             (static_cast<unsigned char>(data[0]) == 0xFF &&
                              static_cast<unsigned char>(data[1]) == 0xFE))) {
        return false;  // UTF-16 or UTF-32: pugixml converts it
    }
    // The declaration is looked at whole: up to its first '?'.
    if (data.substr(0, 5) == "<?xml" && data.find('?', 2) == std::string_view::npos && !atEnd) {
        return true;
    }
    // A declaration that names any encoding other than UTF-8 gives up; no declaration, or no
    // encoding in it, counts as UTF-8.
    if (const auto encoding = DeclaredEncoding(data); encoding && !IsUtf8Name(*encoding)) {
        return false;
    }
    decided = true;
    return true;
}

std::optional<std::size_t> GpxScanner::Scan(std::string_view data, bool atEnd) {
    std::size_t pos = 0;
    // The start is checked on every call until it is decided, and until then Scan consumes
    // nothing.
    if (!started_) {
        bool decided = false;
        if (!CheckStart(data, atEnd, decided)) {
            return std::nullopt;
        }
        if (!decided) {
            return std::size_t{0};
        }
        started_ = true;
        // A UTF-8 byte order mark is skipped before any markup.
        if (data.substr(0, 3) == "\xEF\xBB\xBF") {
            pos = 3;
        }
    }
    const std::size_t n = data.size();
    // Not complete yet: wait for more bytes, or give up at the end.
    const auto wait = [&](std::size_t at) -> std::optional<std::size_t> {
        // Returns the start of the unfinished construct, so it stays pending and is rescanned
        // whole.
        if (atEnd) {
            return std::nullopt;
        }
        return at;
    };
    // pos only ever moves past complete constructs, so the count returned always ends on a
    // boundary between them.
    while (pos < n) {
        if (data[pos] != '<') {
            // Text runs to the next '<'; without one it stays pending, so OnText sees each run
            // whole even when it spans chunks.
            const void* found = std::memchr(data.data() + pos, '<', n - pos);
            const std::size_t end =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - data.data()) : n;
            if (!found && !atEnd) {
                return pos;  // the text may go on
            }
            const std::string_view text = data.substr(pos, end - pos);
            // Text outside every element is skipped, as pugixml skips it; text
            // that is only white space is no text node.
            if (!open_.empty() && !WhiteOnly(text) && !OnText(text)) {
                return std::nullopt;
            }
            pos = end;
            continue;
        }
        // A lone '<' at the end of the bytes waits.
        if (pos + 1 >= n) {
            return wait(pos);
        }
        const char next = data[pos + 1];
        if (next == '/') {
            // End tag: the name of the element it closes, white space, '>'.
            std::size_t i = pos + 2;
            while (i < n && IsNameChar(data[i])) {
                ++i;
            }
            while (i < n && IsSpace(data[i])) {
                ++i;
            }
            if (i >= n) {
                return wait(pos);
            }
            // name holds the rest of the bytes; it matches when it begins with the open element's
            // name followed by a non-name character. With "trkpt" open, "</trkpt >" matches, while
            // "</trkpts>" and "</trk>" fail.
            const std::string_view name = data.substr(pos + 2);
            // A stray or mismatched end tag is not well-formed, so the file goes to the complete
            // reader, which handles damage.
            if (data[i] != '>' || open_.empty() ||
                name.substr(0, open_.back().name.size()) != open_.back().name ||
                (open_.back().name.size() < name.size() &&
                 IsNameChar(name[open_.back().name.size()]))) {
                return std::nullopt;
            }
            if (!OnEndTag()) {
                return std::nullopt;
            }
            pos = i + 1;
            continue;
        }
        if (next == '?') {
            // A processing instruction (the declaration among them): skipped.
            std::size_t i = pos + 2;
            if (i >= n) {
                return wait(pos);
            }
            // The target must begin with a name start character, so "<? " fails.
            if (!IsNameStart(data[i])) {
                return std::nullopt;
            }
            while (i < n && IsNameChar(data[i])) {
                ++i;
            }
            const std::size_t close = data.find("?>", i);
            if (close == std::string_view::npos) {
                return wait(pos);
            }
            pos = close + 2;
            continue;
        }
        if (next == '!') {
            // A comment is skipped; CDATA, a DOCTYPE or anything else goes to
            // the complete reader.
            if (n - pos < 4) {
                // With fewer than four bytes left, anything that can still become "<!--" waits,
                // and "<!D" fails at once.
                if (std::string_view("<!--").substr(0, n - pos) != data.substr(pos)) {
                    return std::nullopt;
                }
                return wait(pos);
            }
            if (data.substr(pos, 4) != "<!--") {
                return std::nullopt;
            }
            // "-->" is searched for only after the opener, so "<!-->" does not close the comment.
            const std::size_t close = data.find("-->", pos + 4);
            if (close == std::string_view::npos) {
                return wait(pos);
            }
            pos = close + 3;
            continue;
        }
        if (!IsNameStart(next)) {
            return std::nullopt;
        }
        // Start tag: name, then attributes name="value" or name='value', each
        // after white space, then '>' or "/>".
        std::size_t i = pos + 1;
        while (i < n && IsNameChar(data[i])) {
            ++i;
        }
        if (i >= n) {
            return wait(pos);
        }
        const std::string_view name = data.substr(pos + 1, i - pos - 1);
        // attributes_ is reused for every tag; its views point into data and stay valid only until
        // OnStartTag returns.
        attributes_.clear();
        bool empty = false;
        bool complete = false;
        if (data[i] == '>') {
            complete = true;
            ++i;
        } else if (data[i] == '/') {
            if (i + 1 >= n) {
                return wait(pos);
            }
            if (data[i + 1] != '>') {
                return std::nullopt;
            }
            empty = complete = true;
            i += 2;
        } else if (!IsSpace(data[i])) {
            return std::nullopt;
        }
        // Each round reads one attribute or the end of the tag.
        while (!complete) {
            while (i < n && IsSpace(data[i])) {
                ++i;
            }
            if (i >= n) {
                return wait(pos);
            }
            const char c = data[i];
            if (c == '>') {
                ++i;
                break;
            }
            if (c == '/') {
                if (i + 1 >= n) {
                    return wait(pos);
                }
                if (data[i + 1] != '>') {
                    return std::nullopt;
                }
                empty = true;
                i += 2;
                break;
            }
            if (!IsNameStart(c)) {
                return std::nullopt;
            }
            const std::size_t nameStart = i;
            while (i < n && IsNameChar(data[i])) {
                ++i;
            }
            const std::string_view attributeName = data.substr(nameStart, i - nameStart);
            while (i < n && IsSpace(data[i])) {
                ++i;
            }
            if (i >= n) {
                return wait(pos);
            }
            if (data[i] != '=') {
                return std::nullopt;
            }
            ++i;
            while (i < n && IsSpace(data[i])) {
                ++i;
            }
            if (i >= n) {
                return wait(pos);
            }
            const char quote = data[i];
            if (quote != '"' && quote != '\'') {
                return std::nullopt;
            }
            const std::size_t valueStart = i + 1;
            // The value ends at the next matching quote; if that quote lies beyond the bytes, the
            // whole tag waits.
            const void* close = std::memchr(data.data() + valueStart, quote, n - valueStart);
            if (close == nullptr) {
                return wait(pos);
            }
            const auto valueEnd =
                static_cast<std::size_t>(static_cast<const char*>(close) - data.data());
            attributes_.push_back(
                Attribute{attributeName, data.substr(valueStart, valueEnd - valueStart)});
            i = valueEnd + 1;
            // Waits until the byte after the value is there, so it can be checked.
            if (i >= n) {
                return wait(pos);
            }
            // pugixml wants white space, '/' or '>' after a value.
            if (IsNameStart(data[i])) {
                return std::nullopt;
            }
        }
        if (!OnStartTag(name, attributes_, empty)) {
            return std::nullopt;
        }
        // pos moves past the tag only after OnStartTag has accepted it.
        pos = i;
    }
    return pos;
}

bool GpxScanner::OnStartTag(std::string_view name, const std::vector<Attribute>& attributes,
                            bool empty) {
    sawElement_ = true;
    Open element;
    element.name.assign(name);
    // Sequence numbers start at 1, so a point_ of 0 means no trkpt is open.
    element.seq = ++seq_;
    for (const Attribute& a : attributes) {
        // Declarations on an element are applied before Classify, so <trkpt xmlns="..."> is judged
        // in the namespace it declares itself. declared_ and the element's count let OnEndTag undo
        // exactly these.
        if (gpx::IsNamespaceDeclaration(a.name)) {
            // A URI holding a reference could compare differently once decoded, so such a file
            // goes to the complete reader.
            if (!PlainValue(a.value)) {
                return false;
            }
            scope_.Declare(a.name, a.value);
            declared_.emplace_back(a.name);
            ++element.declarations;
        }
    }
    element.kind = gpx::Classify(name, scope_);
    // The first attribute of each name counts, as pugixml's attribute() finds it.
    const auto attribute = [&](std::string_view wanted) -> std::optional<std::string_view> {
        for (const Attribute& a : attributes) {
            if (a.name == wanted) {
                return a.value;
            }
        }
        // A missing attribute gives empty text rather than nothing, so a missing lat or lon reads
        // as 0 and the dereferences below never meet an empty optional.
        return std::string_view();
    };
    switch (element.kind) {
        case Element::TrackPoint: {
            const std::string_view lat = *attribute("lat");
            const std::string_view lon = *attribute("lon");
            if (!PlainValue(lat) || !PlainValue(lon)) {
                return false;
            }
            // A trkpt starts a fresh point; setting the three seqs to its own number lets only
            // time, ele and speed elements opened after it fill it.
            point_ = element.seq;
            current_ = TrackPoint{};
            current_.lat = gpx::LeadingFloat(lat);
            current_.lon = gpx::LeadingFloat(lon);
            timeSeq_ = elevationSeq_ = speedSeq_ = element.seq;
            break;
        }
        case Element::Time:
        case Element::Elevation:
        case Element::Speed:
            // time, ele and speed count only while a trkpt is open and are ignored outside one.
            element.wanted = point_ != 0;
            break;
        case Element::Start:
        case Element::Stop:
        case Element::TripDistance:
            // start, stop and tripdist count wherever they stand.
            element.wanted = true;
            break;
        case Element::Other:
            break;
    }
    open_.push_back(std::move(element));
    // A self-closing tag closes at once, so an empty <trkpt .../> still gives a point.
    return empty ? OnEndTag() : true;
}

bool GpxScanner::OnText(std::string_view text) {
    // Only the first text run of a wanted element is kept: in <time>a<!--c-->b</time> only "a"
    // counts. It is copied because the scanned bytes may be erased before the end tag arrives.
    Open& element = open_.back();
    if (!element.wanted || element.hasText) {
        return true;
    }
    if (!PlainValue(text)) {
        return false;
    }
    element.hasText = true;
    element.text.assign(text);
    return true;
}

bool GpxScanner::OnEndTag() {
    // Scan has already matched the end tag against this element, so open_ is not empty here.
    Open& element = open_.back();
    if (element.wanted) {
        const std::string_view text = element.text;
        const std::uint64_t seq = element.seq;
        switch (element.kind) {
            case Element::Time:
                // A value is taken if its element opened later than the last one of its kind
                // taken: of two sibling <time> elements the later wins, and of nested ones the
                // inner one, which closes first, wins. An unreadable time still counts and sets
                // the time to 0.
                if (seq > timeSeq_) {
                    current_.time = ParseGpxTime(text).value_or(0);
                    timeSeq_ = seq;
                }
                break;
            case Element::Elevation:
                if (seq > elevationSeq_) {
                    current_.altitude = gpx::LeadingFloat(text);
                    elevationSeq_ = seq;
                }
                break;
            case Element::Speed:
                if (seq > speedSeq_) {
                    current_.speed = gpx::LeadingFloat(text);
                    speedSeq_ = seq;
                }
                break;
            case Element::Start:
                if (seq > startSeq_) {
                    // Unlike a point time, an unreadable start or stop is skipped, and the earlier
                    // value and seq are kept.
                    if (auto time = gpx::TimeText(text)) {
                        content_.startTime = std::move(time);
                        startSeq_ = seq;
                    }
                }
                break;
            case Element::Stop:
                if (seq > stopSeq_) {
                    if (auto time = gpx::TimeText(text)) {
                        content_.endTime = std::move(time);
                        stopSeq_ = seq;
                    }
                }
                break;
            case Element::TripDistance:
                if (seq > distanceSeq_) {
                    // tripdist is in metres: "12345" gives 12.345 km before formatting.
                    content_.distance = KilometresText(gpx::LeadingDouble(text) / 1000.0);
                    distanceSeq_ = seq;
                }
                break;
            case Element::TrackPoint:
            case Element::Other:
                break;
        }
    }
    // Only the trkpt that set point_ gives a point; a trkpt that enclosed another closes with
    // point_ already 0 and adds nothing.
    if (element.seq == point_) {
        content_.points.push_back(current_);
        point_ = 0;
    }
    // Declarations are undone from the top of declared_, in the reverse order of Declare.
    for (std::uint32_t i = 0; i < element.declarations; ++i) {
        scope_.Undeclare(declared_.back());
        declared_.pop_back();
    }
    open_.pop_back();
    return true;
}

}  // namespace movra
