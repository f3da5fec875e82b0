// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/segment_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "check/route_check.h"
#include "model/geo.h"
#include "testkit/peers.h"

namespace pathwright::core::route_check {
namespace {

// Checks the parts that measure how far a line and a path lie apart. Sampling is tested on points
// whose longitude is their own index, so a result shows which points were taken. SegmentIndex is
// tested on small lines with known distances, then on large ones where distanceKm must equal
// distanceKmOverEverySegment to the last bit. The last test runs check() on whole routes and
// compares its stray and missed distances with those that shapely computes in a Python process.
std::vector<Coordinate> numbered(std::size_t n) {
    std::vector<Coordinate> points;
    for (std::size_t i = 0; i < n; ++i) points.push_back({0, static_cast<double>(i)});
    return points;
}

TEST(Sampling, KeepsShortListsWholeAndSpreadsLongOnesFromFirstToLast) {
    struct Case {
        std::size_t size;
        std::size_t most;
        std::vector<double> indices;  // empty: only the size and the ends are checked
    };
    // The first two cases sit at the limit and above it; with no indices listed, the inner loop
    // below has nothing to compare. For 5000 points cut to 4000, the last longitude must still be
    // 4999.
    const std::vector<Case> cases = {
        {4000, 4000, {}},
        {5000, 4000, {}},
        {3, 5, {0, 1, 2}},
        // step 1.5: 0, 1.5 -> 2 (a half goes up), 3
        {4, 3, {0, 2, 3}},
        // step 2.25: 0, 2.25 -> 2, 4.5 -> 5, 6.75 -> 7, 9
        {10, 5, {0, 2, 5, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " to " + std::to_string(c.most));
        const auto points = numbered(c.size);
        const auto taken = sampled(points, c.most);
        ASSERT_EQ(taken.size(), std::min(c.size, c.most));
        EXPECT_EQ(taken.front().lon, 0);
        EXPECT_EQ(taken.back().lon, static_cast<double>(c.size - 1));
        for (std::size_t i = 0; i < c.indices.size(); ++i) EXPECT_EQ(taken[i].lon, c.indices[i]);
    }
}

TEST(SegmentIndex, MeasuresToTheNearestPlaceOnTheLine) {
    // Lies 0.01 degree north of the equator, so with 110.57 km to a degree of latitude the flat
    // distance to a line along it is 1.1057 km.
    const Coordinate p{0.01, 0.5};
    EXPECT_EQ(SegmentIndex({}).distanceKm(p), std::numeric_limits<double>::infinity());
    // One point: the great circle, not the flat approximation.
    EXPECT_DOUBLE_EQ(SegmentIndex({{0, 0}}).distanceKm(p), model::geo::distanceKm(p, {0, 0}));
    // Across the middle of a segment, beyond its end, and on a segment of no length.
    EXPECT_NEAR(SegmentIndex({{0, 0}, {0, 1}}).distanceKm(p), 1.1057, 1e-12);
    // The nearest place is the segment's end at 0.4, not the endless line through it: 0.1 degree
    // of longitude, or 11.132 km. The segment of no length below must give the same, with no
    // direction to project onto.
    EXPECT_NEAR(SegmentIndex({{0, 0}, {0, 0.4}}).distanceKm({0, 0.5}), 0.1 * 111.32, 1e-9);
    EXPECT_NEAR(SegmentIndex({{0, 0.4}, {0, 0.4}}).distanceKm({0, 0.5}), 0.1 * 111.32, 1e-9);
    // The nearest of several segments wins.
    EXPECT_NEAR(SegmentIndex({{1, 0}, {1, 1}, {0.02, 0.5}, {0.02, 2}}).distanceKm(p), 0.01 * 110.57,
                1e-12);
}

TEST(SegmentIndex, TheGridGivesExactlyTheMinimumOverEverySegment) {
    // The fixed seed makes the run repeatable. The cases draw from this one generator in turn, so
    // adding or reordering a case changes the lines and points of those after it.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    struct Case {
        const char* name;
        double latStep, lonStep;  // the line's mean step
        double wobble;
    };
    const std::vector<Case> cases = {
        {"a wandering line east", 0, 0.005, 0.004},
        {"a line due north", 0.01, 0, 0},
        {"a tangle", 0, 0, 0.5},
        {"a line across the date line's far side", 0.002, 0.02, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Coordinate> line;
        // The longitude is never wrapped: the last case moves about 0.02 degree a step for 3000
        // steps, ending near 230 rather than -130.
        double lat = 60, lon = 170;
        for (int i = 0; i < 3000; ++i) {
            line.push_back({lat, lon});
            lat += c.latStep + c.wobble * unit(random);
            lon += c.lonStep + c.wobble * unit(random);
        }
        const SegmentIndex index(line);
        for (int i = 0; i < 2000; ++i) {
            const Coordinate& near = line[static_cast<std::size_t>(i) % line.size()];
            // Every fourth point may land up to 20 degrees from its vertex, where a search has to
            // look far; the others stay within 0.05 degree, close to the line.
            const double spread = i % 4 == 0 ? 20 : 0.05;
            const Coordinate point{std::clamp(near.lat + spread * unit(random), -89.0, 89.0),
                                   near.lon + spread * unit(random)};
            // Compares doubles exactly on purpose: the grid may only skip segments that cannot
            // win, never change the result. A tolerance would hide a skipped segment that was
            // nearer by a hair.
            ASSERT_EQ(index.distanceKm(point), index.distanceKmOverEverySegment(point))
                << point.lat << "," << point.lon;
        }
        // On a vertex, and far away.
        EXPECT_EQ(index.distanceKm(line[1234]), 0);
        const Coordinate far{-40, -60};
        EXPECT_EQ(index.distanceKm(far), index.distanceKmOverEverySegment(far));
    }
}

TEST(SegmentIndex, TheGridMatchesEveryPlainMinimumOnCellEdgesPolesAndTheDateLine) {
    struct Case {
        const char* name;
        std::vector<Coordinate> line;
    };
    std::vector<Coordinate> lattice, polar, dateLine, comb;
    // Vertices a whole number of cells apart, so points on the lattice sit on cell edges.
    for (int i = 0; i <= 400; ++i) lattice.push_back({i % 2 ? 10.25 : 10.0, 20 + i * 0.25});
    // Latitudes stay between 89.5 and 89.51 while the longitude runs once round from -180 to 180,
    // so degrees of longitude are very short here.
    for (int i = 0; i <= 300; ++i) polar.push_back({89.5 + 0.0016 * (i % 7), -180 + i * 1.2});
    // Neighbouring vertices differ by 359.99 in stored longitude, though on the globe they are
    // 0.01 degree apart.
    for (int i = 0; i <= 200; ++i) dateLine.push_back({-16 + i * 0.01, i % 2 ? 179.995 : -179.995});
    for (int i = 0; i <= 200; ++i) comb.push_back({i % 2 ? 0.0 : 1.0, i * 0.5});
    const std::vector<Case> cases = {{"a lattice", lattice},
                                     {"round the north pole", polar},
                                     {"back and forth across the date line", dateLine},
                                     {"a comb", comb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SegmentIndex index(c.line);
        // Starts with the vertices themselves, then adds 3 places times 6 offsets times 2
        // directions, or 36 points for each segment. The lattice's 400 segments thus give 14400
        // points besides its 401 vertices.
        std::vector<Coordinate> points = c.line;
        for (std::size_t i = 0; i + 1 < c.line.size(); ++i) {
            const Coordinate& a = c.line[i];
            const Coordinate& b = c.line[i + 1];
            for (double t : {0.5, 0.25, 1.0 / 3}) {
                // Offset 0 puts the point on the segment up to rounding, 1e-9 barely off it, and
                // 3.0 well away from it. The quarter and eighth steps have exact binary values, so
                // they add no rounding of their own.
                for (double off : {0.0, 0.125, -0.125, 0.25, 1e-9, 3.0}) {
                    points.push_back(
                        {a.lat + t * (b.lat - a.lat) + off, a.lon + t * (b.lon - a.lon)});
                    points.push_back(
                        {a.lat + t * (b.lat - a.lat), a.lon + t * (b.lon - a.lon) + off});
                }
            }
        }
        // At a pole the cosine that scales longitude is practically zero, and at latitude 95,
        // which no real place has, it is negative. Both measures must still agree.
        points.push_back({90, 0});
        points.push_back({-90, 180});
        points.push_back({95, 10});
        for (const Coordinate& point : points)
            ASSERT_EQ(index.distanceKm(point), index.distanceKmOverEverySegment(point))
                << point.lat << "," << point.lon;
    }
}

// shapely measures the same flat projection, centred on each point in turn; the farthest of these
// distances is the stray (path to line) or the missed (line to path) distance.
constexpr const char* kShapelyScript = R"(
import json, math, sys
from shapely.geometry import LineString, Point
data = json.load(sys.stdin)
def farthest(points, line):
    most = 0.0
    for lat, lon in points:
        scale = 111.32 * math.cos(math.radians(lat))
        flat = LineString([((a - lat) * 110.57, (b - lon) * scale) for a, b in line])
        most = max(most, Point(0, 0).distance(flat))
    return most
print(repr(farthest(data["path"], data["line"])))
print(repr(farthest(data["line"], data["path"])))
)";

// The fields stand in the order in which the script prints its two lines.
struct Farthest {
    double stray = 0;
    double missed = 0;
};

Farthest byShapely(const std::vector<Coordinate>& line, const std::vector<Coordinate>& path) {
    nlohmann::json input{{"line", nlohmann::json::array()}, {"path", nlohmann::json::array()}};
    // A braced pair of numbers becomes a two-element JSON array, which the script unpacks as lat,
    // lon.
    for (const auto& c : line) input["line"].push_back({c.lat, c.lon});
    for (const auto& c : path) input["path"].push_back({c.lat, c.lon});
    const auto run = testkit::runPeer("/usr/bin/python3", {"-c", kShapelyScript}, input.dump());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed run with no output both distances stay 0.
    EXPECT_TRUE(run.ok()) << run.output();
    Farthest out;
    std::istringstream(run.out) >> out.stray >> out.missed;
    return out;
}

TEST(RouteCheckPeers, StrayAndMissedDistancesAgreeWithShapely) {
    // A non-zero status means that Python or shapely could not be loaded, and the test is then
    // skipped, not failed.
    if (std::system("/usr/bin/python3 -c 'import shapely' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-shapely is missing; scripts/setup installs it";
    struct Case {
        const char* name;
        std::vector<Coordinate> line;
        std::vector<Coordinate> calculated;  // the road between the route's two ends
    };
    std::vector<Coordinate> wiggle;
    for (int i = 0; i <= 200; ++i)
        wiggle.push_back({47.3 + 0.02 * std::sin(i * 0.3), 8.5 + i * 0.003});
    std::vector<Coordinate> zigzag;
    // Runs from 1 to 59, so the road lies strictly between longitudes 8.5 and 9.1, where the
    // wiggle begins and ends; the two route points supply the ends.
    for (int i = 1; i < 60; ++i) zigzag.push_back({47.3 + (i % 2 ? 0.015 : -0.01), 8.5 + i * 0.01});
    const std::vector<Case> cases = {
        {"a straight line and a road beside it",
         {{60, 10}, {60, 11}},
         {{60.01, 10.3}, {60.02, 10.7}}},
        {"a wiggle and a zigzag", wiggle, zigzag},
        {"far south, across the whole line",
         {{-45, 170}, {-45.1, 170.2}, {-45, 170.4}},
         {{-45.3, 170.1}, {-44.9, 170.3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Route route;
        route.points.push_back({c.line.front(), "", model::RoutePointKind::via, c.calculated});
        route.points.push_back({c.line.back(), "", model::RoutePointKind::via, {}});
        const auto checked = check(route, c.line);
        ASSERT_TRUE(checked);
        const Farthest peer = byShapely(c.line, route.path());
        // The tolerance is in kilometres, so 1e-9 is a thousandth of a millimetre.
        EXPECT_NEAR(checked->strayKm, peer.stray, 1e-9);
        EXPECT_NEAR(checked->missedKm, peer.missed, 1e-9);
        // Keeps a case from passing emptily: if path and line coincided, both sides would be 0 and
        // agree without testing anything.
        EXPECT_GT(peer.stray + peer.missed, 0.1);
    }
}

}  // namespace
}  // namespace pathwright::core::route_check
