// A child process for the tests that kill an import or run two programs at
// once on one library:
//
//   library_import_helper import DB VEHICLE TRIPS POINTS FIRST_HOUR
//       imports TRIPS trips of POINTS fixes a second apart, one an hour from
//       FIRST_HOUR hours after 2024-01-01 00:00 UTC, into the vehicle VEHICLE,
//       in one import; prints "ready" once the library is open, "imported N"
//       after each track and "added A skipped S" when it has committed.
//   library_import_helper hold DB MS
//       takes the library's write lock, prints "holding", keeps it MS
//       milliseconds, then lets go.
//
// Exit status 0 done, 1 the library failed (its English line on stderr),
// 2 a wrong command line, 3 the library stayed busy.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "library/TripLibrary.h"
#include "tracks/Conversion.h"

namespace {

constexpr std::int64_t kNewYear2024 = 1704067200;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Import(const std::string& path, const std::string& number, int trips, int points,
           int firstHour) {
    movra::TripLibrary::Options options;
    options.busyTimeoutMs = 3000;
    options.progress = [](std::size_t done, std::size_t) {
        Say("imported " + std::to_string(done));
    };
    auto library = movra::TripLibrary::Open(path, options);
    if (!library.ok()) {
        std::fprintf(stderr, "%s\n", library.error().english.c_str());
        return library.error().kind == movra::LibraryErrorKind::Busy ? 3 : 1;
    }
    movra::Vehicle vehicle;
    vehicle.number = number;
    auto car = library.value()->EnsureVehicle(vehicle);
    if (!car.ok()) {
        std::fprintf(stderr, "%s\n", car.error().english.c_str());
        return car.error().kind == movra::LibraryErrorKind::Busy ? 3 : 1;
    }
    std::vector<movra::Track> tracks(static_cast<std::size_t>(trips));
    for (int i = 0; i < trips; ++i) {
        movra::Track& track = tracks[static_cast<std::size_t>(i)];
        const std::int64_t start = kNewYear2024 + (firstHour + i) * std::int64_t{3600};
        track.points.resize(static_cast<std::size_t>(points));
        for (int k = 0; k < points; ++k) {
            movra::TrackPoint& point = track.points[static_cast<std::size_t>(k)];
            point.time = static_cast<std::int32_t>(start + k);
            point.lat = 37.5f + 0.00001f * static_cast<float>(k);
            point.lon = 127.0f + 0.00001f * static_cast<float>(i);
            point.speed = 360.0f;
            point.altitude = 20.0f;
        }
        movra::SummarizeTrack(track, points * 10.0);
    }
    Say("ready");
    auto report = library.value()->Import(
        car->id, tracks, movra::TripSource{movra::SourceKind::Logger, "helper", 0});
    if (!report.ok()) {
        std::fprintf(stderr, "%s\n", report.error().english.c_str());
        return report.error().kind == movra::LibraryErrorKind::Busy ? 3 : 1;
    }
    Say("added " + std::to_string(report->added) + " skipped " + std::to_string(report->skipped()));
    return 0;
}

int Hold(const std::string& path, int milliseconds) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot take the lock: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    Say("holding");
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Say("released");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 6 && args[0] == "import") {
        return Import(args[1], args[2], std::atoi(args[3].c_str()), std::atoi(args[4].c_str()),
                      std::atoi(args[5].c_str()));
    }
    if (args.size() == 3 && args[0] == "hold") {
        return Hold(args[1], std::atoi(args[2].c_str()));
    }
    std::fprintf(stderr,
                 "usage: library_import_helper import DB VEHICLE TRIPS POINTS FIRST_HOUR\n"
                 "       library_import_helper hold DB MS\n");
    return 2;
}
