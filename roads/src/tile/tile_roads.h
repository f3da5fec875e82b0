#pragma once

#include <map>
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
    std::map<uint32_t, NetRoad> roads;  ///< by NET1 offset, one per road a polyline names
    std::optional<NodNetwork> network;  ///< absent when the tile has no usable NOD
};

/// The level whose polylines the reader takes: the last, or the index ROADS_LEVEL gives.
std::optional<size_t> chosenLevel(size_t levelCount);

/// The road data of one tile; a tile reads whole or fails with one error.
RoadResult<TileRoads> readTileFrom(const TileSource& source);

}  // namespace pathwright::roads
