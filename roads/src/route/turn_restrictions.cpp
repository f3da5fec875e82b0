// SPDX-License-Identifier: GPL-3.0-or-later
// A tile's turn restrictions placed on the lines of the graph their steps travel.
#include <optional>
#include <vector>

#include "route/routing_graph.h"

namespace pathwright::roads {

void RoutingGraph::addRestrictions(const NodNetwork& network, std::span<const uint32_t> graphNode,
                                   uint32_t tileNumber) {
    auto nodeOf = [&](uint32_t index) {
        expect(index < graphNode.size(), "a NOD edge or restriction names a node outside its tile");
        return graphNode[index];
    };
    for (const NodRestriction& restriction : network.restrictions) {
        const size_t k = restriction.roads.size();
        if (restriction.nodes.size() < 3 || restriction.nodes.size() != k + 1) continue;
        std::vector<uint32_t> stepLines;
        bool placed = true;
        for (size_t m = 0; m < k && placed; ++m) {
            const uint32_t here = nodeOf(restriction.nodes[m]);
            const uint32_t next = nodeOf(restriction.nodes[m + 1]);
            // Of two lines of the road between the nodes, the first in order, as the arcs of a
            // node come in the order its tile was walked.
            std::optional<uint32_t> found;
            for (const GraphArc& arc : arcs[here])
                if (arc.to == next && lines[arc.line].road == restriction.roads[m] &&
                    lines[arc.line].tile == tileNumber &&
                    (!found || lineOrder(arc.line) < lineOrder(*found)))
                    found = arc.line;
            if (!found) {
                if (m + 1 == k) ++restrictionsUnplaced;
                placed = false;
                break;
            }
            stepLines.push_back(*found);
        }
        if (!placed) continue;
        const TurnKey key{nodeOf(restriction.nodes[k - 1]), stepLines[k - 2], stepLines[k - 1]};
        if (k == 2) {
            turnBans[key] = {restriction.exceptions.flags, restriction.exceptions.vehicles};
        } else {
            ChainBan ban;
            for (size_t m = k - 2; m-- > 0;) ban.earlier.push_back(stepLines[m]);
            ban.flags = restriction.exceptions.flags;
            ban.vehicles = restriction.exceptions.vehicles;
            chainBans[key].push_back(std::move(ban));
        }
    }
}

}  // namespace pathwright::roads
