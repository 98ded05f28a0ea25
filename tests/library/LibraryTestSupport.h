#pragma once

// What the library tests share: trips made in code (summarised as a read
// makes them, or as a .dat file gives them back, without point times), a
// library in a scratch folder on a fixed clock, and Korean time.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/LocalTime.h"
#include "library/TripLibrary.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeZone.h"
#include "tracks/Conversion.h"

namespace movra::testing {

// Seconds since 1970 of a local time (the zone the test set).
inline std::int64_t At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const std::optional<std::int64_t> instant =
        LocalInstant(year, month, day, hour, minute, second);
    EXPECT_TRUE(instant.has_value()) << year << "-" << month << "-" << day;
    return instant.value_or(0);
}

// A trip as a read makes it: a fix every `step` seconds from `start` to
// `start + seconds`, heading north, summarised with `km` as its distance.
inline Track Trip(std::int64_t start, int seconds, double km, std::string usage = "",
                  std::string purpose = "", int step = 60) {
    Track track;
    for (int t = 0;; t += step) {
        const int at = std::min(t, seconds);
        TrackPoint point;
        point.time = static_cast<std::int32_t>(start + at);
        point.lat = 37.5f + 0.0001f * static_cast<float>(at / step);
        point.lon = 127.0f;
        point.speed = 400.0f;
        point.altitude = 35.5f;
        track.points.push_back(point);
        if (at == seconds) {
            break;
        }
    }
    SummarizeTrack(track, km * 1000.0);
    track.usage = std::move(usage);
    track.purpose = std::move(purpose);
    return track;
}

// The same trip as a .dat file gives it back: the texts, positions only.
inline Track DatTrip(const Track& read) {
    Track track = read;
    for (TrackPoint& point : track.points) {
        point = TrackPoint{0, point.lat, point.lon, 0.0f, 0.0f, 0.0f};
    }
    return track;
}

// A library in its own scratch folder, on a clock the test sets.
class LibraryFixture : public ::testing::Test {
protected:
    std::string Path() const { return dir_ / "library.sqlite"; }

    TripLibrary::Options Options() {
        TripLibrary::Options options;
        options.clock = [this] { return now_; };
        options.busyTimeoutMs = 2000;
        return options;
    }

    TripLibrary& Library() {
        if (!library_) {
            auto opened = TripLibrary::Open(Path(), Options());
            EXPECT_TRUE(opened.ok()) << opened.error().english;
            library_ = std::move(opened.value());
        }
        return *library_;
    }
    void Close() { library_.reset(); }

    VehicleId Car(const std::string& number = "12가3456", std::int64_t odometerStart = 0) {
        Vehicle vehicle;
        vehicle.number = number;
        vehicle.model = "쏘나타";
        vehicle.department = "영업부";
        vehicle.driver = "김철수";
        vehicle.odometerStart = odometerStart;
        auto stored = Library().EnsureVehicle(vehicle);
        EXPECT_TRUE(stored.ok()) << stored.error().english;
        return stored.ok() ? stored->id : 0;
    }

    ImportReport Import(VehicleId car, const std::vector<Track>& tracks,
                        TripSource source = {SourceKind::Logger, "ZI-770", 0}) {
        auto report = Library().Import(car, tracks, source);
        EXPECT_TRUE(report.ok()) << report.error().english;
        return report.ok() ? report.value() : ImportReport{};
    }

    TripList List(VehicleId car, bool includeDeleted = false) {
        TripQuery query;
        query.vehicle = car;
        query.includeDeleted = includeDeleted;
        auto list = Library().ListTrips(query);
        EXPECT_TRUE(list.ok()) << list.error().english;
        return list.ok() ? list.value() : TripList{};
    }

    ScopedTimeZone zone_{"Asia/Seoul"};
    ScratchDir dir_;
    std::int64_t now_ = 1735000000;  // 2024-12-24
    std::unique_ptr<TripLibrary> library_;
};

}  // namespace movra::testing
