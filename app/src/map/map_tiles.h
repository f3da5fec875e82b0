// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "map/map_scene.h"

class QPainter;

namespace pathwright::map {

/// One tile of a tile map: its key and its picture, when it has one yet.
struct MapTile {
    int z = 0;
    int x = 0;
    int y = 0;
    QImage image;
};

/// A place drawn by a tile map that a click can pick.
struct DrawnPlace {
    QString name;
    Coordinate at;
};

/// The drawn map's view of a tile cache (the Garmin map on the window): which tiles cover a
/// view, the places it draws over them and the place under a point.
class MapTiles {
  public:
    virtual ~MapTiles() = default;
    virtual QColor land() const = 0;
    virtual QColor water() const = 0;
    /// The tiles to draw for a projected rectangle at a zoom, coarser ones first.
    virtual std::vector<MapTile> tiles(const QRectF& visible, int zoom) = 0;
    /// Draws the places of the tiles; no name goes over a box of `clear` (the pins).
    virtual void drawPlaces(QPainter& painter, const std::vector<MapTile>& tiles, double webZoom,
                            const std::function<QPointF(Coordinate)>& screen, double left,
                            const std::vector<QRectF>& clear = {}) = 0;
    /// Draws the places of the last drawPlaces again where they are now, without placing them
    /// anew (the frames of a zoom in, where placed places only move apart); false when there is
    /// nothing to draw again, and drawPlaces is called instead.
    virtual bool drawPlacesAgain(QPainter&, const std::function<QPointF(Coordinate)>&, double) {
        return false;
    }
    /// The drawn place nearest a view point within `reach` points.
    virtual std::optional<DrawnPlace> place(QPointF at, double reach) const = 0;
};

}  // namespace pathwright::map
