// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tile/net.h"
#include "tile/nod.h"
#include "tile/rgn.h"
#include "tile/tile_source.h"
#include "tile/tre.h"

namespace pathwright::roads {

/// What one tile hands to the routing graph.
struct TileRoads {
    std::string tileName;
    Tre tre;
    /// The road polylines of the chosen level, subdivision order then record order (routing
    /// reads no others).
    std::vector<Polyline> polylines;
    NetRoads roads;                     ///< by NET1 offset, one per road a polyline names
    std::optional<NodNetwork> network;  ///< absent when the tile has no usable NOD
    /// The road polylines a reading near a box left unread, by polyline, with their records
    /// (`rgn`, where each `line` now lies) and the level's shift they are read with.
    struct Unread {
        uint32_t polyline = 0;
        uint32_t subdivision = 0;  ///< index into tre.subdivisions
        UnreadLine line;
    };
    std::vector<Unread> unread;
    std::shared_ptr<const Bytes> rgn;
    unsigned shift = 0;
    /// While `network` is partial (read near a box): the tile's NOD, for the whole walk.
    std::shared_ptr<const Bytes> nod;
};

/// The level whose polylines the reader takes: the last, or the index ROADS_LEVEL gives.
std::optional<size_t> chosenLevel(size_t levelCount);

/// The road data of one tile; a tile reads whole or fails with one error. With `near`, the roads
/// whose points surely all lie outside it are left unread until asked for (readUnread), and the
/// network is walked only along the roads that may lie near it (partial) until completed.
RoadResult<TileRoads> readTileFrom(const TileSource& source, const Bounds* near = nullptr);

/// The roads (NET1 offsets, ascending) whose polylines may lie near the box: drawn nowhere, or
/// with the box around their points (an unread line's at most) meeting it. The placing near a
/// box keeps the edges of some of them, and the walk near it follows them all.
std::vector<uint32_t> roadsMaybeNear(const TileRoads& tile, const Bounds& near);

/// Walks the network of a tile read near a box anew for the roads near `near`, as readTileFrom
/// walks it; false, leaving the tile as it was, when the tile was walked whole, the box holds
/// much of it, or the walk fails.
bool walkNear(TileRoads& tile, const Bounds& near);

/// Walks a partial network whole, logging its unreadable nodes as the tile `described`; false
/// when that walk fails, as the tile's whole reading would (the tile is then to be read anew
/// from its source, which tells why).
bool completeNetwork(TileRoads& tile, const std::string& described);

/// Where an unread polyline of the tile lies; nothing when it is read.
const UnreadLine* unreadLine(const TileRoads& tile, size_t polyline);
/// Reads the points of an unread polyline of the tile.
void readUnread(TileRoads& tile, size_t polyline);
/// Reads every unread polyline, so the tile is what a whole reading gives.
void readAllUnread(TileRoads& tile);

}  // namespace pathwright::roads
