// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draw/map_source.h"
#include "draw/shapes.h"
#include "draw/tile_features.h"
#include "labels/labels.h"
#include "places/place_index.h"
#include "tile/tre.h"
#include "track/contour_profile.h"

namespace pathwright::roads {

/// One tile of a drawn map: its TRE, where its RGN data lies, and its labels once loaded.
struct DrawTile {
    std::string name;
    Tre tre;
    std::vector<size_t> levelsWithContent;  ///< level indices, ascending; never empty
    MapSource source;
    uint32_t rgnStart = 0;
    uint32_t rgnLength = 0;

    /// The finest level with content (most bits; the later one on equal bits).
    size_t finestLevel() const;
    /// The coarsest level with content (fewest bits; the earlier one on equal bits).
    size_t coarsestLevel() const;

    mutable std::once_flag labelsOnce;
    mutable std::optional<Labels> labels;
};

/// A Garmin map opened for drawing, contours and place search. Every call runs on the caller's
/// thread; several threads may use one map at once.
class BaseMap {
  public:
    /// Opens an IMG file or a map folder holding Info.xml; fails only for the whole map.
    static RoadResult<std::unique_ptr<BaseMap>> open(const std::filesystem::path& path);

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<DrawTile>>& tiles() const { return tiles_; }
    std::optional<size_t> overview() const { return overview_; }
    /// (tile description, error) of each tile left out when the map was opened.
    const std::vector<std::pair<std::string, std::string>>& unreadable() const {
        return unreadable_;
    }
    /// [south, west, north, east] in degrees over every tile but the overview.
    std::array<double, 4> bounds() const;

    /// The objects of one subdivision, from the cache; an unreadable one is empty (and logged).
    std::shared_ptr<const Shapes> shapes(size_t tile, size_t subdivision) const;
    /// The subdivisions of a tile on one level that hold something and whose boxes meet `box`
    /// (borders included), in list order.
    std::vector<size_t> subdivisionsIn(size_t tile, size_t level, const Bounds& box) const;
    /// Decodes one subdivision without the cache.
    RoadResult<Shapes> decodeSubdivision(size_t tile, size_t subdivision) const;
    /// The tile's labels, loaded on first use; null when it has none that can be read.
    const Labels* labels(size_t tile) const;
    /// The display name of a point of the tile (through the point-of-interest record when the
    /// point names one).
    std::optional<std::string> pointLabel(size_t tile, const RgnPoint& point) const;
    /// The key that orders tiles for a position: 1000 × km to the tile's box + km to its centre.
    double kmToTile(size_t tile, double lat, double lon) const;

    /// The drawn objects of a Web Mercator tile; never fails.
    TileFeatures tileFeatures(uint8_t z, uint32_t x, uint32_t y) const;
    /// The labelled contour lines (heights in metres) of the tiles under a box in degrees.
    std::vector<core::track_profile::ContourLine> contoursIn(double south, double west,
                                                             double north, double east) const;

    /// Reads one more tile into the place index; answers (tiles read, tiles total).
    std::pair<size_t, size_t> indexStep(const std::optional<LatLon>& near);
    SearchAnswer search(std::string_view query, const std::optional<LatLon>& near,
                        size_t limit) const;

    const ShapeCache& shapeCache() const { return cache_; }

  private:
    BaseMap() = default;

    std::string name_;
    std::vector<std::unique_ptr<DrawTile>> tiles_;
    std::optional<size_t> overview_;
    std::vector<std::pair<std::string, std::string>> unreadable_;
    mutable ShapeCache cache_;
    mutable std::mutex indexLock_;
    PlaceIndex index_;
};

/// The contour source the core's profile builder reads an open map through.
class MapContours final : public core::track_profile::ContourSource {
  public:
    explicit MapContours(const BaseMap& map) : map_(map) {}
    std::vector<core::track_profile::ContourLine> contoursIn(double south, double west,
                                                             double north,
                                                             double east) const override {
        return map_.contoursIn(south, west, north, east);
    }

  private:
    const BaseMap& map_;
};

/// Degrees of one map unit (2^24 units make 360 degrees).
inline constexpr double degreesPerUnit = 360.0 / double(1 << 24);

/// Degrees to map units, halves away from zero.
int32_t toMapUnits(double degrees);

/// The box of a subdivision: its centre ± its half width and height shifted to map units.
Bounds subdivisionBox(const TreSubdivision& subdivision, unsigned shift);

/// The height in feet of a contour's label: a decimal number, white space around it, finite.
std::optional<double> contourFeet(std::string_view label);

/// Whether two boxes meet, borders included.
inline bool boxesMeet(const Bounds& a, const Bounds& b) {
    return a.west <= b.east && a.east >= b.west && a.south <= b.north && a.north >= b.south;
}

}  // namespace pathwright::roads
