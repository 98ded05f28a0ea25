// Writes the inputs of the conversion benchmarks, the same bytes on every
// machine and every run: the drives come from the emulator's demo generator
// (fixed seeds, a fix a second), so a checksum of each output proves that a
// faster `movra` still writes exactly what it wrote before.
//
//   make_bench_inputs image --bytes N [--model ZI-770|DIV3000] FILE
//       a logger's log memory of N bytes, as full of records as it holds
//       (without trip markers, so that gpsbabel's mtk-bin reads it too)
//   make_bench_inputs gpx --points N FILE
//       a GPX 1.1 file of one track with N points (ele and time each)
//   make_bench_inputs fixes --bytes N [--model ...]
//       prints how many fixes the image of N bytes holds, and how many trips
//   make_bench_inputs year-dat --points N --trips T FILE
//       a year of driving as one .dat file: N fixes in T trips, spread over
//       the days of 2024 in local time (TZ), labelled commute, business or
//       nothing in turn

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/LocalTime.h"
#include "base/UtcTime.h"
#include "emulator/DemoDrive.h"
#include "emulator/MtkImage.h"
#include "tracks/Conversion.h"
#include "tracks/Geodesy.h"
#include "tracks/LogFile.h"

namespace {

using movra::emulator::Fix;
using movra::emulator::FixList;
using movra::emulator::MtkLayout;

// Day after day of ten trips, a fix a second, until there are `count` fixes.
FixList Drives(std::size_t count) {
    FixList fixes;
    for (std::uint32_t seed = 1; fixes.size() < count; ++seed) {
        movra::emulator::DemoDriveOptions drive;
        drive.seed = seed;
        drive.trips = 10;
        drive.fixIntervalSeconds = 1;
        drive.startUtc = fixes.empty() ? drive.startUtc : fixes.back().utc + 86400;
        const FixList more = movra::emulator::MakeDemoDrive(drive);
        fixes.insert(fixes.end(), more.begin(), more.end());
    }
    fixes.resize(count);
    return fixes;
}

movra::emulator::MtkImage BuildImage(const FixList& fixes, MtkLayout layout, std::size_t bytes) {
    movra::emulator::MtkImageOptions options;
    options.layout = layout;
    options.padTo = bytes;
    // No "HOLUXGR241LOGGER" text where a trip starts: gpsbabel's reader of the
    // standard MediaTek log (the layout of the "ZI-770") skips it only for the
    // Holux models and would read it as a record, so the reference converter
    // could not read the same input.
    options.tripMarkers = false;
    return movra::emulator::BuildMtkImage(fixes, options);
}

// The most fixes whose image fits `bytes`.
FixList FixesFilling(std::size_t bytes, MtkLayout layout) {
    const std::size_t recordBytes =
        movra::emulator::MtkFieldBytes(movra::emulator::kMtkDefaultFormat, layout) + 2;
    std::size_t low = 0;
    std::size_t high = bytes / recordBytes + 1;  // surely too many
    const FixList all = Drives(high);
    while (low + 1 < high) {
        const std::size_t mid = low + (high - low) / 2;
        const FixList some(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(mid));
        if (BuildImage(some, layout, 0).usedBytes <= bytes) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return FixList(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(low));
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::string GpxText(const FixList& fixes) {
    std::string out;
    out.reserve(fixes.size() * 100 + 512);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"make_bench_inputs\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        " <trk>\n  <name>bench</name>\n  <trkseg>\n";
    char line[160];
    for (const Fix& fix : fixes) {
        const movra::CivilTime t = movra::BreakDownUtc(fix.utc);
        const int n = std::snprintf(line, sizeof line,
                                    " <trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele>"
                                    "<time>%04lld-%02d-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                                    fix.lat, fix.lon, fix.heightM, static_cast<long long>(t.year),
                                    t.month, t.day, t.hour, t.minute, t.second);
        out.append(line, static_cast<std::size_t>(n));
    }
    out += "  </trkseg>\n </trk>\n</gpx>\n";
    return out;
}

// The drives cut into `trips` trips, each moved to a day of 2024: about
// eight a day, the first at 07:00, one every 90 minutes.
std::vector<movra::Track> YearOfTrips(std::size_t points, std::size_t trips) {
    const FixList fixes = Drives(points);
    const std::int64_t newYear = movra::LocalInstant(2024, 1, 1).value_or(1704034800);
    const movra::CoordinateConverter& grid = movra::UtmKGrid();
    static const char* const kUsages[] = {"출퇴근용", "일반업무용", ""};
    std::vector<movra::Track> tracks(trips);
    std::size_t next = 0;
    std::size_t day = 0;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < trips; ++i) {
        const std::size_t count = points / trips + (i < points % trips ? 1 : 0);
        const std::size_t thisDay = i * 366 / trips;
        slot = thisDay == day && i > 0 ? slot + 1 : 0;
        day = thisDay;
        const std::int64_t start = newYear + static_cast<std::int64_t>(day) * 86400 + 7 * 3600 +
                                   static_cast<std::int64_t>(slot) * 5400;
        movra::Track& track = tracks[i];
        double metres = 0.0;
        for (std::size_t k = 0; k < count; ++k, ++next) {
            const Fix& fix = fixes[next];
            movra::TrackPoint point;
            point.time = static_cast<std::int32_t>(start + static_cast<std::int64_t>(k));
            point.lat = static_cast<float>(fix.lat);
            point.lon = static_cast<float>(fix.lon);
            point.speed = static_cast<float>(fix.speedKmh * 10.0);
            point.altitude = static_cast<float>(fix.heightM);
            if (!track.points.empty()) {
                const movra::TrackPoint& last = track.points.back();
                metres += movra::GridDistance(grid, last.lon, last.lat, point.lon, point.lat);
            }
            track.points.push_back(point);
        }
        movra::SummarizeTrack(track, metres);
        track.usage = kUsages[i % 3];
    }
    return tracks;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: make_bench_inputs image --bytes N [--model ZI-770|DIV3000] FILE\n"
                 "       make_bench_inputs gpx --points N FILE\n"
                 "       make_bench_inputs fixes --bytes N [--model ZI-770|DIV3000]\n"
                 "       make_bench_inputs year-dat --points N --trips T FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string what = argv[1];
    std::size_t bytes = 0;
    std::size_t points = 0;
    std::size_t trips = 0;
    MtkLayout layout = MtkLayout::Zi770;
    std::string path;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--bytes" || argument == "--points" || argument == "--model" ||
             argument == "--trips") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--trips") {
                trips = std::strtoull(value.c_str(), nullptr, 10);
            } else if (argument == "--bytes") {
                bytes = std::strtoull(value.c_str(), nullptr, 10);
            } else if (argument == "--points") {
                points = std::strtoull(value.c_str(), nullptr, 10);
            } else if (value == "ZI-770" || value == "DIV3000") {
                layout = value == "ZI-770" ? MtkLayout::Zi770 : MtkLayout::Div3000;
            } else {
                return Usage();
            }
        } else if (path.empty() && argument.rfind("--", 0) != 0) {
            path = argument;
        } else {
            return Usage();
        }
    }
    if (what == "image" && bytes > 0 && !path.empty()) {
        const FixList fixes = FixesFilling(bytes, layout);
        const auto image = BuildImage(fixes, layout, bytes);
        const std::string_view view(reinterpret_cast<const char*>(image.bytes.data()),
                                    image.bytes.size());
        return WriteFile(path, view) ? 0 : 1;
    }
    if (what == "fixes" && bytes > 0 && path.empty()) {
        const FixList fixes = FixesFilling(bytes, layout);
        std::printf("%zu fixes, %zu trips\n", fixes.size(),
                    movra::emulator::SplitTrips(fixes).size());
        return 0;
    }
    if (what == "year-dat" && points > 0 && trips > 0 && trips <= points && !path.empty()) {
        return WriteFile(path, movra::EncodeLogFile(YearOfTrips(points, trips),
                                                    movra::SettingsRecord{}, false))
                   ? 0
                   : 1;
    }
    if (what == "gpx" && points > 0 && !path.empty()) {
        return WriteFile(path, GpxText(Drives(points))) ? 0 : 1;
    }
    return Usage();
}
