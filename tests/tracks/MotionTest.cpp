// Stops and motion: drives built from legs (driving, standing with jitter, a
// gap in the fixes) and the stops, times and speeds read back from them,
// including stops at a track's start and end, gaps with and without
// movement, and the stops between tracks the map marks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tracks/Geodesy.h"
#include "tracks/Motion.h"

namespace movra {
namespace {

constexpr std::int32_t kT0 = 1715555400;  // 2024-05-13 08:10 KST
constexpr double kMetresPerDegreeLat = 111000.0;

// A drive made of legs, with a fix every `step` seconds.
class Drive {
public:
    explicit Drive(std::int32_t step = 5) : step_(step) {}

    // Northwards at `kmh`, the logger reporting that speed.
    Drive& Move(std::int32_t seconds, double kmh) {
        for (std::int32_t t = step_; t <= seconds; t += step_) {
            north_ += kmh / 3.6 * step_;
            Fix(time_ + t, north_, 0.0, float(kmh * 10.0));
        }
        time_ += seconds;
        return *this;
    }
    // Standing, the fixes wandering up to `jitter` metres round the spot; the
    // logger's speed shows the same noise (`noiseKmh` once in the middle).
    Drive& Stand(std::int32_t seconds, double jitter, double noiseKmh = 0.0) {
        int k = 0;
        for (std::int32_t t = step_; t <= seconds; t += step_, ++k) {
            const double dx = jitter * std::sin(k * 1.7);
            const double dy = jitter * std::cos(k * 2.3);
            const float speed =
                (t == (seconds / 2 / step_) * step_) ? float(noiseKmh * 10.0) : 0.0f;
            Fix(time_ + t, north_ + dy, dx, speed);
        }
        time_ += seconds;
        return *this;
    }
    // No fix for `seconds`; the next fix is `metres` further north.
    Drive& Gap(std::int32_t seconds, double metres) {
        time_ += seconds;
        north_ += metres;
        Fix(time_, north_, 0.0, 0.0f);
        return *this;
    }
    Drive& Start() {
        Fix(time_, north_, 0.0, 0.0f);
        return *this;
    }

    Track track() const {
        Track t;
        t.points = points_;
        return t;
    }
    std::int32_t time() const { return time_; }

private:
    void Fix(std::int32_t t, double north, double east, float speed) {
        TrackPoint p;
        p.time = t;
        p.lat = float(37.5 + north / kMetresPerDegreeLat);
        p.lon = float(127.0 + east / (kMetresPerDegreeLat * std::cos(37.5 * kPi / 180.0)));
        p.speed = speed;
        points_.push_back(p);
    }

    std::int32_t step_;
    std::int32_t time_ = kT0;
    double north_ = 0.0;
    std::vector<TrackPoint> points_;
};

struct StopSpan {
    std::int32_t start;  // seconds after kT0
    std::int32_t end;
};

struct StopCase {
    const char* name;
    Track track;
    std::vector<StopSpan> stops;
};

TEST(MotionTest, StopsOfDrives) {
    const StopCase cases[] = {
        {"drive, stand 5 min with 5 m jitter, drive",
         Drive().Start().Move(600, 50).Stand(300, 5).Move(600, 50).track(),
         {{600, 900}}},
        {"jitter of 20 m keeps one stop",
         Drive().Start().Move(300, 40).Stand(600, 20).Move(300, 40).track(),
         {{300, 900}}},
        {"a stand shorter than the mark is no stop",
         Drive().Start().Move(300, 40).Stand(115, 3).Move(300, 40).track(),
         {}},
        {"exactly the mark is a stop",
         Drive().Start().Move(300, 40).Stand(120, 3).Move(300, 40).track(),
         {{300, 420}}},
        {"standing at the start", Drive().Start().Stand(400, 4).Move(600, 60).track(), {{0, 400}}},
        {"standing at the end", Drive().Start().Move(600, 60).Stand(900, 4).track(), {{600, 1500}}},
        {"a gap in the fixes at the same spot is a stop",
         Drive().Start().Move(300, 40).Gap(1800, 8).Move(300, 40).track(),
         {{300, 2100}}},
        {"a gap after which the car is elsewhere is travel",
         Drive().Start().Move(300, 40).Gap(600, 5000).Move(300, 40).track(),
         {}},
        {"two stops",
         Drive().Start().Stand(200, 3).Move(300, 30).Stand(250, 6).Move(300, 30).track(),
         {{0, 200}, {500, 750}}},
        {"slow crawl in a jam is no stop", Drive().Start().Move(600, 3).track(), {}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackMotion motion = MeasureMotion(c.track, kDefaultStopMarkTime);
        ASSERT_EQ(motion.stops.size(), c.stops.size());
        std::int64_t stopped = 0;
        for (std::size_t i = 0; i < c.stops.size(); ++i) {
            EXPECT_EQ(motion.stops[i].start - kT0, c.stops[i].start) << i;
            EXPECT_EQ(motion.stops[i].end - kT0, c.stops[i].end) << i;
            stopped += c.stops[i].end - c.stops[i].start;
            const TrackPoint& first = c.track.points[motion.stops[i].firstIndex];
            EXPECT_EQ(first.time, motion.stops[i].start);
            EXPECT_NEAR(motion.stops[i].lat, first.lat, 30.0 / kMetresPerDegreeLat);
        }
        const std::int64_t total = c.track.points.back().time - c.track.points.front().time;
        EXPECT_EQ(motion.stoppedSeconds, stopped);
        EXPECT_EQ(motion.movingSeconds + motion.stoppedSeconds, total);
    }
}

TEST(MotionTest, SpeedsLeaveTheStopsOut) {
    // 10 min at 60 km/h, 5 min standing (the logger reporting a 90 km/h
    // spike meanwhile), 10 min at 30 km/h: 15 km in 20 min moving.
    const Track track = Drive().Start().Move(600, 60).Stand(300, 5, 90).Move(600, 30).track();
    const TrackMotion motion = MeasureMotion(track, kDefaultStopMarkTime);
    ASSERT_EQ(motion.stops.size(), 1u);
    EXPECT_EQ(motion.movingSeconds, 1200);
    EXPECT_EQ(motion.stoppedSeconds, 300);
    EXPECT_DOUBLE_EQ(motion.maxSpeedKmh, 60.0);
    // The steps into and out of the stop count; jitter inside it does not.
    EXPECT_NEAR(motion.avgMovingSpeedKmh, 45.0, 0.5);

    // Without any speed from the logger, the fastest step between fixes.
    Track silent = track;
    for (TrackPoint& p : silent.points) {
        p.speed = 0.0f;
    }
    EXPECT_NEAR(MeasureMotion(silent, kDefaultStopMarkTime).maxSpeedKmh, 60.0, 0.5);
}

TEST(MotionTest, NoTimesNoMotion) {
    Track track = Drive().Start().Move(600, 60).Stand(300, 5).track();
    for (TrackPoint& p : track.points) {
        p.time = 0;
    }
    EXPECT_FALSE(HasPointTimes(track));
    EXPECT_EQ(MeasureMotion(track, 120), TrackMotion{});
    EXPECT_EQ(MeasureMotion(Track{}, 120), TrackMotion{});

    Track single = Drive().Start().track();
    const TrackMotion one = MeasureMotion(single, 120);
    EXPECT_EQ(one.movingSeconds, 0);
    EXPECT_TRUE(one.stops.empty());
}

TEST(MotionTest, StopMarkTimeIsTheSetting) {
    const Track track = Drive().Start().Move(300, 40).Stand(200, 3).Move(300, 40).track();
    EXPECT_EQ(MeasureMotion(track, 120).stops.size(), 1u);
    EXPECT_EQ(MeasureMotion(track, 300).stops.size(), 0u);
    EXPECT_EQ(MeasureMotion(track, 0).stops.size(), 1u);  // below 1 counts as 1
}

TEST(MotionTest, StopsBetweenTracksAndOnTheMap) {
    // Track A drives and ends standing 4 min; the logger cut it there. After
    // 30 min at the same spot track B leaves. Track C starts 10 km away.
    Drive drive;
    drive.Start().Move(600, 50).Stand(240, 4);
    Track a = drive.track();
    Drive second;
    second.Start();
    Track b = second.Move(600, 40).track();
    const std::int32_t shift = a.points.back().time + 1800 - b.points.front().time;
    const float dlat = a.points.back().lat - b.points.front().lat;
    for (TrackPoint& p : b.points) {
        p.time += shift;
        p.lat += dlat;
    }
    Track c = b;
    for (TrackPoint& p : c.points) {
        p.time += 7200;
        p.lat += 0.09f;  // 10 km north
    }
    const std::vector<Track> tracks = {b, a, c};  // not in time order

    const std::vector<Stop> between = StopsBetweenTracks(tracks, {}, kDefaultStopMarkTime);
    ASSERT_EQ(between.size(), 1u);
    EXPECT_EQ(between[0].start, a.points.back().time);
    EXPECT_EQ(between[0].end, b.points.front().time);
    EXPECT_EQ(between[0].firstIndex, 1u);
    EXPECT_EQ(between[0].lastIndex, 0u);

    // Hidden tracks take no part.
    EXPECT_TRUE(StopsBetweenTracks(tracks, {1, 2}, kDefaultStopMarkTime).empty());

    // On the map the stop at A's end and the one after it are one stand-still.
    const std::vector<Stop> marks = MapStops(tracks, {}, kDefaultStopMarkTime);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].start, a.points.front().time + 600);
    EXPECT_EQ(marks[0].end, b.points.front().time);
    EXPECT_EQ(marks[0].firstIndex, 1u);
    EXPECT_EQ(marks[0].lastIndex, 0u);

    // The same drive at the same hours 50 km away: its stop is its own.
    Track far = a;
    for (TrackPoint& p : far.points) {
        p.lat -= 0.45f;
    }
    const std::vector<Stop> both = MapStops({a, far}, {}, kDefaultStopMarkTime);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].start, both[1].start);
}

TEST(MotionTest, PointSpeedsFromTheLoggerOrFromTheSteps) {
    const Track track = Drive().Start().Move(60, 36).Stand(30, 0).track();
    const std::vector<float> logger = PointSpeedsKmh(track);
    ASSERT_EQ(logger.size(), track.points.size());
    EXPECT_FLOAT_EQ(logger[1], 36.0f);
    EXPECT_FLOAT_EQ(logger.back(), 0.0f);
    Track silent = track;
    for (TrackPoint& p : silent.points) {
        p.speed = 0.0f;
    }
    const std::vector<float> steps = PointSpeedsKmh(silent);
    EXPECT_FLOAT_EQ(steps[0], 0.0f);
    EXPECT_NEAR(steps[1], 36.0f, 0.5f);
    EXPECT_NEAR(steps.back(), 0.0f, 0.5f);
}

TEST(MotionTest, StopDurationTexts) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "0분"},     {119, "1분"},         {120, "2분"},
                 {3599, "59분"}, {3600, "1시간 00분"}, {3600 * 26 + 65, "26시간 01분"},
                 {-5, "0분"}};
    for (const auto& c : cases) {
        EXPECT_EQ(StopDurationText(c.seconds), c.text) << c.seconds;
    }
}

}  // namespace
}  // namespace movra
