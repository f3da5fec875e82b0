// SPDX-License-Identifier: GPL-3.0-or-later
// The joins between the boundary nodes of neighbouring tiles.
#include <algorithm>
#include <cstdint>

#include "route/graph_parts.h"
#include "route/routing_graph.h"

namespace pathwright::roads {

using graph_parts::kAllBits;

uint32_t RoutingGraph::joinBoundaries(int radius) {
    std::vector<BoundaryNode> pending;
    pending.swap(boundary);
    if (radius < 0) return 0;
    // A boundary node is there to meet its twin in the neighbouring tile, not any road that
    // passes near it: a street ending at a tile's edge lies a metre from a tunnel below it in
    // the same tile, and joining them made a link the roads lack.
    for (const BoundaryNode& b : pending) {
        if (!b.routable) continue;
        std::vector<uint32_t>& tiles = borderTiles_[b.node];
        if (std::find(tiles.begin(), tiles.end(), b.tile) == tiles.end()) tiles.push_back(b.tile);
    }
    uint32_t joins = 0;
    for (const BoundaryNode& b : pending) {
        if (!b.routable) continue;
        const MapPoint at = positions[b.node];
        for (int di = -radius; di <= radius; ++di)
            for (int dj = -radius; dj <= radius; ++dj) {
                if (di == 0 && dj == 0) continue;
                const int64_t lat = int64_t{at.lat} + di, lon = int64_t{at.lon} + dj;
                if (lat < INT32_MIN || lat > INT32_MAX || lon < INT32_MIN || lon > INT32_MAX)
                    continue;
                auto other = nodeAt(static_cast<int32_t>(lat), static_cast<int32_t>(lon));
                if (!other) continue;
                const auto twin = borderTiles_.find(*other);
                if (twin == borderTiles_.end() ||
                    std::all_of(twin->second.begin(), twin->second.end(),
                                [&](uint32_t tile) { return tile == b.tile; }))
                    continue;
                const auto& out = arcs[b.node];
                if (std::any_of(out.begin(), out.end(),
                                [&](const GraphArc& arc) { return arc.to == *other; }))
                    continue;
                const MapPoint ends[] = {at, positions[*other]};
                const uint32_t number = addLine(ends, false);
                RoadLine& line = lines[number];
                line.start = b.node;
                line.end = *other;
                line.road = kAllBits;
                line.tile = kAllBits;
                line.speedClass = 7;
                line.roadClass = 4;
                arcs.push_back(b.node, {*other, number, true});
                arcs.push_back(*other, {b.node, number, false});
                ++joins;
            }
    }
    return joins;
}

}  // namespace pathwright::roads
