/*
 * Builds the odometer chain in tenths. Trips are laid end to end from a start value with their GPS
 * distances; between two meter readings the trips' distances are rescaled so they add up to the
 * meter's difference. A stretch whose GPS and meter totals differ by more than 5% is reported as a
 * warning. Products of tenths are computed in 128-bit integers so they cannot overflow.
 */
#include "library/OdometerChain.h"

#include <algorithm>
#include <numeric>

namespace movra {
namespace {

__extension__ typedef __int128 Wide;

std::int64_t Magnitude(std::int64_t value) {
    return value < 0 ? -value : value;
}

// Rounds |meter-gps|*100/gps half up. For gps 1000 and meter 1057: (57*200+1000)/2000 = 6. With no
// GPS distance it is 0 or 100.
std::int64_t Percent(std::int64_t gps, std::int64_t meter) {
    if (gps <= 0) {
        return meter == 0 ? 0 : 100;
    }
    const Wide difference = Magnitude(meter - gps);
    return static_cast<std::int64_t>((difference * 200 + gps) / (2 * static_cast<Wide>(gps)));
}

}  // namespace

// More than 5% apart warns: for gps 1000, meter 1050 passes and 1051 warns. With no GPS distance,
// any nonzero meter warns.
bool StretchNeedsWarning(std::int64_t gpsTenths, std::int64_t meterTenths) {
    if (gpsTenths <= 0) {
        return meterTenths != 0;
    }
    return static_cast<Wide>(Magnitude(meterTenths - gpsTenths)) * 100 >
           static_cast<Wide>(gpsTenths) * 5;
}

// Each share is floor(weight*total/sum); the tenths left over go one each to the rows with the
// largest remainders, earlier rows first on ties. Weights {1,1,1} with total 10 give 3,3,3 with
// remainders 1,1,1, so the spare tenth goes to row 0: {4,3,3}. Negative weights count as 0, and
// all-zero weights split the total evenly.
std::vector<std::int64_t> SpreadByLargestRemainder(const std::vector<std::int64_t>& weights,
                                                   std::int64_t total) {
    const std::size_t n = weights.size();
    std::vector<std::int64_t> shares(n, 0);
    if (n == 0 || total <= 0) {
        return shares;
    }
    Wide sum = 0;
    for (std::int64_t weight : weights) {
        sum += std::max<std::int64_t>(weight, 0);
    }
    std::vector<Wide> remainders(n, 0);
    Wide given = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Wide weight = sum > 0 ? std::max<std::int64_t>(weights[i], 0) : 1;
        const Wide of = sum > 0 ? sum : static_cast<Wide>(n);
        const Wide product = weight * total;
        shares[i] = static_cast<std::int64_t>(product / of);
        remainders[i] = product % of;
        given += shares[i];
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    // Fewer tenths are left over than there are rows.
    for (Wide left = total - given, k = 0; left > 0; --left, ++k) {
        ++shares[order[static_cast<std::size_t>(k)]];
    }
    return shares;
}

OdometerChain BuildOdometerChain(std::int64_t odometerStart, const std::vector<ChainTrip>& trips,
                                 const std::vector<ChainReading>& readings) {
    OdometerChain chain;
    const std::size_t n = trips.size();
    chain.distance.resize(n);
    chain.before.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        chain.distance[i] = trips[i].gpsTenths;
    }

    // The anchors: where the chain is fixed, as (trips before it, value).
    struct Anchor {
        std::size_t trips;
        std::int64_t tenths;
        std::optional<std::int64_t> day;
    };
    std::vector<Anchor> anchors;
    std::size_t k = 0;
    for (const ChainReading& reading : readings) {
        // k only moves forward, so each anchor counts the trips up to and including its day
        // correctly when trips and readings come in day order.
        while (k < n && trips[k].day <= reading.day) {
            ++k;
        }
        anchors.push_back(Anchor{k, reading.tenths, reading.day});
    }

    std::int64_t odometer = odometerStart;
    std::size_t next = 0;  // the first trip not placed yet
    const auto run = [&](std::size_t end) {
        for (; next < end; ++next) {
            chain.before[next] = odometer;
            odometer += chain.distance[next];
        }
    };

    // The start anchor has no day, so no reading's day matches it.
    Anchor from{0, odometerStart, std::nullopt};
    // A start of 0 means unknown and is worked back: with a first reading of 50000 and trips of
    // 300 and 200 before it, the chain starts at 49500 and those trips keep their GPS distances.
    if (odometerStart == 0 && !anchors.empty()) {
        // Not known: the trips before the first reading run up to it.
        const Anchor& first = anchors.front();
        std::int64_t gps = 0;
        for (std::size_t i = 0; i < first.trips; ++i) {
            gps += chain.distance[i];
        }
        odometer = first.tenths - gps;
        run(first.trips);
        from = first;
        odometer = first.tenths;
    }

    for (const Anchor& to : anchors) {
        // A reading on the same day as the previous anchor is skipped as well.
        if (to.day == from.day) {
            continue;  // the first reading, already placed above
        }
        std::int64_t gps = 0;
        std::vector<std::int64_t> weights;
        for (std::size_t i = from.trips; i < to.trips; ++i) {
            weights.push_back(std::max<std::int64_t>(chain.distance[i], 0));
            gps += weights.back();
        }
        const std::int64_t meter = to.tenths - from.tenths;
        // A falling meter, or a stretch with no trips, keeps the GPS distances.
        if (meter >= 0 && to.trips > from.trips) {
            const std::vector<std::int64_t> stretched = SpreadByLargestRemainder(weights, meter);
            std::copy(stretched.begin(), stretched.end(),
                      chain.distance.begin() + static_cast<std::ptrdiff_t>(from.trips));
        }
        // The check uses the GPS total from before stretching.
        if (StretchNeedsWarning(gps, meter)) {
            chain.warnings.push_back(ChainWarning{from.day, *to.day, from.trips, to.trips, gps,
                                                  meter, Percent(gps, meter)});
        }
        // Each stretch restarts exactly at its starting reading.
        odometer = from.tenths;
        run(to.trips);
        odometer = to.tenths;  // where stretching could not reach it, the chain steps
        from = to;
    }
    // Trips after the last reading keep their GPS distances and continue from it.
    run(n);
    return chain;
}

}  // namespace movra
