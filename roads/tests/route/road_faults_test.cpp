// SPDX-License-Identifier: GPL-3.0-or-later
// Small mkgmap maps, each holding one way a router can link roads the map does not link, or
// fail to link those it does: a road above another with no node in common, a road cut by a tile
// border, a street closed to through traffic between two main roads.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "opened_map.h"
#include "route/road_map.h"
#include "testkit/mkgmap_map.h"

namespace pathwright::roads {
namespace {

using testkit::GridPlace;
using testkit::GridWay;

const std::map<std::string, std::string> kMain = {{"highway", "primary"}};
const std::map<std::string, std::string> kStreet = {{"highway", "residential"}};

// A street from a to c cut by the tile's east edge a metre or two east of q, where mkgmap ends
// it with a boundary node; a tunnel four levels below crosses it with no node in common, and
// meets two other tunnels at q, a few metres from the street's end.
constexpr const char* kLayers = R"(
    p
  u-q
a-------c
    |
    s
)";

// One road from a to c across the border of two tiles at b.
constexpr const char* kBorder = R"(
a-----b-----c
)";

// Main roads along the top and the bottom, side streets round the ends, and a street from b to
// f between them open only to traffic arriving (motor_vehicle=destination), through d.
constexpr const char* kArrive = R"(
a-------b-------c
|       |       |
|       d       |
|       |       |
e-------f-------g
)";

GridPlace placeOf(double metresPerCell) {
    GridPlace place;
    place.metresPerCell = metresPerCell;
    return place;
}

std::vector<std::string> layersMap() {
    GridPlace place = placeOf(2);
    const auto a = *testkit::gridPosition(kLayers, 'a', place);
    const auto p = *testkit::gridPosition(kLayers, 'p', place);
    const auto q = *testkit::gridPosition(kLayers, 'q', place);
    const auto s = *testkit::gridPosition(kLayers, 's', place);
    const double east = q.second + 2.0 / (kMetresPerDegree * std::cos(q.first * M_PI / 180));
    place.bounds = std::vector<double>{s.first - 0.0005, a.second - 0.0005, p.first + 0.0005, east};
    std::map<std::string, std::string> tunnel = kStreet;
    tunnel["tunnel"] = "yes";
    tunnel["layer"] = "-4";
    return {testkit::gridOsm(
        kLayers, {{"ac", kStreet}, {"pq", tunnel}, {"uq", tunnel}, {"qs", tunnel}}, {}, place)};
}

std::vector<std::string> borderMap() {
    const GridPlace place = placeOf(100);
    const auto a = *testkit::gridPosition(kBorder, 'a', place);
    const auto b = *testkit::gridPosition(kBorder, 'b', place);
    const auto c = *testkit::gridPosition(kBorder, 'c', place);
    GridPlace west = place, east = place;
    west.bounds = std::vector<double>{a.first - 0.002, a.second - 0.002, a.first + 0.002, b.second};
    east.bounds = std::vector<double>{a.first - 0.002, b.second, a.first + 0.002, c.second + 0.002};
    return {testkit::gridOsm(kBorder, {{"ab", kMain}}, {}, west),
            testkit::gridOsm(kBorder, {{"bc", kMain}}, {}, east)};
}

std::vector<std::string> arriveMap() {
    std::map<std::string, std::string> arriving = kStreet;
    arriving["motor_vehicle"] = "destination";
    return {testkit::gridOsm(
        kArrive,
        {{"abc", kMain}, {"efg", kMain}, {"ae", kStreet}, {"cg", kStreet}, {"bdf", arriving}}, {},
        placeOf(100))};
}

struct End {
    char letter;
    double north = 0, east = 0;  ///< metres from the letter
};

struct Case {
    const char* what;
    const char* drawing;
    double metresPerCell;
    std::vector<std::string> (*map)();
    End from, to;
    /// The length of the shortest route, or nothing where no route may join the two roads.
    std::optional<std::pair<double, double>> metres;
};

TEST(RoadFaults, RoutesJoinTheRoadsTheMapJoinsAndNoOthers) {
    const Case cases[] = {
        {"a street does not lead into the tunnel below its end",
         kLayers,
         2,
         layersMap,
         {'a'},
         {'s'},
         std::nullopt},
        {"a road cut by a tile border is driven across it",
         kBorder,
         100,
         borderMap,
         {'a', 0, 50},
         {'c', 0, -50},
         {{1090, 1110}}},
        {"a street closed to through traffic is not driven through",
         kArrive,
         100,
         arriveMap,
         {'b', 0, -100},
         {'f', 0, -100},
         {{1790, 1810}}},
        {"but it is driven to arrive",
         kArrive,
         100,
         arriveMap,
         {'b', 0, -100},
         {'d'},
         {{290, 310}}},
        {"and to leave", kArrive, 100, arriveMap, {'d'}, {'f', 0, 100}, {{290, 310}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PW_MKGMAP_MAP_OR_SKIP(built, c.map(), {"--gmapsupp"});
        RoadMap map = opened(built / "gmapsupp.img");
        const GridPlace place = placeOf(c.metresPerCell);
        auto position = [&](const End& end) {
            const auto at = *testkit::gridPosition(c.drawing, end.letter, place);
            const double lat = at.first + end.north / kMetresPerDegree;
            return std::pair{lat,
                             at.second + end.east / kMetresPerDegree / std::cos(lat * M_PI / 180)};
        };
        const auto [fromLat, fromLon] = position(c.from);
        const auto [toLat, toLon] = position(c.to);
        auto got = map.routeBy(true, fromLat, fromLon, toLat, toLon);
        const Leg* leg = std::get_if<Leg>(&got);
        // A route that joins the two roads starts and ends on them.
        const bool joins = leg != nullptr && leg->fromOffRoad < 2 && leg->toOffRoad < 2;
        if (!c.metres) {
            EXPECT_FALSE(joins) << leg->metres << " m";
            continue;
        }
        ASSERT_TRUE(joins) << (leg == nullptr ? textOf(std::get<NoRoute>(got))
                                              : std::to_string(leg->fromOffRoad) + " m and " +
                                                    std::to_string(leg->toOffRoad) + " m off");
        EXPECT_GE(leg->metres, c.metres->first);
        EXPECT_LE(leg->metres, c.metres->second);
    }
}

}  // namespace
}  // namespace pathwright::roads
