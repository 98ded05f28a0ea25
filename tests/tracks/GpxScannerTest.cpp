// The streaming GPX scanner against the complete XML reader: on what it takes
// it must give exactly the reader's content, however the bytes arrive; what it
// does not take (or what is not well-formed) it must give up on, so that the
// complete reader decides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tracks/FileTestSupport.h"
#include "tracks/GpxFile.h"
#include "tracks/GpxScanner.h"

namespace movra {
namespace {

using testing_support::ScopedTimeZone;

const std::string kGpx11 = "http://www.topografix.com/GPX/1/1";

Track WithoutColour(Track track) {
    track.color = 0;
    return track;
}

// The scanner fed in steps of `step` bytes (0: all at once).
bool Scans(const std::string& gpx, std::size_t step, GpxContent* content = nullptr) {
    GpxScanner scanner(gpx.size());
    bool ok = true;
    if (step == 0) {
        ok = scanner.Feed(gpx);
    } else {
        for (std::size_t at = 0; ok && at < gpx.size(); at += step) {
            ok = scanner.Feed(std::string_view(gpx).substr(at, step));
        }
    }
    ok = ok && scanner.Finish();
    if (ok && content != nullptr) {
        *content = scanner.content();
    }
    return ok;
}

struct Case {
    const char* what;
    std::string gpx;
};

// Documents the scanner must take, in shapes GPS programs write and in the
// corners of the reading rules (which element gives a value, which text).
std::vector<Case> TakenCases() {
    const std::string point = "<trkpt lat=\"37.5\" lon=\"127.25\">";
    Track exported;
    exported.name = "Track <1> & \"2\"";
    TrackPoint p;
    p.time = 1714523400;
    p.lat = 37.5665f;
    p.lon = 126.978f;
    p.altitude = 38.5f;
    p.speed = 123.0f;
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
    ScopedTimeZone zone("Asia/Seoul");
    for (const Case& c : TakenCases()) {
        Track read;
        Track document;
        const LoadStatus status = ParseGpx(c.gpx, read);
        EXPECT_EQ(status, ParseGpxDocument(c.gpx, document)) << c.what;
        EXPECT_EQ(WithoutColour(read), WithoutColour(document)) << c.what;
        // However the bytes arrive.
        for (std::size_t step : {0, 1, 2, 3, 7, 64}) {
            GpxContent content;
            ASSERT_TRUE(Scans(c.gpx, step, &content)) << c.what << ", steps of " << step;
            EXPECT_EQ(content.points, document.points) << c.what << ", steps of " << step;
            EXPECT_EQ(content.startTime.value_or(""), document.startTime) << c.what;
            EXPECT_EQ(content.endTime.value_or(""), document.endTime) << c.what;
            EXPECT_EQ(content.distance.value_or(""), document.distance) << c.what;
        }
    }
}

TEST(GpxScannerTest, GivesUpOnWhatItLeavesToTheCompleteReader) {
    ScopedTimeZone zone("Asia/Seoul");
    const std::string point = "<trkpt lat=\"1\" lon=\"2\">";
    std::string utf16 = "\xFF\xFE";
    for (char c : "<gpx><trkpt lat=\"1\" lon=\"2\"/></gpx>") {
        utf16 += c;
        utf16 += '\0';
    }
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
        for (std::size_t step : {0, 1, 5}) {
            EXPECT_FALSE(Scans(c.gpx, step)) << c.what << ", steps of " << step;
        }
        Track read;
        Track document;
        EXPECT_EQ(ParseGpx(c.gpx, read), ParseGpxDocument(c.gpx, document)) << c.what;
        EXPECT_EQ(WithoutColour(read), WithoutColour(document)) << c.what;
    }
}

}  // namespace
}  // namespace movra
