// SPDX-License-Identifier: GPL-3.0-or-later
// The joins between the boundary nodes of neighbouring tiles.
#include <algorithm>
#include <cstdint>

#include "route/graph_parts.h"
#include "route/routing_graph.h"

namespace pathwright::roads {

using graph_parts::kAllBits;

uint32_t RoutingGraph::joinBoundaries(int radius) {
    std::vector<uint32_t> pending;
    pending.swap(boundary);
    if (radius < 0) return 0;
    uint32_t joins = 0;
    for (uint32_t b : pending) {
        const MapPoint at = positions[b];
        for (int di = -radius; di <= radius; ++di)
            for (int dj = -radius; dj <= radius; ++dj) {
                if (di == 0 && dj == 0) continue;
                const int64_t lat = int64_t{at.lat} + di, lon = int64_t{at.lon} + dj;
                if (lat < INT32_MIN || lat > INT32_MAX || lon < INT32_MIN || lon > INT32_MAX)
                    continue;
                auto other = nodeAt(static_cast<int32_t>(lat), static_cast<int32_t>(lon));
                if (!other) continue;
                const auto& out = arcs[b];
                if (std::any_of(out.begin(), out.end(),
                                [&](const GraphArc& arc) { return arc.to == *other; }))
                    continue;
                const MapPoint ends[] = {at, positions[*other]};
                const uint32_t number = addLine(ends, false);
                RoadLine& line = lines[number];
                line.start = b;
                line.end = *other;
                line.road = kAllBits;
                line.tile = kAllBits;
                line.speedClass = 7;
                line.roadClass = 4;
                arcs.push_back(b, {*other, number, true});
                arcs.push_back(*other, {b, number, false});
                ++joins;
            }
    }
    return joins;
}

}  // namespace pathwright::roads
