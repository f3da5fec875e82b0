// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tile/rgn.h"
#include "tile/tile_roads.h"

namespace pathwright::roads {

/// One map unit in degrees: 2^24 units make 360 degrees.
inline constexpr double kUnitDegrees = 360.0 / 16777216.0;
/// Metres per degree of the flat approximation the router measures with.
inline constexpr double kMetresPerDegree = 111195.0;

/// Metres between two positions on a local flat approximation around their mean latitude
/// (taken in whole map units, truncated toward zero).
double flatMetres(MapPoint a, MapPoint b);

/// The speed in km/h of a speed class 0..7; a class above 7 is a DecoderFault.
float classSpeed(uint8_t speedClass);

/// Degrees to map units, rounded half away from zero; NaN gives 0 and values beyond the 32-bit
/// range saturate.
int32_t unitsOfDegrees(double degrees);

/// An arc takes eight bytes: a graph has fewer than 2^31 lines, as each has two or more of
/// its fewer than 2^32 points.
struct GraphArc {
    uint32_t to = 0;
    uint32_t line : 31 = 0;
    bool forward : 1 = false;  ///< travels its line from start to end
    bool operator==(const GraphArc&) const = default;
};
static_assert(sizeof(GraphArc) == 8);

/// The arcs out of every node, in the order they were added. One shared list holds each node's
/// arcs side by side, so a node costs no allocation of its own; a node given more arcs than it
/// has room for moves its arcs to the end of the list.
class ArcTable {
  public:
    std::span<const GraphArc> operator[](size_t node) const {
        const Run& run = runs_[node];
        return {pool_.data() + run.first, run.size};
    }
    size_t size() const { return runs_.size(); }
    bool empty() const { return runs_.empty(); }
    /// A node without arcs.
    void addNode() { runs_.emplace_back(); }
    void reserveNodes(size_t more);
    /// Room for `more` arcs out of the node beyond those it has.
    void reserveArcs(uint32_t node, size_t more);
    /// Room for rooms[k] arcs out of node firstNode + k; the nodes still without room get theirs
    /// side by side at the end of the shared list.
    void addRuns(size_t firstNode, std::span<const uint32_t> rooms);
    void push_back(uint32_t node, const GraphArc& arc) {
        Run& run = runs_[node];
        if (run.size == run.room) reserveArcs(node, run.room < 4 ? 4 - run.room : run.room);
        pool_[run.first + run.size++] = arc;
    }

  private:
    struct Run {
        uint32_t first = 0;
        uint32_t size = 0;
        uint32_t room = 0;
    };
    std::vector<Run> runs_;
    std::vector<GraphArc> pool_;
};

/// The speed in km/h of each speed class.
inline constexpr float kClassSpeedsKmh[8] = {11, 32, 44, 64, 78, 91, 111, 128};

/// A stretch of road between two nodes (or a join between tiles), in 32 bytes: a graph holds
/// one for every two or three of its points.
struct RoadLine {
    /// Where its points (at least 2, from start to end) begin in the graph's shared list; one
    /// list for all lines spares each line its own allocations.
    uint32_t first = 0;
    uint32_t count = 0;  ///< its number of points
    float metres = 0;    ///< its length
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t road = 0;  ///< NET1 offset; all bits set for a join
    uint32_t tile = 0;  ///< the tile's number in the graph; all bits set for a join
    uint8_t oneWay : 1 = 0;
    uint8_t nodBit : 1 = 0;
    uint8_t speedClass : 3 = 0;  ///< 0 to 7; a join's is 7
    uint8_t roadClass : 3 = 0;   ///< 0 to 7
    uint8_t access = 0;          ///< bit 0: closed to routing; bit 7: closed to through traffic
    uint8_t shapeType = 0;
    /// 1 for a shortcut along its road over junctions it does not join (kept only where the
    /// road's own lines leave a gap); never snapped onto.
    uint8_t shortcut = 0;

    bool open() const { return (access & 1) == 0; }
    /// Open to traffic passing through (not only to those arriving or leaving, such as a street
    /// tagged motor_vehicle=destination, which mkgmap marks in the access byte).
    bool through() const { return (access & 0x80) == 0; }
    bool twoWay() const { return oneWay == 0; }
    float length() const { return metres; }
    float speedKmh() const { return kClassSpeedsKmh[speedClass]; }
};
static_assert(sizeof(RoadLine) == 32);

/// A turn restriction over three or more roads: the lines that must come before the from line,
/// newest first.
struct ChainBan {
    std::vector<uint32_t> earlier;
    uint8_t flags = 0;
    uint8_t vehicles = 0;
};

/// A point on the road network nearest to a position.
struct Snap {
    MapPoint position;
    uint32_t line = 0;
    float along = 0;    ///< metres from the line's first point
    float offRoad = 0;  ///< metres from the position asked for
};

enum class CostRule { fastest, shortest };

struct FoundRoute {
    std::vector<MapPoint> points;
    std::vector<std::pair<uint32_t, bool>> lines;  ///< (line, travelled from start to end)
    double metres = 0;
    double seconds = 0;
};

/// Where the two nodes of a NOD edge lie on its road's points, and how far off the worse lies
/// (in map units, the larger axis).
struct ArcPlace {
    size_t a = 0;
    size_t b = 0;
    int64_t mismatch = 0;
    bool operator==(const ArcPlace&) const = default;
};
std::optional<ArcPlace> locateArc(const std::vector<MapPoint>& points, MapPoint a, MapPoint b,
                                  bool forward);

/// A key of three numbers (via node, from line, to line) for the turn tables.
struct TurnKey {
    uint32_t via = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    bool operator==(const TurnKey&) const = default;
};
struct TurnKeyHash {
    size_t operator()(const TurnKey& k) const {
        return std::hash<uint64_t>()((uint64_t{k.via} << 32) ^ (uint64_t{k.from} << 16) ^ k.to);
    }
};

/// A tile's roads with each NOD edge placed on its road and matched to the stretch of road it
/// travels. None of it needs the graph, so it is worked out on the thread that decodes the tile
/// while the graph takes the tiles before it.
struct PlacedTile {
    /// What became of an edge: its road has no points, it lies off its road, it is a shortcut
    /// the road's own lines cover, it travels a stretch, or its road was not asked for.
    enum class Fate : uint8_t { noLine, offRoad, covered, onStretch, leftOut };
    struct Edge {
        Fate fate = Fate::noLine;
        bool newStretch = false;  ///< the first edge on its stretch, which makes its line
        /// Its stretch; for an edge of another fate (within the tile), its road's number among
        /// the roads the tile's edges name (from 0, in the order placing met them).
        uint32_t stretch = 0;
    };
    /// What the graph takes of a road's class: its access byte and whether it is one-way.
    struct NamedRoad {
        uint8_t access = 0;
        uint8_t oneWay = 0;
    };
    /// A piece of road between two of its points, from low to high (`reversed`: from high).
    struct Stretch {
        uint32_t shape = 0;
        uint32_t low = 0;
        uint32_t high = 0;
        bool reversed = false;
        uint8_t oneWay = 0, nodBit = 0, speedClass = 1, roadClass = 0, access = 0;
        uint8_t kind = 0;    ///< its road's polyline kind
        uint32_t first = 0;  ///< where its line's points begin in linePoints
        uint32_t count = 0;
        float metres = 0;  ///< its line's length
    };
    struct Shape {
        std::vector<MapPoint> points;
        uint8_t kind = 0;
    };
    TileRoads roads;
    std::vector<Edge> edges;  ///< one per NOD edge, in the network's order
    /// Placed near a box: each named road's class, by its number.
    std::vector<NamedRoad> named;
    std::vector<Stretch> stretches;
    std::vector<Shape> shapes;  ///< while the edges are placed; empty once placed
    /// The points of every stretch's line from its start node.
    std::vector<MapPoint> linePoints;
};

/// Places a tile's edges; it throws nothing for a damaged tile (the graph reports those).
PlacedTile placeTile(TileRoads tile);
/// Places the edges of the roads with a point within `near`, and of those drawn nowhere, of a
/// tile it leaves as it is but for reading the lines of those roads: the other roads' edges are
/// `leftOut`. The tile goes to the graph beside what this gives (addTileNear).
PlacedTile placeTileNear(TileRoads& tile, const Bounds& near);
/// Whether the lines of a road of the tile are open to routing, as the graph makes them.
bool roadOpen(const TileRoads& tile, uint32_t road);
/// The (from, to) nodes of the edges of `leftOut` (indices of edges placeTileNear left out)
/// that the graph of the whole tile surely joins: not shortcuts, on open roads, with both nodes
/// on their road's points (at one point each, on a one-way road, with the reverse edge too).
/// Each road's joins depend on that road alone, so they are worked out road by road, as asked.
class LeftOutJoins {
  public:
    /// Keeps `tile`, which must outlive it, and reads the lines of the roads it looks at.
    /// `roadOf` gives each edge's road as placing numbered it (the edge's `stretch`), each
    /// below the size of `named`, which holds those roads' classes.
    LeftOutJoins(TileRoads& tile, std::span<const uint32_t> leftOut,
                 std::span<const uint32_t> roadOf, std::span<const PlacedTile::NamedRoad> named);
    ~LeftOutJoins();
    LeftOutJoins(LeftOutJoins&&) noexcept;
    LeftOutJoins& operator=(LeftOutJoins&&) noexcept;

    /// The roads of the edges, numbered from 0.
    size_t roads() const;
    /// The roads with an edge other than a shortcut at a NOD node.
    std::span<const uint32_t> roadsAt(uint32_t node) const;
    /// The edges of one road (indices into the network's edges); its joins are among their
    /// (from, to) pairs.
    std::span<const uint32_t> edgesOf(size_t road) const;
    /// Adds the joins of one road to `out`.
    void joinsOf(size_t road, std::vector<std::pair<uint32_t, uint32_t>>& out) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// What the route search keeps between its steps. Kept by a map across its routes, it spares
/// each search its allocations; it holds as much as the largest search met.
class RouteScratch {
  public:
    RouteScratch();
    ~RouteScratch();
    RouteScratch(RouteScratch&&) noexcept;
    RouteScratch& operator=(RouteScratch&&) noexcept;

  private:
    friend class RoutingGraph;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

/// A node a tile flags as lying on its border, where the road goes on in the neighbouring tile.
struct BoundaryNode {
    uint32_t node = 0;
    uint32_t tile = 0;      ///< the tile's number in the graph
    bool routable = false;  ///< a line open to routing of that tile starts or ends there
};

/// The road network routes are worked out on. It grows tile by tile and never shrinks, so node
/// and line numbers stay valid for its life.
class RoutingGraph {
  public:
    std::vector<MapPoint> positions;
    ArcTable arcs;
    std::vector<RoadLine> lines;
    /// The points of every line, line after line. Their distances along the line are worked
    /// out when asked for (alongOf): kept, they took half as much again as the points.
    std::vector<MapPoint> linePoints;
    std::vector<BoundaryNode> boundary;  ///< boundary nodes met since the last join
    std::unordered_map<TurnKey, std::pair<uint8_t, uint8_t>, TurnKeyHash> turnBans;
    std::unordered_map<TurnKey, std::vector<ChainBan>, TurnKeyHash> chainBans;
    uint64_t arcsWithoutLine = 0;
    uint64_t arcsOffRoad = 0;
    uint64_t restrictionsUnplaced = 0;
    uint32_t tilesAdded = 0;

    /// The node at that exact position, made when there is none.
    uint32_t node(int32_t lat, int32_t lon);
    /// The node at that exact position, if any.
    std::optional<uint32_t> nodeAt(int32_t lat, int32_t lon) const;

    /// Adds one tile's NOD network with the road lines between its nodes and its restrictions.
    void addTile(const PlacedTile& tile);
    /// The same, taking the tile's lines where the graph has none yet.
    void addTile(PlacedTile&& tile);
    /// Adds what placeTileNear gave of `tile`, without the log of the arcs left out, which the
    /// tile's whole reading gives. It takes the lines' points of `placed` and leaves the rest.
    void addTileNear(const TileRoads& tile, PlacedTile&& placed);
    /// Joins each pending routable boundary node to the routable boundary nodes of other tiles
    /// within `radius` map units on each axis (its twins, which the tiles' rounding of the
    /// border may set a unit or two apart); gives the number of joins made.
    uint32_t joinBoundaries(int radius);
    /// For every node, the number of nodes in its connected part over open lines.
    std::vector<uint32_t> partSizesWhere() const;
    /// The same, with each part holding a node `grows` marks counted as at least `atLeast`.
    std::vector<uint32_t> partSizesWhere(const std::vector<bool>& grows, uint32_t atLeast) const;
    /// A key of a line's own content (its road, ends, points and length), the same however
    /// the tile was walked and whichever lines were made before it: ties between equal routes
    /// and equal snaps go to the lower key, so which of them is taken does not hang on the order
    /// lines were numbered in.
    uint64_t lineOrder(uint32_t line) const;
    /// The points of a line.
    std::span<const MapPoint> pointsOf(uint32_t line) const {
        return {linePoints.data() + lines[line].first, lines[line].count};
    }
    /// Metres from a line's first point to each of its points, as its length was measured.
    std::vector<float> alongOf(uint32_t line) const;
    /// The points of a line from distance a to distance b along it (reversed when a > b).
    std::vector<MapPoint> piece(uint32_t line, float a, float b) const;

    /// The nearest point on an open line of a part of at least 1000 nodes (or of the largest
    /// part, when none is that large), within three rings of cells around the position (or
    /// `rings`).
    std::optional<Snap> snapWhere(int32_t lat, int32_t lon, const std::vector<uint32_t>& partSizes,
                                  int rings = 3) const;
    /// The best route between two snaps under the rule, or nothing when there is no way.
    std::optional<FoundRoute> route(const Snap& from, const Snap& to, CostRule rule) const;
    /// The same with the search's tables taken from `scratch`, which one search uses at a time.
    std::optional<FoundRoute> route(const Snap& from, const Snap& to, CostRule rule,
                                    RouteScratch& scratch) const;
    /// The same, giving nothing with `fenced` set once the search would go on from a node the
    /// fence marks.
    std::optional<FoundRoute> route(const Snap& from, const Snap& to, CostRule rule,
                                    RouteScratch& scratch, const std::vector<bool>* fence,
                                    bool& fenced) const;

    /// The cell of a position: 4096 map units square.
    static uint64_t cellOf(int32_t lat, int32_t lon);
    /// The entries of a cell: each segment with a point in it, as its line and its first point's
    /// place in linePoints.
    const std::vector<std::pair<uint32_t, uint32_t>>* cell(uint64_t key) const;

  private:
    void addPlaced(const TileRoads& roads, const PlacedTile& tile, bool linesTaken, bool logged);
    /// Places the tile's turn restrictions on the lines its arcs made; `graphNode` is the
    /// graph's node of each NOD node.
    void addRestrictions(const NodNetwork& network, std::span<const uint32_t> graphNode,
                         uint32_t tileNumber);
    void enterCells(uint32_t line);
    /// Makes a line of the points given, with their distances; gives its number.
    uint32_t addLine(std::span<const MapPoint> points, bool reversed);
    /// A new line of `count` points of the shared list from `first`, `metres` long.
    uint32_t lineOfPoints(size_t first, size_t count, float metres);

    /// Room for `more` nodes in the position index.
    void reserveIndex(size_t more);
    /// Open addressing over node numbers: a slot holds a node's number + 1 (0 when empty) and
    /// its key is the node's own position, so a slot costs four bytes.
    std::vector<uint32_t> nodeSlots_;
    std::unordered_map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> cells_;
    /// The cell a line was last entered in, and its list; a copy of the graph starts without.
    struct LastCell {
        uint64_t key = 0;
        std::vector<std::pair<uint32_t, uint32_t>>* list = nullptr;
        LastCell() = default;
        LastCell(const LastCell&) {}
        LastCell& operator=(const LastCell&) {
            list = nullptr;
            return *this;
        }
    };
    LastCell lastCell_;
    /// The tiles each routable boundary node was flagged in, kept for the tiles added later.
    std::unordered_map<uint32_t, std::vector<uint32_t>> borderTiles_;
};

}  // namespace pathwright::roads
