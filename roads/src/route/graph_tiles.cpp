// SPDX-License-Identifier: GPL-3.0-or-later
// A tile's placed NOD network added to the graph: its nodes, its arcs along their lines.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "logging/roads_log.h"
#include "route/graph_parts.h"
#include "route/routing_graph.h"

namespace pathwright::roads {

using graph_parts::kAllBits;
using graph_parts::reserveMore;

void RoutingGraph::addTile(const PlacedTile& prepared) {
    addPlaced(prepared.roads, prepared, false, true);
}

void RoutingGraph::addTile(PlacedTile&& prepared) {
    // The first tile's lines become the graph's own rather than a copy beside them.
    const bool take = linePoints.empty();
    if (take) linePoints.swap(prepared.linePoints);
    addPlaced(prepared.roads, prepared, take, true);
}

void RoutingGraph::addTileNear(const TileRoads& tile, PlacedTile&& placed) {
    const bool take = linePoints.empty();
    if (take) linePoints.swap(placed.linePoints);
    addPlaced(tile, placed, take, false);
}

void RoutingGraph::addPlaced(const TileRoads& tile, const PlacedTile& prepared, bool linesTaken,
                             bool logged) {
    if (!tile.network) return;
    const NodNetwork& network = *tile.network;
    const uint32_t tileNumber = tilesAdded++;
    const uint64_t withoutBefore = arcsWithoutLine, offBefore = arcsOffRoad;

    std::vector<uint32_t> graphNode;
    graphNode.reserve(network.nodes.size());
    const size_t nodesBefore = positions.size();
    reserveIndex(network.nodes.size());
    reserveMore(positions, network.nodes.size());
    arcs.reserveNodes(network.nodes.size());
    // The nodes a line open to routing starts or ends at: only there can a boundary node meet a
    // road of the neighbouring tile.
    std::vector<bool> routable(network.nodes.size(), false);
    for (size_t e = 0; e < network.edges.size(); ++e) {
        const NodEdge& edge = network.edges[e];
        const PlacedTile::Edge& place = prepared.edges[e];
        if (place.fate != PlacedTile::Fate::onStretch || edge.shortcut ||
            (prepared.stretches[place.stretch].access & 1) != 0)
            continue;
        for (uint32_t n : {edge.from, edge.to})
            if (n < routable.size()) routable[n] = true;
    }
    for (size_t k = 0; k < network.nodes.size(); ++k) {
        const NodNode& n = network.nodes[k];
        const uint32_t number = node(n.lat, n.lon);
        graphNode.push_back(number);
        if (n.boundary) boundary.push_back({number, tileNumber, routable[k]});
    }
    auto nodeOf = [&](uint32_t index) {
        expect(index < graphNode.size(), "a NOD edge or restriction names a node outside its tile");
        return graphNode[index];
    };

    // Each node's run gets room for every arc of this tile that may leave it, so its arcs lie
    // side by side and none moves while the tile is added; the nodes the tile made get theirs
    // in one piece.
    {
        std::vector<uint32_t> leaving(graphNode.size(), 0);
        for (size_t e = 0; e < network.edges.size(); ++e) {
            const uint32_t from = network.edges[e].from;
            if (prepared.edges[e].fate == PlacedTile::Fate::onStretch && from < graphNode.size())
                ++leaving[from];
        }
        std::vector<uint32_t> rooms(positions.size() - nodesBefore, 0);
        for (size_t k = 0; k < graphNode.size(); ++k) {
            if (leaving[k] == 0) continue;
            if (graphNode[k] >= nodesBefore)
                rooms[graphNode[k] - nodesBefore] += leaving[k];
            else
                arcs.reserveArcs(graphNode[k], leaving[k]);
        }
        arcs.addRuns(nodesBefore, rooms);
    }
    // The lines are made in the order of their stretches, whose points come side by side.
    std::vector<uint32_t> lineOf(prepared.stretches.size(), kAllBits);
    reserveMore(lines, prepared.stretches.size());
    expect(linePoints.size() + prepared.linePoints.size() < kAllBits,
           "more line points than a graph holds");
    const size_t pointsBefore = linesTaken ? 0 : linePoints.size();
    if (!linesTaken)
        linePoints.insert(linePoints.end(), prepared.linePoints.begin(), prepared.linePoints.end());
    // Each cell's list grows once a tile, by what the tile's lines enter in it, rather than
    // doubling as they come.
    {
        std::unordered_map<uint64_t, uint32_t> entering;
        // Points one after another mostly share a cell: a run of one cell is counted at once.
        uint64_t runKey = 0;
        uint32_t run = 0;
        auto flush = [&] {
            if (run != 0) entering[runKey] += run;
            run = 0;
        };
        auto enter = [&](uint64_t key) {
            if (run != 0 && key != runKey) flush();
            runKey = key;
            ++run;
        };
        for (size_t e = 0; e < network.edges.size(); ++e) {
            const PlacedTile::Edge& place = prepared.edges[e];
            if (place.fate != PlacedTile::Fate::onStretch || !place.newStretch ||
                network.edges[e].shortcut)
                continue;
            const PlacedTile::Stretch& s = prepared.stretches[place.stretch];
            const MapPoint* points = linePoints.data() + pointsBefore + s.first;
            // Each point's cell worked out once, as the end of one segment and the start of the
            // next.
            if (s.count < 2) continue;
            uint64_t here = cellOf(points[0].lat, points[0].lon);
            for (size_t k = 0; k + 1 < s.count; ++k) {
                const uint64_t next = cellOf(points[k + 1].lat, points[k + 1].lon);
                enter(here);
                if (next != here) enter(next);
                here = next;
            }
        }
        flush();
        for (const auto& [key, more] : entering) {
            auto& list = cells_[key];
            list.reserve(list.size() + more);
        }
    }
    auto addEdge = [&](size_t e) {
        const NodEdge& edge = network.edges[e];
        const uint32_t from = nodeOf(edge.from), to = nodeOf(edge.to);
        const PlacedTile::Edge& place = prepared.edges[e];
        switch (place.fate) {
            case PlacedTile::Fate::noLine:
                ++arcsWithoutLine;
                return;
            case PlacedTile::Fate::offRoad:
                ++arcsOffRoad;
                return;
            case PlacedTile::Fate::covered:
            case PlacedTile::Fate::leftOut:
                return;
            case PlacedTile::Fate::onStretch:
                break;
        }
        if (place.newStretch) {
            const PlacedTile::Stretch& s = prepared.stretches[place.stretch];
            // Checked before the line is made, so a bad class leaves no half-made line.
            classSpeed(s.speedClass);
            const uint32_t lineNumber = lineOfPoints(pointsBefore + s.first, s.count, s.metres);
            RoadLine& line = lines[lineNumber];
            line.start = edge.forward ? from : to;
            line.end = edge.forward ? to : from;
            line.oneWay = s.oneWay;
            line.nodBit = s.nodBit;
            line.speedClass = s.speedClass;
            line.roadClass = s.roadClass;
            line.access = s.access;
            line.shapeType = s.kind;
            line.road = edge.road;
            line.tile = tileNumber;
            line.shortcut = edge.shortcut ? 1 : 0;
            // Nothing snaps onto a shortcut: it lies over junctions it does not join.
            if (!edge.shortcut) enterCells(lineNumber);
            lineOf[place.stretch] = lineNumber;
        }
        const uint32_t lineNumber = lineOf[place.stretch];
        const RoadLine& line = lines[lineNumber];
        const bool forward = line.start == line.end ? edge.forward : line.start == from;
        if (line.oneWay == 1 && !forward) return;
        const GraphArc arc{to, lineNumber, forward};
        const auto out = arcs[from];
        if (std::find(out.begin(), out.end(), arc) == out.end()) arcs.push_back(from, arc);
    };
    // An edge left out adds nothing (placing gives that fate only to edges within the tile).
    auto kept = [&](size_t e) { return prepared.edges[e].fate != PlacedTile::Fate::leftOut; };
    for (size_t e = 0; e < network.edges.size(); ++e)
        if (!network.edges[e].shortcut && kept(e)) addEdge(e);
    for (size_t e = 0; e < network.edges.size(); ++e)
        if (network.edges[e].shortcut && kept(e)) addEdge(e);

    addRestrictions(network, graphNode, tileNumber);

    const uint64_t without = arcsWithoutLine - withoutBefore, off = arcsOffRoad - offBefore;
    if (logged && (without > 0 || off > 0))
        logging::errorOfKind("tile arcs skipped",
                             "roads: tile " + tile.tileName + ": " + std::to_string(without) +
                                 " arcs name a road the tile has no line for and " +
                                 std::to_string(off) +
                                 " lie off their road; they are left out of routing");
}

}  // namespace pathwright::roads
