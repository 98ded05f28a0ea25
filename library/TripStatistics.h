#pragma once

// The trips per month and per usage, for the statistics chart and `movra
// stats`: kilometres and trips of commuting ("출퇴근용"), other business
// ("일반업무용") and the rest, and the business share, counted as the
// business-vehicle log counts them (each trip's distance rounded to tenths of
// a km; the share in tenths of a percent, none when nothing was driven).
//
// A trip belongs to the month of its start in local time (TZ). The table runs
// from the first month to the last without a hole: a month without trips is a
// row of zeros. The trips come from the open tracks or from the trip library;
// the table does not care which.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/TripLibrary.h"
#include "tracks/Track.h"

namespace movra {

// One trip as the statistics see it.
struct TripFigure {
    std::int64_t start = 0;  // seconds since 1970 UTC
    std::int64_t metres = 0;
    std::string usage;
};

struct UsageFigures {
    int trips = 0;
    std::int64_t tenths = 0;  // tenths of a km

    bool operator==(const UsageFigures&) const = default;
};

struct MonthStatistics {
    int year = 0;
    int month = 0;  // 1-12
    UsageFigures commute;
    UsageFigures business;
    UsageFigures other;

    int Trips() const { return commute.trips + business.trips + other.trips; }
    std::int64_t Tenths() const { return commute.tenths + business.tenths + other.tenths; }
    // Commuting and other business: the log's 업무용 사용거리.
    std::int64_t BusinessTenths() const { return commute.tenths + business.tenths; }
    // Tenths of a percent; none when nothing was driven.
    std::optional<std::int64_t> BusinessShare() const;
    // "2024-05"
    std::string MonthText() const;

    bool operator==(const MonthStatistics&) const = default;
};

struct StatisticsTable {
    std::vector<MonthStatistics> months;  // first to last month, every month
    MonthStatistics total;                // year and month 0

    bool operator==(const StatisticsTable&) const = default;
};

struct MonthOfYear {
    int year = 0;
    int month = 0;  // 1-12
};

// The table of `trips`. With `first` and `last` (both or neither) it runs
// over those months exactly, trips outside them left out; without, from the
// month of the earliest trip to that of the latest. A trip whose start the C
// library cannot break down is left out.
StatisticsTable MakeStatistics(const std::vector<TripFigure>& trips,
                               std::optional<MonthOfYear> first = std::nullopt,
                               std::optional<MonthOfYear> last = std::nullopt);

// The figures of open tracks (their start as the library reads it, their
// distance as the log counts it); tracks without any time are left out.
std::vector<TripFigure> FiguresOfTracks(const std::vector<Track>& tracks);
// The figures of stored trips.
std::vector<TripFigure> FiguresOfTrips(const std::vector<StoredTrip>& trips);

}  // namespace movra
