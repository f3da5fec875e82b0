// SPDX-License-Identifier: GPL-3.0-or-later
// Each NOD edge of a tile placed on its road's points, and the stretches of road they travel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "route/graph_parts.h"
#include "route/routing_graph.h"
#include "tile/sorted_polylines.h"

namespace pathwright::roads {
namespace graph_parts {

LineClass classOf(const TileRoads& tile, uint32_t road) {
    LineClass c;
    if (const RoadClass* found = tile.network->classes.find(road);
        found != nullptr && found->carriesClass) {
        const RoadClass& rc = *found;
        return {static_cast<uint8_t>(rc.oneWay), static_cast<uint8_t>(rc.secondFlag), rc.speedClass,
                rc.roadClass, rc.access};
    }
    if (auto found = tile.roads.find(road); found != tile.roads.end()) {
        const NetRoad& net = found->second;
        c.oneWay = net.oneWay() ? 1 : 0;
        if (net.hasRoutingData) {
            c.speedClass = (net.nod2Byte >> 1) & 7;
            c.roadClass = (net.nod2Byte >> 4) & 7;
        }
    }
    return c;
}

}  // namespace graph_parts

namespace {

static_assert(sizeof(MapPoint) == 8, "a point is its two coordinates, without padding");

using graph_parts::appendLine;
using graph_parts::classOf;
using graph_parts::Cosines;
using graph_parts::kAllBits;
using graph_parts::LineClass;
using graph_parts::positionKey;

// The nearest point by the larger axis difference; the first such point wins ties.
size_t nearestPoint(const std::vector<MapPoint>& points, MapPoint at, int64_t& mismatch) {
    size_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < points.size(); ++i) {
        const int64_t d = std::max(std::llabs(int64_t{points[i].lat} - at.lat),
                                   std::llabs(int64_t{points[i].lon} - at.lon));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    mismatch = bestDistance;
    return best;
}

// The best pair of the two nodes' candidate indices: the wanted direction first, then the
// smaller gap; ties keep the pair met first.
ArcPlace bestPair(std::span<const uint32_t> as, std::span<const uint32_t> bs, bool forward,
                  int64_t mismatch) {
    ArcPlace best;
    bool any = false, bestWanted = false;
    size_t bestGap = 0;
    for (size_t i : as)
        for (size_t j : bs) {
            const bool wanted = forward ? i < j : i > j;
            const size_t gap = i > j ? i - j : j - i;
            if (!any || (wanted && !bestWanted) || (wanted == bestWanted && gap < bestGap)) {
                best = ArcPlace{i, j, mismatch};
                any = true;
                bestWanted = wanted;
                bestGap = gap;
            }
        }
    return best;
}

// The indices of a road's points found for a node, kept from edge to edge. The placing loops add
// to it for every edge, so adding is inlined here rather than left to how the unit's other calls
// weigh on the compiler's choice for std::vector.
class IndexList {
  public:
    [[gnu::always_inline]] void clear() { size_ = 0; }
    [[gnu::always_inline]] void push_back(uint32_t index) {
        if (size_ == items_.size()) [[unlikely]]
            grow();
        items_[size_++] = index;
    }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    uint32_t front() const { return items_[0]; }
    operator std::span<const uint32_t>() const { return {items_.data(), size_}; }

  private:
    [[gnu::noinline]] void grow() { items_.resize(std::max<size_t>(8, items_.size() * 2)); }
    std::vector<uint32_t> items_;
    size_t size_ = 0;
};

// A road's points by position, so the points equal to a node are found without a scan: a table
// of their indices open-addressed by position, two thirds full at most, filled in one pass where
// sorting them cost a comparison sort a road. A short road is scanned whole instead: indexing it
// cost more than all its scans.
struct PointIndex {
    static constexpr size_t kScanned = 24;  // at most this many points go unindexed
    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> slots;  // point indices; along a probe, those of one position ascend
    bool distinct = true;         // no two points at one position
    bool scanned = false;         // short: every look is a scan of all the points

    PointIndex() = default;
    explicit PointIndex(const std::vector<MapPoint>& points) {
        if (points.size() <= kScanned) {
            scanned = true;
            return;
        }
        slots.assign(points.size() + points.size() / 2 + 1, kEmpty);
        // Added in ascending order and never taken out, so a later point of a position lies
        // further along its probe than every earlier one.
        for (size_t i = 0; i < points.size(); ++i) {
            size_t at = slotOf(points[i]);
            while (slots[at] != kEmpty) {
                if (points[slots[at]] == points[i]) distinct = false;
                if (++at == slots.size()) at = 0;
            }
            slots[at] = static_cast<uint32_t>(i);
        }
    }

    size_t slotOf(MapPoint p) const {
        const uint64_t mixed = positionKey(p.lat, p.lon) * 0x9E3779B97F4A7C15u;
        return static_cast<size_t>(((mixed >> 32) * slots.size()) >> 32);
    }

    // The indices of the points at `at`, ascending, or else the nearest point's with its
    // mismatch. A road's edges mostly come one after another along it, so the points around
    // `hint` (the last index found) are looked at first; where the road never comes back to a
    // position, a point found there is the only one. `hint` becomes the first index given.
    void candidates(const std::vector<MapPoint>& points, MapPoint at, IndexList& out,
                    int64_t& mismatch, uint32_t& hint) const {
        out.clear();
        mismatch = 0;
        if (scanned) {
            // The same indices the indexed search gives: every point at `at`, ascending, or
            // else the nearest.
            for (size_t i = 0; i < points.size(); ++i)
                if (points[i] == at) out.push_back(static_cast<uint32_t>(i));
            if (out.empty())
                out.push_back(static_cast<uint32_t>(nearestPoint(points, at, mismatch)));
            hint = out.front();
            return;
        }
        if (distinct) {
            // Out from the hint, four points each way: the one point there can be at `at` is
            // mostly the hint's own or a neighbour.
            auto matches = [&](size_t i) {
                if (i >= points.size() || points[i] != at) return false;
                out.push_back(static_cast<uint32_t>(i));
                hint = static_cast<uint32_t>(i);
                return true;
            };
            if (matches(hint)) return;
            for (size_t d = 1; d <= 4; ++d)
                if (matches(size_t{hint} + d) || (hint >= d && matches(hint - d))) return;
        }
        search(points, at, out, mismatch);
        hint = out.front();
    }

    void search(const std::vector<MapPoint>& points, MapPoint at, IndexList& out,
                int64_t& mismatch) const {
        for (size_t k = slotOf(at); slots[k] != kEmpty;) {
            if (points[slots[k]] == at) out.push_back(slots[k]);
            if (++k == slots.size()) k = 0;
        }
        mismatch = 0;
        if (out.empty()) out.push_back(static_cast<uint32_t>(nearestPoint(points, at, mismatch)));
    }
};

std::optional<ArcPlace> placeArc(const std::vector<MapPoint>& points, const PointIndex& index,
                                 MapPoint a, MapPoint b, bool forward, IndexList& scratchA,
                                 IndexList& scratchB, uint32_t& hint, uint32_t& fromHint) {
    if (points.empty()) return std::nullopt;
    int64_t mismatchA = 0, mismatchB = 0;
    if (index.scanned) {
        // A short road is scanned once for both ends: the indices each end's own scan gives.
        scratchA.clear();
        scratchB.clear();
        // A point's two coordinates compared at once, as the eight bytes they are.
        auto bytesOf = [](const MapPoint& p) {
            uint64_t v;
            std::memcpy(&v, &p, sizeof v);
            return v;
        };
        const uint64_t atA = bytesOf(a), atB = bytesOf(b);
        for (size_t i = 0; i < points.size(); ++i) {
            const uint64_t here = bytesOf(points[i]);
            if (here == atA) scratchA.push_back(static_cast<uint32_t>(i));
            if (here == atB) scratchB.push_back(static_cast<uint32_t>(i));
        }
        if (scratchA.empty())
            scratchA.push_back(static_cast<uint32_t>(nearestPoint(points, a, mismatchA)));
        if (scratchB.empty())
            scratchB.push_back(static_cast<uint32_t>(nearestPoint(points, b, mismatchB)));
        hint = scratchB.front();
    } else {
        // A node's edges along one road come one after another, and each starts where the last
        // one started: where the road never comes back to a position, that point is the only one.
        if (index.distinct && fromHint < points.size() && points[fromHint] == a) {
            scratchA.clear();
            scratchA.push_back(fromHint);
            hint = fromHint;
        } else {
            index.candidates(points, a, scratchA, mismatchA, hint);
            fromHint = hint;
        }
        // The edge's other end lies next to this one on the road, mostly.
        index.candidates(points, b, scratchB, mismatchB, hint);
    }
    // Mostly each node lies at one point of the road, and that pair is the best.
    if (scratchA.size() == 1 && scratchB.size() == 1)
        return ArcPlace{scratchA.front(), scratchB.front(), std::max(mismatchA, mismatchB)};
    return bestPair(scratchA, scratchB, forward, std::max(mismatchA, mismatchB));
}

}  // namespace

std::optional<ArcPlace> locateArc(const std::vector<MapPoint>& points, MapPoint a, MapPoint b,
                                  bool forward) {
    if (points.empty()) return std::nullopt;
    IndexList as, bs;
    uint32_t hint = 0, fromHint = 0;
    return placeArc(points, PointIndex(points), a, b, forward, as, bs, hint, fromHint);
}

namespace {

// Each road's place in a list, in the order the roads are added, from a table open-addressed by
// its number and kept at most half full: no allocation a road.
class RoadSlots {
  public:
    explicit RoadSlots(size_t expected) {
        size_t n = 16;
        while (n < expected * 2) n *= 2;
        table_.assign(n, kAllBits);
    }
    /// The road's slot, and whether the road is new.
    std::pair<uint32_t, bool> add(uint32_t road) {
        if ((numbers_.size() + 1) * 2 > table_.size()) grow();
        const size_t at = probe(road);
        if (table_[at] != kAllBits) return {table_[at], false};
        table_[at] = static_cast<uint32_t>(numbers_.size());
        numbers_.push_back(road);
        return {table_[at], true};
    }
    /// The road's slot; all bits set when it was never added.
    uint32_t find(uint32_t road) const { return table_[probe(road)]; }

  private:
    size_t probe(uint32_t road) const {
        const size_t mask = table_.size() - 1;
        size_t at = (road * 0x9E3779B1u >> 7) & mask;
        while (table_[at] != kAllBits && numbers_[table_[at]] != road) at = (at + 1) & mask;
        return at;
    }
    void grow() {
        table_.assign(table_.size() * 2, kAllBits);
        for (size_t k = 0; k < numbers_.size(); ++k)
            table_[probe(numbers_[k])] = static_cast<uint32_t>(k);
    }
    std::vector<uint32_t> table_;
    std::vector<uint32_t> numbers_;
};

// The box around a line's points, grown to take them in.
void takeIn(const Polyline& line, Bounds& box) {
    for (const MapPoint& p : line.points) {
        box.north = std::max(box.north, p.lat);
        box.south = std::min(box.south, p.lat);
        box.east = std::max(box.east, p.lon);
        box.west = std::min(box.west, p.lon);
    }
}

// Places the edges of `roads` into `out`. Given the tile as `owned` too, it takes the
// polylines' points as it goes; else it copies what it needs and leaves the tile as it is. With
// `near`, only the roads with a point within it, and those drawn nowhere, are placed: the
// others' edges are left out.
void placeRoads(const TileRoads& roads, TileRoads* owned, const Bounds* near, PlacedTile& out,
                TileRoads* reading = nullptr) {
    const bool own = owned != nullptr;
    if (!roads.network) return;
    const NodNetwork& network = *roads.network;

    const SortedPolylines polylines(roads.polylines);

    // Per road of this tile: its points' index by position and the stretches already met. A
    // stretch is found from its lower point index: stretchAt[low] starts a chain of (high,
    // stretch, next) entries.
    struct Met {
        uint32_t high, stretch, next;
        bool shortcut;
    };
    constexpr uint32_t kNoStretch = kAllBits;
    struct RoadWork {
        uint32_t shape = 0;
        PointIndex index;
        LineClass lineClass;
        uint32_t stretchBase = kNoStretch;  ///< where its points' stretchAt begin, once placed
        uint32_t hint = 0;      ///< where on its points the last edge of the road was found
        uint32_t fromHint = 0;  ///< and where that edge started
        bool wanted = true;
    };
    // Every road's stretchAt, and every chain's entries, in one list each rather than a few
    // allocations a road.
    std::vector<uint32_t> stretchAt;
    std::vector<Met> met;
    std::vector<RoadWork> work;
    work.reserve(roads.roads.size());
    RoadSlots slots(roads.roads.size());
    // Every road an edge names gets its shape before any edge is placed, in the order the edges
    // name them; a polyline goes once the last road it draws has its shape, and the polylines,
    // NET records and classes go before the edges are placed.
    {
        std::vector<std::pair<uint32_t, uint32_t>> named;  // (road, slot)
        for (bool shortcuts : {false, true}) {
            // A node's edges mostly follow one road, which is in the table already.
            uint32_t lastNamed = 0;
            bool anyNamed = false;
            for (const NodEdge& edge : network.edges) {
                if (edge.shortcut != shortcuts || edge.from >= network.nodes.size() ||
                    edge.to >= network.nodes.size())
                    continue;
                if (anyNamed && edge.road == lastNamed) continue;
                lastNamed = edge.road;
                anyNamed = true;
                const auto [slot, made] = slots.add(edge.road);
                if (!made) continue;
                work.emplace_back();
                RoadWork* at = &work.back();
                // Near a box the graph asks every road's class, left out or not.
                if (near != nullptr) {
                    at->lineClass = classOf(roads, edge.road);
                    out.named.push_back({at->lineClass.access, at->lineClass.oneWay});
                }
                if (near != nullptr)
                    if (auto net = roads.roads.find(edge.road); net != roads.roads.end()) {
                        // The road's points, and the segments between them, lie within the box
                        // around all its polylines.
                        // A line not read yet takes in the box its points lie in at most; a
                        // road that may be wanted has its lines read, and is looked at again.
                        auto wanted = [&](bool& unread) {
                            Bounds drawn{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
                            for (const auto& segment : net->second.segments)
                                if (const Polyline* found = polylines.find(segment)) {
                                    if (!found->unread) {
                                        takeIn(*found, drawn);
                                        continue;
                                    }
                                    unread = true;
                                    const size_t k =
                                        static_cast<size_t>(found - roads.polylines.data());
                                    const Bounds& box = unreadLine(roads, k)->box;
                                    drawn = {std::max(drawn.north, box.north),
                                             std::max(drawn.east, box.east),
                                             std::min(drawn.south, box.south),
                                             std::min(drawn.west, box.west)};
                                }
                            const bool nowhere = drawn.north < drawn.south;
                            return nowhere ||
                                   !(drawn.east < near->west || drawn.west > near->east ||
                                     drawn.north < near->south || drawn.south > near->north);
                        };
                        bool unread = false;
                        at->wanted = wanted(unread);
                        if (at->wanted && unread) {
                            expect(reading != nullptr, "a road placed with lines unread");
                            for (const auto& segment : net->second.segments)
                                if (const Polyline* found = polylines.find(segment))
                                    readUnread(*reading,
                                               static_cast<size_t>(found - roads.polylines.data()));
                            at->wanted = wanted(unread);
                        }
                    }
                if (at->wanted) named.emplace_back(edge.road, slot);
            }
        }
        std::vector<uint32_t> uses(roads.polylines.size(), 0);
        auto eachPolyline = [&](const NetRoad& road, auto&& visit) {
            for (const auto& segment : road.segments)
                if (const Polyline* found = polylines.find(segment))
                    visit(static_cast<size_t>(found - roads.polylines.data()));
        };
        if (own)
            for (const auto& [number, road] : named)
                if (auto net = roads.roads.find(number); net != roads.roads.end())
                    eachPolyline(net->second, [&](size_t k) { ++uses[k]; });
        auto drop = [&](size_t k) {
            // Assigning {} would keep the room.
            owned->polylines[k].points = std::vector<MapPoint>();
            owned->polylines[k].extraBits = std::vector<bool>();
        };
        if (own)
            for (size_t k = 0; k < uses.size(); ++k)
                if (uses[k] == 0) drop(k);
        out.shapes.reserve(named.size());
        for (const auto& [number, road] : named) {
            std::pair<std::vector<MapPoint>, uint8_t> points;
            if (auto net = roads.roads.find(number); net != roads.roads.end()) {
                // A road drawn by one polyline that no road after it draws takes that
                // polyline's points as its shape, rather than a copy beside them.
                size_t drawn = 0, only = 0;
                if (own)
                    eachPolyline(net->second, [&](size_t k) {
                        ++drawn;
                        only = k;
                    });
                Polyline* taken = drawn == 1 && uses[only] == 1 ? &owned->polylines[only] : nullptr;
                if (taken != nullptr &&
                    std::adjacent_find(taken->points.begin(), taken->points.end()) ==
                        taken->points.end())
                    points = {std::move(taken->points), taken->kind};
                else
                    points = roadPointsOf(
                        net->second, [&](const auto& segment) { return polylines.find(segment); });
                if (own)
                    eachPolyline(net->second, [&](size_t k) {
                        if (--uses[k] == 0) drop(k);
                    });
            }
            RoadWork& made = work[road];
            made.shape = static_cast<uint32_t>(out.shapes.size());
            made.index = PointIndex(points.first);
            if (near == nullptr) made.lineClass = classOf(roads, number);
            out.shapes.push_back({std::move(points.first), points.second});
        }
        if (own) {
            owned->polylines = std::vector<Polyline>();
            owned->roads.clear();
            owned->network->classes = {};
        }
    }
    out.edges.resize(network.edges.size());
    // At most a stretch an edge; room never touched takes no memory, where doubling as they
    // came left the lists it had outgrown behind.
    out.stretches.reserve(network.edges.size());
    met.reserve(network.edges.size());
    {
        size_t shapePoints = 0;
        for (const PlacedTile::Shape& shape : out.shapes) shapePoints += shape.points.size();
        stretchAt.reserve(shapePoints);
    }
    IndexList scratchA, scratchB;
    // Whether the road's own lines run from point low to point high without a gap.
    auto covered = [&](const RoadWork& road, size_t low, size_t high) {
        size_t at = low;
        while (at < high) {
            size_t furthest = at;
            for (uint32_t k = stretchAt[road.stretchBase + at]; k != kNoStretch; k = met[k].next) {
                const Met& s = met[k];
                if (!s.shortcut && s.high <= high && s.high > furthest) furthest = s.high;
            }
            if (furthest == at) return false;
            at = furthest;
        }
        return true;
    };
    uint32_t lastRoad = 0, lastSlot = 0;
    RoadWork* last = nullptr;
    auto place = [&](size_t e) {
        const NodEdge& edge = network.edges[e];
        PlacedTile::Edge& result = out.edges[e];
        // The graph refuses an edge naming a node outside the tile.
        if (edge.from >= network.nodes.size() || edge.to >= network.nodes.size()) return;
        // A node's edges mostly follow one road, so the last road's work is kept at hand (no
        // road is added to the list once the edges are placed).
        if (last == nullptr || lastRoad != edge.road) {
            lastRoad = edge.road;
            lastSlot = slots.find(edge.road);
            last = &work[lastSlot];
        }
        RoadWork& road = *last;
        if (!road.wanted) {
            result.fate = PlacedTile::Fate::leftOut;
            result.stretch = lastSlot;
            return;
        }
        const std::vector<MapPoint>& points = out.shapes[road.shape].points;
        if (points.empty()) {
            result.fate = PlacedTile::Fate::noLine;
            result.stretch = lastSlot;
            return;
        }
        const NodNode& a = network.nodes[edge.from];
        const NodNode& b = network.nodes[edge.to];
        auto at = placeArc(points, road.index, {a.lat, a.lon}, {b.lat, b.lon}, edge.forward,
                           scratchA, scratchB, road.hint, road.fromHint);
        if (!at || at->mismatch > 8) {
            result.fate = PlacedTile::Fate::offRoad;
            result.stretch = lastSlot;
            return;
        }
        const size_t low = std::min(at->a, at->b), high = std::max(at->a, at->b);
        if (road.stretchBase == kNoStretch) {
            road.stretchBase = static_cast<uint32_t>(stretchAt.size());
            stretchAt.resize(stretchAt.size() + points.size(), kNoStretch);
        }
        uint32_t* const stretchAtRoad = stretchAt.data() + road.stretchBase;
        // A shortcut over stretches the road's own arcs already join adds nothing but a line
        // lying over theirs, from which a route could not turn off at the junctions between.
        if (edge.shortcut && covered(road, low, high)) {
            result.fate = PlacedTile::Fate::covered;
            result.stretch = lastSlot;
            return;
        }
        result.fate = PlacedTile::Fate::onStretch;
        uint32_t found = stretchAtRoad[low];
        while (found != kNoStretch && met[found].high != high) found = met[found].next;
        if (found != kNoStretch) {
            result.stretch = met[found].stretch;
            return;
        }
        const LineClass c = road.lineClass;
        // The start node's own point comes first.
        const size_t startIndex = edge.forward ? at->a : at->b;
        result.newStretch = true;
        result.stretch = static_cast<uint32_t>(out.stretches.size());
        out.stretches.push_back({road.shape, static_cast<uint32_t>(low),
                                 static_cast<uint32_t>(high), startIndex == high && low != high,
                                 c.oneWay, c.nodBit, c.speedClass, c.roadClass, c.access});
        met.push_back(
            {static_cast<uint32_t>(high), result.stretch, stretchAtRoad[low], edge.shortcut});
        stretchAtRoad[low] = static_cast<uint32_t>(met.size() - 1);
    };
    // Near a box most edges are of roads left out, told apart here at the cost of a compare:
    // what place would do for them.
    auto leftOut = [&](size_t e) {
        const NodEdge& edge = network.edges[e];
        if (near == nullptr || last == nullptr || lastRoad != edge.road || last->wanted ||
            edge.from >= network.nodes.size() || edge.to >= network.nodes.size())
            return false;
        out.edges[e].fate = PlacedTile::Fate::leftOut;
        out.edges[e].stretch = lastSlot;
        return true;
    };
    // The road's own arcs first, so a shortcut is measured against every line they make.
    for (size_t e = 0; e < network.edges.size(); ++e)
        if (!network.edges[e].shortcut && !leftOut(e)) place(e);
    for (size_t e = 0; e < network.edges.size(); ++e)
        if (network.edges[e].shortcut && !leftOut(e)) place(e);
    work = std::vector<RoadWork>();
    stretchAt = std::vector<uint32_t>();
    met = std::vector<Met>();
    // Each stretch's line is worked out here, off the graph's thread, which only copies it; a
    // shape goes once its last stretch has its line.
    size_t points = 0;
    std::vector<uint32_t> lastStretch(out.shapes.size(), 0);
    for (size_t k = 0; k < out.stretches.size(); ++k) {
        const PlacedTile::Stretch& s = out.stretches[k];
        points += s.high - s.low + 2;
        lastStretch[s.shape] = static_cast<uint32_t>(k);
    }
    out.linePoints.reserve(points);
    Cosines cosines;
    for (size_t k = 0; k < out.stretches.size(); ++k) {
        PlacedTile::Stretch& s = out.stretches[k];
        PlacedTile::Shape& shape = out.shapes[s.shape];
        s.first = static_cast<uint32_t>(out.linePoints.size());
        s.metres =
            appendLine(std::span<const MapPoint>(shape.points).subspan(s.low, s.high - s.low + 1),
                       s.reversed, out.linePoints, &cosines);
        s.count = static_cast<uint32_t>(out.linePoints.size() - s.first);
        s.kind = shape.kind;
        if (lastStretch[s.shape] == k) shape.points = std::vector<MapPoint>();
    }
    out.shapes = std::vector<PlacedTile::Shape>();
}

}  // namespace

PlacedTile placeTile(TileRoads tile) {
    expect(!tile.network || !tile.network->partial, "a tile placed whole with part of its network");
    PlacedTile out;
    readAllUnread(tile);
    out.roads = std::move(tile);
    placeRoads(out.roads, &out.roads, nullptr, out);
    // The graph takes only the network and the lines.
    out.roads.tre = Tre();
    return out;
}

PlacedTile placeTileNear(TileRoads& tile, const Bounds& near) {
    PlacedTile out;
    placeRoads(tile, nullptr, &near, out, &tile);
    return out;
}

bool roadOpen(const TileRoads& tile, uint32_t road) {
    return tile.network && (classOf(tile, road).access & 1) == 0;
}

struct LeftOutJoins::State {
    TileRoads& tile;
    const NodNetwork& network;
    SortedPolylines polylines;
    std::vector<uint32_t> numbers;               // each road's NET1 offset
    std::vector<PlacedTile::NamedRoad> classes;  // and its class
    // Each road's edges, and each NOD node's roads, as runs of one list. The lists are filled
    // whole by their runs, so they are not zeroed first.
    std::vector<uint32_t> edgeStart, nodeStart;
    std::unique_ptr<uint32_t[]> edges, nodeRoads;
    // Scratch of joinsOf, which one caller uses at a time.
    mutable std::vector<uint64_t> ends;
    mutable std::vector<uint8_t> onPoints;
    mutable std::vector<std::array<uint32_t, 2>> pairs;
    mutable std::vector<uint8_t> nodeOn;  // by NOD node, 0 between calls

    State(TileRoads& t, std::span<const uint32_t> leftOut, std::span<const uint32_t> roadKeys,
          std::span<const PlacedTile::NamedRoad> named)
        : tile(t), network(*t.network), polylines(t.polylines) {
        const size_t roadsNamed = named.size();
        expect(roadKeys.size() == leftOut.size(), "a left-out edge without its road");
        // Each road numbered here in the order its first edge comes, from the number placing
        // gave it; its edges, and each node's, counted on the way.
        std::vector<uint32_t> numberOfKey(roadsNamed, kAllBits);
        std::unique_ptr<uint32_t[]> roadOf(new uint32_t[leftOut.size()]);
        edgeStart.assign(1, 0);
        nodeStart.assign(network.nodes.size() + 1, 0);
        nodeOn.assign(network.nodes.size(), 0);
        for (size_t k = 0; k < leftOut.size(); ++k) {
            const uint32_t key = roadKeys[k];
            expect(key < roadsNamed, "a left-out edge's road beyond those named");
            const NodEdge& edge = network.edges[leftOut[k]];
            uint32_t& number = numberOfKey[key];
            if (number == kAllBits) {
                number = static_cast<uint32_t>(numbers.size());
                numbers.push_back(edge.road);
                classes.push_back(named[key]);
                edgeStart.push_back(0);
            }
            roadOf[k] = number;
            ++edgeStart[number + 1];
            if (edge.shortcut) continue;
            ++nodeStart[edge.from + 1];
            ++nodeStart[edge.to + 1];
        }
        for (size_t r = 1; r < edgeStart.size(); ++r) edgeStart[r] += edgeStart[r - 1];
        for (size_t n = 1; n < nodeStart.size(); ++n) nodeStart[n] += nodeStart[n - 1];
        edges.reset(new uint32_t[leftOut.size()]);
        nodeRoads.reset(new uint32_t[nodeStart.back()]);
        std::vector<uint32_t> edgeFill(edgeStart.begin(), edgeStart.end() - 1);
        std::vector<uint32_t> nodeFill(nodeStart.begin(), nodeStart.end() - 1);
        for (size_t k = 0; k < leftOut.size(); ++k) {
            const uint32_t r = roadOf[k];
            edges[edgeFill[r]++] = leftOut[k];
            const NodEdge& edge = network.edges[leftOut[k]];
            if (edge.shortcut) continue;
            nodeRoads[nodeFill[edge.from]++] = r;
            nodeRoads[nodeFill[edge.to]++] = r;
        }
    }
};

LeftOutJoins::LeftOutJoins(TileRoads& tile, std::span<const uint32_t> leftOut,
                           std::span<const uint32_t> roadOf,
                           std::span<const PlacedTile::NamedRoad> named)
    : state_(tile.network ? std::make_unique<State>(tile, leftOut, roadOf, named) : nullptr) {}
LeftOutJoins::~LeftOutJoins() = default;
LeftOutJoins::LeftOutJoins(LeftOutJoins&&) noexcept = default;
LeftOutJoins& LeftOutJoins::operator=(LeftOutJoins&&) noexcept = default;

size_t LeftOutJoins::roads() const { return state_ ? state_->numbers.size() : 0; }

std::span<const uint32_t> LeftOutJoins::roadsAt(uint32_t node) const {
    if (!state_ || node + 1 >= state_->nodeStart.size()) return {};
    return {state_->nodeRoads.get() + state_->nodeStart[node],
            state_->nodeStart[node + 1] - state_->nodeStart[node]};
}

std::span<const uint32_t> LeftOutJoins::edgesOf(size_t road) const {
    if (!state_ || road >= state_->numbers.size()) return {};
    const State& s = *state_;
    return {s.edges.get() + s.edgeStart[road], s.edgeStart[road + 1] - s.edgeStart[road]};
}

void LeftOutJoins::joinsOf(size_t road, std::vector<std::pair<uint32_t, uint32_t>>& out) const {
    if (!state_ || road >= state_->numbers.size()) return;
    const State& s = *state_;
    const NodNetwork& network = s.network;
    const std::span<const uint32_t> edges = edgesOf(road);
    // The nodes at the ends of the road's own edges by position, and whether each lies on its
    // points: the whole tile's graph surely joins them, both ways or, on a one-way road, where
    // each node lies at one point, so that an edge and its reverse travel one stretch, whose
    // line one of them enters at its start.
    std::vector<uint64_t>& ends = s.ends;
    ends.clear();
    for (uint32_t e : edges) {
        const NodEdge& edge = network.edges[e];
        if (edge.shortcut) continue;
        for (uint32_t n : {edge.from, edge.to})
            ends.push_back(positionKey(network.nodes[n].lat, network.nodes[n].lon));
    }
    if (ends.empty()) return;
    const uint32_t number = s.numbers[road];
    const PlacedTile::NamedRoad c = s.classes[road];
    if ((c.access & 1) != 0) return;
    auto net = s.tile.roads.find(number);
    if (net == s.tile.roads.end()) return;
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    const bool oneWay = c.oneWay != 0;
    std::vector<uint8_t>& onPoints = s.onPoints;
    onPoints.assign(ends.size(), 0);
    constexpr size_t kShortRun = 8;
    // A bit of 64 for each end, by its key: most of a road's points lie at no end, which a
    // missing bit tells without a search.
    auto bitOf = [](uint64_t key) { return uint64_t{1} << ((key * 0x9E3779B97F4A7C15u) >> 58); };
    uint64_t endBits = 0;
    for (uint64_t key : ends) endBits |= bitOf(key);
    MapPoint before{};
    bool any = false;
    // Each line is read, where it was left unread, as its points are come to.
    for (const auto& segment : net->second.segments)
        if (const Polyline* found = s.polylines.find(segment)) {
            if (found->unread)
                readUnread(s.tile, static_cast<size_t>(found - s.tile.polylines.data()));
            for (const MapPoint& p : found->points) {
                // The road's points repeat none where a polyline meets the next.
                if (any && p == before) continue;
                before = p;
                any = true;
                // A long road has many nodes: its sorted run is searched rather than read.
                const uint64_t key = positionKey(p.lat, p.lon);
                if ((endBits & bitOf(key)) == 0) continue;
                size_t k = 0;
                if (ends.size() > kShortRun) {
                    k = static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), key) -
                                            ends.begin());
                } else {
                    while (k < ends.size() && ends[k] != key) ++k;
                }
                if (k < ends.size() && ends[k] == key && onPoints[k] < 2) ++onPoints[k];
            }
        }
    for (uint8_t& on : onPoints) on = on != 0 && (!oneWay || on == 1);
    // A node is looked up once, however many of the road's edges it ends: 1 off, 2 on.
    std::vector<uint8_t>& nodeOn = s.nodeOn;
    auto onItsPoints = [&](uint32_t n) {
        uint8_t& known = nodeOn[n];
        if (known == 0) {
            const uint64_t key = positionKey(network.nodes[n].lat, network.nodes[n].lon);
            const auto at = std::lower_bound(ends.begin(), ends.end(), key);
            known =
                at != ends.end() && *at == key && onPoints[static_cast<size_t>(at - ends.begin())]
                    ? 2
                    : 1;
        }
        return known == 2;
    };
    // One-way, by (from, to): the edges with both nodes on its points.
    std::vector<std::array<uint32_t, 2>>& pairs = s.pairs;
    pairs.clear();
    if (oneWay) {
        for (uint32_t e : edges) {
            const NodEdge& edge = network.edges[e];
            if (!edge.shortcut && onItsPoints(edge.from) && onItsPoints(edge.to))
                pairs.push_back({edge.from, edge.to});
        }
        std::sort(pairs.begin(), pairs.end());
    }
    for (uint32_t e : edges) {
        const NodEdge& edge = network.edges[e];
        if (!edge.shortcut && onItsPoints(edge.from) && onItsPoints(edge.to) &&
            (!oneWay || std::binary_search(pairs.begin(), pairs.end(),
                                           std::array<uint32_t, 2>{edge.to, edge.from})))
            out.emplace_back(edge.from, edge.to);
    }
    for (uint32_t e : edges) nodeOn[network.edges[e].from] = nodeOn[network.edges[e].to] = 0;
}

}  // namespace pathwright::roads
