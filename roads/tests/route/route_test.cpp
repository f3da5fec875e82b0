// SPDX-License-Identifier: GPL-3.0-or-later
// Routes on a town built by mkgmap: one-way streets, a turn restriction, a motorway, a tile
// boundary and an island, and the distances against Routino on the same OSM roads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "opened_map.h"
#include "route/near_route.h"
#include "route/road_map.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/refused_maps.h"
#include "testkit/routino.h"
#include "testkit/temp_folder.h"
#include "testkit/town_map.h"
#include "tile/tile_roads.h"

namespace pathwright::roads {
namespace {

namespace fs = std::filesystem;
namespace town = testkit::town;

// Latitude and longitude in degrees, the form `routeBy` takes.
struct Place {
    double lat, lon;
};

// Rows count southwards and columns eastwards, 100 m apart, and both may be fractional or outside
// the grid: `at(12.5, 3)` is halfway between two rows, and row -1000 is far north of the town.
Place at(double row, double column) { return {town::latOf(row), town::lonOf(column)}; }
// Numbered like the town's grid but from an origin of its own, so `island(15, 15)` and `at(15,
// 15)` are different spots.
Place island(double row, double column) {
    auto [lat, lon] = town::islandAt(row, column);
    return {lat, lon};
}

// Both forms of the town, from one mkgmap run.
std::optional<fs::path> townBuilt() { return town::townMap(); }

// A failed build is an error only where mkgmap can run; elsewhere the test is skipped. FAIL and
// GTEST_SKIP return from the enclosing function, so this belongs directly in a test body, and it
// is not wrapped in a block because the path it declares must outlive it.
#define PW_TOWN_OR_SKIP(name)                                                        \
    auto name##Built = townBuilt();                                                  \
    if (!name##Built) {                                                              \
        if (testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build the town"; \
        GTEST_SKIP() << "mkgmap or java is not installed";                           \
    }                                                                                \
    const fs::path name = *name##Built

// The cases share one opened map, so a later case may be answered from what an earlier one left
// loaded. The length bands sit round sums on the 100 m grid: eight columns along the one-way
// street give 800 m, and going against it adds a block out and a block back, 1000 m.
TEST(TownRoutes, Scenarios) {
    PW_TOWN_OR_SKIP(built);
    // Where `none` is set the case expects that refusal, and `least` and `most` are not looked at.
    struct Case {
        const char* what;
        Place from, to;
        bool shortest;
        double least, most;  // metres
        std::optional<NoRoute> none;
    };
    // The banned turn would take 0.3 + 0.3 of a cell, 60 m, which is what the allowed opposite
    // direction measures. Round the block it is 0.7 + 1 + 1 + 0.7 cells, 340 m.
    const double row = town::kBanRow, column = town::kBanColumn;
    const Case cases[] = {
        {"along a street across the tile boundary", at(20, 3), at(20, 30), false, 2690, 2710, {}},
        {"with the one-way street", at(5, 4), at(5, 12), true, 795, 805, {}},
        {"against the one-way street, round the block", at(5, 12), at(5, 4), true, 995, 1005, {}},
        {"round the block instead of the banned left turn",
         at(row - 0.3, column),
         at(row, column + 0.3),
         true,
         330,
         350,
         {}},
        {"the right turn the other way is allowed",
         at(row, column + 0.3),
         at(row - 0.3, column),
         true,
         55,
         65,
         {}},
        {"the fastest takes the motorway",
         at(0, town::kMotorwayFrom),
         at(0, town::kMotorwayTo),
         false,
         2150,
         2300,
         {}},
        {"the shortest takes the street",
         at(0, town::kMotorwayFrom),
         at(0, town::kMotorwayTo),
         true,
         1195,
         1205,
         {}},
        {"no road between the town and the island", at(15, 15), island(15, 15), false, 0, 0,
         NoRoute::noWay},
        {"nowhere near a road at the start", at(-1000, 10), at(15, 15), false, 0, 0,
         NoRoute::noRoadNearStart},
        {"nowhere near a road at the end", at(15, 15), at(15, -1000), false, 0, 0,
         NoRoute::noRoadNearEnd},
    };
    RoadMap map = opened(built / "gmapsupp.img");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = map.routeBy(c.shortest, c.from.lat, c.from.lon, c.to.lat, c.to.lon);
        if (c.none) {
            ASSERT_TRUE(std::holds_alternative<NoRoute>(got));
            EXPECT_EQ(std::get<NoRoute>(got), *c.none);
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, so `std::get<NoRoute>` is
        // not reached while the variant holds a leg.
        ASSERT_TRUE(std::holds_alternative<Leg>(got)) << textOf(std::get<NoRoute>(got));
        const Leg& leg = std::get<Leg>(got);
        EXPECT_GE(leg.metres, c.least);
        EXPECT_LE(leg.metres, c.most);
        EXPECT_GT(leg.seconds, 0);
        // Must stop the case on failure, since `front()` and `back()` below need a line that is
        // not empty.
        ASSERT_GE(leg.line.size(), 2u);
        // Both ends of these cases are on streets, so only the rounding of coordinates should
        // separate them from the road found.
        EXPECT_LT(leg.fromOffRoad, 3.0f);
        EXPECT_LT(leg.toOffRoad, 3.0f);
        EXPECT_NEAR(leg.line.front().lat, leg.from.lat, 1e-9);
        EXPECT_NEAR(leg.line.back().lon, leg.to.lon, 1e-9);
    }
}

// Compares the packagings of one build. They hold the same roads, so lengths and lines are
// expected to be equal, not merely close.
TEST(TownRoutes, ContainerAndMapFolderGiveTheSameMapAndRoutes) {
    PW_TOWN_OR_SKIP(built);
    RoadMap img = opened(built / "gmapsupp.img");
    RoadMap folder = opened(built / "OSM map.gmap");
    // Opening a folder above the map folder finds it.
    RoadMap above = opened(built);
    EXPECT_EQ(img.tiles().size(), 3u);
    EXPECT_EQ(folder.tiles().size(), 3u);
    EXPECT_EQ(above.tiles().size(), 3u);
    const MapBounds b = img.bounds();
    // Row 0 is the northern edge and the last row the southern one, hence `kRows - 1` for the
    // south. The bounds may be wider than the grid but not narrower.
    EXPECT_LE(b.south, town::latOf(town::kRows - 1));
    EXPECT_GE(b.north, town::latOf(0));
    EXPECT_LE(b.west, town::lonOf(0));
    // The eastern limit is set by the island, which lies beyond the town's last column.
    EXPECT_GE(b.east, island(0, 31).lon);
    EXPECT_TRUE(img.covers(town::latOf(3), town::lonOf(3)));
    // One degree of latitude is about 111 km, well outside the map.
    EXPECT_FALSE(img.covers(town::latOf(3) + 1, town::lonOf(3)));

    const Place from = at(2, 2), to = at(25, 31);
    auto a = img.route(from.lat, from.lon, to.lat, to.lon);
    auto f = folder.route(from.lat, from.lon, to.lat, to.lon);
    ASSERT_TRUE(std::holds_alternative<Leg>(a) && std::holds_alternative<Leg>(f));
    EXPECT_DOUBLE_EQ(std::get<Leg>(a).metres, std::get<Leg>(f).metres);
    EXPECT_EQ(std::get<Leg>(a).line, std::get<Leg>(f).line);
}

TEST(TownRoutes, ASecondRouteReadsNothingAndGivesTheSameLeg) {
    PW_TOWN_OR_SKIP(built);
    RoadMap map = opened(built / "gmapsupp.img");
    const Place from = at(3, 3), to = at(7, 9);
    auto first = map.route(from.lat, from.lon, to.lat, to.lon);
    // Both counts are taken after the first route has loaded what it needs. If the repeat opened a
    // tile or added roads to the graph, one of them would grow.
    const size_t tried = map.tilesTried();
    const size_t lines = map.graph().lines.size();
    auto second = map.route(from.lat, from.lon, to.lat, to.lon);
    EXPECT_EQ(map.tilesTried(), tried);
    EXPECT_EQ(map.graph().lines.size(), lines);
    ASSERT_TRUE(std::holds_alternative<Leg>(first) && std::holds_alternative<Leg>(second));
    EXPECT_EQ(std::get<Leg>(first).line, std::get<Leg>(second).line);
    EXPECT_EQ(std::get<Leg>(first).seconds, std::get<Leg>(second).seconds);
}

// The town and the island as one tile, where a first route is tried on the roads near its ends:
// it gives what the whole tile gives, by the banned turn, along and against the one-way
// streets, by the motorway, to the island and from far off, and the routes after it too.
TEST(TownRoutes, FirstRoutesOnOneTileAreThoseOfTheWholeTile) {
    // Built separately because the shared town map is split into several tiles.
    PW_MKGMAP_MAP_OR_SKIP(built, town::townOsm(true)[0], {"--gmapsupp"});
    const fs::path img = built / "gmapsupp.img";
    RoadMap whole = opened(img);
    const MapBounds b = whole.bounds();
    // Asked only for its side effect: a route from corner to corner makes the map load the whole
    // tile into its graph. Without it `whole` could itself answer from the nearby roads, and the
    // comparisons below would prove nothing. The assertion after it checks that the graph was
    // filled.
    whole.route(b.south, b.west, b.north, b.east);
    ASSERT_FALSE(whole.graph().lines.empty());
    const double row = town::kBanRow, column = town::kBanColumn;
    // Besides the routes named above, the last pair has fractional rows and columns at both ends,
    // so neither end is on a grid line and both must be snapped to a road.
    const std::pair<Place, Place> pairs[] = {
        {at(row - 0.3, column), at(row, column + 0.3)},
        {at(row, column + 0.3), at(row - 0.3, column)},
        {at(5, 4), at(5, 12)},
        {at(5, 12), at(5, 4)},
        {at(3, 3), at(7, 9)},
        {at(20, 3), at(20, 30)},
        {at(0, town::kMotorwayFrom), at(0, town::kMotorwayTo)},
        {at(15, 15), island(15, 15)},
        {island(3, 4), island(9, 12)},
        {at(-40, 10), at(15, 15)},
        {at(28.4, 30.2), at(27.6, 31.1)},
    };
    // Turns a leg or a refusal into one string, so that both outcomes are compared the same way
    // and a mismatch prints in full. `std::to_string` keeps six decimals, so positions are
    // compared to about 0.1 m.
    auto described = [](const std::variant<Leg, NoRoute>& got) {
        if (!std::holds_alternative<Leg>(got)) return std::string(textOf(std::get<NoRoute>(got)));
        const Leg& l = std::get<Leg>(got);
        std::string out = std::to_string(l.metres) + " m " + std::to_string(l.seconds) + " s " +
                          std::to_string(l.fromOffRoad) + " " + std::to_string(l.toOffRoad);
        for (const LatLon& p : l.line)
            out += " " + std::to_string(p.lat) + "," + std::to_string(p.lon);
        return out;
    };
    // Kept open through all the pairs, to test routes that follow others, while `fresh` is
    // reopened each time so that its route is always a first one.
    RoadMap later = opened(img);
    size_t nearOnly = 0;
    for (const auto& [from, to] : pairs)
        for (bool shortest : {false, true}) {
            SCOPED_TRACE(std::to_string(from.lat) + "," + std::to_string(from.lon) + " to " +
                         std::to_string(to.lat) + "," + std::to_string(to.lon) +
                         (shortest ? " shortest" : " fastest"));
            const std::string expected =
                described(whole.routeBy(shortest, from.lat, from.lon, to.lat, to.lon));
            RoadMap fresh = opened(img);
            EXPECT_EQ(described(fresh.routeBy(shortest, from.lat, from.lon, to.lat, to.lon)),
                      expected);
            EXPECT_EQ(described(later.routeBy(shortest, from.lat, from.lon, to.lat, to.lon)),
                      expected);
            // Answered on the roads near its ends, the graph has not read the tile yet.
            if (fresh.graph().lines.empty()) ++nearOnly;
        }
    // Guards against an empty test: if each first route had fallen back to the whole tile, the
    // comparisons would still pass without trying the nearby roads.
    EXPECT_GT(nearOnly, 0u);

    // On boxes too small for most of these routes, a route is given only where it is the whole
    // tile's: the search stops at the fence, and a snap nearer a road left out is refused.
    auto roads = readTileFrom(whole.tiles()[0].source);
    ASSERT_TRUE(roads) << roads.error().text();
    auto nodBytes = whole.tiles()[0].source.read("NOD");
    ASSERT_TRUE(nodBytes) << nodBytes.error().text();
    // The raw section is kept beside the parsed roads because the partial walks below read it
    // again for each box.
    const Bytes nod(std::move(*nodBytes), "NOD");
    size_t given = 0, refused = 0, givenWalkedInPart = 0;
    for (const auto& [from, to] : pairs)
        for (int metres : {50, 200, 600}) {
            const MapPoint start{unitsOfDegrees(from.lat), unitsOfDegrees(from.lon)};
            const MapPoint end{unitsOfDegrees(to.lat), unitsOfDegrees(to.lon)};
            const int32_t grow = unitsOfDegrees(metres / kMetresPerDegree);
            // A degree of longitude covers less ground than one of latitude here, so the same
            // distance needs more units: dividing by 0.69 makes the margin about 1.45 times the
            // northward one.
            const int32_t growLon = unitsOfDegrees(metres / kMetresPerDegree / 0.69);
            // The order is north, east, south, west. The box spans both ends and is then grown on
            // each side, so it holds them even at 50 m.
            const Bounds box{
                std::max(start.lat, end.lat) + grow, std::max(start.lon, end.lon) + growLon,
                std::min(start.lat, end.lat) - grow, std::min(start.lon, end.lon) - growLon};
            auto near = nearGraph(*roads, box);
            ASSERT_TRUE(near);
            // The same with the tile's NOD walked only along the roads that may lie near the
            // box, and a few nodes or none past them, as a large tile is.
            std::vector<std::pair<TileRoads, std::optional<NearGraph>>> parts;
            for (size_t beyond : {0, 60}) {
                // A copy, because its network is replaced below while the full `roads` is still
                // needed for the other boxes.
                TileRoads part = *roads;
                const std::vector<uint32_t> follow = roadsMaybeNear(part, box);
                auto seeds = nodSeeds(nod, part.roads, &follow);
                ASSERT_TRUE(seeds);
                // The walk must report itself as partial; otherwise this would only repeat the
                // full network's test.
                auto network = readNod1(nod, *seeds, part.tre.bounds, &follow, beyond);
                ASSERT_TRUE(network && network->partial);
                part.network = std::move(*network);
                parts.emplace_back(std::move(part), std::nullopt);
                // Built from the element stored in the vector, as `part` has been moved from by
                // now.
                parts.back().second = nearGraph(parts.back().first, box);
                ASSERT_TRUE(parts.back().second);
            }
            for (bool shortest : {false, true}) {
                SCOPED_TRACE(std::to_string(from.lat) + "," + std::to_string(from.lon) + " to " +
                             std::to_string(to.lat) + "," + std::to_string(to.lon) + " within " +
                             std::to_string(metres) + " m" + (shortest ? " shortest" : ""));
                const CostRule rule = shortest ? CostRule::shortest : CostRule::fastest;
                auto expected = whole.routeBy(shortest, from.lat, from.lon, to.lat, to.lon);
                // A near route where the whole tile has none fails at the first assertion: leaving
                // roads out may lose a route but must not create one. The rest is compared
                // exactly.
                auto same = [&](const NearRoute& found) {
                    ASSERT_TRUE(std::holds_alternative<Leg>(expected));
                    const Leg& leg = std::get<Leg>(expected);
                    EXPECT_EQ(found.found.metres, leg.metres);
                    EXPECT_EQ(found.found.seconds, leg.seconds);
                    EXPECT_EQ(found.found.points.size(), leg.line.size());
                    // Bounded by both sizes, because the size check above does not stop the test
                    // when they differ.
                    for (size_t k = 0; k < found.found.points.size() && k < leg.line.size(); ++k) {
                        EXPECT_EQ(found.found.points[k].lat * kUnitDegrees, leg.line[k].lat);
                        EXPECT_EQ(found.found.points[k].lon * kUnitDegrees, leg.line[k].lon);
                    }
                    EXPECT_EQ(found.from.offRoad, leg.fromOffRoad);
                    EXPECT_EQ(found.to.offRoad, leg.toOffRoad);
                };
                // A refusal on a partly walked network is acceptable and is not counted; only a
                // route that is given has to match.
                for (auto& [part, partNear] : parts)
                    if (auto found = routeNear(*partNear, part, start, end, rule)) {
                        ++givenWalkedInPart;
                        same(*found);
                    }
                auto found = routeNear(*near, *roads, start, end, rule);
                // Refusing is a correct answer on a small box.
                if (!found) {
                    ++refused;
                    continue;
                }
                ++given;
                same(*found);
            }
        }
    // The 11 pairs, three box sizes and two rules make 66 tries on the full network. Both outcomes
    // must occur among them, or one side of the rule went untested.
    EXPECT_GT(given, 0u);
    EXPECT_GT(refused, 0u);
    EXPECT_GT(givenWalkedInPart, 0u);
}

TEST(TownRoutes, ShortestAgreesWithRoutinoWithinTwoPerCent) {
    if (!testkit::routinoAvailable()) GTEST_SKIP() << "routino is not installed";
    PW_TOWN_OR_SKIP(built);
    // Routino gets the town and island as one undivided OSM text, while our map is cut into tiles,
    // so errors at tile borders would show up as a difference.
    auto database = testkit::routinoDatabaseOfText(built.parent_path(), town::townOsm(true)[0]);
    ASSERT_TRUE(database);
    const std::pair<Place, Place> pairs[] = {
        {at(2, 2), at(25, 31)},    {at(5, 12), at(5, 4)}, {at(28, 30), at(1, 1)},
        {at(9, 10), at(10, 11)},   {at(0, 2), at(0, 14)}, {at(31, 0), at(0, 33)},
        {at(12.5, 3), at(20, 22)},
    };
    RoadMap map = opened(built / "gmapsupp.img");
    for (const auto& [from, to] : pairs) {
        SCOPED_TRACE(testing::Message()
                     << from.lat << "," << from.lon << " to " << to.lat << "," << to.lon);
        // Shortest, because lengths can be compared without the two programs agreeing on road
        // speeds.
        auto ours = map.routeBy(true, from.lat, from.lon, to.lat, to.lon);
        ASSERT_TRUE(std::holds_alternative<Leg>(ours));
        auto theirs = testkit::routinoShortestMetres(*database, from.lat, from.lon, to.lat, to.lon);
        ASSERT_TRUE(theirs);
        // The tolerance grows with the route: `at(2, 2)` to `at(25, 31)` is 23 + 29 cells, about
        // 5200 m, and may differ by some 104 m.
        EXPECT_NEAR(std::get<Leg>(ours).metres, *theirs, *theirs * 0.02);
    }
}

// Each kind of refused map is tried as an image file and as a folder. The whole message is
// compared, the map's name followed by a shared ending, so rewording it in the reader means
// changing it here too.
TEST(RoadMapOpening, RefusesNtFormatAndLockedMapsByName) {
    testkit::TempFolder folder("pw-refused");
    const std::string nt =
        " is in Garmin's newer NT format, which the planner cannot read. Plan on a map in the "
        "older format, such as Duneway or an OpenStreetMap map made with mkgmap.";
    const std::string locked =
        " is a locked Garmin map. Garmin encrypts its own maps (City Navigator, TopoActive, TOPO) "
        "for one GPS, so they cannot be planned on. Plan on an unlocked map, such as Duneway or "
        "an OpenStreetMap map.";
    struct Case {
        fs::path map;
        std::string text;
    };
    const Case cases[] = {
        {testkit::ntFormatImg(folder.path()), "NT" + nt},
        {testkit::lockedImg(folder.path()), "Locked" + locked},
        {testkit::ntFormatFolder(folder.path(), "Packed"), "Packed" + nt},
        {testkit::lockedFolder(folder.path(), "Sealed"), "Sealed" + locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map.string());
        auto map = RoadMap::open(c.map);
        // Has to stop the test if the map opens, as there is then no error to read.
        ASSERT_FALSE(map);
        EXPECT_EQ(map.error().text(), c.text);
    }
    // The kept map the fixtures are made from opens.
    EXPECT_TRUE(RoadMap::open(fs::path(PW_SOURCE_DIR) / "roads/tests/fixtures/grid.img"));
}

}  // namespace
}  // namespace pathwright::roads
