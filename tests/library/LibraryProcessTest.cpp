// The library shared by processes: an import killed at several moments
// leaves all of it or none, and a library that checks clean; a second
// program waits for the first and then reports busy, losing nothing; two
// imports at once store each trip once.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LibraryTestSupport.h"

namespace movra {
namespace {

using testing::ChildProcess;

constexpr std::int64_t kNewYear2024 = 1704067200;

class LibraryProcessTest : public testing::LibraryFixture {
protected:
    std::vector<std::string> ImportArgs(const std::string& vehicle, int trips, int points,
                                        int firstHour) {
        return {MOVRA_IMPORT_HELPER,
                "import",
                Path(),
                vehicle,
                std::to_string(trips),
                std::to_string(points),
                std::to_string(firstHour)};
    }

    // The trips of the vehicle that start in [firstHour, firstHour + hours).
    std::size_t TripsInHours(const std::string& number, int firstHour, int hours) {
        const auto vehicle = Library().FindVehicle(number);
        EXPECT_TRUE(vehicle.ok());
        if (!vehicle.ok() || !vehicle.value()) {
            return 0;
        }
        TripQuery query;
        query.vehicle = vehicle.value()->id;
        query.from = kNewYear2024 + firstHour * std::int64_t{3600};
        query.to = *query.from + hours * std::int64_t{3600};
        const auto list = Library().ListTrips(query);
        EXPECT_TRUE(list.ok());
        return list.ok() ? list->trips.size() : 0;
    }
};

TEST_F(LibraryProcessTest, AnImportKilledAtAnyMomentLeavesAllOfItOrNone) {
    constexpr int kTrips = 120;
    constexpr int kPoints = 3000;  // 360,000 fixes, 7 MB of points
    // What was there before must survive every kill.
    {
        ChildProcess first(ImportArgs("12가3456", 10, 100, 0));
        ASSERT_TRUE(first.WaitFor("added 10 skipped 0"));
        ASSERT_EQ(first.Wait(), 0);
    }
    struct Moment {
        const char* what;
        std::string line;       // killed once this line has come
        int delayMicroseconds;  // and this much later
        bool mustBeNone;        // before the commit can have begun
    };
    const Moment moments[] = {
        {"on opening", "ready", 0, true},
        {"after the first track", "imported 1", 0, true},
        {"half-way", "imported " + std::to_string(kTrips / 2), 0, true},
        {"after the last track, before the commit", "imported " + std::to_string(kTrips), 0, false},
        {"during the commit (1 ms)", "imported " + std::to_string(kTrips), 1000, false},
        {"during the commit (2.5 ms)", "imported " + std::to_string(kTrips), 2500, false},
        {"during the commit (5 ms)", "imported " + std::to_string(kTrips), 5000, false},
        {"during the commit (20 ms)", "imported " + std::to_string(kTrips), 20000, false},
        {"during the commit (60 ms)", "imported " + std::to_string(kTrips), 60000, false},
    };
    int firstHour = 100;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.what);
        Close();
        {
            ChildProcess child(ImportArgs("12가3456", kTrips, kPoints, firstHour));
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.WaitFor(moment.line, 60000));
            if (moment.delayMicroseconds > 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(moment.delayMicroseconds));
            }
            child.Kill();
        }
        const auto checked = Library().Check();
        EXPECT_TRUE(checked.ok()) << checked.error().english;
        const std::size_t stored = TripsInHours("12가3456", firstHour, kTrips);
        EXPECT_TRUE(stored == 0 || stored == static_cast<std::size_t>(kTrips)) << stored;
        if (moment.mustBeNone) {
            EXPECT_EQ(stored, 0u);
        }
        EXPECT_EQ(TripsInHours("12가3456", 0, 10), 10u);
        if (stored == static_cast<std::size_t>(kTrips)) {
            // A committed import kept every point.
            const auto list = List(Library().FindVehicle("12가3456")->value().id);
            EXPECT_EQ(list.trips.back().pointCount, kPoints);
        }
        firstHour += kTrips;
    }
    // The library goes on working.
    Close();
    ChildProcess after(ImportArgs("12가3456", 5, 10, firstHour));
    EXPECT_TRUE(after.WaitFor("added 5 skipped 0"));
    EXPECT_EQ(after.Wait(), 0);
}

TEST_F(LibraryProcessTest, TheSecondProgramWaitsThenReportsBusyAndLosesNothing) {
    const VehicleId car = Car();
    const std::vector<Track> tracks = {testing::Trip(kNewYear2024, 600, 5.0),
                                       testing::Trip(kNewYear2024 + 3600, 600, 5.0)};
    Close();
    {
        // Held longer than this program waits.
        ChildProcess holder({MOVRA_IMPORT_HELPER, "hold", Path(), "3000"});
        ASSERT_TRUE(holder.WaitFor("holding"));
        TripLibrary::Options options = Options();
        options.busyTimeoutMs = 300;
        auto library = TripLibrary::Open(Path(), options);
        ASSERT_TRUE(library.ok()) << library.error().english;  // reading never waits
        const auto start = std::chrono::steady_clock::now();
        const auto report = library.value()->Import(car, tracks, TripSource{});
        const auto waited = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error().kind, LibraryErrorKind::Busy);
        EXPECT_NE(report.error().message.find(Path()), std::string::npos);
        EXPECT_GE(waited, std::chrono::milliseconds(250));
        EXPECT_TRUE(library.value()->ListTrips({car})->trips.empty());
        holder.Kill();
        // The caller still has the tracks; once the other program is done
        // they go in.
        const auto again = library.value()->Import(car, tracks, TripSource{});
        ASSERT_TRUE(again.ok()) << again.error().english;
        EXPECT_EQ(again->added, 2);
    }
    {
        // Held for a moment: this program waits and then goes on.
        ChildProcess holder({MOVRA_IMPORT_HELPER, "hold", Path(), "300"});
        ASSERT_TRUE(holder.WaitFor("holding"));
        const auto changed = Library().SetLabels(List(car).trips[0].id, "출퇴근용", std::nullopt);
        ASSERT_TRUE(changed.ok()) << changed.error().english;
        EXPECT_TRUE(changed.value());
        EXPECT_EQ(holder.Wait(), 0);
    }
}

TEST_F(LibraryProcessTest, TwoImportsAtOnceStoreEachTripOnce) {
    // Neither finds the file there: both make it.
    ChildProcess a(ImportArgs("12가3456", 80, 500, 0));
    ChildProcess b(ImportArgs("12가3456", 80, 500, 40));
    ASSERT_TRUE(a.started() && b.started());
    std::string aLast, bLast;
    while (const auto line = a.ReadLine(60000)) {
        aLast = *line;
    }
    while (const auto line = b.ReadLine(60000)) {
        bLast = *line;
    }
    ASSERT_EQ(a.Wait(), 0) << aLast;
    ASSERT_EQ(b.Wait(), 0) << bLast;
    // 120 different hours; the 40 both read are stored by whichever came first.
    int added = 0, skipped = 0;
    for (const std::string& last : {aLast, bLast}) {
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(last.c_str(), "added %d skipped %d", &x, &y), 2) << last;
        added += x;
        skipped += y;
    }
    EXPECT_EQ(added, 120);
    EXPECT_EQ(skipped, 40);
    EXPECT_EQ(TripsInHours("12가3456", 0, 200), 120u);
    const auto checked = Library().Check();
    EXPECT_TRUE(checked.ok()) << checked.error().english;
}

}  // namespace
}  // namespace movra
