/*
 * Builds a month-by-month table of trips and distance, split by usage, from trips taken either
 * from open tracks or from stored trips. FiguresOfTracks and FiguresOfTrips turn each source into
 * TripFigure values, and MakeStatistics works only on those. MakeStatistics places each trip in
 * its local month and picks the month range. It then makes a row for every month in that range and
 * adds each trip both to its row and to the total.
 */
#include "library/TripStatistics.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/LocalTime.h"
#include "tracks/VehicleLog.h"

namespace movra {
namespace {

// Numbers months from year 0 so that months next to each other are integers next to each other:
// 2024-05 gives 2024*12+4 = 24292, and 24292/12 = 2024, 24292%12+1 = 5 recover it.
int MonthIndex(int year, int month) {
    return year * 12 + (month - 1);
}

void Add(MonthStatistics& row, const TripFigure& trip, std::int64_t tenths) {
    // Any usage that matches neither constant, an empty one included, is counted as other.
    UsageFigures& figures = trip.usage == kUsageCommute    ? row.commute
                            : trip.usage == kUsageBusiness ? row.business
                                                           : row.other;
    figures.trips += 1;
    figures.tenths += tenths;
}

}  // namespace

std::optional<std::int64_t> MonthStatistics::BusinessShare() const {
    return BusinessRatio(BusinessTenths(), Tenths());
}

std::string MonthStatistics::MonthText() const {
    char buffer[32];
    // Zero-padded, so year 987 month 5 gives "0987-05"; two ints of any value plus the dash fit in
    // 32 bytes.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d", year, month);
    return buffer;
}

StatisticsTable MakeStatistics(const std::vector<TripFigure>& trips,
                               std::optional<MonthOfYear> first, std::optional<MonthOfYear> last) {
    // Each trip's month in local time, once.
    std::vector<std::pair<int, const TripFigure*>> placed;
    placed.reserve(trips.size());
    for (const TripFigure& trip : trips) {
        // tm_year counts from 1900 and tm_mon runs 0-11; a trip for which LocalCalendar gives
        // nothing is never placed.
        const std::optional<std::tm> local = LocalCalendar(trip.start);
        if (local) {
            placed.emplace_back(MonthIndex(local->tm_year + 1900, local->tm_mon + 1), &trip);
        }
    }
    // from 0 and to -1 form an empty range, so with no bounds and no placed trips the empty table
    // is returned. Giving only one of first and last also falls back to the trips' own range.
    int from = 0;
    int to = -1;
    if (first && last) {
        from = MonthIndex(first->year, first->month);
        to = MonthIndex(last->year, last->month);
    } else if (!placed.empty()) {
        const auto [low, high] =
            std::minmax_element(placed.begin(), placed.end(),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
        from = low->first;
        to = high->first;
    }
    StatisticsTable table;
    // Also reached when the given last month lies before the first.
    if (to < from) {
        return table;
    }
    // A table of a few centuries at most; a damaged time far away would ask
    // for millions of empty months.
    constexpr int kMostMonths = 12 * 200;
    // From 24292 the last row is at most 26691; trips beyond it are skipped by the range check
    // below.
    to = std::min(to, from + kMostMonths - 1);
    table.months.resize(std::size_t(to - from + 1));
    for (int index = from; index <= to; ++index) {
        MonthStatistics& row = table.months[std::size_t(index - from)];
        row.year = index / 12;
        row.month = index % 12 + 1;
    }
    for (const auto& [index, trip] : placed) {
        if (index < from || index > to) {
            continue;
        }
        // Each trip is converted on its own before being summed, so rows and total add up
        // converted values.
        const std::int64_t tenths = MetresToTenths(trip->metres);
        Add(table.months[std::size_t(index - from)], *trip, tenths);
        Add(table.total, *trip, tenths);
    }
    return table;
}

std::vector<TripFigure> FiguresOfTracks(const std::vector<Track>& tracks) {
    std::vector<TripFigure> figures;
    for (const Track& track : tracks) {
        // A track for which TrackTimes gives nothing is dropped; the first of its times is the
        // start.
        const auto times = TrackTimes(track);
        if (!times) {
            continue;
        }
        figures.push_back(TripFigure{times->first, TrackDistanceMetres(track), track.usage});
    }
    return figures;
}

std::vector<TripFigure> FiguresOfTrips(const std::vector<StoredTrip>& trips) {
    std::vector<TripFigure> figures;
    figures.reserve(trips.size());
    for (const StoredTrip& trip : trips) {
        figures.push_back(TripFigure{trip.startTime, trip.distanceMetres, trip.usage});
    }
    return figures;
}

}  // namespace movra
