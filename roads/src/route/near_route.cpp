// SPDX-License-Identifier: GPL-3.0-or-later
#include "route/near_route.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "route/graph_parts.h"

namespace pathwright::roads {
namespace {

constexpr uint32_t kSnappedPartSize = 1000;
// How far from a boundary node the graph of the whole map joins other nodes, in map units.
constexpr int kBoundaryJoin = 3;

// Parts of nodes joined one pair at a time: a union by size, with paths halved. Its tables are
// written whole as they are made, so they are not cleared first.
class Parts {
  public:
    explicit Parts(size_t n)
        : count_(n),
          parent_(std::make_unique_for_overwrite<uint32_t[]>(n)),
          size_(std::make_unique_for_overwrite<uint32_t[]>(n)) {
        for (size_t k = 0; k < n; ++k) {
            parent_[k] = static_cast<uint32_t>(k);
            size_[k] = 1;
        }
    }
    uint32_t root(uint32_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void join(uint32_t a, uint32_t b) { joinRoots(root(a), root(b)); }
    /// Joins two parts by their roots; gives the joined part's root.
    uint32_t joinRoots(uint32_t a, uint32_t b) {
        if (a == b) return a;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
        return a;
    }
    uint32_t sizeOfRoot(uint32_t r) const { return size_[r]; }
    uint32_t size(uint32_t x) { return size_[root(x)]; }
    /// The size of each node's part.
    std::unique_ptr<uint32_t[]> sizes() {
        auto out = std::make_unique_for_overwrite<uint32_t[]>(count_);
        for (size_t k = 0; k < count_; ++k) out[k] = size_[root(static_cast<uint32_t>(k))];
        return out;
    }

  private:
    size_t count_;
    std::unique_ptr<uint32_t[]> parent_, size_;
};

// Parts that also list their nodes: each part's nodes in a ring, two rings joined by swapping
// where they go on from one node of each.
class ListedParts : public Parts {
  public:
    explicit ListedParts(size_t n)
        : Parts(n), next_(std::make_unique_for_overwrite<uint32_t[]>(n)) {
        for (size_t k = 0; k < n; ++k) next_[k] = static_cast<uint32_t>(k);
    }
    void join(uint32_t a, uint32_t b) {
        uint32_t ra = root(a);
        joinFrom(a, ra, b);
    }
    /// The same, with the root of a's part known, and kept as the joined part's.
    void joinFrom(uint32_t a, uint32_t& ra, uint32_t b) {
        const uint32_t rb = root(b);
        if (ra == rb) return;
        ra = joinRoots(ra, rb);
        std::swap(next_[a], next_[b]);
    }
    /// Calls visit with every node of x's part.
    template <class Visit>
    void eachOf(uint32_t x, Visit&& visit) const {
        uint32_t n = x;
        do {
            visit(n);
            n = next_[n];
        } while (n != x);
    }

  private:
    std::unique_ptr<uint32_t[]> next_;
};

}  // namespace

std::optional<NearGraph> nearGraph(TileRoads& tile, const Bounds& box) {
    if (!tile.network) return std::nullopt;
    const NodNetwork& network = *tile.network;
    NearGraph near;
    near.box = box;
    PlacedTile placed = placeTileNear(tile, box);
    // A byte a node: the left-out edges, most of a tile's, each mark two.
    std::vector<uint8_t> fencedNode(network.nodes.size(), 0);
    near.leftOut.reserve(network.edges.size());
    near.leftOutRoad.reserve(network.edges.size());
    for (size_t e = 0; e < network.edges.size(); ++e) {
        const NodEdge& edge = network.edges[e];
        if (placed.edges[e].fate != PlacedTile::Fate::leftOut) continue;
        if (edge.from < fencedNode.size()) fencedNode[edge.from] = 1;
        if (edge.to < fencedNode.size()) fencedNode[edge.to] = 1;
        near.leftOut.push_back(static_cast<uint32_t>(e));
        near.leftOutRoad.push_back(placed.edges[e].stretch);
    }
    // A network walked near the box only: the nodes it joins to those it did not walk.
    for (uint32_t n : network.open)
        if (n < fencedNode.size()) fencedNode[n] = 1;
    // A restriction whose roads are not all here may be placed otherwise: its nodes are fenced,
    // so no search goes on from its via node.
    for (const NodRestriction& restriction : network.restrictions)
        if (std::any_of(restriction.nodes.begin(), restriction.nodes.end(),
                        [&](uint32_t n) { return n < fencedNode.size() && fencedNode[n] != 0; }))
            for (uint32_t n : restriction.nodes)
                if (n < fencedNode.size()) fencedNode[n] = 1;
    RoutingGraph& graph = near.graph;
    near.named = std::move(placed.named);
    graph.addTileNear(tile, std::move(placed));
    const size_t count = graph.positions.size();
    near.fence.assign(count, false);
    // The graph's node of each NOD node: addTileNear made one for every node, in their order
    // into the empty graph, so each node is its own unless two lie at one position.
    near.numberOf.resize(network.nodes.size());
    if (count == network.nodes.size()) {
        for (size_t n = 0; n < count; ++n) near.numberOf[n] = static_cast<uint32_t>(n);
    } else {
        for (size_t n = 0; n < network.nodes.size(); ++n) {
            const NodNode& node = network.nodes[n];
            near.numberOf[n] = graph.nodeAt(node.lat, node.lon).value();
        }
    }
    // Only lines open to routing join parts, and a road's lines are as open as the road.
    Parts most(count);
    // Whether each edge's road is open: as its stretch is, or as placing found its road's class
    // (addTileNear took only the lines' points of what placing gave).
    for (size_t e = 0; e < network.edges.size(); ++e) {
        const NodEdge& edge = network.edges[e];
        if (edge.from >= network.nodes.size() || edge.to >= network.nodes.size()) continue;
        const PlacedTile::Edge& place = placed.edges[e];
        const uint8_t access = place.fate == PlacedTile::Fate::onStretch
                                   ? placed.stretches[place.stretch].access
                                   : near.named[place.stretch].access;
        if ((access & 1) == 0) most.join(near.numberOf[edge.from], near.numberOf[edge.to]);
    }
    // Most of the places a join could reach hold no node: a bit by the low bits of each node's
    // position passes over them without a lookup.
    std::vector<bool> held;
    auto bit = [](int64_t lat, int64_t lon) {
        return static_cast<size_t>(((lat & 0xFF) << 8) | (lon & 0xFF));
    };
    for (size_t n = 0; n < network.nodes.size(); ++n) {
        const NodNode& node = network.nodes[n];
        if (fencedNode[n] != 0) near.fence[near.numberOf[n]] = true;
        if (!node.boundary) continue;
        if (held.empty()) {
            held.assign(size_t{1} << 16, false);
            for (const MapPoint& p : graph.positions) held[bit(p.lat, p.lon)] = true;
        }
        for (int di = -kBoundaryJoin; di <= kBoundaryJoin; ++di) {
            const int64_t lat = int64_t{node.lat} + di;
            if (lat < INT32_MIN || lat > INT32_MAX) continue;
            const size_t row = bit(lat, 0);
            for (int dj = -kBoundaryJoin; dj <= kBoundaryJoin; ++dj) {
                const int64_t lon = int64_t{node.lon} + dj;
                if (lon < INT32_MIN || lon > INT32_MAX || !held[row | bit(0, lon)]) continue;
                if (auto other =
                        graph.nodeAt(static_cast<int32_t>(lat), static_cast<int32_t>(lon))) {
                    near.fence[*other] = true;
                    most.join(near.numberOf[n], *other);
                }
            }
        }
    }
    graph.boundary.clear();
    // Each node's root, found once for its part's size and whether that part is bounded.
    const auto rootOf = std::make_unique_for_overwrite<uint32_t[]>(count);
    near.high.resize(count);
    for (size_t n = 0; n < count; ++n) {
        rootOf[n] = most.root(static_cast<uint32_t>(n));
        near.high[n] = most.sizeOfRoot(rootOf[n]);
    }
    // Walked near the box only, a part with a fenced node may go on past what was walked: its
    // size is bounded by nothing known.
    if (network.partial) {
        std::vector<bool> unbounded(count, false);
        for (size_t n = 0; n < count; ++n)
            if (near.fence[n]) unbounded[rootOf[n]] = true;
        for (size_t n = 0; n < count; ++n)
            if (unbounded[rootOf[n]]) near.high[n] = std::numeric_limits<uint32_t>::max();
    }
    return near;
}

namespace {

// The joins of the left-out roads, made once a route asks for them and kept for the bounds it
// asks for after: each road's are read once.
class MadeJoins {
  public:
    bool made() const { return joins_.has_value(); }
    void make(TileRoads& tile, const NearGraph& near) {
        joins_.emplace(tile, near.leftOut, near.leftOutRoad, near.named);
        runs_.assign(joins_->roads(), {graph_parts::kAllBits, 0});
        // A road joins the ends of some of its edges at most, so the pairs never move.
        pairs_.reserve(near.leftOut.size());
    }
    const LeftOutJoins& joins() const { return *joins_; }
    /// The joins of one road; they stay as they are until the next road's are asked for.
    std::span<const std::pair<uint32_t, uint32_t>> of(size_t road) {
        std::pair<uint32_t, uint32_t>& run = runs_[road];
        if (run.first == graph_parts::kAllBits) {
            const size_t before = pairs_.size();
            joins_->joinsOf(road, pairs_);
            run = {static_cast<uint32_t>(before), static_cast<uint32_t>(pairs_.size() - before)};
        }
        return {pairs_.data() + run.first, run.second};
    }

  private:
    std::optional<LeftOutJoins> joins_;
    std::vector<std::pair<uint32_t, uint32_t>> runs_;  ///< by road: its first pair and count
    std::vector<std::pair<uint32_t, uint32_t>> pairs_;
};

// Where the whole tile's graph surely snaps and where it may: its parts are at least those the
// near graph's open lines and the left-out edges that surely join make, and at most those of
// every arc NOD names and every join. It snaps onto parts of 1000 nodes, or onto its largest
// when none is that large; its largest lies between the two bounds' largest.
// Without `leftOut` the parts from below are those of the near graph's open lines alone:
// looser, but sound, and enough where the ends lie on a large part of the near graph, as across
// Andorra. With `grown` nodes, the left-out roads are joined only from those nodes' parts out,
// road by road, until each of those parts is as large as the largest may be or takes in no
// more: most of a tile's roads need not be looked at for the parts a route's ends snap to.
void boundSnaps(NearGraph& near, TileRoads& tile, MadeJoins& made, bool leftOut,
                std::span<const uint32_t> grown = {}) {
    const RoutingGraph& graph = near.graph;
    const size_t count = graph.positions.size();
    ListedParts least(count);
    for (size_t from = 0; from < count; ++from) {
        const auto node = static_cast<uint32_t>(from);
        const std::span<const GraphArc> arcs = graph.arcs[from];
        if (arcs.empty()) continue;
        uint32_t root = least.root(node);
        for (const GraphArc& arc : arcs)
            if (graph.lines[arc.line].open()) least.joinFrom(node, root, arc.to);
    }
    const std::vector<uint32_t>& high = near.high;
    const uint32_t highest =
        std::min(kSnappedPartSize, high.empty() ? 0u : *std::max_element(high.begin(), high.end()));
    bool whole = leftOut && grown.empty();
    // A road's joins are among its edges' ends: where those lie in one part already, the road
    // joins nothing more, now or once parts grow, and its lines need not be read to tell.
    auto nothingFrom = [&](const LeftOutJoins& joins, size_t road) {
        const NodNetwork& network = *tile.network;
        uint32_t part = graph_parts::kAllBits;
        for (uint32_t e : joins.edgesOf(road)) {
            const NodEdge& edge = network.edges[e];
            if (edge.shortcut) continue;
            for (uint32_t n : {edge.from, edge.to}) {
                const uint32_t r = least.root(near.numberOf[n]);
                if (part == graph_parts::kAllBits) part = r;
                if (r != part) return false;
            }
        }
        return true;
    };
    // The joins of the left-out roads are made once for all the bounds one route asks for.
    if (leftOut && !made.made()) made.make(tile, near);
    if (leftOut && !grown.empty()) {
        const LeftOutJoins& joins = made.joins();
        auto joinsNothing = [&](size_t road) { return nothingFrom(joins, road); };
        // The NOD nodes of each graph node, whose left-out roads join its part: mostly each
        // node's own alone, when no two NOD nodes lie at one position.
        const bool ownNodes = near.numberOf.size() == count;
        std::vector<uint32_t> firstOf, nodOf;
        if (!ownNodes) {
            firstOf.assign(count + 1, 0);
            for (uint32_t g : near.numberOf) ++firstOf[g + 1];
            for (size_t g = 1; g < firstOf.size(); ++g) firstOf[g] += firstOf[g - 1];
            nodOf.resize(near.numberOf.size());
            std::vector<uint32_t> fill(firstOf.begin(), firstOf.end() - 1);
            for (size_t n = 0; n < near.numberOf.size(); ++n)
                nodOf[fill[near.numberOf[n]]++] = static_cast<uint32_t>(n);
        }
        std::vector<bool> reached(count, false), looked(joins.roads(), false);
        std::vector<uint32_t> queue;
        auto reach = [&](uint32_t x) {
            least.eachOf(x, [&](uint32_t n) {
                reached[n] = true;
                queue.push_back(n);
            });
        };
        for (uint32_t g : grown)
            if (g < count && !reached[g]) reach(g);
        auto large = [&] {
            return std::all_of(grown.begin(), grown.end(),
                               [&](uint32_t g) { return g >= count || least.size(g) >= highest; });
        };
        for (size_t next = 0; next < queue.size() && !large(); ++next) {
            const uint32_t g = queue[next];
            const uint32_t first = ownNodes ? g : firstOf[g];
            const uint32_t last = ownNodes ? g + 1 : firstOf[g + 1];
            for (uint32_t k = first; k < last; ++k)
                for (uint32_t road : joins.roadsAt(ownNodes ? k : nodOf[k])) {
                    if (looked[road]) continue;
                    looked[road] = true;
                    if (joinsNothing(road)) continue;
                    for (const auto& [a, b] : made.of(road)) {
                        const uint32_t x = near.numberOf[a], y = near.numberOf[b];
                        if (least.root(x) == least.root(y)) continue;
                        if (reached[x] != reached[y]) reach(reached[x] ? y : x);
                        least.join(x, y);
                    }
                }
        }
        // Every road was looked at: the bound is the whole one.
        whole = std::all_of(looked.begin(), looked.end(), [](bool l) { return l; });
    } else if (whole) {
        const LeftOutJoins& joins = made.joins();
        for (size_t road = 0; road < joins.roads(); ++road) {
            if (nothingFrom(joins, road)) continue;
            for (const auto& [a, b] : made.of(road)) least.join(near.numberOf[a], near.numberOf[b]);
        }
    }
    const std::unique_ptr<uint32_t[]> low = least.sizes();
    uint32_t lowest = 0;
    for (size_t n = 0; n < count; ++n) lowest = std::max(lowest, low[n]);
    lowest = std::min(kSnappedPartSize, lowest);
    near.surely.assign(count, 0);
    near.maybe.assign(count, 0);
    for (size_t n = 0; n < count; ++n) {
        if (low[n] >= highest) near.surely[n] = kSnappedPartSize;
        if (high[n] >= lowest) near.maybe[n] = kSnappedPartSize;
    }
    near.bounded = true;
    near.leftOutJoined = whole;
    near.lowest = lowest;
    // Where every open line may snap only when it surely does, the two snaps are one.
    near.snapsAgree = std::all_of(graph.lines.begin(), graph.lines.end(), [&](const RoadLine& l) {
        return !l.open() || l.start >= count || near.surely[l.start] == near.maybe[l.start];
    });
}

bool sameSnap(const Snap& a, const Snap& b) {
    return a.line == b.line && a.position == b.position && a.along == b.along &&
           a.offRoad == b.offRoad;
}

}  // namespace

std::optional<NearRoute> routeNear(NearGraph& near, TileRoads& tile, MapPoint start, MapPoint end,
                                   CostRule rule) {
    const RoutingGraph& graph = near.graph;
    const Bounds& box = near.box;
    MadeJoins joins;
    // Found in the first ring of cells, a snap is the whole graph's there too, which looks no
    // further; a road left out lies wholly outside the box, so further off than its edge.
    auto snapped = [&](MapPoint p, const std::vector<uint32_t>& sizes) -> std::optional<Snap> {
        if (p.lat > box.north || p.lat < box.south || p.lon > box.east || p.lon < box.west)
            return std::nullopt;
        auto snap = graph.snapWhere(p.lat, p.lon, sizes, 1);
        if (!snap) return std::nullopt;
        const double c = std::cos(static_cast<double>(p.lat) * kUnitDegrees * M_PI / 180.0);
        const double units = double{snap->offRoad} / (kUnitDegrees * kMetresPerDegree);
        const double lat = p.lat, lon = p.lon;
        const double inside = std::min(
            {lat - box.south, box.north - lat, c * (lon - box.west), c * (box.east - lon)});
        if (units * 1.01 + 1 >= inside) return std::nullopt;
        return snap;
    };
    // The search first goes from where the ends would snap onto parts that may be large enough,
    // as most routes that go nowhere here stop at the fence, or at a snap too far off, before
    // the parts are bounded from below.
    auto anySurely = [&] {
        return std::any_of(near.surely.begin(), near.surely.end(),
                           [](uint32_t n) { return n != 0; });
    };
    // The parts that may be large enough are those of at least `searchedAt` nodes at most.
    std::optional<Snap> from, to;
    uint32_t searchedAt = 0;
    if (near.bounded) {
        // A route after the first joins the left-out roads once, where the looser bound left
        // the snaps to be checked route by route.
        if (!near.leftOutJoined && (!near.snapsAgree || !anySurely()))
            boundSnaps(near, tile, joins, true);
        if (!anySurely()) return std::nullopt;
        searchedAt = near.lowest;
        from = snapped(start, near.maybe);
        to = from ? snapped(end, near.maybe) : std::nullopt;
    } else {
        searchedAt = std::min(
            kSnappedPartSize,
            near.high.empty() ? 0u : *std::max_element(near.high.begin(), near.high.end()));
        // The snap takes the parts of at least the largest size or 1000 nodes, whichever is
        // less: those of `searchedAt` nodes and more.
        from = snapped(start, near.high);
        to = from ? snapped(end, near.high) : std::nullopt;
    }
    if (!from || !to) return std::nullopt;
    bool fenced = false;
    auto found = graph.route(*from, *to, rule, near.scratch, &near.fence, fenced);
    if (!found || fenced) return std::nullopt;
    // The parts the ends snapped to, which the left-out roads are joined to first.
    const uint32_t ends[] = {graph.lines[from->line].start, graph.lines[to->line].start};
    bool grownFirst = false;
    if (!near.bounded) {
        // The near graph's open lines alone can hardly make a part as large as the largest may
        // be when fewer of its nodes have arcs leaving them: the left-out roads are joined
        // straight away then, as in a town.
        size_t joined = 0;
        for (size_t n = 0; n < graph.positions.size(); ++n)
            if (!graph.arcs[n].empty()) ++joined;
        grownFirst = joined < searchedAt;
        boundSnaps(near, tile, joins, grownFirst, ends);
    }
    // Where the ends snap onto parts surely large enough, and onto those that may be, alike,
    // that is where the whole graph snaps them, and where the search went from.
    auto agreed = [&] {
        if (!anySurely()) return false;
        const bool searchedMaybe = near.lowest == searchedAt;
        if (searchedMaybe && near.snapsAgree) return true;
        for (const auto& [p, searched] : {std::pair{start, *from}, std::pair{end, *to}}) {
            auto surely = snapped(p, near.surely);
            if (!surely || !sameSnap(*surely, searched)) return false;
            if (searchedMaybe) continue;
            auto maybe = snapped(p, near.maybe);
            if (!maybe || !sameSnap(*maybe, searched)) return false;
        }
        return true;
    };
    if (!agreed()) {
        if (near.leftOutJoined) return std::nullopt;
        if (!grownFirst) {
            boundSnaps(near, tile, joins, true, ends);
            if (agreed()) return NearRoute{std::move(*found), *from, *to};
            if (near.leftOutJoined) return std::nullopt;
        }
        boundSnaps(near, tile, joins, true);
        if (!agreed()) return std::nullopt;
    }
    return NearRoute{std::move(*found), *from, *to};
}

}  // namespace pathwright::roads
