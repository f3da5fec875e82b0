// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/route_check.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/geo.h"

namespace pathwright::core::route_check {
namespace {

using model::Coordinate;

// The planned line: 101 points along the equator from longitude 0 to 1, about 1.1 km apart.
std::vector<Coordinate> equatorLine() {
    std::vector<Coordinate> line;
    for (int i = 0; i <= 100; ++i) line.push_back({0, i * 0.01});
    return line;
}

// Points every 0.01 degree of longitude strictly between two longitudes, at the latitude the
// function gives for each.
template <class Lat>
std::vector<Coordinate> road(double fromLon, double toLon, Lat lat) {
    std::vector<Coordinate> points;
    const int steps = static_cast<int>(std::lround((toLon - fromLon) / 0.01));
    for (int i = 1; i < steps; ++i) {
        const double lon = fromLon + i * 0.01;
        points.push_back({lat(lon, i), lon});
    }
    return points;
}

model::RoutePoint at(Coordinate where, std::vector<Coordinate> calculated = {}) {
    return {where, "", model::RoutePointKind::via, std::move(calculated)};
}

model::Route routeOf(std::vector<model::RoutePoint> points) { return {"R", std::move(points)}; }

const auto onTheLine = [](double, int) { return 0.0; };

TEST(RouteCheck, GivesNothingUntilThereIsSomethingToCompare) {
    const auto line = equatorLine();
    EXPECT_FALSE(check(routeOf({at({0, 0}), at({0, 1})}), line)) << "not calculated yet";
    EXPECT_FALSE(check(routeOf({at({0, 0}, {{0, 0.5}})}), line)) << "one route point";
    EXPECT_FALSE(
        check(routeOf({at({0, 0}, {{0, 0.5}}), at({0, 1})}), std::vector<Coordinate>{{0, 0}}))
        << "one line point";
}

TEST(RouteCheck, ARouteAlongThePlanFollowsIt) {
    const auto line = equatorLine();
    const auto route = routeOf(
        {at({0, 0}, road(0, 0.5, onTheLine)), at({0, 0.5}, road(0.5, 1, onTheLine)), at({0, 1})});
    const auto checked = check(route, line);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->strayKm, 0);
    EXPECT_EQ(checked->missedKm, 0);
    EXPECT_NEAR(extraKm(*checked), 0, 1e-9);
    EXPECT_NEAR(checked->lineKm, model::geo::lengthKm(line), 1e-12);
    EXPECT_FALSE(checked->worstLeg);
    EXPECT_EQ(checked->longLegs, 0u);
    EXPECT_TRUE(checked->strays.empty());
    EXPECT_EQ(verdict(*checked), Verdict::follows);
}

TEST(RouteCheck, CuttingACornerOfThePlanIsClose) {
    // The plan makes a 2 km bump north at longitude 0.5; the route drives straight past it.
    auto line = equatorLine();
    line[50].lat = 0.018;
    const auto checked = check(routeOf({at({0, 0}, road(0, 1, onTheLine)), at({0, 1})}), line);
    ASSERT_TRUE(checked);
    EXPECT_NEAR(checked->missedKm, 0.018 * 110.57, 1e-9);
    EXPECT_LT(checked->strayKm, 1);
    EXPECT_LT(extraKm(*checked), -2);
    EXPECT_FALSE(checked->worstLeg) << "the route is shorter than the plan";
    EXPECT_TRUE(checked->strays.empty()) << "within a kilometre of the line all along";
    EXPECT_EQ(verdict(*checked), Verdict::close);
}

TEST(RouteCheck, ARouteOffThePlanFindsTheWorstLegAndItsStrays) {
    // The unit routes through a place 20 km north of the line at longitude 0.6.
    const auto line = equatorLine();
    const Coordinate north{0.18, 0.6};
    const auto route = routeOf({
        at({0, 0}, road(0, 0.6, [](double lon, int) { return 0.18 * lon / 0.6; })),
        at(north, road(0.6, 1, [](double lon, int) { return 0.18 * (1 - lon) / 0.4; })),
        at({0, 1}),
    });
    const auto checked = check(route, line);
    ASSERT_TRUE(checked);
    EXPECT_NEAR(checked->strayKm, 0.18 * 110.57, 1e-9);
    EXPECT_GT(checked->missedKm, 10);
    // The far place pulls its pin to the nearest line point.
    ASSERT_TRUE(checked->worstLeg);
    EXPECT_EQ(checked->worstLeg->pin, 2u);
    EXPECT_NEAR(checked->worstLeg->plannedKm, model::geo::distanceKm({0, 0.6}, {0, 1}), 1e-9);
    EXPECT_GT(checked->worstLeg->routeKm - checked->worstLeg->plannedKm, 2);
    EXPECT_EQ(checked->longLegs, 0u) << "no leg has more than 5 km extra";
    ASSERT_EQ(checked->strays.size(), 2u);
    for (const Coordinate& stray : checked->strays) {
        EXPECT_EQ(stray.lat, 0);
        EXPECT_NEAR(stray.lon, 0.6, 0.05);
    }
    EXPECT_EQ(verdict(*checked), Verdict::off);
}

TEST(RouteCheck, StraysAreOnlyPlacesTheRoutePassesFarFrom) {
    struct Case {
        const char* name;
        double zigzagLat;  // the road swings this far either side of the line
        std::size_t strays;
    };
    const std::vector<Case> cases = {
        {"a long road that stays within 0.3 km of the line", 0.0025, 0},
        {"a road swinging more than a kilometre out", 0.012, 1},
    };
    const auto line = equatorLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double lat = c.zigzagLat;
        const auto zigzag = road(0, 1, [lat](double, int i) { return i % 2 ? lat : -lat; });
        const auto checked = check(routeOf({at({0, 0}, zigzag), at({0, 1})}), line);
        ASSERT_TRUE(checked);
        EXPECT_GT(extraKm(*checked), 1.5) << "long enough to look for strays";
        EXPECT_EQ(checked->strays.size(), c.strays);
    }
}

TEST(RouteCheck, RoutePointsOnOneLinePointShareAPin) {
    // A loop of 10 km north and back between two route points at the same place.
    const auto line = equatorLine();
    const std::vector<Coordinate> loop{{0.05, 0.5}, {0.09, 0.5}, {0.05, 0.5}};
    const auto route = routeOf({at({0, 0}, road(0, 0.5, onTheLine)), at({0, 0.5}, loop),
                                at({0, 0.5}, road(0.5, 1, onTheLine)), at({0, 1})});
    const auto checked = check(route, line);
    ASSERT_TRUE(checked);
    ASSERT_TRUE(checked->worstLeg);
    EXPECT_EQ(checked->worstLeg->pin, 2u);
    EXPECT_EQ(checked->worstLeg->plannedKm, 0);
    EXPECT_NEAR(checked->worstLeg->routeKm, 2 * model::geo::distanceKm({0, 0.5}, {0.09, 0.5}),
                1e-9);
    EXPECT_EQ(checked->longLegs, 1u);
    EXPECT_TRUE(checked->strays.empty()) << "no stretch between equal pins";
}

TEST(RouteCheck, LongPlansAreMeasuredOnSampledIndexes) {
    // A plan of 5000 points keeps its first and last in the sampled index, so a route along it
    // still follows it exactly.
    std::vector<Coordinate> line;
    for (int i = 0; i < 5000; ++i) line.push_back({0, i * 0.0002});
    std::vector<Coordinate> calculated(line.begin() + 1, line.end() - 1);
    const auto checked = check(routeOf({at(line.front(), calculated), at(line.back())}), line);
    ASSERT_TRUE(checked);
    EXPECT_NEAR(checked->strayKm, 0, 1e-9);
    EXPECT_NEAR(checked->missedKm, 0, 1e-9);
    EXPECT_EQ(verdict(*checked), Verdict::follows);
}

TEST(RouteCheck, TheVerdictGradesTheGapAndTheDifferenceInLength) {
    struct Case {
        double strayKm, missedKm, lineKm, routeKm;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {0.3, 0.1, 100, 102, Verdict::follows},  // both exactly at the limit
        {0.1, 0.3, 10, 9, Verdict::follows},     // a short line allows 1 km
        {0.31, 0, 100, 100, Verdict::close},
        {0, 0, 100, 102.5, Verdict::close},
        {5, 0, 50, 53, Verdict::close},
        {0.2, 0, 100, 110, Verdict::off},  // 10 km is more than 2 and 3
        {5.01, 0, 100, 100, Verdict::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.strayKm) + " " + std::to_string(c.routeKm));
        RouteCheck checked;
        checked.strayKm = c.strayKm;
        checked.missedKm = c.missedKm;
        checked.lineKm = c.lineKm;
        checked.routeKm = c.routeKm;
        EXPECT_EQ(verdict(checked), c.verdict);
        EXPECT_EQ(gapKm(checked), std::max(c.strayKm, c.missedKm));
    }
}

}  // namespace
}  // namespace pathwright::core::route_check
