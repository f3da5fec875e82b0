// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <optional>
#include <vector>

#include "map/ground_layer.h"
#include "map/map_tiles.h"
#include "map/outline_layer.h"
#include "map/tile_layer.h"

namespace pathwright::map {

/// The drawn map's bottom: the brown ground, and the Garmin map's land over it when one is
/// chosen, as its tiles leave the land unpainted.
class PlainGround : public GroundLayer {
  public:
    void setLand(std::optional<QColor> land) { land_ = land; }
    bool covers(const GroundFrame&) const override { return true; }
    void paint(QPainter& painter, const GroundFrame& frame) override;

  private:
    std::optional<QColor> land_;
};

/// The world outline as a ground, in the look the frame asks for.
class OutlineGround : public GroundLayer {
  public:
    OutlineGround();
    OutlineLayer& layer() { return layer_; }
    void setLook(const OutlineLook& look) { look_ = look; }

    void prepare(const GroundFrame& frame) override;
    bool covers(const GroundFrame& frame) const override;
    void paint(QPainter& painter, const GroundFrame& frame) override;

  private:
    OutlineLayer layer_;
    OutlineLook look_;
};

/// A Garmin map's tiles as a ground.
class GarminGround : public GroundLayer {
  public:
    GarminGround();
    TileLayer& layer() { return layer_; }
    /// The tiles to draw, and the one colour beneath them when nothing else shows through.
    void setTiles(MapTiles* tiles, std::optional<QColor> under) {
        tiles_ = tiles;
        under_ = under;
        if (!tiles_) listed_.clear();
    }

    /// The zoom of the tiles for a camera's scale.
    static int zoomFor(const OfflineCamera& camera);
    /// The tiles the frame readied, for the places drawn over them.
    const std::vector<MapTile>& listed() const { return listed_; }

    void prepare(const GroundFrame& frame) override;
    bool covers(const GroundFrame& frame) const override;
    void paint(QPainter& painter, const GroundFrame& frame) override;

  private:
    TileLayer layer_;
    MapTiles* tiles_ = nullptr;
    std::optional<QColor> under_;
    int z_ = 1;
    std::vector<MapTile> listed_;
};

}  // namespace pathwright::map
