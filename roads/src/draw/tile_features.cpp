// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/tile_features.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "draw/base_map.h"
#include "draw/poi.h"

namespace pathwright::roads {
namespace {

// The corners of a Web Mercator tile in degrees, and the pixel of a position in it.
struct WebTile {
    double n = 1;  ///< tiles on a side
    uint32_t x = 0;
    uint32_t y = 0;
    double west = 0, east = 0, north = 0, south = 0;

    // The geometry uses the zoom asked for: a zoom past the levels' detail still names its own
    // part of the world. A column or row is 32 bits, so no zoom past 32 names another tile, and
    // with n at most 2^32 every pixel stays inside the range of a float.
    WebTile(uint8_t z, uint32_t column, uint32_t row) : x(column), y(row) {
        // ldexp gives 2 to the power of the zoom exactly: zoom 3 has 8 tiles on a side.
        n = std::ldexp(1.0, std::min<int>(z, 32));
        // At zoom 1, column 1 starts at 1 / 2 * 360 - 180 = 0 degrees and ends at 180.
        west = x / n * 360.0 - 180.0;
        // Adding 1.0 makes the sum a double, so the largest 32-bit column does not wrap to 0.
        east = (x + 1.0) / n * 360.0 - 180.0;
        north = std::atan(std::sinh(M_PI * (1 - 2 * y / n))) * 180.0 / M_PI;
        south = std::atan(std::sinh(M_PI * (1 - 2 * (y + 1.0) / n))) * 180.0 / M_PI;
    }

    // Counts pixels from the tile's north-west corner, y growing southwards. Positions outside the
    // tile give values below 0 or from 256 up, which shapes crossing the border need. At zoom 1,
    // longitude 90 in column 1 gives (2 * 270 / 360 - 1) * 256 = 128.
    std::pair<float, float> pixel(double lat, double lon) const {
        const double px = (n * (lon + 180.0) / 360.0 - x) * 256.0;
        // The projection goes to infinity at the poles, so latitudes are held just inside the edge
        // of the Web Mercator square.
        const double phi = std::clamp(lat, -85.05, 85.05) * M_PI / 180.0;
        const double py =
            (n * (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 - y) * 256.0;
        return {static_cast<float>(px), static_cast<float>(py)};
    }
};

// The thinned pixels of a shape: first and last kept, others when half a pixel from the last
// kept one.
std::vector<float> thinned(const WebTile& tile, const Polyline& shape) {
    std::vector<float> xy;
    const size_t count = shape.points.size();
    // The reserve stops at 64 points because thinning may drop most of a long shape; the vector
    // still grows when more are kept.
    xy.reserve(2 * std::min<size_t>(count, 64));
    float lastX = 0, lastY = 0;
    for (size_t i = 0; i < count; ++i) {
        const MapPoint& p = shape.points[i];
        const auto [px, py] = tile.pixel(p.lat * degreesPerUnit, p.lon * degreesPerUnit);
        if (i != 0 && i + 1 != count) {
            const float dx = px - lastX, dy = py - lastY;
            // 0.25 is half a pixel squared, which saves a root. The distance runs from the last
            // kept point, so small steps add up: of points at 0, 0.3 and 0.6 pixels in a longer
            // line, the second is dropped and the third kept.
            if (dx * dx + dy * dy < 0.25f) continue;
        }
        xy.push_back(px);
        xy.push_back(py);
        lastX = px;
        lastY = py;
    }
    return xy;
}

// Lowest byte first, whatever the host's order: 0x0102 becomes 02 01 00 00.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

template <class T>
void putRaw(std::vector<uint8_t>& out, T v) {
    // The bytes are copied in host order, so a big-endian build must stop here instead of writing
    // another format.
    static_assert(std::endian::native == std::endian::little);
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    out.insert(out.end(), raw, raw + sizeof(T));
}

}  // namespace

// Chooses the tiles, then one level per tile, and projects what the matching subdivisions hold.
// Shapes are thinned but not clipped, so their pixels may lie outside the tile; places outside are
// left out.
TileFeatures BaseMap::tileFeatures(uint8_t z, uint32_t x, uint32_t y) const {
    TileFeatures features;
    const WebTile web(z, x, y);
    // The world is 2^z tiles of 2^8 pixels wide, so z + 8 bits give about one grid step per pixel.
    // Zoom 12 wants 20 bits; from zoom 22 on it stays at 30.
    const unsigned wanted = std::min<unsigned>(z, 22) + 8;
    // Eight pixels' worth of longitude, so that objects just outside the border are still found.
    const double margin = (web.east - web.west) / 256.0 * 8.0;
    const Bounds box{toMapUnits(web.north + margin), toMapUnits(web.east + margin),
                     toMapUnits(web.south - margin), toMapUnits(web.west - margin)};

    std::vector<size_t> used;
    // The overview replaces all other tiles while its finest level is detailed enough. One with 18
    // bits there serves zooms up to 10; beyond that it is not drawn at all.
    if (overview_ &&
        tiles_[*overview_]->tre.levels[tiles_[*overview_]->finestLevel()].bits >= wanted) {
        used.push_back(*overview_);
    } else {
        for (size_t i = 0; i < tiles_.size(); ++i)
            if (i != overview_) used.push_back(i);
    }
    for (size_t index : used) {
        const DrawTile& tile = *tiles_[index];
        if (!boxesMeet(tile.tre.bounds, box)) continue;
        // A copy, because the tile is shared between threads and its own list must stay in index
        // order.
        std::vector<size_t> levels = tile.levelsWithContent;
        std::stable_sort(levels.begin(), levels.end(), [&](size_t a, size_t b) {
            return tile.tre.levels[a].bits < tile.tre.levels[b].bits;
        });
        // Takes the coarsest level with enough bits, or the finest one when none has. With levels
        // of 18, 20 and 24 bits, zoom 11 wants 19 and gets 20, while zoom 18 wants 26 and gets 24.
        // back() relies on the list not being empty.
        size_t level = levels.back();
        for (size_t candidate : levels)
            if (tile.tre.levels[candidate].bits >= wanted) {
                level = candidate;
                break;
            }
        const TreLevel& chosen = tile.tre.levels[level];
        features.levelBits = std::max(features.levelBits, chosen.bits);
        for (size_t s : subdivisionsIn(index, level, box)) {
            const auto shapes = this->shapes(index, s);
            for (const auto& [from, to] : {std::pair{&shapes->areas, &features.areas},
                                           std::pair{&shapes->lines, &features.lines}}) {
                for (const Polyline& shape : *from) {
                    std::vector<float> xy = thinned(web, shape);
                    // Four floats are two points, the least that makes a line.
                    if (xy.size() >= 4) to->push_back({shape.kind, std::move(xy)});
                }
            }
            for (const RgnPoint& point : shapes->points) {
                const double lat = point.lat * degreesPerUnit;
                const double lon = point.lon * degreesPerUnit;
                const auto [px, py] = web.pixel(lat, lon);
                // The upper borders are excluded, so a place on the edge between two tiles is
                // drawn in one of them and not twice. The negated form also drops a pixel that is
                // not a number.
                if (!(px >= 0 && px < 256 && py >= 0 && py < 256)) continue;
                DrawnPlace place;
                place.kind = point.type;
                place.category = poi::category(point.type);
                place.priority = poi::priority(point.type, place.category);
                place.name = pointLabel(index, point);
                place.x = px;
                place.y = py;
                place.lat = lat;
                place.lon = lon;
                features.places.push_back(std::move(place));
            }
        }
    }
    return features;
}

std::vector<uint8_t> tileBytes(const TileFeatures& features) {
    // The fixed part is the level bits and three counts, 16 bytes. A place takes 32 bytes before
    // its name, so 40 leaves 8 for the name; longer names make the buffer grow.
    size_t size = 16 + 40 * features.places.size();
    for (const auto* group : {&features.areas, &features.lines})
        for (const DrawnShape& shape : *group) size += 8 + 4 * shape.xy.size();
    std::vector<uint8_t> out;
    out.reserve(size);
    putU32(out, features.levelBits);
    for (const auto* group : {&features.areas, &features.lines}) {
        putU32(out, static_cast<uint32_t>(group->size()));
        for (const DrawnShape& shape : *group) {
            putU32(out, shape.kind);
            // Counts points, not floats: a reader must take twice this many floats.
            putU32(out, static_cast<uint32_t>(shape.xy.size() / 2));
            for (float v : shape.xy) putRaw(out, v);
        }
    }
    putU32(out, static_cast<uint32_t>(features.places.size()));
    for (const DrawnPlace& place : features.places) {
        // A missing name and an empty one both write length 0, so the reader can't tell them
        // apart. The cap makes the length fit its 16 bits.
        const size_t length = place.name ? std::min<size_t>(place.name->size(), 65535) : 0;
        putU32(out, place.kind);
        out.push_back(place.category);
        out.push_back(place.priority);
        putRaw(out, static_cast<uint16_t>(length));
        putRaw(out, place.x);
        putRaw(out, place.y);
        putRaw(out, place.lat);
        putRaw(out, place.lon);
        if (length != 0) out.insert(out.end(), place.name->begin(), place.name->begin() + length);
    }
    out.shrink_to_fit();
    return out;
}

}  // namespace pathwright::roads
