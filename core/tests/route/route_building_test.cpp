// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "route/route_builder.h"
#include "route/route_names.h"

namespace pathwright::core::route_builder {
namespace {

using model::RoutePointKind;

// Degrees of longitude on the equator per kilometre on the program's sphere.
constexpr double kDegreesPerKm = 360 / (12742.0176 * std::numbers::pi);

// The point lies on the equator, where distance grows evenly with longitude, so positions can be
// given in plain kilometres.
model::TrackPoint pointAtKm(double km, std::optional<std::string> name = std::nullopt) {
    model::TrackPoint p;
    p.coordinate = {0, km * kDegreesPerKm};
    p.name = std::move(name);
    return p;
}

// A track along the equator with a point every 0.1 km, `km` long, named "T".
model::Track equatorTrack(double km) {
    // Each position is worked out from the index and not by adding up 0.1, so no error builds up.
    // Index i lies at i tenths of a kilometre, which lets the tests name points by index: a track
    // of 100 km has 1001 of them.
    model::Track track{"T", {}};
    const int steps = static_cast<int>(std::lround(km * 10));
    for (int i = 0; i <= steps; ++i) track.points.push_back(pointAtKm(i / 10.0));
    return track;
}

std::vector<std::string> namesOf(const model::Route& route) {
    std::vector<std::string> out;
    for (const auto& p : route.points) out.push_back(p.name);
    return out;
}

// One letter for each point, in order, so the kinds of a whole route compare as a single string.
std::string kindsOf(const model::Route& route) {
    std::string out;
    for (const auto& p : route.points) out += p.kind == RoutePointKind::via ? 'v' : 's';
    return out;
}

// The position of each route point along the equator track, in tenths of a kilometre.
std::vector<long> tenthsOf(const model::Route& route) {
    // Rounding to a tenth removes the tiny errors of the conversion to degrees and back. The
    // result is the index of the point in a track without inserted points.
    std::vector<long> out;
    for (const auto& p : route.points)
        out.push_back(std::lround(p.coordinate.lon / kDegreesPerKm * 10));
    return out;
}

// One factor serves both directions because on a sphere a degree of latitude is as long as a
// degree of longitude at the equator.
model::Waypoint waypointAtKm(double km, double northKm, std::string name) {
    return {{northKm * kDegreesPerKm, km * kDegreesPerKm}, std::move(name), {}, {}};
}

TEST(RouteFromTrack, SpacesShapingPointsEvenlyBetweenViaEnds) {
    // The options are the spacing in kilometres, the most points allowed and whether numbers are
    // padded. 100 km at 10 km gives ten divisions and so eleven points: two via ends and nine
    // shaping points between them.
    const auto route = routeFromTrack(equatorTrack(100), std::nullopt, {}, {10, 200, false}, {});
    ASSERT_TRUE(route);
    EXPECT_EQ(route->name, "T");
    EXPECT_TRUE(route->explicitKinds);
    EXPECT_EQ(kindsOf(*route), "vsssssssssv");
    EXPECT_EQ(tenthsOf(*route),
              (std::vector<long>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(route->points[0].name, "T 1");
    EXPECT_EQ(route->points[5].name, "T 6");
    EXPECT_EQ(route->points[10].name, "T 11");
}

TEST(RouteFromTrack, WidensTheSpacingUntilThePointsFit) {
    // A spacing of 10 km would give eleven points where five are allowed. Four or five points mean
    // three or four divisions, so the spacing ends up between 25 and 33 km.
    const auto route = routeFromTrack(equatorTrack(100), std::nullopt, {}, {10, 5, false}, {});
    ASSERT_TRUE(route);
    EXPECT_LE(route->points.size(), 5u);
    EXPECT_GE(route->points.size(), 4u);  // the first spacing that fits, not a much wider one
}

TEST(RouteFromTrack, FixedPointsSurviveAnyLimit) {
    model::Track track = equatorTrack(10);
    // Four named points and two ends make six, three times the limit of two. The limit removes the
    // shaping points but none of these. A number counts the place in the whole route, so the last
    // point is "T 6" although the four before it have names of their own.
    for (int i : {20, 40, 60, 80})
        track.points[static_cast<std::size_t>(i)].name = "N" + std::to_string(i);
    const auto route = routeFromTrack(track, std::nullopt, {}, {1, 2, false}, {});
    ASSERT_TRUE(route);
    EXPECT_EQ(namesOf(*route),
              (std::vector<std::string>{"T 1", "N20", "N40", "N60", "N80", "T 6"}));
    EXPECT_EQ(kindsOf(*route), "vvvvvv");
}

TEST(RouteFromTrack, NoRouteWithoutTwoUsablePoints) {
    const double nan = std::nan("");
    // Three points at one position count as one, and a point with a coordinate that is not finite
    // does not count, so each of these tracks has fewer than two to use.
    const std::vector<model::Track> tracks = {
        {"one position", {pointAtKm(1), pointAtKm(1), pointAtKm(1)}},
        {"one point", {pointAtKm(1)}},
        {"non-finite", {pointAtKm(1), {{nan, 0}, {}, {}}, {{0, INFINITY}, {}, {}}}},
        {"empty", {}},
    };
    for (const auto& track : tracks)
        EXPECT_FALSE(routeFromTrack(track, std::nullopt, {}, {30, 50, false}, {})) << track.name;
    // A longitude of 1e308 is finite but far off the globe. Lying between two usable points, it
    // must not cost the track its route.
    const model::Track infinite{"far", {pointAtKm(0), {{0, 1e308}, {}, {}}, pointAtKm(1)}};
    EXPECT_TRUE(routeFromTrack(infinite, std::nullopt, {}, {30, 50, false}, {}));
}

// The command hands the builder its own points; the route must be the one a copy gives, whatever
// points the builder has to leave out first.
TEST(RouteFromTrack, WorkingOnTheTracksOwnPointsGivesTheSameRoute) {
    const double nan = std::nan("");
    const model::TrackPoint broken{{nan, 0}, "Lost", {}};
    const model::TrackPoint far{{0, INFINITY}, {}, {}};
    model::Track named = equatorTrack(20);
    named.points[50].name = "Cafe";
    named.points[120] = broken;
    // The names and the broken point were set by index above; this insertion at the front shifts
    // them all, so it has to come after.
    named.points.insert(named.points.begin(), far);
    named.points.push_back(broken);
    model::Track repeats = equatorTrack(3);
    // Three copies of "Gate" go in directly before the unnamed point at the same kilometre, making
    // a run of four equal positions. The broken point below is inserted at a lower index
    // afterwards, so that 10 still means 1 km here.
    repeats.points.insert(repeats.points.begin() + 10, 3, pointAtKm(1, "Gate"));
    repeats.points.insert(repeats.points.begin() + 5, broken);
    const std::vector<model::Track> tracks = {
        equatorTrack(50),
        named,
        repeats,
        {"T", {broken, far, broken}},
        {"T", {pointAtKm(0), broken, pointAtKm(5)}},
    };
    const std::vector<model::Waypoint> waypoints = {waypointAtKm(20.1, 0.1, "End")};
    for (const model::Track& track : tracks) {
        SCOPED_TRACE(track.points.size());
        const auto copied = routeFromTrack(track, std::nullopt, waypoints, {2, 8, true}, {});
        // The temporary copy gives the builder points it is free to change, while `track` is const
        // and stays whole for the comparison.
        const auto owned =
            routeFromTrack(model::Track(track), std::nullopt, waypoints, {2, 8, true}, {});
        ASSERT_EQ(copied.has_value(), owned.has_value());
        // Neither call making a route is agreement too. It happens for the track made up of broken
        // points alone.
        if (!copied) continue;
        EXPECT_EQ(namesOf(*owned), namesOf(*copied));
        EXPECT_EQ(kindsOf(*owned), kindsOf(*copied));
        EXPECT_EQ(tenthsOf(*owned), tenthsOf(*copied));
    }
}

// `holding` lists places the route has to keep a point at; `tenths` and `kinds` are the result
// expected, in the forms of `tenthsOf` and `kindsOf`.
struct ShapeCase {
    const char* what;
    model::Track track;
    RouteOptions options;
    std::vector<model::Coordinate> holding;
    std::vector<long> tenths;
    std::string kinds;
};

TEST(RouteFromTrack, ChoosesTheseShapes) {
    // One division each (the targets at 7.5 and 5.5 km), 1.9 km before a named point.
    model::Track named15 = equatorTrack(15);
    // 15 km at a spacing of 8 makes two divisions with the target at 7.5 km. The name sits at 9.4
    // km, 1.9 km on and within 2 km, a quarter of the spacing, so the shaping point is dropped.
    named15.points[94].name = "Cafe";
    model::Track named11 = equatorTrack(11);
    // 11 km at a spacing of 6 puts the target at 5.5 km. The name at 7.4 km is again 1.9 km away,
    // but a quarter of this spacing is 1.5 km, so both points stay.
    named11.points[74].name = "Cafe";
    const auto holdAt = [](double km, double northKm) {
        return model::Coordinate{northKm * kDegreesPerKm, km * kDegreesPerKm};
    };
    // Shaping points are picked from the points of the track, not invented between them: two
    // points 50 km apart give just the two ends. A held place counts when the line passes within
    // about 0.3 km; it adds nothing near an end, and two places nearest the same point add that
    // point once.
    const std::vector<ShapeCase> cases = {
        {"two points", {"T", {pointAtKm(0), pointAtKm(50)}}, {10, 50, false}, {}, {0, 500}, "vv"},
        {"shorter than the spacing", equatorTrack(8), {10, 50, false}, {}, {0, 80}, "vv"},
        {"1.9 km from a kept point within 2 km", named15, {8, 50, false}, {}, {0, 94, 150}, "vvv"},
        {"1.9 km from a kept point beyond 1.5 km",
         named11,
         {6, 50, false},
         {},
         {0, 55, 74, 110},
         "vsvv"},
        {"held 0.3 km away",
         equatorTrack(5),
         {10, 50, false},
         {holdAt(2.5, 0.2999)},
         {0, 25, 50},
         "vsv"},
        {"held 0.31 km away", equatorTrack(5), {10, 50, false}, {holdAt(2.5, 0.31)}, {0, 50}, "vv"},
        {"held at an end", equatorTrack(5), {10, 50, false}, {holdAt(0.05, 0)}, {0, 50}, "vv"},
        {"held twice at one point",
         equatorTrack(5),
         {10, 50, false},
         {holdAt(2.5, 0), holdAt(2.51, 0)},
         {0, 25, 50},
         "vsv"},
    };
    for (const auto& c : cases) {
        const auto route = routeFromTrack(c.track, std::nullopt, {}, c.options, c.holding);
        ASSERT_TRUE(route) << c.what;
        EXPECT_EQ(tenthsOf(*route), c.tenths) << c.what;
        EXPECT_EQ(kindsOf(*route), c.kinds) << c.what;
    }
}

TEST(RouteFromTrack, NamesRepeatsAndEnds) {
    // A named point that repeats its predecessor lends it the name; ends take a near waypoint.
    model::Track track = equatorTrack(3);
    // Index 10 already lies at 1.0 km, so "Bridge" repeats its position. The repeat goes, but its
    // name passes to the point that stays and makes it a via.
    track.points.insert(track.points.begin() + 11, pointAtKm(1.0, "Bridge"));
    // At the start three waypoints are in reach: the unnamed one is passed over although it is
    // nearest, and "Near" at 0.2 km wins over "Far" at 0.4 km. "Beyond" is 0.51 km from the end,
    // just outside the half kilometre, so the end gets a number.
    const std::vector<model::Waypoint> waypoints = {
        waypointAtKm(0, 0.4, "Far"), waypointAtKm(0, 0.2, "Near"), waypointAtKm(3, 0.51, "Beyond"),
        waypointAtKm(0, 0.1, "")};
    const auto route = routeFromTrack(track, std::string("Ride"), waypoints, {10, 50, false}, {});
    ASSERT_TRUE(route);
    EXPECT_EQ(namesOf(*route), (std::vector<std::string>{"Near", "Bridge", "Ride 3"}));
    EXPECT_EQ(kindsOf(*route), "vvv");
    // Exactly 0.5 km still counts as near.
    const auto exact = routeFromTrack(equatorTrack(3), std::nullopt, {waypointAtKm(3, 0.5, "Edge")},
                                      {10, 50, false}, {});
    EXPECT_EQ(exact->points.back().name, "Edge");
    // An empty name that was given is still a name and replaces the track's own, which leaves just
    // the blank and the number.
    EXPECT_EQ(
        routeFromTrack(equatorTrack(3), std::string(), {}, {10, 50, false}, {})->points[0].name,
        " 1");
}

TEST(RouteFromTrack, HandheldNumbersArePaddedToThePointCount) {
    // 119 divisions of 1 km make 120 points, so the numbers get three digits. The nine points of
    // the shorter track need one digit and get no zeros.
    const auto many = routeFromTrack(equatorTrack(119), std::nullopt, {}, {1, 500, true}, {});
    ASSERT_TRUE(many);
    ASSERT_EQ(many->points.size(), 120u);
    EXPECT_EQ(many->points[0].name, "T 001");
    EXPECT_EQ(many->points[119].name, "T 120");
    const auto few = routeFromTrack(equatorTrack(8), std::nullopt, {}, {1, 500, true}, {});
    EXPECT_EQ(few->points.back().name, "T 9");
    const auto car = routeFromTrack(equatorTrack(119), std::nullopt, {}, {1, 500, false}, {});
    EXPECT_EQ(car->points[0].name, "T 1");
}

TEST(RouteFromTrack, AFineDivisionOfAHugeLineEndsQuickly) {
    // Points that jump back and forth across the globe make a line of millions of kilometres.
    model::Track track{"Jumps", {}};
    // Each jump is about 19 900 km, so the 1999 of them give nearly 40 million divisions of 1 km,
    // while there are just 2000 points to choose from. The work must not grow with the number of
    // divisions.
    for (int i = 0; i < 2000; ++i)
        track.points.push_back({{0, i % 2 ? 179.0 : 0.0 + i * 1e-6}, {}, {}});
    const auto route = routeFromTrack(track, std::nullopt, {}, {1, 100000, false}, {});
    ASSERT_TRUE(route);
    EXPECT_EQ(route->points.size(), 2000u);
}

// The point carries a calculated stretch so that a test can see whether it is dropped.
model::RoutePoint routePoint(std::string name, RoutePointKind kind) {
    return {{1, 2}, std::move(name), kind, {{1, 2}, {3, 4}}};
}

TEST(RouteFromRoute, NumbersUnnamedPointsAndSettlesKinds) {
    model::Route unmarked{
        "R",
        {routePoint("", RoutePointKind::shaping), routePoint("Stop", RoutePointKind::shaping)},
        false};
    // A route whose kinds are not marked has nothing to say about them, so both points become via
    // in spite of the shaping stored in them. The calculated line is emptied, and an existing name
    // such as "Stop" is not numbered over.
    const auto made = routeFromRoute(unmarked, std::nullopt, {30, 50, false});
    EXPECT_EQ(namesOf(made), (std::vector<std::string>{"R 1", "Stop"}));
    EXPECT_EQ(kindsOf(made), "vv");
    EXPECT_TRUE(made.explicitKinds);
    EXPECT_TRUE(made.points[0].calculated.empty());

    model::Route marked = unmarked;
    // Once marked, the kinds are taken at their word, and even the ends stay shaping.
    marked.explicitKinds = true;
    std::vector<model::RoutePoint> ten(10, routePoint("", RoutePointKind::shaping));
    marked.points = ten;
    const auto kept = routeFromRoute(marked, std::string("New"), {30, 50, true});
    EXPECT_EQ(kept.name, "New");
    // Ten points need two digits, so the first number is padded.
    EXPECT_EQ(kept.points[0].name, "New 01");
    EXPECT_EQ(kindsOf(kept), "ssssssssss");
}

TEST(RouteHelpers, PointNamesEndsNearestAndPlacesOn) {
    EXPECT_EQ(pointName("Ride", 7, 120, true), "Ride 007");
    EXPECT_EQ(pointName("Ride", 7, 9, true), "Ride 7");
    // The width follows the count, but a longer number is not cut to fit.
    EXPECT_EQ(pointName("Ride", 1200, 9, true), "Ride 1200");
    EXPECT_EQ(pointName("Ride", 7, 120, false), "Ride 7");

    model::Track track = equatorTrack(2);
    track.points.back().name = "";
    // "Start" is 0.3 km from the first point and in reach; "X" is 0.6 km from the last one and too
    // far.
    const auto named =
        namingEnds(track, {waypointAtKm(0, 0.3, "Start"), waypointAtKm(2, 0.6, "X")});
    EXPECT_EQ(named.points.front().name, "Start");
    EXPECT_FALSE(named.points.back().name);  // an empty name becomes none
    // A track of one point is left alone, even with a waypoint exactly on it.
    const model::Track single{"S", {pointAtKm(0)}};
    EXPECT_FALSE(namingEnds(single, {waypointAtKm(0, 0, "Here")}).points[0].name);

    const std::vector<model::Coordinate> path = track.path();
    // A reach of 0 still finds a point at exactly the same position.
    EXPECT_EQ(nearestIndex(path, path[7], 0), 7u);
    EXPECT_FALSE(nearestIndex(path, {1 * kDegreesPerKm, path[7].lon}, 0.99));
    // 0.74 km is 0.04 from index 7 and 0.06 from index 8, so the nearest wins and not the first
    // within the 1 km.
    EXPECT_EQ(nearestIndex(path, {0, 0.74 * kDegreesPerKm}, 1), 7u);
    EXPECT_FALSE(nearestIndex({}, path[0], 100));

    // The first place is within 0.3 km of the path, the second just outside and the third on it.
    // The two that remain keep their order.
    const std::vector<model::Coordinate> places = {
        {0.29 * kDegreesPerKm, path[3].lon}, {0.31 * kDegreesPerKm, path[3].lon}, path[20]};
    const auto on = placesOn(places, path);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[1].lon, path[20].lon);
    EXPECT_TRUE(placesOn(places, {}).empty());
}

// Each name holds the point's index, which shows where a split was made. All the kinds are
// shaping, so any via in a part was set by `splitRoute`.
model::Route numberedRoute(std::size_t n) {
    model::Route route{"Coast", {}, true};
    for (std::size_t i = 0; i < n; ++i)
        route.points.push_back(
            {{0, static_cast<double>(i)}, "P" + std::to_string(i), RoutePointKind::shaping, {}});
    return route;
}

TEST(SplitRoute, PartsShareTheirEndsAndFit) {
    struct Case {
        std::size_t points;
        std::uint64_t maxPoints;
        std::vector<std::pair<int, int>> parts;  // first and last point index of each part
    };
    // Neighbouring parts share a point, so a part of ten covers nine gaps. 25 points have 24 gaps,
    // which need three parts of eight; 12 points at five have 11 gaps, shared out as 4, 4 and 3. A
    // limit of 1 covers no gap at all, so that route stays whole.
    const std::vector<Case> cases = {
        {25, 10, {{0, 8}, {8, 16}, {16, 24}}},
        {10, 10, {{0, 9}}},
        {11, 10, {{0, 5}, {5, 10}}},
        {12, 5, {{0, 4}, {4, 8}, {8, 11}}},
        {7, 2, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}},
        {7, 1, {{0, 6}}},
    };
    for (const auto& c : cases) {
        const auto parts = splitRoute(numberedRoute(c.points), c.maxPoints);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.points << "/" << c.maxPoints;
        for (std::size_t j = 0; j < parts.size(); ++j) {
            const auto& part = parts[j];
            EXPECT_EQ(part.points.front().name, "P" + std::to_string(c.parts[j].first));
            EXPECT_EQ(part.points.back().name, "P" + std::to_string(c.parts[j].second));
            // A route that fits keeps its own name and kinds. Otherwise both ends of each part
            // become via, the shared point in both parts it belongs to.
            if (parts.size() == 1) {
                EXPECT_EQ(part.name, "Coast");
                EXPECT_EQ(part.points.front().kind, RoutePointKind::shaping);
            } else {
                EXPECT_EQ(part.name, partName("Coast", j + 1, parts.size()));
                EXPECT_EQ(part.points.front().kind, RoutePointKind::via);
                EXPECT_EQ(part.points.back().kind, RoutePointKind::via);
            }
        }
    }
}

TEST(PinWarning, CountsPinsOrStops) {
    // The first `via` points become stops and the others stay shaping, so pins and stops can be
    // counted apart.
    const auto withVia = [](std::size_t n, std::size_t via) {
        model::Route route = numberedRoute(n);
        route.name = "Day 2 Lyon - Nice";
        for (std::size_t i = 0; i < via; ++i) route.points[i].kind = RoutePointKind::via;
        return route;
    };
    const std::string tail =
        ", more than the 100 the GPS is known to take; it may refuse the route or cut it short. "
        "Split the trip into shorter days, or remove some stops in the planner.";
    // 30 stops are within the 100, so the warning counts all 120 points. In the next check the
    // stops alone exceed the limit and are what it counts.
    EXPECT_EQ(pinWarning(withVia(120, 30), {30, 100, false}, false),
              "Day 2 Lyon - Nice has 120 pins" + tail);
    EXPECT_EQ(pinWarning(withVia(120, 110), {30, 100, false}, false),
              "Day 2 Lyon - Nice has 110 stops" + tail);
    // Exactly 100 is still allowed.
    EXPECT_FALSE(pinWarning(withVia(100, 100), {30, 100, false}, false));
    EXPECT_FALSE(pinWarning(withVia(500, 10), {30, 100, true}, true));
}

TEST(PartNames, ReadBackOnlyWhatPartNamingWrites) {
    // A suffix is taken off just when `partName` could have written it: plain digits, a number
    // from 1 up to the count, more than one part and a name in front. (0/3), (4/3), (1/1), (+1/3)
    // and a count too large to hold all stay part of the name. Just the last bracket goes, so "A
    // (b) (1/2)" keeps its "(b)".
    const std::vector<std::pair<std::string, std::string>> wholes = {
        {"Coast (2/3)", "Coast"},
        {"Coast (1/1)", "Coast (1/1)"},
        {"Coast (0/3)", "Coast (0/3)"},
        {"Coast (4/3)", "Coast (4/3)"},
        {"Coast (a/3)", "Coast (a/3)"},
        {" (1/2)", " (1/2)"},
        {"A (b) (1/2)", "A (b)"},
        {"Coast (2/3) x", "Coast (2/3) x"},
        {"Coast v2 (2/2)", "Coast v2"},
        {"Coast (1/99999999999999999999)", "Coast (1/99999999999999999999)"},
        {"Coast (1/2/3)", "Coast (1/2/3)"},
        {"Coast (+1/3)", "Coast (+1/3)"},
    };
    for (const auto& [name, whole] : wholes) EXPECT_EQ(wholeName(name), whole) << name;
    const auto part = splitPartName("Coast (2/3)");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->number, 2u);
    EXPECT_EQ(part->count, 3u);
    EXPECT_EQ(partName("Coast", 2, 3), "Coast (2/3)");
}

}  // namespace
}  // namespace pathwright::core::route_builder

namespace pathwright::core::route_names {
namespace {

TEST(RouteNames, SplitVersions) {
    // A version needs a name, a blank, "v" and digits up to the very end, with a value of at least
    // 2. A name without one is version 1 of itself, so "Coast v1" is a base name of its own.
    // 9223372036854775807 is the largest signed 64-bit number and still fits; the longer one does
    // not and stays in the name.
    const std::vector<std::pair<std::string, Version>> cases = {
        {"Coast v3", {"Coast", 3}},
        {"Coast v02", {"Coast", 2}},
        {"Coast v1", {"Coast v1", 1}},
        {"Coast v0", {"Coast v0", 1}},
        {"Coast v", {"Coast v", 1}},
        {"Coast 3", {"Coast 3", 1}},
        {"Coastv3", {"Coastv3", 1}},
        {" v3", {" v3", 1}},
        {"Coast v3 ", {"Coast v3 ", 1}},
        {"Coast v99999999999999999999", {"Coast v99999999999999999999", 1}},
        {"Route é v9223372036854775807", {"Route é", 9223372036854775807}},
    };
    for (const auto& [name, want] : cases) {
        const Version got = split(name);
        EXPECT_EQ(got.base, want.base) << name;
        EXPECT_EQ(got.version, want.version) << name;
    }
}

TEST(RouteNames, NextDistinctAndLater) {
    // The version of the name asked for is dropped first, so with nothing taken even "Coast v5"
    // starts again at "Coast".
    EXPECT_EQ(next("Coast v5", {}), "Coast");
    EXPECT_EQ(next("Coast", {"Coast"}), "Coast v2");
    // The result is one above the highest version taken, so the free v3 is not filled in.
    EXPECT_EQ(next("Coast v2", {"Coast", "Coast v4"}), "Coast v5");
    // None of these is a version of "Coast": "v1" and "7" belong to their base names, and "coast"
    // differs in case.
    EXPECT_EQ(next("Coast", {"Coast v1", "Coast 7", "coast v9"}), "Coast");
    // `distinct` counts from 2 with a plain number and skips those taken. The 1 in "Day 1" is part
    // of the name and is not counted up.
    EXPECT_EQ(distinct("Day 1", {"Day 1", "Day 1 2"}), "Day 1 3");
    EXPECT_EQ(distinct("Day 1", {"Day 2"}), "Day 1");
    EXPECT_TRUE(isLaterVersion("Coast v3", "Coast v2"));
    // A plain name counts as version 1, so v2 is later. Different base names are not compared at
    // all, as the last check shows.
    EXPECT_TRUE(isLaterVersion("Coast v2", "Coast"));
    EXPECT_FALSE(isLaterVersion("Coast", "Coast v2"));
    EXPECT_FALSE(isLaterVersion("Coast", "Coast"));
    EXPECT_FALSE(isLaterVersion("coast v3", "Coast"));
}

}  // namespace
}  // namespace pathwright::core::route_names
