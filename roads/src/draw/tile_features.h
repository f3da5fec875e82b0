// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::roads {

/// A drawn line or area: its type and the x, y tile pixels of each kept point in turn.
struct DrawnShape {
    uint32_t kind = 0;
    std::vector<float> xy;
};

/// A drawn place inside its tile.
struct DrawnPlace {
    uint32_t kind = 0;  ///< type << 8 | subtype
    uint8_t category = 0;
    uint8_t priority = 0;
    std::optional<std::string> name;
    float x = 0;
    float y = 0;
    double lat = 0;
    double lon = 0;
};

/// What one Web Mercator tile of 256 × 256 pixels holds.
struct TileFeatures {
    std::vector<DrawnShape> areas;
    std::vector<DrawnShape> lines;
    std::vector<DrawnPlace> places;
    uint8_t levelBits = 0;  ///< the most bits of the levels used; 0 when no map tile touches it
};

/// The little-endian bytes the app side decodes: level bits, then the areas, lines and places,
/// each list after its count. Names longer than 65535 bytes are cut there.
std::vector<uint8_t> tileBytes(const TileFeatures& features);

}  // namespace pathwright::roads
