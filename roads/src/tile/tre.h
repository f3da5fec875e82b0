// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "tile/bytes.h"
#include "tile/tile_source.h"

namespace pathwright::roads {

/// One zoom level of a tile.
struct TreLevel {
    uint8_t zoom = 0;  ///< 0 to 15
    uint8_t bits = 0;  ///< coordinate resolution
    uint16_t subdivisions = 0;
};

/// One subdivision: where its objects lie in RGN and the centre its deltas count from.
struct TreSubdivision {
    size_t level = 0;        ///< index into Tre::levels
    uint32_t rgnOffset = 0;  ///< 28 bits
    uint8_t content = 0;     ///< 0x10 points, 0x20 indexed points, 0x40 polylines, 0x80 polygons
    int32_t lon = 0;
    int32_t lat = 0;
    uint16_t width = 0;  ///< 15 bits
    uint16_t height = 0;
    uint16_t number = 0;  ///< position in the file, from 1 over all levels
};

/// The decoded TRE of a tile.
struct Tre {
    std::vector<TreLevel> levels;
    std::vector<TreSubdivision> subdivisions;
    Bounds bounds;
};

RoadResult<Tre> readTre(const Bytes& bytes);

/// The shift of a level's deltas: 24 - bits, or 0 above 24 bits.
unsigned shiftOf(const TreLevel& level);

}  // namespace pathwright::roads
