// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "route/routing_graph.h"

namespace pathwright::roads {

/// The roads of one tile drawn near a route's ends, as the graph of the whole tile has them:
/// the same lines in the same order, without those of the roads drawn elsewhere. The nodes where
/// that graph could differ are fenced: those with an arc of a road left out, those of a turn
/// restriction with such a node, and those a join of 3 units from a boundary node could reach.
struct NearGraph {
    Bounds box;  ///< every road left out lies outside it
    RoutingGraph graph;
    std::vector<bool> fence;
    std::vector<uint32_t> leftOut;  ///< the NOD edges of the roads left out
    /// The road of each of those edges, numbered as placing met them.
    std::vector<uint32_t> leftOutRoad;
    std::vector<PlacedTile::NamedRoad> named;  ///< the class of each road so numbered
    std::vector<uint32_t> numberOf;            ///< the graph's node of each NOD node
    /// By node, the size of its part in the whole tile's graph at most: the part of every arc
    /// NOD names on an open road and every join.
    std::vector<uint32_t> high;
    /// Once a route needs them (`bounded`), where the whole tile's graph surely snaps (1000) and
    /// where it may (1000 too), by node; 0 elsewhere.
    bool bounded = false;
    /// The parts from below join the left-out roads, not only the near graph's open lines.
    bool leftOutJoined = false;
    /// `maybe` holds the parts of at least this many nodes at most (1000 at most).
    uint32_t lowest = 0;
    /// `surely` and `maybe` agree on the start of every open line, where snaps look.
    bool snapsAgree = false;
    std::vector<uint32_t> surely;
    std::vector<uint32_t> maybe;
    RouteScratch scratch;
};

/// The near graph of a tile's roads within `box`, reading the lines of those roads where the
/// tile left them unread; nothing when the tile has no routing data.
std::optional<NearGraph> nearGraph(TileRoads& tile, const Bounds& box);

/// A route found on a near graph, and its ends' snaps.
struct NearRoute {
    FoundRoute found;
    Snap from;
    Snap to;
};

/// The route the graph of the whole tile gives, when the near graph provably gives the same:
/// both ends snap to the same lines whatever the size of the fenced parts, nearer than any road
/// left out can lie, and the search never goes on from a fenced node. Nothing otherwise.
std::optional<NearRoute> routeNear(NearGraph& near, TileRoads& tile, MapPoint start, MapPoint end,
                                   CostRule rule);

}  // namespace pathwright::roads
