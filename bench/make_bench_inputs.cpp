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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/DemoDrive.h"
#include "emulator/MtkImage.h"
#include "base/UtcTime.h"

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

int Usage() {
    std::fprintf(stderr,
                 "usage: make_bench_inputs image --bytes N [--model ZI-770|DIV3000] FILE\n"
                 "       make_bench_inputs gpx --points N FILE\n"
                 "       make_bench_inputs fixes --bytes N [--model ZI-770|DIV3000]\n");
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
    MtkLayout layout = MtkLayout::Zi770;
    std::string path;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--bytes" || argument == "--points" || argument == "--model") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--bytes") {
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
    if (what == "gpx" && points > 0 && !path.empty()) {
        return WriteFile(path, GpxText(Drives(points))) ? 0 : 1;
    }
    return Usage();
}
