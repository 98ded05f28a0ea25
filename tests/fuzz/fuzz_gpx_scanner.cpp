// The streaming GPX scanner against the complete XML reader, on documents
// built from GPX pieces: random bytes seldom make a document the scanner
// takes, so here each input byte below the number of pieces stands for a piece
// (a tag of the import's elements, an entity, a comment, an instruction, a
// namespace, a CDATA section, a time, a number...) and any other byte for
// itself. Pieces in any order give documents that are well-formed or broken
// anywhere, with elements out of order and cut short. Whatever comes of it,
// the import must give the track the complete reader gives, and the scanner,
// fed in steps, the same points wherever it takes the bytes.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "tracks/GpxFile.h"
#include "tracks/GpxScanner.h"

namespace {

using movra::fuzz::Check;

constexpr std::array<std::string_view, 64> kPieces = {
    "<gpx>",
    "</gpx>",
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">",
    "<gpx xmlns='http://www.topografix.com/GPX/1/0' xmlns:o=\"urn:other\">",
    "<trk>",
    "</trk>",
    "<trkseg>",
    "</trkseg>",
    "<trkpt lat=\"37.5\" lon=\"127.25\">",
    "<trkpt lon='126.5' lat='36.75'>",
    "<trkpt\n lat = \"1e1\"\tlon\r\n=\r\n'-2.5' >",
    "<trkpt lat=\"&#51;7\" lon=\"1&amp;2\">",
    "<trkpt lat=\"5\" lon=\"6\"/>",
    "</trkpt>",
    "</trkpt >",
    "<p:trkpt xmlns:p=\"http://www.topografix.com/GPX/1/1\" lat=\"3\" lon=\"4\">",
    "</p:trkpt>",
    "<o:trkpt lat=\"8\" lon=\"9\">",
    "</o:trkpt>",
    "<ele>",
    "</ele>",
    "<ele/>",
    "<o:ele>",
    "</o:ele>",
    "<time>",
    "</time>",
    "<speed>",
    "</speed>",
    "<extensions>",
    "</extensions>",
    "<m:speed xmlns:m=\"urn:movraworks:movraviewer:gpx:1\">",
    "</m:speed>",
    "<o:speed>",
    "</o:speed>",
    "<start>",
    "</start>",
    "<stop>",
    "</stop>",
    "<tripdist>",
    "</tripdist>",
    "2024-05-01T00:30:00Z",
    "2024-05-01T09:30:00.5+09:00",
    "12.5",
    " 7 ",
    "-0.25e1",
    "&amp;",
    "&lt;",
    "&#49;",
    "&#x32;",
    "&nbsp;",
    "<!-- <trkpt lat=\"9\" lon=\"9\"/> -->",
    "<?pi <ele>9</ele>?>",
    "<![CDATA[3]]>",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<?xml version='1.0' encoding='ISO-8859-1'?>",
    "<!DOCTYPE gpx>",
    "\xEF\xBB\xBF",
    "\r\n",
    "<name>A &lt;1&gt; \xEC\x84\x9C\xEC\x9A\xB8</name>",
    "<x a='1' b=\"2\"/>",
    "<y xmlns=\"urn:other\">",
    "</y>",
    "<",
    ">",
};

// The points as their bits: the same NaN from both readers is the same point.
std::vector<std::array<std::uint32_t, 6>> Bits(const std::vector<movra::TrackPoint>& points) {
    std::vector<std::array<std::uint32_t, 6>> bits;
    bits.reserve(points.size());
    for (const movra::TrackPoint& p : points) {
        bits.push_back({std::bit_cast<std::uint32_t>(p.time), std::bit_cast<std::uint32_t>(p.lat),
                        std::bit_cast<std::uint32_t>(p.lon), std::bit_cast<std::uint32_t>(p.speed),
                        std::bit_cast<std::uint32_t>(p.altitude),
                        std::bit_cast<std::uint32_t>(p.extra)});
    }
    return bits;
}

// Everything but the colour, which is drawn anew for every track.
bool SameTrack(const movra::Track& a, const movra::Track& b) {
    return a.name == b.name && a.usage == b.usage && a.purpose == b.purpose &&
           a.duration == b.duration && a.distance == b.distance && a.startTime == b.startTime &&
           a.endTime == b.endTime && a.startPosition == b.startPosition &&
           a.endPosition == b.endPosition && a.startAddress == b.startAddress &&
           a.endAddress == b.endAddress && a.selected == b.selected &&
           Bits(a.points) == Bits(b.points);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string gpx;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < kPieces.size()) {
            gpx.append(kPieces[data[i]]);
        } else {
            gpx.push_back(static_cast<char>(data[i]));
        }
    }

    movra::Track read;
    movra::Track document;
    const movra::LoadStatus status = movra::ParseGpx(gpx, read);
    Check(movra::ParseGpxDocument(gpx, document) == status);
    Check(SameTrack(read, document));

    // The scanner alone, in steps of every size from one byte: where it takes
    // the document, the complete reader found it whole and the same points in it.
    const std::size_t step = 1 + size % 5;
    movra::GpxScanner steps(gpx.size());
    bool taken = true;
    for (std::size_t at = 0; taken && at < gpx.size(); at += step) {
        taken = steps.Feed(std::string_view(gpx).substr(at, step));
    }
    if (taken && steps.Finish()) {
        Check(status == movra::LoadStatus::Ok || status == movra::LoadStatus::NoTrackPoints);
        Check(Bits(steps.content().points) == Bits(document.points));
    }
    return 0;
}
