// SPDX-License-Identifier: GPL-3.0-or-later
// Routes on mkgmap maps of real OpenStreetMap extracts, against Routino on the same files: all of
// Andorra, as one tile and cut into tiles by mkgmap-splitter, and the centre of Krems, whose
// largest road network is under 1000 nodes.
//
// PW_ROUTE_PAIRS=N adds N junction pairs picked from the map to the Andorra table, and N random
// pairs to the Krems one and to the check against the shortest legal route, for a wider
// comparison than the tests make by default.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <variant>
#include <vector>

#include "opened_map.h"
#include "route/road_map.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/routino.h"
#include "tile/tile_roads.h"

namespace pathwright::roads {
namespace {

namespace fs = std::filesystem;

struct RealMap {
    fs::path img;
    fs::path routino;  // empty without Routino
};

// The map of an extract built by mkgmap (cut into tiles of `tileNodes` nodes when given) with
// its Routino database, or why the test cannot run.
std::variant<RealMap, std::string> realMap(const std::string& extract, int tileNodes,
                                           const std::vector<std::string>& options = {
                                               "--gmapsupp"}) {
    auto osm = testkit::osmExtract(extract);
    if (!osm) return "the extract " + extract + " is not in the shared data folder";
    if (!testkit::mkgmapAvailable()) return std::string("mkgmap or java is not installed");
    if (tileNodes > 0 && !testkit::splitterAvailable())
        return std::string("mkgmap-splitter is not installed");
    auto folder = testkit::mkgmapMapOfFile(*osm, options, tileNodes);
    if (!folder) return std::string();
    RealMap map{*folder / "gmapsupp.img", {}};
    if (testkit::routinoAvailable()) {
        auto database = testkit::routinoDatabase(folder->parent_path(), *osm);
        if (!database) return std::string();
        map.routino = *database;
    }
    return map;
}

#define PW_REAL_MAP_OR_SKIP(name, extract, ...)                                        \
    auto name##Built = realMap(extract, __VA_ARGS__);                                  \
    if (auto* why = std::get_if<std::string>(&name##Built)) {                          \
        if (why->empty()) FAIL() << "the map of " << extract << " could not be built"; \
        GTEST_SKIP() << *why;                                                          \
    }                                                                                  \
    const RealMap name = std::get<RealMap>(name##Built)

#define PW_NEED_ROUTINO(map)                                                   \
    do {                                                                       \
        if ((map).routino.empty()) GTEST_SKIP() << "routino is not installed"; \
    } while (false)

struct LatLon {
    double lat, lon;
};

struct Pair {
    LatLon from, to;
};

std::string shown(const Pair& p) {
    char text[96];
    std::snprintf(text, sizeof text, "%.7f,%.7f %.7f,%.7f", p.from.lat, p.from.lon, p.to.lat,
                  p.to.lon);
    return text;
}

// A fixed sequence of numbers in [0, 1), the same on every machine.
class Sequence {
  public:
    explicit Sequence(uint64_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }

  private:
    uint64_t state_;
};

size_t extraPairs() {
    const char* text = std::getenv("PW_ROUTE_PAIRS");
    return text == nullptr ? 0 : static_cast<size_t>(std::strtoul(text, nullptr, 10));
}

// Junctions of the map's graph where a main road (of class 1 or above) meets another road:
// where mkgmap's shortcuts along main roads start and end.
std::vector<LatLon> junctionsOf(const RoutingGraph& graph) {
    std::vector<LatLon> out;
    for (size_t n = 0; n < graph.positions.size(); ++n) {
        std::set<uint32_t> roads;
        bool main = false;
        for (const GraphArc& arc : graph.arcs[n]) {
            const RoadLine& line = graph.lines[arc.line];
            if (!line.open() || line.shortcut || line.road == 0xFFFFFFFFu) continue;
            roads.insert(line.road);
            main = main || line.roadClass >= 1;
        }
        if (!main || roads.size() < 2) continue;
        out.push_back(
            {graph.positions[n].lat * kUnitDegrees, graph.positions[n].lon * kUnitDegrees});
    }
    return out;
}

// Reads every tile of the map into its graph: a route from corner to corner needs them all, so
// the first route does not stop at the tiles of its ends.
void readWhole(RoadMap& map) {
    const MapBounds b = map.bounds();
    map.route(b.south, b.west, b.north, b.east);
    ASSERT_EQ(map.tilesTried(), map.tiles().size());
}

std::string described(const std::variant<Leg, NoRoute>& got) {
    if (!std::holds_alternative<Leg>(got)) return textOf(std::get<NoRoute>(got));
    const Leg& l = std::get<Leg>(got);
    std::string out;
    char text[160];
    std::snprintf(text, sizeof text, "%a m %a s, %a,%a (%a) to %a,%a (%a), %zu points", l.metres,
                  l.seconds, l.from.lat, l.from.lon, double{l.fromOffRoad}, l.to.lat, l.to.lon,
                  double{l.toOffRoad}, l.line.size());
    out = text;
    for (const roads::LatLon& p : l.line) {
        std::snprintf(text, sizeof text, " %a,%a", p.lat, p.lon);
        out += text;
    }
    return out;
}

// The two points of the report: 22 m apart on connected two-way streets of Andorra la
// Vella, where a road of a higher class meets them.
constexpr Pair kNeighbours = {{42.4614600, 1.5044628}, {42.4613781, 1.5046957}};

// Pairs of junctions across Andorra where main roads meet others, short and long.
constexpr Pair kAndorraJunctions[] = {
    // Pairs the graph once made far longer than Routino's: a start or end at a junction
    // of a main road snapped onto mkgmap's shortcut along it.
    kNeighbours,
    {{42.6098084, 1.5379357}, {42.6227474, 1.5346956}},
    {{42.5085282, 1.5354681}, {42.4966621, 1.5012002}},
    {{42.4616003, 1.5014148}, {42.4623299, 1.5096974}},
    {{42.5452852, 1.5151477}, {42.5434613, 1.5103412}},
    // Across the country and within its towns, a loop of no length among them.
    {{42.5615716, 1.4965010}, {42.5384188, 1.5874171}},
    {{42.5573874, 1.5383863}, {42.4517083, 1.4930248}},
    {{42.4677587, 1.4930892}, {42.5046444, 1.5228081}},
    {{42.5514436, 1.6953063}, {42.4494553, 1.5320134}},
    {{42.5094724, 1.5455747}, {42.5331616, 1.5848851}},
    {{42.4623299, 1.5096974}, {42.4644113, 1.4946127}},
    {{42.4952030, 1.5039682}, {42.5081205, 1.5257049}},
    {{42.5107169, 1.5646505}, {42.5336981, 1.5849280}},
    {{42.5419378, 1.7161846}, {42.5099874, 1.5335155}},
    {{42.5601983, 1.6848993}, {42.5495768, 1.7038465}},
    {{42.5340414, 1.5922022}, {42.5295138, 1.5715599}},
    {{42.5108027, 1.5330648}, {42.5092149, 1.5303612}},
    {{42.4436831, 1.4712882}, {42.5381184, 1.4945483}},
    {{42.5766778, 1.6680980}, {42.5769997, 1.6662312}},
    {{42.5399637, 1.7199612}, {42.5399637, 1.7199612}},
    {{42.5382471, 1.5296960}, {42.5349641, 1.5261555}},
    {{42.5121546, 1.5504885}, {42.6320815, 1.5112638}},
    {{42.4952245, 1.4986682}, {42.5556707, 1.5316272}},
};

class AndorraRoutes : public testing::TestWithParam<int> {};

TEST_P(AndorraRoutes, NeighbouringStreetsGiveTheShortWay) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", GetParam());
    RoadMap map = opened(built.img);
    for (bool shortest : {false, true}) {
        SCOPED_TRACE(shortest ? "shortest" : "fastest");
        auto got = map.routeBy(shortest, kNeighbours.from.lat, kNeighbours.from.lon,
                               kNeighbours.to.lat, kNeighbours.to.lon);
        ASSERT_TRUE(std::holds_alternative<Leg>(got)) << textOf(std::get<NoRoute>(got));
        const Leg& leg = std::get<Leg>(got);
        EXPECT_GT(leg.metres, 15);
        EXPECT_LT(leg.metres, 30);
        EXPECT_LT(leg.fromOffRoad, 3.0f);
        EXPECT_LT(leg.toOffRoad, 3.0f);
    }
}

// Every line a route can snap onto ends at the first junction along it: no node where another
// line of its road begins lies inside it.
TEST_P(AndorraRoutes, SnappedLinesEndAtTheJunctionsTheyPass) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", GetParam());
    RoadMap map = opened(built.img);
    readWhole(map);
    const RoutingGraph& graph = map.graph();
    ASSERT_GT(graph.positions.size(), 1000u);
    // (road, tile, position) of every node a line of that road starts or ends at.
    struct Key {
        uint32_t road, tile;
        MapPoint at;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()((uint64_t{k.road} << 40) ^ (uint64_t{k.tile} << 32) ^
                                         (uint64_t{static_cast<uint32_t>(k.at.lat)} << 16) ^
                                         static_cast<uint32_t>(k.at.lon));
        }
    };
    std::unordered_set<Key, KeyHash> ends;
    for (const RoadLine& line : graph.lines) {
        if (line.shortcut) continue;
        ends.insert({line.road, line.tile, graph.positions[line.start]});
        ends.insert({line.road, line.tile, graph.positions[line.end]});
    }
    size_t snapped = 0, shortcuts = 0, over = 0;
    for (uint32_t l = 0; l < graph.lines.size(); ++l) {
        const RoadLine& line = graph.lines[l];
        if (line.shortcut) {
            ++shortcuts;
            continue;
        }
        ++snapped;
        const auto points = graph.pointsOf(l);
        for (size_t k = 1; k + 1 < points.size(); ++k)
            if (points[k] != points.front() && points[k] != points.back() &&
                ends.count({line.road, line.tile, points[k]}) != 0) {
                if (++over <= 5)
                    ADD_FAILURE() << "line " << l << " of road " << line.road << " (" << line.metres
                                  << " m) passes a junction of its road at "
                                  << points[k].lat * kUnitDegrees << ","
                                  << points[k].lon * kUnitDegrees;
                break;
            }
    }
    EXPECT_EQ(over, 0u);
    std::printf("%zu lines to snap onto, %zu shortcuts kept\n", snapped, shortcuts);
}

TEST_P(AndorraRoutes, JunctionPairsAreNoLongerThanRoutinosByATenth) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", GetParam());
    PW_NEED_ROUTINO(built);
    RoadMap map = opened(built.img);
    std::vector<Pair> pairs(std::begin(kAndorraJunctions), std::end(kAndorraJunctions));
    if (const size_t extra = extraPairs(); extra > 0) {
        RoadMap whole = opened(built.img);
        readWhole(whole);
        const std::vector<LatLon> junctions = junctionsOf(whole.graph());
        ASSERT_GT(junctions.size(), 2u);
        Sequence sequence(35);
        for (size_t i = 0; i < extra; ++i) {
            const auto a = static_cast<size_t>(sequence.next() * junctions.size());
            const auto b = static_cast<size_t>(sequence.next() * junctions.size());
            pairs.push_back({junctions[a], junctions[b]});
        }
    }
    size_t routed = 0, compared = 0, longer = 0;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(shown(p));
        auto theirs =
            testkit::routinoShortest(built.routino, p.from.lat, p.from.lon, p.to.lat, p.to.lon);
        if (!theirs) continue;
        ++routed;
        auto ours = map.routeBy(true, p.from.lat, p.from.lon, p.to.lat, p.to.lon);
        if (!std::holds_alternative<Leg>(ours)) {
            ADD_FAILURE() << "Routino routes " << theirs->metres
                          << " m; ours: " << textOf(std::get<NoRoute>(ours));
            continue;
        }
        // Where Routino takes no car to the junction (a track, say), it starts on another road
        // and its length says nothing of ours.
        if (theirs->fromOffRoad > 5 || theirs->toOffRoad > 5) continue;
        ++compared;
        const double metres = std::get<Leg>(ours).metres;
        if (metres > theirs->metres * 1.1 + 1.0) {
            ++longer;
            ADD_FAILURE() << "ours " << metres << " m, Routino's " << theirs->metres << " m";
        }
    }
    std::printf(
        "%zu of %zu pairs routed by Routino, %zu from the same junctions, %zu of ours longer by "
        "more than a tenth\n",
        routed, pairs.size(), compared, longer);
    EXPECT_GT(compared, pairs.size() * 3 / 4);
}

// A first route worked out on the tiles of its ends alone, and the routes after it, are those
// of a map whose every tile was read: pairs of junctions near each other, and points off them.
TEST_P(AndorraRoutes, RoutesOnTheEndsTilesAreThoseOfTheWholeMap) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", GetParam());
    RoadMap whole = opened(built.img);
    readWhole(whole);
    const std::vector<LatLon> junctions = junctionsOf(whole.graph());
    ASSERT_GT(junctions.size(), 100u);
    Sequence sequence(37);
    std::vector<Pair> pairs;
    while (pairs.size() < 60) {
        const LatLon a = junctions[static_cast<size_t>(sequence.next() * junctions.size())];
        const LatLon b = junctions[static_cast<size_t>(sequence.next() * junctions.size())];
        if (std::abs(a.lat - b.lat) > 0.03 || std::abs(a.lon - b.lon) > 0.03) continue;
        // Every third pair starts and ends some way off the junctions.
        const double off = pairs.size() % 3 == 0 ? 0.0004 : 0.0;
        pairs.push_back({{a.lat + off, a.lon - off}, {b.lat - off, b.lon + off}});
    }
    RoadMap later = opened(built.img);  // the pairs one after another on one map
    size_t partly = 0;
    for (const Pair& p : pairs)
        for (bool shortest : {false, true}) {
            SCOPED_TRACE(shown(p) + (shortest ? " shortest" : " fastest"));
            RoadMap fresh = opened(built.img);
            const std::string expected =
                described(whole.routeBy(shortest, p.from.lat, p.from.lon, p.to.lat, p.to.lon));
            EXPECT_EQ(
                described(fresh.routeBy(shortest, p.from.lat, p.from.lon, p.to.lat, p.to.lon)),
                expected);
            EXPECT_EQ(
                described(later.routeBy(shortest, p.from.lat, p.from.lon, p.to.lat, p.to.lon)),
                expected);
            if (fresh.tilesTried() < fresh.tiles().size()) ++partly;
        }
    std::printf("%zu of %zu first routes read only some of the %zu tiles\n", partly,
                pairs.size() * 2, whole.tiles().size());
    if (whole.tiles().size() > 1) {
        EXPECT_GT(partly, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(OneTileAndSplit, AndorraRoutes, testing::Values(0, 12000),
                         [](const testing::TestParamInfo<int>& tiles) {
                             return tiles.param == 0 ? std::string("oneTile")
                                                     : std::string("tiles");
                         });

// mkgmap-splitter cuts a road at a tile border into two, each ending at a boundary node of its
// tile: every such node meets its twin, a routable boundary node of the neighbouring tile at most
// 3 units off, so joining only twins loses no road across a border; and routes between tiles
// are those of the map read as one tile.
TEST(AndorraTiles, EveryRoadAcrossABorderMeetsItsTwinAndRoutesCrossIt) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", 12000);
    PW_REAL_MAP_OR_SKIP(single, "andorra.osm.pbf", 0);
    RoadMap map = opened(built.img);
    ASSERT_GT(map.tiles().size(), 1u);
    struct Node {
        MapPoint at;
        bool boundary, routable;
    };
    std::vector<std::vector<Node>> nodes;
    for (const MapTile& tile : map.tiles()) {
        auto roads = readTileFrom(tile.source);
        ASSERT_TRUE(roads && roads->network) << tile.source.name();
        const NodNetwork& network = *roads->network;
        std::vector<bool> routable(network.nodes.size(), false);
        for (const NodEdge& edge : network.edges)
            if (roadOpen(*roads, edge.road))
                for (uint32_t n : {edge.from, edge.to})
                    if (n < routable.size()) routable[n] = true;
        auto& own = nodes.emplace_back();
        for (size_t n = 0; n < network.nodes.size(); ++n)
            own.push_back({{network.nodes[n].lat, network.nodes[n].lon},
                           network.nodes[n].boundary,
                           routable[n]});
    }
    size_t twinned = 0, alone = 0, lost = 0;
    for (size_t t = 0; t < nodes.size(); ++t)
        for (const Node& b : nodes[t]) {
            if (!b.boundary || !b.routable) continue;
            bool twin = false, other = false;
            for (size_t u = 0; u < nodes.size(); ++u) {
                if (u == t) continue;
                for (const Node& n : nodes[u])
                    if (std::abs(n.at.lat - b.at.lat) <= 3 && std::abs(n.at.lon - b.at.lon) <= 3) {
                        (n.boundary && n.routable ? twin : other) = true;
                    }
            }
            if (twin) {
                ++twinned;
            } else if (other) {
                if (++lost <= 5)
                    ADD_FAILURE() << "a boundary node at " << b.at.lat * kUnitDegrees << ","
                                  << b.at.lon * kUnitDegrees << " meets no twin of another tile";
            } else {
                ++alone;  // on the map's own edge
            }
        }
    std::printf("%zu boundary nodes meet their twin, %zu lie on the map's edge, %zu meet none\n",
                twinned, alone, lost);
    EXPECT_GT(twinned, 100u);
    EXPECT_EQ(lost, 0u);

    // Junction pairs whose ends lie in different tiles: every one is routed, as on the one tile.
    RoadMap whole = opened(built.img);
    readWhole(whole);
    RoadMap one = opened(single.img);
    readWhole(one);
    auto joinsOf = [](const RoadMap& m) {
        return std::count_if(m.graph().lines.begin(), m.graph().lines.end(),
                             [](const RoadLine& line) { return line.road == 0xFFFFFFFFu; });
    };
    // One tile has no twins to meet, whatever lies near the nodes on its edge.
    EXPECT_EQ(joinsOf(one), 0);
    std::printf("%td joins between the tiles\n", joinsOf(whole));
    const std::vector<LatLon> junctions = junctionsOf(whole.graph());
    auto tileOf = [&](const LatLon& p) {
        const MapPoint at{unitsOfDegrees(p.lat), unitsOfDegrees(p.lon)};
        for (size_t i = 0; i < map.tiles().size(); ++i) {
            const Bounds& b = map.tiles()[i].bounds;
            if (at.lat <= b.north && at.lat >= b.south && at.lon <= b.east && at.lon >= b.west)
                return i;
        }
        return map.tiles().size();
    };
    Sequence sequence(41);
    size_t pairs = 0;
    while (pairs < 30) {
        const LatLon a = junctions[static_cast<size_t>(sequence.next() * junctions.size())];
        const LatLon b = junctions[static_cast<size_t>(sequence.next() * junctions.size())];
        if (tileOf(a) == tileOf(b)) continue;
        ++pairs;
        SCOPED_TRACE(shown({a, b}));
        auto split = whole.routeBy(true, a.lat, a.lon, b.lat, b.lon);
        auto joined = one.routeBy(true, a.lat, a.lon, b.lat, b.lon);
        ASSERT_TRUE(std::holds_alternative<Leg>(joined)) << textOf(std::get<NoRoute>(joined));
        ASSERT_TRUE(std::holds_alternative<Leg>(split)) << textOf(std::get<NoRoute>(split));
        EXPECT_NEAR(std::get<Leg>(split).metres, std::get<Leg>(joined).metres,
                    std::get<Leg>(joined).metres * 0.01 + 10);
    }
}

// The box of a pair's ends, grown by a hundredth of a degree.
Bounds boxAround(const Pair& pair) {
    const int32_t grow = unitsOfDegrees(0.01);
    const MapPoint a{unitsOfDegrees(pair.from.lat), unitsOfDegrees(pair.from.lon)};
    const MapPoint b{unitsOfDegrees(pair.to.lat), unitsOfDegrees(pair.to.lon)};
    return {std::max(a.lat, b.lat) + grow, std::max(a.lon, b.lon) + grow,
            std::min(a.lat, b.lat) - grow, std::min(a.lon, b.lon) - grow};
}

// A tile read near a box leaves unread only roads that surely lie outside it, each inside the
// box it is given, and once they are read it is the tile read whole.
TEST(AndorraTile, ReadNearABoxIsTheWholeReadingOnceAllIsRead) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", 0);
    auto map = RoadMap::open(built.img);
    ASSERT_TRUE(map) << map.error().text();
    ASSERT_EQ(map->tiles().size(), 1u);
    const TileSource& source = map->tiles()[0].source;
    auto whole = readTileFrom(source);
    ASSERT_TRUE(whole) << whole.error().text();
    size_t unread = 0, read = 0;
    for (const Pair& pair : kAndorraJunctions) {
        SCOPED_TRACE(shown(pair));
        const Bounds box = boxAround(pair);
        auto near = readTileFrom(source, &box);
        ASSERT_TRUE(near) << near.error().text();
        ASSERT_EQ(near->polylines.size(), whole->polylines.size());
        for (size_t k = 0; k < near->polylines.size(); ++k) {
            const std::vector<MapPoint>& points = whole->polylines[k].points;
            const UnreadLine* line = unreadLine(*near, k);
            if (line == nullptr) {
                ++read;
                ASSERT_EQ(near->polylines[k].points, points) << k;
                continue;
            }
            ++unread;
            const Bounds& in = line->box;
            ASSERT_TRUE(in.east < box.west || in.west > box.east || in.north < box.south ||
                        in.south > box.north)
                << k;
            for (const MapPoint& p : points)
                ASSERT_TRUE(p.lat <= in.north && p.lat >= in.south && p.lon <= in.east &&
                            p.lon >= in.west)
                    << k;
        }
        readAllUnread(*near);
        for (size_t k = 0; k < near->polylines.size(); ++k) {
            EXPECT_FALSE(near->polylines[k].unread);
            ASSERT_EQ(near->polylines[k].points, whole->polylines[k].points) << k;
        }
    }
    EXPECT_GT(unread, 0u);
    EXPECT_GT(read, 0u);
}

// Near a box the NOD is walked along the roads that may lie near it only, and some way past
// them: every edge of those roads is there as the whole walk has it, every other edge it has is
// the whole walk's too, and the walk made whole is the whole reading's.
TEST(AndorraTile, AWalkNearABoxHasEveryEdgeOfTheRoadsNearIt) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", 0);
    auto map = RoadMap::open(built.img);
    ASSERT_TRUE(map) << map.error().text();
    ASSERT_EQ(map->tiles().size(), 1u);
    const TileSource& source = map->tiles()[0].source;
    auto whole = readTileFrom(source);
    ASSERT_TRUE(whole && whole->network) << whole.error().text();
    using Edge = std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, bool, bool>;
    auto edgesOf = [](const NodNetwork& network, auto&& wanted) {
        std::multiset<Edge> out;
        for (const NodEdge& e : network.edges) {
            if (!wanted(e.road)) continue;
            const NodNode &a = network.nodes[e.from], &b = network.nodes[e.to];
            out.insert({a.lat, a.lon, b.lat, b.lon, e.road, e.length, e.forward, e.shortcut});
        }
        return out;
    };
    const std::multiset<Edge> all = edgesOf(*whole->network, [](uint32_t) { return true; });
    auto nodBytes = source.read("NOD");
    ASSERT_TRUE(nodBytes) << nodBytes.error().text();
    const Bytes nod(std::move(*nodBytes), "NOD");
    size_t partial = 0;
    for (const Pair& pair : kAndorraJunctions) {
        SCOPED_TRACE(shown(pair));
        const Bounds box = boxAround(pair);
        // The roads with a point in the box.
        std::vector<uint32_t> follow;
        for (const Polyline& line : whole->polylines)
            if (line.road)
                for (const MapPoint& p : line.points)
                    if (p.lat <= box.north && p.lat >= box.south && p.lon <= box.east &&
                        p.lon >= box.west) {
                        follow.push_back(line.label);
                        break;
                    }
        std::sort(follow.begin(), follow.end());
        follow.erase(std::unique(follow.begin(), follow.end()), follow.end());
        auto followed = [&](uint32_t road) {
            return std::binary_search(follow.begin(), follow.end(), road);
        };
        auto seeds = nodSeeds(nod, whole->roads, &follow);
        ASSERT_TRUE(seeds) << seeds.error().text();
        for (size_t beyond : {0, 300}) {
            SCOPED_TRACE(beyond);
            auto network = readNod1(nod, *seeds, whole->tre.bounds, &follow, beyond);
            ASSERT_TRUE(network) << network.error().text();
            ASSERT_TRUE(network->partial);
            ++partial;
            EXPECT_LT(network->nodes.size(), whole->network->nodes.size());
            EXPECT_EQ(edgesOf(*network, followed), edgesOf(*whole->network, followed));
            for (const Edge& e : edgesOf(*network, [](uint32_t) { return true; }))
                EXPECT_TRUE(all.count(e) != 0);
            // The nodes where the walk stopped, each with an arc the whole walk has more of.
            EXPECT_FALSE(network->open.empty());
        }
        auto near = readTileFrom(source, &box);
        ASSERT_TRUE(near && near->network) << near.error().text();
        ASSERT_TRUE(completeNetwork(*near, source.describe()));
        EXPECT_FALSE(near->network->partial);
        EXPECT_EQ(near->network->nodes.size(), whole->network->nodes.size());
        EXPECT_EQ(edgesOf(*near->network, [](uint32_t) { return true; }), all);
        EXPECT_EQ(near->network->restrictions, whole->network->restrictions);
    }
    EXPECT_GT(partial, 20u);
}

// The tile as another walk of its NOD would give it: the nodes and edges in reverse order.
TileRoads walkedBackwards(const TileRoads& tile) {
    TileRoads out = tile;
    NodNetwork& network = *out.network;
    const auto count = static_cast<uint32_t>(network.nodes.size());
    auto moved = [&](uint32_t n) { return n < count ? count - 1 - n : n; };
    std::reverse(network.nodes.begin(), network.nodes.end());
    for (NodEdge& edge : network.edges) {
        edge.from = moved(edge.from);
        edge.to = moved(edge.to);
    }
    std::reverse(network.edges.begin(), network.edges.end());
    for (NodRestriction& restriction : network.restrictions)
        for (uint32_t& n : restriction.nodes) n = moved(n);
    std::reverse(network.restrictions.begin(), network.restrictions.end());
    return out;
}

// Lines are numbered in the order the walk of the tile's NOD met them; of two routes or two
// snaps of one cost, the one taken must not hang on that order, so a tile walked otherwise gives
// the same answers to the point.
TEST(AndorraTile, RoutesDoNotHangOnTheOrderTheTileWasWalkedIn) {
    PW_REAL_MAP_OR_SKIP(built, "andorra.osm.pbf", 0);
    auto map = RoadMap::open(built.img);
    ASSERT_TRUE(map) << map.error().text();
    ASSERT_EQ(map->tiles().size(), 1u);
    auto tile = readTileFrom(map->tiles()[0].source);
    ASSERT_TRUE(tile) << tile.error().text();
    ASSERT_TRUE(tile->network);
    RoutingGraph walked, backwards;
    walked.addTile(placeTile(*tile));
    backwards.addTile(placeTile(walkedBackwards(*tile)));
    ASSERT_EQ(walked.lines.size(), backwards.lines.size());
    const std::vector<uint32_t> walkedSizes = walked.partSizesWhere();
    const std::vector<uint32_t> backwardsSizes = backwards.partSizesWhere();
    std::vector<Pair> pairs(std::begin(kAndorraJunctions), std::end(kAndorraJunctions));
    const MapBounds b = map->bounds();
    Sequence random(79);
    auto anywhere = [&] {
        return LatLon{b.south + random.next() * (b.north - b.south),
                      b.west + random.next() * (b.east - b.west)};
    };
    for (int k = 0; k < 150; ++k) pairs.push_back({anywhere(), anywhere()});
    // Ends on the junctions themselves, where every line meeting there is as near.
    for (const LatLon& at : junctionsOf(walked))
        if (pairs.size() < 250) pairs.push_back({at, anywhere()});
    size_t routed = 0;
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(shown(pair));
        auto snapped = [](const RoutingGraph& graph, const std::vector<uint32_t>& sizes,
                          LatLon at) {
            return graph.snapWhere(unitsOfDegrees(at.lat), unitsOfDegrees(at.lon), sizes);
        };
        auto fromA = snapped(walked, walkedSizes, pair.from);
        auto fromB = snapped(backwards, backwardsSizes, pair.from);
        auto toA = snapped(walked, walkedSizes, pair.to);
        auto toB = snapped(backwards, backwardsSizes, pair.to);
        ASSERT_EQ(fromA.has_value(), fromB.has_value());
        ASSERT_EQ(toA.has_value(), toB.has_value());
        if (!fromA || !toA) continue;
        EXPECT_EQ(walked.pointsOf(fromA->line).front(), backwards.pointsOf(fromB->line).front());
        EXPECT_EQ(walked.pointsOf(toA->line).back(), backwards.pointsOf(toB->line).back());
        for (CostRule rule : {CostRule::fastest, CostRule::shortest}) {
            auto a = walked.route(*fromA, *toA, rule);
            auto c = backwards.route(*fromB, *toB, rule);
            ASSERT_EQ(a.has_value(), c.has_value());
            if (!a) continue;
            ++routed;
            EXPECT_TRUE(a->points == c->points)
                << a->points.size() << " points against " << c->points.size();
            EXPECT_EQ(a->metres, c->metres);
            EXPECT_EQ(a->seconds, c->seconds);
        }
    }
    EXPECT_GT(routed, 300u);
}

// The centre of Krems: 48.387 to 48.414 N, 15.600 to 15.671 E.
constexpr double kKremsSouth = 48.387, kKremsNorth = 48.414;
constexpr double kKremsWest = 15.600, kKremsEast = 15.671;

TEST(KremsRoutes, EveryPairRoutinoRoutesIsRouted) {
    PW_REAL_MAP_OR_SKIP(built, "krems.osm.gz", 0);
    PW_NEED_ROUTINO(built);
    RoadMap map = opened(built.img);
    Sequence sequence(37);
    const size_t count = 24 + extraPairs();
    size_t routed = 0;
    for (size_t i = 0; i < count; ++i) {
        auto place = [&] {
            const double lat = kKremsSouth + sequence.next() * (kKremsNorth - kKremsSouth);
            return LatLon{lat, kKremsWest + sequence.next() * (kKremsEast - kKremsWest)};
        };
        const Pair p{place(), place()};
        SCOPED_TRACE(shown(p));
        auto theirs = testkit::routinoShortestMetres(built.routino, p.from.lat, p.from.lon,
                                                     p.to.lat, p.to.lon);
        if (!theirs) continue;
        ++routed;
        for (bool shortest : {false, true}) {
            auto ours = map.routeBy(shortest, p.from.lat, p.from.lon, p.to.lat, p.to.lon);
            EXPECT_TRUE(std::holds_alternative<Leg>(ours))
                << (shortest ? "shortest: " : "fastest: ") << textOf(std::get<NoRoute>(ours))
                << " where Routino routes " << *theirs << " m";
        }
    }
    std::printf("%zu of %zu pairs routed by Routino\n", routed, count);
    EXPECT_GT(routed, count / 2);
}

// Routino's route less a turn it makes only to meet an end in the direction it likes: where it
// leaves the first node or comes back to the last one by the way it went (a U-turn at a dead end
// beyond), that there and back is left out.
double withoutTurnsAtTheEnds(const testkit::RoutinoRoute& route) {
    const auto& steps = route.steps;
    auto backAndForth = [&](size_t from, size_t to) {  // steps[from] and steps[to] one node
        for (size_t i = from, j = to; i < j; ++i, --j)
            if (steps[i].node != steps[j].node) return false;
        return true;
    };
    auto metresOf = [&](size_t from, size_t to) {  // the segments after `from` up to `to`
        double sum = 0;
        for (size_t k = from + 1; k <= to; ++k) sum += steps[k].metres;
        return sum;
    };
    double metres = route.metres;
    if (steps.size() < 3) return metres;
    size_t first = 0, last = steps.size() - 1;
    for (size_t k = last; k-- > first + 1;)
        if (steps[k].node == steps[last].node && backAndForth(k, last)) {
            metres -= metresOf(k, last);
            last = k;
            break;
        }
    for (size_t k = first + 2; k < last; ++k)
        if (steps[k].node == steps[first].node && backAndForth(first, k)) {
            metres -= metresOf(first, k);
            break;
        }
    return metres;
}

// The point halfway along a line.
LatLon middleOf(const std::vector<roads::LatLon>& line) {
    auto metres = [](const roads::LatLon& a, const roads::LatLon& b) {
        const double c = std::cos((a.lat + b.lat) / 2 * M_PI / 180);
        return std::hypot(b.lat - a.lat, (b.lon - a.lon) * c) * kMetresPerDegree;
    };
    double total = 0;
    for (size_t k = 1; k < line.size(); ++k) total += metres(line[k - 1], line[k]);
    double along = 0;
    for (size_t k = 1; k < line.size(); ++k) {
        const double step = metres(line[k - 1], line[k]);
        if (along + step >= total / 2 && step > 0) {
            const double t = (total / 2 - along) / step;
            return {line[k - 1].lat + t * (line[k].lat - line[k - 1].lat),
                    line[k - 1].lon + t * (line[k].lon - line[k - 1].lon)};
        }
        along += step;
    }
    return {line.front().lat, line.front().lon};
}

// A route clearly shorter than Routino's shortest, with every car road preferred alike, drives
// a link the roads lack: random pairs whose ends both lie within 30 m of a road, on Andorra as
// one tile and cut into tiles, and on the centre of Krems.
TEST(RandomPairs, NoRouteIsShorterThanTheShortestLegalOne) {
    struct Extract {
        const char* name;
        int tileNodes;
        std::optional<MapBounds> within;  ///< where the pairs are drawn; the map's bounds if none
    };
    const Extract extracts[] = {
        {"andorra.osm.pbf", 0, std::nullopt},
        {"andorra.osm.pbf", 12000, std::nullopt},
        {"krems.osm.gz", 0, MapBounds{kKremsSouth, kKremsWest, kKremsNorth, kKremsEast}},
    };
    const size_t wanted = 12 + extraPairs();
    for (const Extract& e : extracts) {
        SCOPED_TRACE(std::string(e.name) + (e.tileNodes > 0 ? " in tiles" : ""));
        // Bollards and gates on the roads become the map's own, as Routino reads them.
        PW_REAL_MAP_OR_SKIP(built, e.name, e.tileNodes, {"--gmapsupp", "--link-pois-to-ways"});
        PW_NEED_ROUTINO(built);
        // Routino's car is kept off tracks, which mkgmap's maps route cars on.
        const auto routino = testkit::routinoDatabase(built.img.parent_path().parent_path(),
                                                      *testkit::osmExtract(e.name), true);
        ASSERT_TRUE(routino);
        RoadMap map = opened(built.img);
        const MapBounds b = e.within.value_or(map.bounds());
        // Places a few metres off the points of the map's roads: most of a country lies far
        // from any road.
        RoadMap whole = opened(built.img);
        readWhole(whole);
        std::vector<LatLon> onRoads;
        for (const MapPoint& point : whole.graph().linePoints) {
            const LatLon at{point.lat * kUnitDegrees, point.lon * kUnitDegrees};
            if (at.lat >= b.south && at.lat <= b.north && at.lon >= b.west && at.lon <= b.east)
                onRoads.push_back(at);
        }
        ASSERT_GT(onRoads.size(), 100u);
        Sequence sequence(43);
        size_t compared = 0, tries = 0, shorter = 0;
        while (compared < wanted && tries < wanted * 10) {
            ++tries;
            auto place = [&] {
                const LatLon at = onRoads[static_cast<size_t>(sequence.next() * onRoads.size())];
                const double north = (sequence.next() - 0.5) * 30,
                             east = (sequence.next() - 0.5) * 30;
                return LatLon{at.lat + north / kMetresPerDegree,
                              at.lon + east / kMetresPerDegree / std::cos(at.lat * M_PI / 180)};
            };
            const Pair p{place(), place()};
            auto ours = map.routeBy(true, p.from.lat, p.from.lon, p.to.lat, p.to.lon);
            const Leg* leg = std::get_if<Leg>(&ours);
            if (leg == nullptr || leg->fromOffRoad > 30 || leg->toOffRoad > 30) continue;
            auto theirs = testkit::routinoShortest(*routino, p.from.lat, p.from.lon, p.to.lat,
                                                   p.to.lon, nullptr, true);
            if (!theirs || theirs->fromOffRoad > 30 || theirs->toOffRoad > 30) continue;
            // Ends snapped to different roads (the two carriageways of a main road, a
            // street beside it) make routes of different lengths with no link between them.
            auto apart = [](double lat1, double lon1, double lat2, double lon2) {
                const double c = std::cos((lat1 + lat2) / 2 * M_PI / 180);
                return std::hypot(lat2 - lat1, (lon2 - lon1) * c) * kMetresPerDegree;
            };
            if (apart(leg->from.lat, leg->from.lon, theirs->fromLat, theirs->fromLon) > 5 ||
                apart(leg->to.lat, leg->to.lon, theirs->toLat, theirs->toLon) > 5)
                continue;
            ++compared;
            // Routino measures from the road's nearest node, to the metre: a few metres are
            // no link.
            auto clearlyShorter = [&](double theirMetres) {
                return leg->metres + 10 < theirMetres * 0.97;
            };
            if (clearlyShorter(theirs->metres) && !clearlyShorter(withoutTurnsAtTheEnds(*theirs)))
                continue;
            if (clearlyShorter(theirs->metres)) {
                // Routino's search misses some routes it gives in two halves (a U-turn it avoids
                // at one end, mostly): through the middle of ours, its halves make the shortest
                // legal route there.
                const LatLon middle = middleOf(leg->line);
                auto first = testkit::routinoShortest(*routino, p.from.lat, p.from.lon, middle.lat,
                                                      middle.lon, nullptr, true);
                auto second = testkit::routinoShortest(*routino, middle.lat, middle.lon, p.to.lat,
                                                       p.to.lon, nullptr, true);
                if (first && second && first->toOffRoad < 5 &&
                    !clearlyShorter(first->metres + second->metres))
                    continue;
            }
            if (clearlyShorter(theirs->metres)) {
                ++shorter;
                ADD_FAILURE() << shown(p) << ": ours " << leg->metres << " m, Routino's "
                              << theirs->metres << " m";
            }
        }
        std::printf("%zu pairs compared in %zu tries, %zu of ours shorter than Routino's\n",
                    compared, tries, shorter);
        EXPECT_EQ(compared, wanted);
    }
}

}  // namespace
}  // namespace pathwright::roads
