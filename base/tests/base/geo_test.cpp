// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/geo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pathwright::base::geo {
namespace {

// Checks distances on a sphere between points in degrees, and the lengths of lines made of such
// points. The functions under test accept this local type, so they ask no more of a point than its
// lat and lon. The first test pins distanceKm to figures in kilometres; the second checks the line
// functions only against distanceKm, so it relies on the first for the figures themselves.
struct Point {
    double lat = 0;
    double lon = 0;
};

TEST(Geo, DistancesOnTheMeanSphere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Point from, to;
        double km;
    };
    // A degree is 111.19508 km and half the circle is 180 times that, 20015.11444 km. From 179.5
    // to -179.5 the short way is one degree, not 359.
    const Case cases[] = {
        {"the same point", {47.5, 8.25}, {47.5, 8.25}, 0},
        {"a degree along the equator", {0, 0}, {0, 1}, 111.19508},
        {"a degree of latitude", {10, 20}, {11, 20}, 111.19508},
        {"across the date line", {0, 179.5}, {0, -179.5}, 111.19508},
        {"antipodes", {0, 0}, {0, 180}, 20015.11444},
        {"pole to pole", {90, 0}, {-90, 0}, 20015.11444},
        {"a broken latitude counts as antipodes", {nan, 0}, {0, 0}, 20015.11444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(distanceKm(c.from, c.to), c.km, 1e-5);
        // The swapped call puts the broken latitude in the second point as well.
        EXPECT_FALSE(std::isnan(distanceKm(c.to, c.from)));
    }
}

TEST(Geo, LinesSumTheirStepsInOrder) {
    const std::vector<Point> line = {{0, 0}, {0, 1}, {0, 3}};
    const std::span<const Point> points(line);
    const std::vector<double> running = cumulativeKm(points);
    ASSERT_EQ(running.size(), 3u);
    EXPECT_EQ(running[0], 0);
    EXPECT_EQ(running[1], distanceKm(line[0], line[1]));
    // The comparison is exact, without a tolerance, so the running sum must add the steps in the
    // order of the line.
    EXPECT_EQ(running[2], running[1] + distanceKm(line[1], line[2]));
    EXPECT_EQ(lengthKm(points), running[2]);
    // A single point has no step and so length 0; a line without points gives an empty list rather
    // than a lone 0.
    EXPECT_EQ(lengthKm(points.first(1)), 0);
    EXPECT_TRUE(cumulativeKm(points.first(0)).empty());
}

}  // namespace
}  // namespace pathwright::base::geo
