// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_calculate.h"

#include <gtest/gtest.h>

#include "logging/logging.h"
#include "testkit/log_capture.h"
#include "trip/trip_days.h"
#include "trip_fixture.h"

namespace pathwright::core::trip {
namespace {
using fixture::road;
using fixture::stop;

// Answers each asked pair by the latitude of its start: 0 has a road, 1 has none, 9 fails.
class GridRouter : public LegRouter {
  public:
    std::vector<std::pair<model::Coordinate, model::Coordinate>> asked;
    base::Result<std::optional<RoadLeg>, std::string> route(model::Coordinate from,
                                                            model::Coordinate to) override {
        asked.emplace_back(from, to);
        if (from.lat == 9) return std::string("the router failed");
        if (from.lat == 1) return std::optional<RoadLeg>();
        return std::optional<RoadLeg>(RoadLeg{5000, 300, {from, {0.123456, 0.5}, to}});
    }
};

TEST(TripCalculate, RoutesOnlyTheMissingPairs) {
    const TripStop a = stop("A", 0, 0), b = stop("B", 0, 1), c = stop("C", 1, 2),
                   d = stop("D", 0, 3);
    Trip trip = fixture::trip({a, b, c, d}, {road(c, d, 60), road(a, b, 60), road(a, b, 90)});
    GridRouter router;
    const auto offRoad = calculate(trip, "Alps", &router);
    ASSERT_TRUE(offRoad);
    // Only B-C was missing, and it found a road; C-D has no road but already had a leg.
    ASSERT_EQ(router.asked.size(), 1u);
    EXPECT_TRUE(offRoad->empty());
    ASSERT_EQ(trip.legs.size(), 3u);
    EXPECT_EQ(trip.legs[0].seconds, 60.0);
    EXPECT_EQ(trip.legs[1].map, "Alps");
    EXPECT_EQ(trip.legs[1].line[1][0], 0.12346);
    EXPECT_EQ(trip.legs[2].from, c.id);

    // Moving C makes both legs beside it missing; C-D finds no road and becomes straight, and a
    // second calculation asks for nothing.
    trip.stops[2].lon = 2.5;
    router.asked.clear();
    const auto moved = calculate(trip, "Alps", &router);
    ASSERT_TRUE(moved);
    EXPECT_EQ(router.asked.size(), 2u);
    EXPECT_EQ(*moved, (OffRoad{{c.id, d.id}}));
    EXPECT_FALSE(trip.legs[2].seconds);
    EXPECT_FALSE(trip.legs[2].map);
    router.asked.clear();
    EXPECT_TRUE(calculate(trip, "Alps", &router)->empty());
    EXPECT_TRUE(router.asked.empty());

    // Shorter: the road legs stop counting and are asked again with the new choice; the straight
    // one stays.
    trip.route = RouteChoice::shorter;
    ASSERT_TRUE(calculate(trip, std::nullopt, &router));
    EXPECT_EQ(router.asked.size(), 2u);
    EXPECT_EQ(trip.legs[0].route, RouteChoice::shorter);
    EXPECT_FALSE(trip.legs[0].map);
}

TEST(TripCalculate, WithoutARouterEveryMissingLegIsStraight) {
    Trip trip = fixture::trip({stop("A", 0, 0), stop("B", 0, 1), stop("C", 0, 2)});
    const auto offRoad = calculate(trip, "Ignored", nullptr);
    ASSERT_TRUE(offRoad);
    EXPECT_TRUE(offRoad->empty());
    ASSERT_EQ(trip.legs.size(), 2u);
    EXPECT_EQ(trip.legs[1], straight(trip.stops[1], trip.stops[2]));
    EXPECT_TRUE(missingLegs(trip).empty());
}

TEST(TripCalculate, ARouterFailureLeavesTheTripAsItWas) {
    const TripStop a = stop("A", 0, 0), b = stop("B", 0, 1), c = stop("C", 9, 2),
                   d = stop("D", 9, 3);
    Trip trip = fixture::trip({a, b, c, d}, {road(b, a, 60)});
    const Trip before = trip;
    GridRouter router;
    const auto failed = calculate(trip, "Alps", &router);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the router failed");
    EXPECT_EQ(trip, before);
}

// A map whose roads end where the stop's longitude says: 0 and 1 have roads between them, a start
// at 5 has none near it, a leg to 6 has no way.
class RoadsByLongitude : public MapRouter {
  public:
    std::vector<bool> asked;  // the shortest flag of each question
    std::variant<RoadLeg, std::string> route(bool shortest, model::Coordinate from,
                                             model::Coordinate to) override {
        asked.push_back(shortest);
        if (from.lon == 5) return std::string("the map has no road near the start");
        if (to.lon == 6) return std::string("the map has no way between the two points");
        return RoadLeg{shortest ? 900.0 : 1200.0, 60, {from, to}};
    }
};

TEST(TripCalculateOnMap, CountsEachReasonInOneNote) {
    auto& log = testkit::LogCapture::install(logging::setLog);
    log.take();
    Trip trip = fixture::trip({stop("A", 0, 0), stop("B", 0, 5), stop("C", 0, 1), stop("D", 0, 6),
                               stop("E", 0, 5), stop("F", 0, 1)});
    // A-B road; B-C none near the start; C-D no way; D-E road; E-F none near the start.
    RoadsByLongitude map;
    const OffRoad offRoad = calculateOnMap(trip, &map, "Cape");
    EXPECT_EQ(offRoad, (OffRoad{{"id-B", "id-C"}, {"id-C", "id-D"}, {"id-E", "id-F"}}));
    EXPECT_EQ(map.asked, std::vector<bool>(5, false));
    EXPECT_EQ(trip.legs[0].map, "Cape");
    EXPECT_EQ(trip.legs[0].seconds, 60.0);
    EXPECT_FALSE(trip.legs[1].seconds);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, logging::noteLevel);
    EXPECT_EQ(lines[0].text,
              "planning: 3 legs on Cape found no road: the map has no road near the start (2), "
              "the map has no way between the two points (1); they are straight lines");

    // Shorter asks the map for the shortest way, only for the road legs that stopped counting.
    trip.route = RouteChoice::shorter;
    map.asked.clear();
    EXPECT_TRUE(calculateOnMap(trip, &map, "Cape").empty());
    EXPECT_EQ(map.asked, std::vector<bool>(2, true));
    EXPECT_EQ(trip.legs[0].metres, 900.0);
    EXPECT_EQ(trip.legs[0].route, RouteChoice::shorter);
    EXPECT_TRUE(log.take().empty());

    // Without a map: straight legs, no note.
    Trip bare = fixture::trip({stop("A", 0, 0), stop("B", 0, 5)});
    EXPECT_TRUE(calculateOnMap(bare, nullptr, "Cape").empty());
    ASSERT_EQ(bare.legs.size(), 1u);
    EXPECT_FALSE(bare.legs[0].map);
    EXPECT_TRUE(log.take().empty());
}

}  // namespace
}  // namespace pathwright::core::trip
