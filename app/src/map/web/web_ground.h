// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

#include "map/ground_layer.h"
#include "map/web/tile_settings.h"

namespace pathwright::map::web {

class TileNetwork;
class WebTiles;

/// The web tiles as a ground: the road map, or satellite imagery with its labels over it, and
/// the servers' attribution; the drawn ground where no server is set.
class WebGround : public GroundLayer {
  public:
    explicit WebGround(TileNetwork& network);
    ~WebGround() override;

    /// False when nothing changed.
    bool setServers(TileServers servers);
    const TileServers& servers() const { return servers_; }
    bool setSatellite(bool on);
    bool satellite() const { return satellite_; }
    /// Whether a tile server is set for this ground (satellite imagery or the road map).
    bool hasGround(bool satellite) const;
    /// The tiles of the ground and of the labels over it, when their servers are set.
    WebTiles* ground() const { return ground_.get(); }
    WebTiles* labels() const { return labels_.get(); }

    bool covers(const GroundFrame&) const override { return true; }
    void paint(QPainter& painter, const GroundFrame& frame) override;

  private:
    void rebuild();

    TileNetwork& network_;
    TileServers servers_;
    bool satellite_ = false;
    std::unique_ptr<WebTiles> ground_, labels_;
};

}  // namespace pathwright::map::web
