// The streaming GPX scanner against the complete XML reader: on what it takes
// it must give exactly the reader's content, however the bytes arrive; what it
// does not take (or what is not well-formed) it must give up on, so that the
// complete reader decides.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/FileTestSupport.h"
#include "tracks/GpxFile.h"
#include "tracks/GpxScanner.h"

namespace movra {
namespace {

using testing_support::ScopedTimeZone;

// Each test runs GPX text through both ParseGpx and ParseGpxDocument and requires the same status
// and the same track, colour set aside. The first two tests also push the text through GpxScanner
// via Scans, slicing it at several step sizes. Taken cases must succeed at every step and match
// the document's points and start, stop and distance text. Given-up cases must fail at every step,
// while the import still matches the complete reader. Tricky cases compare scanner points only
// when the scanner takes the text, and the last test repeats the reader comparison for every
// prefix of one rich document.
const std::string kGpx11 = "http://www.topografix.com/GPX/1/1";

// The track comes by value, so only this copy loses its colour; equality on two such copies then
// ignores colour and nothing else.
Track WithoutColour(Track track) {
    track.color = 0;
    return track;
}

// The points as their bits: a coordinate that is no number reads as the same
// NaN from both readers, and NaN never equals itself.
std::vector<std::array<std::uint32_t, 6>> Bits(const std::vector<TrackPoint>& points) {
    // One six-word row per point, in point order. std::bit_cast compiles only when each field is
    // four bytes, so time as well as the coordinates must be 32-bit; 1.0f, for example, becomes
    // 0x3F800000. Comparing bits also tells 0.0f from -0.0f and one NaN payload from another.
    std::vector<std::array<std::uint32_t, 6>> bits;
    for (const TrackPoint& p : points) {
        bits.push_back({std::bit_cast<std::uint32_t>(p.time), std::bit_cast<std::uint32_t>(p.lat),
                        std::bit_cast<std::uint32_t>(p.lon), std::bit_cast<std::uint32_t>(p.speed),
                        std::bit_cast<std::uint32_t>(p.altitude),
                        std::bit_cast<std::uint32_t>(p.extra)});
    }
    return bits;
}

// The whole track, points by their bits, but not the colour.
void ExpectSameTrack(const Track& read, const Track& document, const std::string& what) {
    // Points go by bits first; comparing them through Track's own equality would fail on any NaN
    // coordinate even when both readers agree.
    EXPECT_EQ(Bits(read.points), Bits(document.points)) << what;
    Track a = WithoutColour(read);
    Track b = WithoutColour(document);
    // With the point lists emptied on the copies, the second check covers every other field
    // without touching the floats again.
    a.points.clear();
    b.points.clear();
    EXPECT_EQ(a, b) << what;
}

// The scanner fed in steps of `step` bytes (0: all at once).
bool Scans(const std::string& gpx, std::size_t step, GpxContent* content = nullptr) {
    // The scanner is told the full size of the text before any bytes arrive.
    GpxScanner scanner(gpx.size());
    bool ok = true;
    if (step == 0) {
        ok = scanner.Feed(gpx);
    } else {
        // Slices start at 0, step, 2·step…; substr clamps the last one, so 10 bytes at step 3 go
        // in as 3, 3, 3 and 1. The loop stops at the first slice the scanner refuses.
        for (std::size_t at = 0; ok && at < gpx.size(); at += step) {
            ok = scanner.Feed(std::string_view(gpx).substr(at, step));
        }
    }
    // The short-circuit means Finish is never called after a refused slice.
    ok = ok && scanner.Finish();
    // On failure the caller's content is left as it was, so callers only read it after a true
    // result.
    if (ok && content != nullptr) {
        *content = scanner.content();
    }
    return ok;
}

// One labelled input; the label is streamed into every failure message so a failing case can be
// found in the list.
struct Case {
    const char* what;
    // Held as std::string because some documents carry NUL or other raw bytes.
    std::string gpx;
};

// Documents the scanner must take, in shapes GPS programs write and in the
// corners of the reading rules (which element gives a value, which text).
std::vector<Case> TakenCases() {
    // An opening tag only; each case supplies the matching end tag itself or builds a point from
    // it.
    const std::string point = "<trkpt lat=\"37.5\" lon=\"127.25\">";
    Track exported;
    // The name holds <, & and a double quote, characters that cannot appear raw in XML text, so
    // this export carries them as references.
    exported.name = "Track <1> & \"2\"";
    TrackPoint p;
    p.time = 1714523400;
    p.lat = 37.5665f;
    p.lon = 126.978f;
    p.altitude = 38.5f;
    p.speed = 123.0f;
    // Two identical points, so the export has more than one point element.
    exported.points = {p, p};
    return {
        {"the program's own export", EncodeGpx({exported}, false)},
        {"one point a line",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" xmlns=\"" + kGpx11 +
             "\">\n <trk>\n  <trkseg>\n <trkpt lat=\"37.575930\" lon=\"126.976880\"><ele>42.2"
             "</ele><time>2024-05-12T23:18:59Z</time></trkpt>\n  </trkseg>\n </trk>\n</gpx>\n"},
        {"windows line ends, a byte order mark, lower-case utf-8",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\r\n<gpx>\r\n" + point +
             "\r\n<ele>\r\n12.5\r\n</ele>\r\n</trkpt>\r\n</gpx>\r\n"},
        {"comments, instructions and quotes of both kinds",
         "<!-- a logger --><?xml-stylesheet href=\"x.xsl\"?><gpx creator='a \"b\"' "
         "version = \"1.0\" ><!-- <trkpt lat=\"9\" lon=\"9\"/> -->" +
             point + "<?pi x?><ele>1<!-- x -->2</ele></trkpt></gpx><!-- end -->"},
        {"references where nothing is read",
         "<gpx><trk><name>A &amp; B &#169; &unknown;</name><trkseg " +
             std::string("x='&lt;&#x41;'>") + point + "</trkpt></trkseg></trk></gpx>"},
        {"a Garmin file with extensions",
         "<gpx xmlns=\"" + kGpx11 +
             "\" xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">"
             "<trk><trkseg>" +
             point +
             "<ele>3</ele><time>2024-05-01T00:30:00Z</time><extensions>"
             "<gpxtpx:TrackPointExtension><gpxtpx:speed>9</gpxtpx:speed><gpxtpx:hr>120</gpxtpx:hr>"
             "</gpxtpx:TrackPointExtension></extensions></trkpt></trkseg></trk></gpx>"},
        {"the logger's own elements",
         "<gpx><trk><start>2024-05-01T00:30:00Z</start><stop>2024-05-01T01:30:00Z</stop>"
         "<tripdist>12345.6</tripdist><start>not a time</start><trkseg>" +
             point + "</trkpt></trkseg></trk><tripdist/></gpx>"},
        {"a later element of the same kind wins",
         "<gpx>" + point +
             "<ele>1</ele><ele>2</ele><time>2024-05-01T00:"
             "30:00Z</time><time>bad</time></trkpt></gpx>"},
        {"an element inside one of the same kind",
         "<gpx>" + point +
             "<ele><ele>5</ele>7</ele><speed>1<speed>2</speed></speed></trkpt></gpx>"},
        {"the first text counts, after a child element too",
         "<gpx>" + point + "<ele><x/>  5 <y>6</y>7</ele><speed> </speed></trkpt></gpx>"},
        {"a point inside a point",
         "<gpx>" + point +
             "<ele>1</ele><trkpt lat=\"2\" lon=\"3\"><time>2024-05-01T00:30:00Z"
             "</time></trkpt><ele>4</ele></trkpt>" +
             point + "</trkpt></gpx>"},
        {"a point inside a value",
         "<gpx>" + point + "<ele>1<trkpt lat=\"2\" lon=\"3\"/>9</ele></trkpt></gpx>"},
        {"values outside any point", "<gpx><ele>1</ele>" + point + "</trkpt><ele>2</ele></gpx>"},
        {"attributes twice, and white space in them",
         "<gpx><trkpt lat=\" 1.5\t\" lat=\"9\" lon=\"\n2.5\r\n\"/></gpx>"},
        {"namespaces declared and undone",
         "<gpx xmlns=\"urn:other\"><p:trkpt xmlns:p=\"" + kGpx11 +
             "\" lat=\"1\" lon=\"2\"><p:ele>3</p:ele><ele>4</ele></p:trkpt><trkpt xmlns=\"\" "
             "lat=\"5\" lon=\"6\"><ele xmlns=\"urn:x\">7</ele></trkpt></gpx>"},
        {"text around the document and a second root",
         "junk <gpx>" + point + "</trkpt></gpx> more <b/>"},
        {"names of every kind of character",
         "<gpx><_a.b-c:d \xC3\xA9=\"1\"/>" + point + "</trkpt></gpx>"},
    };
}

TEST(GpxScannerTest, TakesTheCommonShapesWithTheContentOfTheCompleteReader) {
    // The zone stays pinned for the whole test, so any reading that depends on local time is the
    // same on every machine.
    ScopedTimeZone zone("Asia/Seoul");
    for (const Case& c : TakenCases()) {
        Track read;
        Track document;
        // Both readers must reach the same status as well as the same track.
        const LoadStatus status = ParseGpx(c.gpx, read);
        EXPECT_EQ(status, ParseGpxDocument(c.gpx, document)) << c.what;
        EXPECT_EQ(WithoutColour(read), WithoutColour(document)) << c.what;
        // However the bytes arrive.
        for (std::size_t step : {0, 1, 2, 3, 7, 64}) {
            GpxContent content;
            // ASSERT ends the test here, since the checks below would otherwise read a default
            // content.
            ASSERT_TRUE(Scans(c.gpx, step, &content)) << c.what << ", steps of " << step;
            // Points are compared with float equality here, so a NaN coordinate would fail even
            // when both sides agree; the later tests use Bits for that reason.
            EXPECT_EQ(content.points, document.points) << c.what << ", steps of " << step;
            // An absent optional is compared as the empty string, which is what the document side
            // holds when the element is missing.
            EXPECT_EQ(content.startTime.value_or(""), document.startTime) << c.what;
            EXPECT_EQ(content.endTime.value_or(""), document.endTime) << c.what;
            EXPECT_EQ(content.distance.value_or(""), document.distance) << c.what;
        }
    }
}

TEST(GpxScannerTest, GivesUpOnWhatItLeavesToTheCompleteReader) {
    ScopedTimeZone zone("Asia/Seoul");
    const std::string point = "<trkpt lat=\"1\" lon=\"2\">";
    // UTF-16 little-endian: the FF FE mark, then each ASCII byte followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    // The range-for walks the literal's whole array, closing NUL included, so the text ends with
    // two zero bytes after the last >.
    for (char c : "<gpx><trkpt lat=\"1\" lon=\"2\"/></gpx>") {
        utf16 += c;
        utf16 += '\0';
    }
    // Each of these must make the scanner fail, whether the cause is a form it does not handle or
    // text that is not well-formed.
    const std::vector<Case> cases = {
        {"CDATA", "<gpx>" + point + "<ele><![CDATA[5]]></ele></trkpt></gpx>"},
        {"a DOCTYPE", "<!DOCTYPE gpx [<!ENTITY e \"1\">]><gpx>" + point + "</trkpt></gpx>"},
        {"a reference in a coordinate", "<gpx><trkpt lat=\"&#51;7\" lon=\"2\"/></gpx>"},
        {"a reference in a value", "<gpx>" + point + "<ele>1&#48;</ele></trkpt></gpx>"},
        {"a reference in a namespace",
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/&#49;\">" + point + "</trkpt></gpx>"},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx>" + point +
                        "<name>\xE9</name></trkpt></gpx>"},
        {"UTF-16", utf16},
        {"a NUL byte", std::string("<gpx>") + point + std::string(1, '\0') + "</trkpt></gpx>"},
        {"cut short", "<gpx>" + point + "</trkpt><trkpt lat=\"3\" lon=\"4\"><ele>5"},
        {"end tag of another element", "<gpx>" + point + "</trkseg></gpx>"},
        {"a value without quotes", "<gpx><trkpt lat=1 lon=\"2\"/></gpx>"},
        {"attributes without space between", "<gpx><trkpt lat=\"1\"lon=\"2\"/></gpx>"},
        {"a slash apart from its bracket", "<gpx><trkpt lat=\"1\" lon=\"2\"/ ></gpx>"},
        {"a stray bracket at the end", "<gpx>" + point + "</trkpt></gpx><"},
        {"a name that cannot start", "<gpx>" + point + "</trkpt><1a/></gpx>"},
        {"an unfinished comment", "<gpx>" + point + "</trkpt></gpx><!-- x"},
        {"no element at all", "<?xml version=\"1.0\"?><!-- nothing -->"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        // Failure must not depend on where the slices fall; step 5 cuts the text at places step 1
        // and whole-text feeding do not.
        for (std::size_t step : {0, 1, 5}) {
            EXPECT_FALSE(Scans(c.gpx, step)) << c.what << ", steps of " << step;
        }
        Track read;
        Track document;
        // Even where the scanner gives up, the import's status and track must equal the complete
        // reader's.
        EXPECT_EQ(ParseGpx(c.gpx, read), ParseGpxDocument(c.gpx, document)) << c.what;
        EXPECT_EQ(WithoutColour(read), WithoutColour(document)) << c.what;
    }
}

// Inputs in the corners of XML where the two readers could part: the scanner
// may take them or leave them to the complete reader, but what comes out of the
// import must be the same either way.
TEST(GpxScannerTest, TrickyDocumentsReadAsTheCompleteReaderReadsThem) {
    // These cases may go either way in the scanner, so only the import result is held fixed.
    ScopedTimeZone zone("Asia/Seoul");
    const std::string point = "<trkpt lat=\"37.5\" lon=\"127.25\">";
    // Several cases put references, CDATA, a DOCTYPE or foreign namespaces where values are read,
    // and one has coordinates that are not numbers.
    const std::vector<Case> cases = {
        {"named entities in a value", "<gpx>" + point + "<ele>1&amp;2</ele></trkpt></gpx>"},
        {"an entity in a time",
         "<gpx>" + point + "<time>2024-05-01T00:30:00&#90;</time></trkpt></gpx>"},
        {"character references in a coordinate",
         "<gpx><trkpt lat='&#x33;7.5' lon=\"1&#50;7\"/></gpx>"},
        {"entities in an attribute nothing reads",
         "<gpx creator=\"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;\">" + point +
             "</trkpt></gpx>"},
        {"an unknown entity in a value", "<gpx>" + point + "<ele>&nbsp;3</ele></trkpt></gpx>"},
        {"single quotes and attributes in any order",
         "<gpx><trkpt lon='127.25' lat='37.5'><ele>3</ele></trkpt>"
         "<trkpt lat='1' foo=\"'\" lon='2'/></gpx>"},
        {"a double quote inside single quotes in a coordinate",
         "<gpx><trkpt lat='1\"' lon='2'/></gpx>"},
        {"white space inside tags",
         "<gpx >\n<trkpt\n lat = \"1\"\t lon\r\n=\r\n'2' \n>< ele >3</ele\n>"
         "<time\t>2024-05-01T00:30:00Z</time ></trkpt\t></gpx \n>"},
        {"white space around values",
         "<gpx>" + point +
             "<ele>\n\t 4.5 \n</ele><time> 2024-05-01T00:30:00Z </time></trkpt></gpx>"},
        {"comments and instructions between and inside values",
         "<gpx>" + point +
             "<!-- a --><?pi <ele>9</ele>?><ele><!--x-->6<?y?></ele><!----><time><?z?>"
             "2024-05-01T00:30:00Z</time></trkpt><!-- <trkpt lat='9' lon='9'/> --></gpx>"},
        {"a comment holding markup and dashes",
         "<gpx><!-- <trkpt lat=\"9\" lon=\"9\"> - -- --->" + point + "</trkpt></gpx>"},
        {"values before, between and after points, time before height",
         "<gpx><time>2024-05-01T00:00:00Z</time>" + point +
             "<time>2024-05-01T00:30:00Z</time><extensions><speed>7</speed></extensions>"
             "<ele>2</ele></trkpt><ele>9</ele>" +
             point + "<speed>3</speed></trkpt></gpx>"},
        {"prefixed elements of another vocabulary with our names",
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:o=\"urn:other\">" + point +
             "<o:ele>9</o:ele><o:speed>9</o:speed><o:time>2024-05-01T00:30:00Z</o:time>"
             "<o:trkpt lat=\"5\" lon=\"6\"/></trkpt></gpx>"},
        {"our extension's speed under a prefix, and under another namespace",
         "<gpx xmlns:m=\"urn:movraworks:movraviewer:gpx:1\" xmlns:g=\"urn:garmin\">" + point +
             "<extensions><m:speed>12</m:speed><g:speed>99</g:speed></extensions></trkpt></gpx>"},
        {"an undeclared prefix",
         "<gpx>" + point + "<u:ele>9</u:ele></trkpt><u:trkpt lat=\"5\" lon=\"6\"/></gpx>"},
        {"a prefix bound again inside",
         "<gpx xmlns:p=\"http://www.topografix.com/GPX/1/0\"><p:trkpt lat=\"1\" lon=\"2\">"
         "<p:ele xmlns:p=\"urn:other\">9</p:ele><p:ele>3</p:ele></p:trkpt></gpx>"},
        {"the GPX namespace written with a reference",
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/&#49;\">" + point + "</trkpt></gpx>"},
        {"empty values and empty points",
         "<gpx><trkpt lat=\"1\" lon=\"2\"/>" + point + "<ele/><time></time><speed/></trkpt></gpx>"},
        {"coordinates that are no numbers",
         "<gpx><trkpt lat=\"x\" lon=\"\"/><trkpt lat=\"1e2\" lon=\"-0x10\"/>"
         "<trkpt lat=\"nan\" lon=\"inf\"/><trkpt/></gpx>"},
        {"non-ASCII text and names",
         "<gpx><이름>서울 &#xAC00;</이름>" + point + "<ele>٣</ele></trkpt></gpx>"},
        {"a CDATA section in a value and outside", "<gpx><![CDATA[<trkpt lat='9' lon='9'/>]]>" +
                                                       point +
                                                       "<ele><![CDATA[ 8 ]]></ele></trkpt></gpx>"},
        {"a DOCTYPE with an entity used in a value",
         "<!DOCTYPE gpx [<!ENTITY h \"5\">]><gpx>" + point + "<ele>&h;</ele></trkpt></gpx>"},
        {"the end tag of another element", "<gpx>" + point + "<ele>1</time></trkpt></gpx>"},
        {"a second root holding points",
         "<gpx>" + point + "</trkpt></gpx><gpx>" + point + "</trkpt></gpx>"},
    };
    for (const Case& c : cases) {
        Track read;
        Track document;
        EXPECT_EQ(ParseGpx(c.gpx, read), ParseGpxDocument(c.gpx, document)) << c.what;
        // ExpectSameTrack rather than plain equality, because "coordinates that are no numbers"
        // can yield NaN points.
        ExpectSameTrack(read, document, c.what);
        for (std::size_t step : {1, 3}) {
            GpxContent content;
            // A refusal is allowed here; only a scanner that does take the text must produce the
            // document's points.
            if (Scans(c.gpx, step, &content)) {
                // Bits again, so NaN coordinates count as equal when their bits match.
                EXPECT_EQ(Bits(content.points), Bits(document.points))
                    << c.what << ", steps of " << step;
            }
        }
    }
}

// A logger switched off while writing leaves a file cut anywhere: at every
// length of a document that uses most of the shapes above, the import keeps
// exactly what the complete reader keeps (the scanner gives up on a cut file).
TEST(GpxScannerTest, EveryCutOfADocumentReadsAsTheCompleteReaderReadsIt) {
    ScopedTimeZone zone("Asia/Seoul");
    // The document combines a byte order mark, CRLF, a comment, references, single quotes, a
    // processing instruction, a foreign-namespace speed, a time with a +09:00 offset, a
    // commented-out height, a spaced end tag and a self-closing point.
    const std::string gpx =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- logger -->"
        "<gpx version=\"1.1\" creator='a &amp; b' xmlns=\"" +
        kGpx11 +
        "\" xmlns:o=\"urn:other\">\n<trk><name>A &lt;1&gt;</name><start>2024-05-01T00:30:00Z"
        "</start><trkseg>\n<trkpt lat=\"37.5\" lon='127.25'><ele> 12.5 </ele><?pi x?>"
        "<time>2024-05-01T00:30:00Z</time><extensions><o:speed>9</o:speed></extensions>"
        "</trkpt>\n<trkpt lon=\"127.5\" lat=\"37.75\" ><time>2024-05-01T00:31:00+09:00</time>"
        "<!-- <ele>1</ele> --><ele>13</ele ></trkpt>\n<trkpt lat=\"37.8\" lon=\"127.6\"/>"
        "</trkseg><stop>2024-05-01T01:30:00Z</stop><tripdist>1234.5</tripdist></trk></gpx>\n";
    // Lengths run from 0 to the full size inclusive, so the empty text and the complete document
    // are both among the cuts.
    for (std::size_t length = 0; length <= gpx.size(); ++length) {
        const std::string cut = gpx.substr(0, length);
        Track read;
        Track document;
        // ASSERT stops at the first length where the readers part, so a failure reports one cut
        // instead of every later one.
        ASSERT_EQ(ParseGpx(cut, read), ParseGpxDocument(cut, document)) << "cut at " << length;
        ASSERT_EQ(WithoutColour(read), WithoutColour(document)) << "cut at " << length;
    }
}

}  // namespace
}  // namespace movra
