// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_profile.h"

#include <gtest/gtest.h>

#include "track/track_text.h"
#include "track_fixture.h"

namespace pathwright::core::track_profile {
namespace {

using track_fixture::eastOf;
using track_fixture::P;

// Lets the tests write hand-made points and get their profile in one step.
Profile of(const std::vector<P>& points) { return profile("Ride", track_fixture::points(points)); }

TEST(TrackText, ThousandsAndClock) {
    // The smallest 64-bit number has no positive counterpart, so its digits cannot be had by
    // simply changing the sign first.
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1234, "1 234"},
                 {-5, "-5"},
                 {1000000, "1 000 000"},
                 {-1234567, "-1 234 567"},
                 {INT64_MIN, "-9 223 372 036 854 775 808"}};
    for (const auto& c : cases) EXPECT_EQ(track_text::thousands(c.value), c.text);

    track_fixture::FixedZone zone;
    // The time is rounded to the millisecond and then cut to the minute: 3599.9995 s rounds up to
    // the full hour and reads 11:00, while 59.999 s is a whole millisecond short of the next
    // minute and stays 10:00.
    EXPECT_EQ(track_text::clock(track_fixture::base + 3599.9995), "11:00");
    EXPECT_EQ(track_text::clock(track_fixture::base + 59.999), "10:00");
    // A time beyond the calendar or not a number gives empty text.
    EXPECT_EQ(track_text::clock(1e300), "");
    EXPECT_EQ(track_text::clock(std::nan("")), "");
    // Values beyond the 64-bit range stop at its end, and halves round away from zero.
    EXPECT_EQ(track_text::roundToInt(1e308), INT64_MAX);
    EXPECT_EQ(track_text::roundToInt(-2.5), -3);
}

TEST(TrackProfile, SampleCounts) {
    // Samples stand about 10 m apart: 1005 m gives 100 steps of 10.05 m and so 101 samples. The
    // count stops at 400, a line with any length has at least its two ends, and points all in one
    // place give a single sample.
    const struct {
        const char* what;
        std::vector<P> points;
        std::size_t samples;
    } cases[] = {
        {"no points", {}, 0},
        {"one point", {{1, 1}}, 1},
        {"length 0", {{1, 1}, {1, 1}}, 1},
        {"5 m", {{0, 0}, {0, eastOf(5)}}, 2},
        {"1 km", {{0, 0}, {0, eastOf(1005)}}, 101},
        {"20 km", {{0, 0}, {0, eastOf(20'000)}}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Profile p = of(c.points);
        ASSERT_EQ(p.samples.size(), c.samples);
        if (c.samples > 1) {
            // The last sample must sit exactly at the full length and on the last point, without
            // rounding left over from adding up steps.
            EXPECT_EQ(p.samples.back().km, p.km);
            EXPECT_NEAR(p.samples.back().lon, c.points.back().lon, 1e-12);
        }
    }
}

TEST(TrackProfile, OneTimedPointShowsItsClock) {
    track_fixture::FixedZone zone;
    // With neither a height line nor a speed to show, both texts fall back to the clock alone. The
    // duration is a known 0, and the average over it is absent instead of a division by zero.
    const Profile p = of({{47, 8, 400.0, 0}});
    ASSERT_EQ(p.samples.size(), 1u);
    const Sample& s = p.samples[0];
    EXPECT_EQ(s.kmText, "KM 0.0");
    EXPECT_FALSE(s.ele);  // a height line needs two points with heights
    EXPECT_FALSE(s.kmh);
    EXPECT_EQ(s.time, track_fixture::base);
    EXPECT_EQ(s.heightText, "10:00");
    EXPECT_EQ(s.speedText, "10:00");
    EXPECT_TRUE(p.times);
    EXPECT_FALSE(p.heights);
    EXPECT_EQ(p.seconds, 0.0);
    EXPECT_FALSE(p.averageKmh);
}

TEST(TrackProfile, UntimedTrackHasHeightsWithoutClocks) {
    // The length of 1005 m gives 101 samples, so sample 50 falls on the middle point at 502.5 m.
    // Sample 25 lies halfway up to it: (100 + 1234.4) / 2 = 667.2.
    const Profile p = of({{0, 0, 100.0}, {0, eastOf(502.5), 1234.4}, {0, eastOf(1005), 90.0}});
    EXPECT_FALSE(p.times);
    EXPECT_TRUE(p.heights);
    EXPECT_TRUE(p.stops.empty());
    EXPECT_FALSE(p.seconds || p.averageKmh || p.movingKmh || p.fastestKmh || p.stoppedSeconds);
    EXPECT_EQ(p.highestM, 1234.4);
    EXPECT_EQ(p.lowestM, 90.0);
    EXPECT_EQ(p.samples[50].heightText, "1 234 m");
    EXPECT_EQ(p.samples[50].speedText, "");
    EXPECT_NEAR(*p.samples[25].ele, 667.2, 1e-6);
}

TEST(TrackProfile, HeightsNeedHalfThePoints) {
    // Ten points 100 m apart, of which the first `withHeight` have heights of 100, 101 and so on.
    const auto track = [](int withHeight) {
        std::vector<P> points;
        for (int i = 0; i < 10; ++i) {
            points.push_back({0, eastOf(100.0 * i),
                              i < withHeight ? std::optional<double>(100 + i) : std::nullopt});
        }
        return points;
    };
    EXPECT_TRUE(of(track(5)).heights);
    EXPECT_FALSE(of(track(4)).heights);
    // Where neither end of a segment has a height, its samples have none.
    const Profile half = of(track(5));
    EXPECT_FALSE(half.samples.back().ele);
    // Sample 45 lies near 450 m, between the last point with a height, 104 m at 400 m, and one
    // without. A segment with one known end takes that height unchanged.
    EXPECT_EQ(half.samples[45].ele, 104.0);
}

// 100 m every 30 s, a pause of `pause` seconds drifting `drift` metres, then 100 m in 30 s.
std::vector<P> pausing(double pause, double drift) {
    // With a pause of 300 s and a drift of 40 m the rest lasts from 60 s to 360 s, between 200 m
    // and 240 m, and the track ends at 390 s.
    return {{0, 0, {}, 0},
            {0, eastOf(100), {}, 30},
            {0, eastOf(200), {}, 60},
            {0, eastOf(200 + drift), {}, 60 + pause},
            {0, eastOf(300 + drift), {}, 90 + pause}};
}

TEST(TrackProfile, Stops) {
    track_fixture::FixedZone zone;
    const Profile p = of(pausing(300, 40));
    ASSERT_EQ(p.stops.size(), 1u);
    EXPECT_NEAR(p.stops[0].km, 0.2, 1e-9);
    EXPECT_EQ(p.stops[0].start, track_fixture::base + 60.0);
    EXPECT_EQ(p.stops[0].end, track_fixture::base + 360.0);
    bool shown = false;
    // The zone is two hours ahead of the 08:00 start, so 60 s reads 10:01 and 360 s reads 10:06.
    for (const Sample& s : p.samples) shown = shown || s.speedText == "stopped 5 min · 10:01–10:06";
    EXPECT_TRUE(shown);
    EXPECT_EQ(p.stoppedSeconds, 300.0);
    EXPECT_EQ(p.seconds, 390.0);
    ASSERT_TRUE(p.movingKmh && p.averageKmh && p.fastestKmh);
    // Moving time is the 390 s in all less the 300 s stopped, while the distance is the whole
    // length, drift included.
    EXPECT_NEAR(*p.movingKmh, p.km / (90.0 / 3600), 1e-9);

    EXPECT_TRUE(of(pausing(119, 8)).stops.empty());  // 119 s of pause
    // Two minutes exactly are enough for a stop; one second less, with the same drift, is not.
    EXPECT_EQ(of(pausing(120, 8)).stops.size(), 1u);

    // A long pause reads in hours, and one that lasts to the end is still a stop.
    std::vector<P> toTheEnd = {{0, 0, {}, 0}, {0, eastOf(100), {}, 30}, {0, eastOf(100), {}, 3930}};
    const Profile late = of(toTheEnd);
    ASSERT_EQ(late.stops.size(), 1u);
    EXPECT_EQ(late.stops[0].end - late.stops[0].start, 3900.0);
    // From 30 s to 3930 s are 3900 s, or 65 minutes, written as 1 h 05. Both clock times drop
    // their half minute.
    EXPECT_EQ(late.samples.back().speedText, "stopped 1 h 05 · 10:00–11:05");
}

// 601 s without a point count as a stop even though 50 km were covered in them. At exactly 600 s
// the gap is still riding, here at 30 km/h.
TEST(TrackProfile, GapOfMoreThanTenMinutesIsAStopHoweverFar) {
    const Profile far =
        of({{0, 0, {}, 0}, {0, eastOf(50'000), {}, 601}, {0, eastOf(50'100), {}, 631}});
    EXPECT_EQ(far.stops.size(), 1u);
    const Profile exact =
        of({{0, 0, {}, 0}, {0, eastOf(5'000), {}, 600}, {0, eastOf(5'100), {}, 630}});
    EXPECT_TRUE(exact.stops.empty());
}

TEST(TrackProfile, SpeedsFromTwoSamplesEachSide) {
    track_fixture::FixedZone zone;
    // 1005 m in 361.8 s are exactly 10 km/h. At a steady pace the samples at the ends, which have
    // neighbours on one side only, must show the same speed as those in the middle.
    const Profile p = of({{0, 0, {}, 0}, {0, eastOf(1005), {}, 361.8}});
    ASSERT_EQ(p.samples.size(), 101u);
    for (const Sample& s : p.samples) ASSERT_NEAR(*s.kmh, 10.0, 1e-6);
    EXPECT_EQ(p.samples[0].speedText, "10.0 km/h · 10:00");
    EXPECT_NEAR(*p.fastestKmh, 10.0, 1e-6);
}

TEST(TrackProfile, OfGpxReadsEveryTrack) {
    // The second track has no points; it still yields a profile, so that the list keeps one entry
    // per track.
    const auto read = ofGpx(track_fixture::gpx({{{0, 0, 10.0, 0}, {0, 0.01, 20.0, 60}}, {}}));
    ASSERT_TRUE(std::holds_alternative<std::vector<Profile>>(read));
    const auto& profiles = std::get<std::vector<Profile>>(read);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "Ride");
    EXPECT_EQ(profiles[0].points, 2u);
    EXPECT_EQ(profiles[1].points, 0u);
    EXPECT_TRUE(profiles[1].samples.empty());
    EXPECT_FALSE(profiles[1].heights || profiles[1].times);
    EXPECT_TRUE(std::holds_alternative<gpx_read::GpxError>(ofGpx("<nope/>")));
}

TEST(ProfileJson, WritesNullsAndReadsLeniently) {
    Profile p = of({{0, 0, 10.0, 0}, {0, eastOf(10), 20.0, 60}});
    const model::Json json = toJson(p);
    // The key is written only when it is true, whereas absent figures elsewhere may be null.
    EXPECT_FALSE(json.contains("noMap"));
    EXPECT_TRUE(json["lowestM"].is_number());
    EXPECT_TRUE(json["stoppedSeconds"].is_number());
    const auto back = readProfile(json);
    ASSERT_TRUE(back) << back.reason();
    EXPECT_EQ(*back, p);

    // Changed only after the round trip was compared; `json` was made earlier and keeps its state
    // for the cases below.
    p.noMap = true;
    EXPECT_EQ(toJson(p)["noMap"], true);

    // An optional field may be missing or null, and both read as absent. Unknown keys are passed
    // over.
    model::Json lean = json;
    lean.erase("approximate");
    lean.erase("ascentM");
    lean["descentM"] = nullptr;
    lean["extra"] = 5;
    lean["samples"][0].erase("ele");
    const auto leanBack = readProfile(lean);
    ASSERT_TRUE(leanBack) << leanBack.reason();
    EXPECT_FALSE(leanBack->approximate || leanBack->noMap || leanBack->ascentM ||
                 leanBack->descentM || leanBack->samples[0].ele);

    // These fields are required even where their content may be empty, such as a speed text of ""
    // or a list without stops. The reason names the missing field, also when it is missing inside
    // a sample.
    const struct {
        const char* remove;
        bool sample;
        const char* reason;
    } needed[] = {{"stops", false, "missing field `stops`"},
                  {"name", false, "missing field `name`"},
                  {"speedText", true, "missing field `speedText`"}};
    for (const auto& n : needed) {
        SCOPED_TRACE(n.remove);
        // A fresh copy per row, so that one removed field does not hide the next.
        model::Json broken = json;
        if (n.sample)
            broken["samples"][1].erase(n.remove);
        else
            broken.erase(n.remove);
        const auto read = readProfile(broken);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.reason(), n.reason);
    }
}

}  // namespace
}  // namespace pathwright::core::track_profile
