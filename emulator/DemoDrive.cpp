/*
 * Generates a deterministic demo drive as a list of fixes. MakeDemoDrive picks a random start
 * among the fixed places, then chains trips to a different place each time. Each trip is drawn by
 * DriveTrip along a zig-zag route from Route, using the flat-earth distance from MetresBetween.
 * One Random object, seeded once, is threaded through every step. The drive therefore depends on
 * the seed and on the exact order of the random draws, so reordering any Between or Below call
 * changes every later fix.
 */
#include "emulator/DemoDrive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string_view>

namespace movra::emulator {
namespace {

struct Place {
    std::string_view name;
    double lat;
    double lon;
    // Only the trip's two end heights are used; the height is interpolated between them along the
    // route.
    double height;  // metres, roughly
};

constexpr std::array<Place, 12> kPlaces = {{
    {"Seoul City Hall", 37.56635, 126.97797, 28},
    {"Gwanghwamun", 37.57593, 126.97688, 38},
    {"Seoul Station", 37.55465, 126.97063, 22},
    {"Yeouido", 37.52190, 126.92450, 12},
    {"Hongik Univ.", 37.55632, 126.92366, 30},
    {"Gangnam Station", 37.49794, 127.02761, 35},
    {"COEX", 37.51259, 127.05900, 20},
    {"Jamsil", 37.51331, 127.10013, 18},
    {"Seongsu", 37.54456, 127.05596, 16},
    {"Itaewon", 37.53450, 126.99460, 45},
    {"Dongdaemun", 37.56630, 127.00920, 25},
    {"Mokdong", 37.52640, 126.87500, 14},
}};

// This is a flat-earth approximation: 0.01 degree of latitude is about 1113 m, and longitude is
// scaled by the cosine of the latitude in MetresBetween.
constexpr double kMetresPerDegreeLat = 111320.0;

// std::mt19937's output is fixed by the standard, unlike the distributions, so
// the drive is the same with every library.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // This divides by 2^32, so the engine's largest output, 2^32-1, still stays below 1.
    double Unit() { return engine_() / 4294967296.0; }  // [0, 1)
    double Between(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // n must be positive; Below(0) takes a remainder by zero. The result is 0..n-1, so Below(3)
    // gives 0, 1 or 2.
    int Below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }

private:
    std::mt19937 engine_;
};

struct Point {
    double lat;
    double lon;
};

double MetresBetween(Point a, Point b) {
    const double dy = (b.lat - a.lat) * kMetresPerDegreeLat;
    // The cosine is taken at a's latitude only, which is close enough over a few kilometres of
    // city.
    const double dx =
        (b.lon - a.lon) * kMetresPerDegreeLat * std::cos(a.lat * std::numbers::pi / 180.0);
    return std::hypot(dx, dy);
}

// Streets are not straight lines: the route goes in legs that alternate between
// mostly north-south and mostly east-west, with a little wobble.
std::vector<Point> Route(const Place& from, const Place& to, Random& random) {
    std::vector<Point> route{{from.lat, from.lon}};
    // The route has 3 to 5 legs. With 3 legs, the loop runs for legs 1 and 2 and adds a corner and
    // a target for each, so the route has 1+4+1 = 6 points and 5 segments.
    const int legs = 3 + random.Below(3);
    Point at{from.lat, from.lon};
    for (int leg = 1; leg < legs; ++leg) {
        const double f = static_cast<double>(leg) / legs;
        Point target{from.lat + (to.lat - from.lat) * f + random.Between(-0.004, 0.004),
                     from.lon + (to.lon - from.lon) * f + random.Between(-0.005, 0.005)};
        // On odd legs the route moves north-south first, then east-west to the target; on even
        // legs it is the other way round.
        if (leg % 2 == 1) {
            route.push_back({target.lat, at.lon});
        } else {
            route.push_back({at.lat, target.lon});
        }
        route.push_back(target);
        at = target;
    }
    route.push_back({to.lat, to.lon});
    return route;
}

void DriveTrip(const Place& from, const Place& to, std::int64_t startUtc, int interval,
               Random& random, FixList& out) {
    const std::vector<Point> route = Route(from, to, random);
    std::vector<double> legLength;
    double total = 0;
    for (std::size_t i = 1; i < route.size(); ++i) {
        legLength.push_back(MetresBetween(route[i - 1], route[i]));
        total += legLength.back();
    }

    const double cruise = random.Between(38.0, 62.0);  // km/h, city roads
    const double heightPhase = random.Between(0.0, 2 * std::numbers::pi);
    std::size_t leg = 0;
    double alongLeg = 0;
    double travelled = 0;
    double speed = 0;  // km/h
    int stopLeft = 0;  // seconds still standing at a light
    double nextLight = random.Between(400.0, 1200.0);
    const std::size_t firstFix = out.size();
    std::int64_t t = startUtc;

    while (true) {
        // f is the share of the whole route already driven. It drives the height blend, and the
        // guard handles a trip with zero total length.
        const double f = total > 0 ? std::min(1.0, travelled / total) : 1.0;
        Point at = route[leg];
        // Zero-length segments are skipped here to avoid dividing by zero. At the last point, at
        // stays on the final route point.
        if (leg + 1 < route.size() && legLength[leg] > 0) {
            const double g = alongLeg / legLength[leg];
            at = {route[leg].lat + (route[leg + 1].lat - route[leg].lat) * g,
                  route[leg].lon + (route[leg + 1].lon - route[leg].lon) * g};
        }
        Fix fix;
        fix.utc = t;
        fix.lat = at.lat;
        fix.lon = at.lon;
        // The height is a straight blend of the two places' heights, plus a 6 m sine with a period
        // of about 5.7 km driven, plus up to 0.8 m of noise.
        fix.heightM = from.height + (to.height - from.height) * f +
                      6.0 * std::sin(heightPhase + travelled / 900.0) + random.Between(-0.8, 0.8);
        fix.speedKmh = std::max(0.0, speed);
        out.push_back(fix);
        // The fix is pushed before this test, so every trip ends with a fix exactly at the
        // destination with speed 0; its first fix is at the start, also with speed 0.
        if (leg + 1 >= route.size()) {
            break;
        }

        // Speed for the next interval: stop at lights, slow down near the end,
        // otherwise accelerate toward the cruising speed with some traffic noise.
        const double remaining = total - travelled;
        if (stopLeft > 0) {
            // A stop of 20 s with a 5 s interval lasts four intervals; stopLeft may go negative,
            // and that is treated as done.
            stopLeft -= interval;
            speed = 0;
        } else if (travelled >= nextLight && remaining > 300) {
            // Braking takes off 25 km/h per interval until the car is below 1 km/h. Only then is
            // the stop length drawn and the next light placed 500 to 1500 m further on.
            speed = std::max(0.0, speed - 25.0);
            if (speed < 1.0) {
                speed = 0;
                stopLeft = 20 + random.Below(70);
                nextLight = travelled + random.Between(500.0, 1500.0);
            }
        } else {
            double target = cruise + random.Between(-6.0, 6.0);
            if (remaining < 250) {
                // Near the end, the target speed falls with the distance left: 240 m left gives 20
                // km/h, and the floor is 8 km/h.
                target = std::max(8.0, remaining / 12.0);
            }
            const double step = 12.0;  // about 0.7 m/s^2 over five seconds
            // The speed may rise by at most 12 km/h and fall by at most 24 km/h per interval; from
            // a standstill the first step is +12.
            speed += std::clamp(target - speed, -2 * step, step);
        }
        double metres = speed / 3.6 * interval;
        // When the car stands with no light running, it creeps up to 2 m so that the trip always
        // reaches its end.
        if (stopLeft <= 0 && speed <= 0 && remaining > 0) {
            metres = std::min(remaining, 2.0);
        }
        travelled += metres;
        alongLeg += metres;
        // This carries the distance over into the following segments, even across several short
        // ones, so alongLeg always stays within the current segment.
        while (leg + 1 < route.size() && alongLeg >= legLength[leg]) {
            alongLeg -= legLength[leg];
            ++leg;
        }
        if (leg + 1 >= route.size()) {
            alongLeg = 0;
            speed = 0;
        }
        t += interval;
    }

    // One fix per trip is marked with the button, somewhere in its middle.
    const std::size_t count = out.size() - firstFix;
    // The marked fix lies between a third and two thirds of the trip. With 300 fixes it is index
    // 100 to 200, counted from the trip's first fix.
    const std::size_t marked =
        firstFix + count / 3 +
        static_cast<std::size_t>(random.Below(static_cast<int>(count / 3 + 1)));
    out[std::min(marked, out.size() - 1)].button = true;
}

}  // namespace

FixList MakeDemoDrive(const DemoDriveOptions& options) {
    Random random(options.seed);
    FixList fixes;
    // The seed alone decides the first place and an extra 0 to 1199 s on the start time.
    int place = random.Below(static_cast<int>(kPlaces.size()));
    std::int64_t start = options.startUtc + random.Below(1200);
    // Intervals below one second are raised to 1.
    const int interval = std::max(1, options.fixIntervalSeconds);
    for (int trip = 0; trip < options.trips; ++trip) {
        // This draws one of the 11 other places. Shifting values at or above the current index
        // skips it: from place 4, a draw of 4 becomes 5 and a draw of 3 stays 3.
        int next = random.Below(static_cast<int>(kPlaces.size()) - 1);
        if (next >= place) {
            ++next;  // never a trip to where the car already is
        }
        // Trips append to the same list, so each trip's fixes follow the previous trip's fixes in
        // time order.
        DriveTrip(kPlaces[static_cast<std::size_t>(place)], kPlaces[static_cast<std::size_t>(next)],
                  start, interval, random, fixes);
        place = next;
        // Parked for one to five hours; the logger is off meanwhile.
        start = fixes.back().utc + 3600 + random.Below(4 * 3600);
    }
    return fixes;
}

}  // namespace movra::emulator
