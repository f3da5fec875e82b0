// SPDX-License-Identifier: GPL-3.0-or-later
// A tile's edges are placed on their roads apart from the graph; what the graph then makes of a
// hand-made tile, damaged ones included; the shared list of arcs against a list per node.
#include "route/routing_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::roads {
namespace {

constexpr uint32_t kRoad = 0x10;

// One road of three points running east; its two ends are the tile's nodes 0 and 1.
TileRoads handTile(std::vector<NodEdge> edges, uint8_t speedClass, bool roadHasLine,
                   int32_t nodeOffset) {
    TileRoads tile;
    tile.tileName = "hand";
    Polyline line;
    line.points = {{0, 0}, {0, 100}, {0, 200}};
    line.label = kRoad;
    line.subdivision = 1;
    line.index = 1;
    line.road = true;
    tile.polylines.push_back(line);
    if (roadHasLine) {
        NetRoad road;
        road.segments = {{1, 1}};
        road.net1Offset = kRoad;
        tile.roads[kRoad] = road;
    }
    NodNetwork network;
    network.nodes = {{nodeOffset, nodeOffset, false}, {nodeOffset, 200 + nodeOffset, false}};
    network.edges = std::move(edges);
    network.classes[kRoad] = RoadClass{speedClass, 2, false, false, 0, true};
    tile.network = std::move(network);
    return tile;
}

struct GraphCase {
    const char* name;
    std::vector<NodEdge> edges;
    uint8_t speedClass = 3;
    bool roadHasLine = true;
    int32_t nodeOffset = 0;  ///< moves both nodes off the road by this much on each axis
    size_t lines = 0;
    size_t arcsOutOfFirst = 0;
    uint64_t withoutLine = 0;
    uint64_t offRoad = 0;
    std::string fault;  ///< the DecoderFault addTile gives, if any
};

TEST(RoutingGraphTiles, PlacedEdgesMakeTheLinesArcsAndFaultsOfTheirTile) {
    const NodEdge east{0, 1, kRoad, 200, true, false};
    const NodEdge west{1, 0, kRoad, 200, false, false};
    const std::vector<GraphCase> cases = {
        {"both ways along one road make one line", {east, west}, 3, true, 0, 1, 1, 0, 0, ""},
        {"a road the tile has no line for", {east, west}, 3, false, 0, 0, 0, 2, 0, ""},
        {"nodes off their road", {east, west}, 3, true, 50, 0, 0, 0, 2, ""},
        {"an edge to a node outside the tile",
         {east, {0, 7, kRoad, 200, true, false}},
         3,
         true,
         0,
         1,
         1,
         0,
         0,
         "a NOD edge or restriction names a node outside its tile"},
        {"a speed class past 7", {east}, 9, true, 0, 0, 0, 0, 0, "a speed class above 7"},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Placing reads the edges' nodes, so it must stand a damaged tile on its own.
        PlacedTile placed = placeTile(handTile(c.edges, c.speedClass, c.roadHasLine, c.nodeOffset));
        ASSERT_EQ(placed.edges.size(), c.edges.size());
        RoutingGraph graph;
        std::string fault;
        try {
            graph.addTile(placed);
        } catch (const DecoderFault& error) {
            fault = error.what();
        }
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(graph.lines.size(), c.lines);
        ASSERT_EQ(graph.arcs.size(), 2u);
        EXPECT_EQ(graph.arcs[0].size(), c.arcsOutOfFirst);
        EXPECT_EQ(graph.arcsWithoutLine, c.withoutLine);
        EXPECT_EQ(graph.arcsOffRoad, c.offRoad);
        if (c.lines == 1 && c.fault.empty()) {
            EXPECT_EQ(graph.pointsOf(0).size(), 3u);
            ASSERT_EQ(graph.arcs[1].size(), 1u);
            EXPECT_EQ(graph.arcs[1][0].line, 0u);
            EXPECT_FALSE(graph.arcs[1][0].forward);
        }
    }
}

// Parts are counted over open lines in both directions, and a closed line splits its part.
// Where on a road an edge's two nodes lie, worked out the slow way: every point at a node, or
// else its nearest; of the pairs, the wanted direction first, then the smaller gap, the first
// met on a tie.
std::optional<ArcPlace> slowArc(const std::vector<MapPoint>& points, MapPoint a, MapPoint b,
                                bool forward) {
    if (points.empty()) return std::nullopt;
    int64_t mismatch = 0;
    auto at = [&](MapPoint p) {
        std::vector<size_t> found;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i] == p) found.push_back(i);
        if (!found.empty()) return found;
        int64_t best = INT64_MAX;
        size_t nearest = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const int64_t d = std::max(std::llabs(int64_t{points[i].lat} - p.lat),
                                       std::llabs(int64_t{points[i].lon} - p.lon));
            if (d < best) best = d, nearest = i;
        }
        mismatch = std::max(mismatch, best);
        return std::vector<size_t>{nearest};
    };
    const std::vector<size_t> as = at(a), bs = at(b);
    std::optional<ArcPlace> best;
    bool bestWanted = false;
    size_t bestGap = 0;
    for (size_t i : as)
        for (size_t j : bs) {
            const bool wanted = forward ? i < j : i > j;
            const size_t gap = i > j ? i - j : j - i;
            if (!best || (wanted && !bestWanted) || (wanted == bestWanted && gap < bestGap)) {
                best = ArcPlace{i, j, 0};
                bestWanted = wanted;
                bestGap = gap;
            }
        }
    best->mismatch = mismatch;
    return best;
}

// Roads short enough to be scanned and long enough to be indexed, some coming back to their
// own points (a loop, a road doubling back), asked for points on them and off them.
TEST(LocateArc, FindsEveryPointAtANodeOnShortAndLongRoads) {
    struct RoadCase {
        const char* name;
        size_t length;
        size_t period;  ///< the road comes back to its first point every this many points; 0 never
    };
    const RoadCase roads[] = {
        {"short", 10, 0},       {"short loop", 20, 7},    {"long", 200, 0},
        {"long loop", 300, 40}, {"long doubling", 97, 3}, {"just indexed", 25, 5},
    };
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (const RoadCase& road : roads) {
        SCOPED_TRACE(road.name);
        std::vector<MapPoint> points;
        for (size_t i = 0; i < road.length; ++i) {
            const size_t k = road.period == 0 ? i : i % road.period;
            points.push_back({static_cast<int32_t>(k * 37 % 101), static_cast<int32_t>(k * 11)});
        }
        for (int q = 0; q < 200; ++q) {
            auto pick = [&]() -> MapPoint {
                if (next() % 5 == 0)  // off the road
                    return {static_cast<int32_t>(next() % 120),
                            static_cast<int32_t>(next() % 2000)};
                return points[next() % points.size()];
            };
            const MapPoint a = pick(), b = pick();
            const bool forward = next() % 2 == 0;
            EXPECT_EQ(locateArc(points, a, b, forward), slowArc(points, a, b, forward))
                << a.lat << "," << a.lon << " to " << b.lat << "," << b.lon;
        }
    }
}

TEST(RoutingGraph, PartSizesCountNodesJoinedByOpenLines) {
    RoutingGraph graph;
    // A, B and C in a row one unit apart, B of another tile than A and C; D and E apart from
    // them, in two tiles; F alone.
    const MapPoint at[] = {{0, 0}, {0, 1}, {0, 2}, {100, 100}, {100, 101}, {200, 200}};
    const uint32_t tiles[] = {0, 1, 0, 0, 1, 1};
    for (size_t k = 0; k < std::size(at); ++k)
        graph.boundary.push_back({graph.node(at[k].lat, at[k].lon), tiles[k], true});
    ASSERT_EQ(graph.joinBoundaries(1), 3u);
    EXPECT_EQ(graph.partSizesWhere(), (std::vector<uint32_t>{3, 3, 3, 2, 2, 1}));
    for (RoadLine& line : graph.lines)
        if ((line.start == 1 && line.end == 2) || (line.start == 2 && line.end == 1))
            line.access = 1;
    EXPECT_EQ(graph.partSizesWhere(), (std::vector<uint32_t>{2, 2, 1, 2, 2, 1}));
}

// A boundary node is joined to its twin in the neighbouring tile and to nothing else: not to a
// node of its own tile, nor to a node no open road reaches, nor to a node not on the border.
TEST(RoutingGraph, BoundaryNodesJoinOnlyTheirTwinsOfOtherTiles) {
    struct End {
        uint32_t tile;
        bool routable;
        bool flagged = true;  ///< a boundary node of its tile
    };
    struct Case {
        const char* what;
        End a, b;
        int32_t apart;  ///< map units between them, on the longitude
        bool joined;
    };
    const Case cases[] = {
        {"twins of two tiles a unit apart", {0, true}, {1, true}, 1, true},
        {"twins three units apart", {0, true}, {1, true}, 3, true},
        {"four units apart", {0, true}, {1, true}, 4, false},
        {"two of one tile", {0, true}, {0, true}, 1, false},
        {"a road's end beside a node no open road reaches", {0, true}, {1, false}, 1, false},
        {"a node of the other tile not on its border", {0, true}, {1, true, false}, 1, false},
    };
    for (const Case& c : cases)
        for (bool later : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (later ? ", the second tile joined later" : ""));
            RoutingGraph graph;
            const uint32_t a = graph.node(0, 0), b = graph.node(0, c.apart);
            graph.boundary.push_back({a, c.a.tile, c.a.routable});
            // Joined at once, or the first tile's border kept for a tile added after it.
            if (later) {
                EXPECT_EQ(graph.joinBoundaries(3), 0u);
            }
            if (c.b.flagged) graph.boundary.push_back({b, c.b.tile, c.b.routable});
            EXPECT_EQ(graph.joinBoundaries(3), c.joined ? 1u : 0u);
            EXPECT_EQ(graph.partSizesWhere()[a], c.joined ? 2u : 1u);
            EXPECT_TRUE(graph.boundary.empty());
        }
}

// Runs of arcs grown in place, moved when full, laid out for new nodes in one piece and given
// room ahead: every node keeps its own arcs, in the order they were added.
TEST(ArcTable, EachNodeKeepsItsArcsInOrderWhateverMovesThem) {
    ArcTable table;
    std::vector<std::vector<GraphArc>> expected;
    uint32_t next = 0;
    auto add = [&](uint32_t node) {
        const GraphArc arc{next, next * 7, next % 2 == 0};
        ++next;
        table.push_back(node, arc);
        expected[node].push_back(arc);
    };
    auto same = [&](const char* after) {
        SCOPED_TRACE(after);
        ASSERT_EQ(table.size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            const auto arcs = table[n];
            EXPECT_EQ(std::vector<GraphArc>(arcs.begin(), arcs.end()), expected[n]) << "node " << n;
        }
    };
    for (int k = 0; k < 3; ++k) {
        table.addNode();
        expected.emplace_back();
    }
    const std::vector<uint32_t> rooms = {2, 0, 1};
    table.addRuns(0, rooms);
    add(0);
    add(2);
    add(0);
    same("filling the runs laid out together");
    add(0);  // past its room, with node 2's run after it: it moves
    add(1);  // no room at all
    add(2);
    same("runs full and moved");
    uint64_t state = 7;
    for (int step = 0; step < 300; ++step) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto node = static_cast<uint32_t>((state >> 33) % 5);
        if (node >= table.size()) {
            table.addNode();
            expected.emplace_back();
            continue;
        }
        if ((state >> 20) % 9 == 0) table.reserveArcs(node, (state >> 40) % 4);
        add(node);
    }
    same("adding to nodes in turn");
}

// A tile of straight two-point roads, each open both ways between its two nodes.
TileRoads segmentsTile(const std::vector<std::pair<MapPoint, MapPoint>>& segments) {
    TileRoads tile;
    tile.tileName = "segments";
    NodNetwork network;
    for (size_t k = 0; k < segments.size(); ++k) {
        const auto road = static_cast<uint32_t>(0x10 * (k + 1));
        const auto [a, b] = segments[k];
        Polyline line;
        line.points = {a, b};
        line.label = road;
        line.subdivision = 1;
        line.index = static_cast<uint32_t>(k + 1);
        line.road = true;
        tile.polylines.push_back(line);
        NetRoad net;
        net.segments = {{1, static_cast<uint32_t>(k + 1)}};
        net.net1Offset = road;
        tile.roads[road] = net;
        const auto from = static_cast<uint32_t>(network.nodes.size());
        network.nodes.push_back({a.lat, a.lon, false});
        network.nodes.push_back({b.lat, b.lon, false});
        network.edges.push_back({from, from + 1, road, 100, true, false});
        network.edges.push_back({from + 1, from, road, 100, false, false});
        network.classes[road] = RoadClass{3, 2, false, false, 0, true};
    }
    tile.network = std::move(network);
    return tile;
}

// Of segments as near as each other, the snap takes the one further south whichever comes
// first; a segment nearer than the best found so far by less than a unit is still looked at.
TEST(RoutingGraphSnap, TheNearestSegmentWinsAndTiesGoSouthWhateverTheOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<MapPoint, MapPoint>> segments;
        MapPoint at;
        MapPoint snapped;
    };
    const Case cases[] = {
        {"two rows as far north and south, north first",
         {{{5, 0}, {5, 200}}, {{-5, 0}, {-5, 200}}},
         {0, 100},
         {-5, 100}},
        {"the same, south first", {{{-5, 0}, {-5, 200}}, {{5, 0}, {5, 200}}}, {0, 100}, {-5, 100}},
        {"a row a whole number of units off after a nearer fraction further",
         {{{3, 103}, {13, 113}}, {{-4, 0}, {-4, 200}}},
         {0, 100},
         {-4, 100}},
        {"a row just beyond the best found",
         {{{-4, 0}, {-4, 200}}, {{5, 0}, {5, 200}}},
         {0, 100},
         {-4, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoutingGraph graph;
        graph.addTile(placeTile(segmentsTile(c.segments)));
        ASSERT_EQ(graph.lines.size(), c.segments.size());
        const auto snap = graph.snapWhere(c.at.lat, c.at.lon, graph.partSizesWhere());
        ASSERT_TRUE(snap.has_value());
        EXPECT_EQ(snap->position, c.snapped);
    }
}

// Among many crossing segments in one cell, the snap is as near as the nearest of them all.
TEST(RoutingGraphSnap, NoSegmentNearerThanTheSnapIsPassedOver) {
    std::vector<std::pair<MapPoint, MapPoint>> segments;
    uint64_t state = 11;
    auto next = [&](int range) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int32_t>((state >> 33) % static_cast<uint64_t>(range));
    };
    for (int k = 0; k < 120; ++k) {
        const MapPoint a{next(4000), next(4000)};
        segments.push_back({a, {a.lat + next(300) - 150, a.lon + next(300) - 150}});
    }
    RoutingGraph graph;
    graph.addTile(placeTile(segmentsTile(segments)));
    const std::vector<uint32_t> sizes = graph.partSizesWhere();
    for (int probe = 0; probe < 200; ++probe) {
        const MapPoint p{next(4000), next(4000)};
        const double c = std::cos(static_cast<double>(p.lat) * kUnitDegrees * M_PI / 180.0);
        double nearest = 1e300;
        for (uint32_t l = 0; l < graph.lines.size(); ++l) {
            const auto points = graph.pointsOf(l);
            const double dy0 = points[0].lat - p.lat, dy = points[1].lat - points[0].lat;
            const double dx0 = c * (points[0].lon - p.lon),
                         dx = c * (points[1].lon - points[0].lon);
            const double squared = dy * dy + dx * dx;
            const double t =
                std::clamp(squared > 0 ? -(dy * dy0 + dx * dx0) / squared : 0.0, 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(dx0 + dx * t, dy0 + dy * t));
        }
        const auto snap = graph.snapWhere(p.lat, p.lon, sizes);
        ASSERT_TRUE(snap.has_value());
        EXPECT_NEAR(snap->offRoad, nearest * kUnitDegrees * kMetresPerDegree, 0.01)
            << "probe " << p.lat << "," << p.lon;
    }
}

}  // namespace
}  // namespace pathwright::roads
