#include "route/near_route.h"

#include <algorithm>
#include <cmath>

namespace pathwright::roads {
namespace {

constexpr uint32_t kSnappedPartSize = 1000;
// How far from a boundary node the graph of the whole map joins other nodes, in map units.
constexpr int kBoundaryJoin = 3;

// Parts of nodes joined one pair at a time: a union by size, with paths halved.
class Parts {
  public:
    explicit Parts(size_t n) : parent_(n), size_(n, 1) {
        for (size_t k = 0; k < n; ++k) parent_[k] = static_cast<uint32_t>(k);
    }
    uint32_t root(uint32_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void join(uint32_t a, uint32_t b) {
        a = root(a);
        b = root(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }
    std::vector<uint32_t> sizes() {
        std::vector<uint32_t> out(parent_.size());
        for (size_t k = 0; k < out.size(); ++k) out[k] = size_[root(static_cast<uint32_t>(k))];
        return out;
    }

  private:
    std::vector<uint32_t> parent_, size_;
};

}  // namespace

std::optional<NearGraph> nearGraph(const TileRoads& tile, const Bounds& box) {
    if (!tile.network) return std::nullopt;
    const NodNetwork& network = *tile.network;
    NearGraph near;
    near.box = box;
    PlacedTile placed = placeTileNear(tile, box);
    std::vector<bool> fencedNode(network.nodes.size(), false);
    std::vector<std::pair<uint32_t, uint32_t>> joined;  // left-out edges that surely join
    for (size_t e = 0; e < network.edges.size(); ++e) {
        const NodEdge& edge = network.edges[e];
        if (placed.edges[e].fate != PlacedTile::Fate::leftOut) continue;
        if (edge.from < fencedNode.size()) fencedNode[edge.from] = true;
        if (edge.to < fencedNode.size()) fencedNode[edge.to] = true;
        if (placed.edges[e].joins) joined.emplace_back(edge.from, edge.to);
    }
    // A restriction whose roads are not all here may be placed otherwise: its nodes are fenced,
    // so no search goes on from its via node.
    for (const NodRestriction& restriction : network.restrictions)
        if (std::any_of(restriction.nodes.begin(), restriction.nodes.end(),
                        [&](uint32_t n) { return n < fencedNode.size() && fencedNode[n]; }))
            for (uint32_t n : restriction.nodes)
                if (n < fencedNode.size()) fencedNode[n] = true;
    RoutingGraph& graph = near.graph;
    graph.addTileNear(tile, std::move(placed));
    const size_t count = graph.positions.size();
    near.fence.assign(count, false);
    // The graph's node of each NOD node: addTileNear made one for every node.
    std::vector<uint32_t> numberOf(network.nodes.size());
    for (size_t n = 0; n < network.nodes.size(); ++n) {
        const NodNode& node = network.nodes[n];
        numberOf[n] = graph.nodeAt(node.lat, node.lon).value();
    }
    Parts least(count), most(count);
    for (size_t from = 0; from < count; ++from)
        for (const GraphArc& arc : graph.arcs[from])
            if (graph.lines[arc.line].open()) least.join(static_cast<uint32_t>(from), arc.to);
    for (const auto& [a, b] : joined) least.join(numberOf[a], numberOf[b]);
    for (const NodEdge& edge : network.edges)
        if (edge.from < numberOf.size() && edge.to < numberOf.size())
            most.join(numberOf[edge.from], numberOf[edge.to]);
    for (size_t n = 0; n < network.nodes.size(); ++n) {
        const NodNode& node = network.nodes[n];
        if (fencedNode[n]) near.fence[numberOf[n]] = true;
        if (!node.boundary) continue;
        for (int di = -kBoundaryJoin; di <= kBoundaryJoin; ++di)
            for (int dj = -kBoundaryJoin; dj <= kBoundaryJoin; ++dj) {
                const int64_t lat = int64_t{node.lat} + di, lon = int64_t{node.lon} + dj;
                if (lat < INT32_MIN || lat > INT32_MAX || lon < INT32_MIN || lon > INT32_MAX)
                    continue;
                if (auto other =
                        graph.nodeAt(static_cast<int32_t>(lat), static_cast<int32_t>(lon))) {
                    near.fence[*other] = true;
                    most.join(numberOf[n], *other);
                }
            }
    }
    graph.boundary.clear();
    // The whole graph snaps onto parts of 1000 nodes, or onto its largest when none is that
    // large; its largest lies between the two bounds' largest.
    const std::vector<uint32_t> low = least.sizes(), high = most.sizes();
    const uint32_t lowest =
        std::min(kSnappedPartSize, low.empty() ? 0u : *std::max_element(low.begin(), low.end()));
    const uint32_t highest =
        std::min(kSnappedPartSize, high.empty() ? 0u : *std::max_element(high.begin(), high.end()));
    near.surely.assign(count, 0);
    near.maybe.assign(count, 0);
    for (size_t n = 0; n < count; ++n) {
        if (low[n] >= highest) near.surely[n] = kSnappedPartSize;
        if (high[n] >= lowest) near.maybe[n] = kSnappedPartSize;
    }
    return near;
}

std::optional<NearRoute> routeNear(NearGraph& near, MapPoint start, MapPoint end, CostRule rule) {
    const RoutingGraph& graph = near.graph;
    // Parts that surely snap, so that snapWhere takes those alone.
    if (std::none_of(near.surely.begin(), near.surely.end(), [](uint32_t n) { return n != 0; }))
        return std::nullopt;
    const Bounds& box = near.box;
    auto snapped = [&](MapPoint p) -> std::optional<Snap> {
        if (p.lat > box.north || p.lat < box.south || p.lon > box.east || p.lon < box.west)
            return std::nullopt;
        // Found in the first ring of cells, it is the whole graph's snap there too, which
        // looks no further.
        auto snap = graph.snapWhere(p.lat, p.lon, near.surely, 1);
        if (!snap) return std::nullopt;
        auto wider = graph.snapWhere(p.lat, p.lon, near.maybe, 1);
        if (!wider || wider->line != snap->line || !(wider->position == snap->position) ||
            wider->along != snap->along || wider->offRoad != snap->offRoad)
            return std::nullopt;
        // A road left out lies wholly outside the box, so further off than its edge.
        const double c = std::cos(static_cast<double>(p.lat) * kUnitDegrees * M_PI / 180.0);
        const double units = double{snap->offRoad} / (kUnitDegrees * kMetresPerDegree);
        const double lat = p.lat, lon = p.lon;
        const double inside = std::min(
            {lat - box.south, box.north - lat, c * (lon - box.west), c * (box.east - lon)});
        if (units * 1.01 + 1 >= inside) return std::nullopt;
        return snap;
    };
    auto from = snapped(start);
    if (!from) return std::nullopt;
    auto to = snapped(end);
    if (!to) return std::nullopt;
    bool fenced = false;
    auto found = graph.route(*from, *to, rule, near.scratch, &near.fence, fenced);
    if (!found || fenced) return std::nullopt;
    return NearRoute{std::move(*found), *from, *to};
}

}  // namespace pathwright::roads
