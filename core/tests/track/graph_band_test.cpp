// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/graph_band.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pathwright::core::track_profile {
namespace {

// A profile drawn in the given mode with these sample values along `km`.
Profile drawn(double km, std::vector<double> values, bool speed) {
    Profile p;
    p.name = "Ride";
    p.km = km;
    p.heights = !speed;
    p.times = speed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        Sample s;
        // Spreads the values evenly from 0 to `km`: three values over 10 km stand at 0, 5 and 10.
        // The lower bound of 1 keeps a single value from dividing zero by zero.
        s.km = km * static_cast<double>(i) / std::max<double>(1, values.size() - 1);
        (speed ? s.kmh : s.ele) = values[i];
        p.samples.push_back(s);
    }
    return p;
}

std::vector<std::string> labels(const std::vector<Tick>& ticks) {
    std::vector<std::string> out;
    for (const Tick& t : ticks) out.push_back(t.label);
    return out;
}

// A planned route as the contour code leaves it: approximate and, here, without samples. `noMap`
// tells a missing map from a map that has no contours.
Profile planned(bool noMap, bool heights = false) {
    Profile p = drawn(5, {}, false);
    p.heights = heights;
    p.approximate = true;
    p.noMap = noMap;
    return p;
}

TEST(GraphBand, EmptyStatesInTheirOrder) {
    Profile heightsOnly = drawn(3, {100, 120}, false);
    Profile bare = heightsOnly;
    bare.heights = false;
    Profile timesOnly = drawn(3, {10, 12}, true);
    // The rows fix which message wins. A planned route speaks of its map even when speed is asked
    // for, and one route with a map is enough to blame the contours instead of the missing map.
    // The action is offered only when the other mode has something to show: `heightsOnly` leads to
    // SHOW HEIGHTS, `bare` to nothing, and among several tracks one with heights is enough.
    const struct {
        const char* what;
        std::vector<Profile> profiles;
        bool speed;
        const char* title;
        const char* empty;
        std::optional<std::string> action;
    } cases[] = {
        {"nothing, heights", {}, false, "GRAPH", "CHOOSE A TRACK TO SEE ITS HEIGHTS", {}},
        {"nothing, speed", {}, true, "GRAPH", "CHOOSE A TRACK TO SEE ITS SPEED", {}},
        {"no map, heights", {planned(true)}, false, "RIDE", "NO MAP FOR THE HEIGHTS", {}},
        {"no map, speed", {planned(true)}, true, "RIDE", "NO MAP FOR THE HEIGHTS", {}},
        {"map without contours",
         {planned(false), planned(true)},
         false,
         "2 TRACKS",
         "THE MAP HAS NO HEIGHTS HERE",
         {}},
        {"contours but speed",
         {planned(false, true)},
         true,
         "RIDE",
         "THE MAP HAS NO HEIGHTS HERE",
         {}},
        {"no times", {heightsOnly}, true, "RIDE", "THIS TRACK HAS NO TIMES", "SHOW HEIGHTS"},
        {"no times nor heights", {bare}, true, "RIDE", "THIS TRACK HAS NO TIMES", {}},
        {"several without times",
         {bare, heightsOnly},
         true,
         "2 TRACKS",
         "THESE TRACKS HAVE NO TIMES",
         "SHOW HEIGHTS"},
        {"no heights", {timesOnly}, false, "RIDE", "THIS TRACK HAS NO HEIGHTS", "SHOW SPEED"},
        {"several without heights",
         {bare, bare},
         false,
         "2 TRACKS",
         "THESE TRACKS HAVE NO HEIGHTS",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Band b = band(c.profiles, {}, c.speed);
        EXPECT_EQ(b.title, c.title);
        ASSERT_TRUE(b.empty);
        EXPECT_EQ(b.empty->title, c.empty);
        EXPECT_EQ(b.empty->action, c.action);
        // An empty band carries no figures, key, ticks or note, and its axes fall back to 0 to 1,
        // so that the ranges never have zero width.
        EXPECT_TRUE(b.figures.empty() && b.key.empty() && b.xTicks.empty() && b.yTicks.empty());
        EXPECT_FALSE(b.note);
        EXPECT_EQ(b.xMax, 1);
        EXPECT_EQ(b.yMin, 0);
        EXPECT_EQ(b.yMax, 1);
    }
    // The capital form of ß is two letters, so the title cannot be made by changing one character
    // at a time.
    EXPECT_EQ(band({bare}, {"Straße"}, false).title, "STRASSE");
}

TEST(GraphBand, Scales) {
    // Heights from 100 to 300 get an axis from 0 to 400 whose two ends have no label. Speeds start
    // at a labelled 0, and 50 km/h leads to an axis up to 60 in steps of 20. The last x label is
    // the length itself with its unit, 12.34 becoming 12.3 KM.
    const struct {
        const char* what;
        Profile profile;
        bool speed;
        double yMin, yMax;
        std::vector<std::string> yLabels;
        std::vector<std::string> xLabels;
    } cases[] = {
        {"heights 100 to 300",
         drawn(12.34, {100, 300}, false),
         false,
         0,
         400,
         {"100", "200", "300"},
         {"0", "2", "4", "6", "8", "10", "12.3 KM"}},
        {"speeds to 50",
         drawn(0.5, {0, 50}, true),
         true,
         0,
         60,
         {"0", "20", "40"},
         {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5 KM"}},
        {"times without speeds", drawn(0.005, {}, true), true, 0, 1.5, {"0", "0.5", "1.0"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Profile p = c.profile;
        // The row without values gets one default sample that has no speed; the axis then runs
        // from 0 to 1.5.
        if (p.samples.empty()) p.samples.push_back({});
        const Band b = band({p}, {}, c.speed);
        EXPECT_FALSE(b.empty);
        EXPECT_EQ(b.yMin, c.yMin);
        EXPECT_EQ(b.yMax, c.yMax);
        EXPECT_EQ(labels(b.yTicks), c.yLabels);
        // An empty list of x labels means that they are not checked in that row.
        if (!c.xLabels.empty()) {
            EXPECT_EQ(labels(b.xTicks), c.xLabels);
        }
    }
}

TEST(GraphBand, HostileRangesFallBackAndTicksStayFew) {
    // From -1e308 to 1e308 the range overflows to infinity. Near 1e17 neighbouring doubles are 16
    // apart, so adding a small step changes nothing and a loop that counts ticks by adding would
    // never reach its end.
    const struct {
        const char* what;
        std::vector<double> heights;
        double km;
    } cases[] = {
        {"heights of ±1e308", {-1e308, 1e308}, 3},
        {"height 1e308", {1e308, 1e308}, 3},
        {"steps below the spacing of doubles", {1e17, 1e17}, 3},
        {"a line of 1e308 km", {100, 200}, 1e308},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Band b = band({drawn(c.km, c.heights, false)}, {}, false);
        EXPECT_TRUE(std::isfinite(b.yMin) && std::isfinite(b.yMax) && std::isfinite(b.xMax));
        EXPECT_LE(b.yTicks.size(), maxTicks);
        // The x axis may hold one more tick than the y axis because it closes with the length of
        // the line.
        EXPECT_LE(b.xTicks.size(), maxTicks + 1);
        for (const Tick& t : b.yTicks) EXPECT_TRUE(std::isfinite(t.value));
    }
    // A range that is not finite falls back to the plain axis from 0 to 1.
    const Band wild = band({drawn(3, {-1e308, 1e308}, false)}, {}, false);
    EXPECT_EQ(wild.yMin, 0);
    EXPECT_EQ(wild.yMax, 1);
}

TEST(GraphBand, FiguresKeyAndNote) {
    Profile a = drawn(10, {10, 20}, true);
    a.seconds = 3600;
    a.stoppedSeconds = 3725;
    a.fastestKmh = 31.25;
    Profile b = drawn(5, {10, 20}, true);
    b.movingKmh = 12.34;
    Profile c = drawn(1, {}, false);
    const Band speed = band({a, b, c}, {"A", "B"}, true);
    ASSERT_EQ(speed.figures.size(), 4u);
    // The 10 and 5 km of the two timed profiles over the 3600 s known from `a` give 15.0; `c` has
    // no times and adds nothing.
    EXPECT_EQ(speed.figures[0], figure("AVERAGE", "15.0", "KM/H"));
    EXPECT_EQ(speed.figures[1], figure("MOVING", "–", "KM/H"));
    EXPECT_EQ(speed.figures[2], figure("FASTEST", "31.3", "KM/H"));
    // 3725 s are 1 hour, 2 minutes and 5 seconds; the seconds are dropped.
    EXPECT_EQ(speed.figures[3], figure("STOPPED", "1:02", "HOURS"));
    // The key leaves out `c`, which speed mode cannot draw, and a moving speed is written only for
    // the profile that has one.
    ASSERT_EQ(speed.key.size(), 2u);
    EXPECT_EQ(speed.key[0], (KeyLine{"A", "10.0 km"}));
    EXPECT_EQ(speed.key[1], (KeyLine{"B", "5.0 km · 12.3 km/h moving"}));

    // Without a duration the average is a dash and not a division by zero. A single profile needs
    // no key.
    const Band noSeconds = band({drawn(2, {5}, true)}, {}, true);
    EXPECT_EQ(noSeconds.figures[0].value, "–");
    EXPECT_EQ(noSeconds.figures[1].value, "–");
    EXPECT_TRUE(noSeconds.key.empty());

    Profile up = drawn(4, {100, 200}, false);
    up.ascentM = 1234.5;
    up.descentM = 10;
    up.highestM = 1999.5;
    up.lowestM = -3.5;
    const Band heights = band({up}, {}, false);
    // Halves round away from zero, so 1234.5 gives 1 235 and -3.5 gives -4, and thousands are set
    // apart by a space.
    EXPECT_EQ(heights.figures[0], figure("ASCENT", "1 235", "M"));
    EXPECT_EQ(heights.figures[2], figure("HIGHEST", "2 000", "M"));
    EXPECT_EQ(heights.figures[3], figure("LOWEST", "-4", "M"));
    EXPECT_EQ(band({up, up}, {"X", "Y"}, false).key[0].text, "4.0 km · up 1 235 m");

    Profile rough = up;
    rough.approximate = true;
    EXPECT_EQ(band({rough}, {}, false).note, "FROM THE MAP'S CONTOURS · ROUGH");
    // One profile with measured heights beside the rough one is enough to drop the note.
    EXPECT_FALSE(band({rough, up}, {}, false).note);
}

// Steps are rounded up to 1, 2 or 5 times a power of ten: 15 becomes 20, 62 becomes 100, and 10
// stays as it is. Zero, negative, infinite and undefined input gives 1, so a caller always gets a
// positive, finite step.
TEST(GraphBand, Nice) {
    const struct {
        double x, step;
    } cases[] = {{62, 100}, {15, 20}, {1.763, 2}, {0.0714, 0.1}, {10, 10},
                 {0, 1},    {-3, 1},  {NAN, 1},   {INFINITY, 1}, {3e-9, 5e-9}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(nice(c.x), c.step) << c.x;
}

}  // namespace
}  // namespace pathwright::core::track_profile
