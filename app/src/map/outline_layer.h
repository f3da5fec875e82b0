// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>

#include "map/tile_compositor.h"
#include "map/world_outline.h"

class QPainter;

namespace pathwright::map {

class OfflineCamera;

/// What an outline raster shows: land over sea at a scale, fade and pixel density.
struct OutlineLook {
    QColor sea;
    QColor land;
    double fade = 1;
    bool landOpaque = false;  ///< over Garmin tiles the land is drawn at full strength
    friend bool operator==(const OutlineLook&, const OutlineLook&) = default;
};

/// A picture of the outline around the view, painted ring by ring.
struct OutlineRaster {
    QImage image;
    QRectF area;  ///< the projected rectangle the image covers
    double scale = 0;
    double ratio = 1;
    OutlineLook look;
};

/// The land, sea and coast of the world outline, painted into a raster larger than the view
/// and reused while the map pans; a new raster is painted on the pool when the view leaves it or
/// the scale changes, and meanwhile the old one is drawn scaled.
class OutlineLayer : public QObject {
    Q_OBJECT

  public:
    explicit OutlineLayer(QObject* parent = nullptr);

    void setOutline(std::shared_ptr<const WorldOutline> outline);
    /// Paint new rasters on the calling thread (tests, benchmarks, snapshots).
    void setSynchronous(bool on) { synchronous_ = on; }

    /// Makes sure a raster for the camera's view is there or on its way.
    void prepare(const OfflineCamera& camera, QSizeF viewSize, const OutlineLook& look,
                 double ratio);
    /// Whether the raster drawn now covers the whole view with opaque pixels, so what lies
    /// under it need not be painted.
    bool hides(const OfflineCamera& camera, QSizeF viewSize) const;
    /// Draws the layer for the camera's view; `moving` picks the fast filter.
    void draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
              const OutlineLook& look, bool moving);

    /// Paints a raster of the outline covering this projected area.
    static OutlineRaster render(const WorldOutline& outline, QRectF area, double scale,
                                double ratio, const OutlineLook& look);

    /// Points each raster reaches past the view on every side.
    static constexpr double margin = 256;

  signals:
    /// A raster painted on the pool has arrived: repaint.
    void ready();

  private:
    QRectF onScreen(const OfflineCamera& camera) const;
    bool fits(const QRectF& visible, double scale, double ratio, const OutlineLook& look) const;
    void request(QRectF area, double scale, double ratio, const OutlineLook& look);

    std::shared_ptr<const WorldOutline> outline_;
    OutlineRaster raster_;
    bool synchronous_ = false;
    bool pending_ = false;
    QRectF pendingArea_;
    double pendingScale_ = 0;
    OutlineLook pendingLook_;
    TileCompositor compositor_;
};

}  // namespace pathwright::map
