// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>

#include "map/map_stand_in.h"

class QPainter;

namespace pathwright::map {

class OfflineCamera;

/// The selection's lines, members and pins kept as a picture while the scale holds: a pan only
/// moves them, so the frame copies the picture instead of stroking every line again. The
/// picture is cut to what it shows, so a frame blends only that.
class PreviewLayer {
  public:
    /// Draws what `paint` draws for this camera: from the kept picture when it was painted at
    /// this scale, pixel ratio and scene generation and covers the view; otherwise by painting,
    /// keeping the picture once the scale has held for a frame (a zoom paints directly).
    /// `bounds` is where the preview's points fall on the view now.
    void draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
              std::uint64_t generation, QRectF bounds, const std::function<void(QPainter&)>& paint);

    /// Where the preview's lines, members and pins fall on the view.
    static QRectF bounds(const Preview& preview, const Place& place);
    /// The smallest rectangle holding every pixel of a painted picture with any coverage.
    static QRect coveredPixels(const QImage& image);
    /// A picture of what `paint` draws on the device pixels `pixels` of an area whose top left
    /// is `areaTopLeft`, cut to the pixels it touched; `corner` is where it lies among them.
    static QImage paintCut(QRect pixels, double ratio, QPointF areaTopLeft,
                           const std::function<void(QPainter&)>& paint, QPoint& corner);
    /// Draws a picture made by paintCut on its device pixels, moved by `shift` view points.
    static void blitCut(QPainter& painter, const QImage& image, QPointF areaTopLeft, QPoint corner,
                        QPointF shift);
    /// Transparent at once: QImage::fill hands a large image to the thread pool and waits for
    /// it, which on a busy machine can hold a frame for tens of milliseconds.
    static void clear(QImage& image);

    /// Device pixels each kept picture reaches past the view on every side.
    static constexpr int margin = 512;
    /// Points a drawing reaches past its points (casing, pins, the members' tags).
    static constexpr double reach = 240;

  private:
    void keep(const OfflineCamera& camera, QSizeF viewSize, double ratio, QRectF bounds,
              const std::function<void(QPainter&)>& paint);
    void blit(QPainter& painter, QPointF shift) const;

    QImage image_;
    QPoint corner_;  ///< the image's place in device pixels of the painted area
    QRectF area_;    ///< the painted area in view points when it was painted
    QPointF centre_, centreOnView_;
    double scale_ = 0, ratio_ = 0, lastScale_ = 0;
    std::uint64_t generation_ = 0;
    bool kept_ = false;
};

}  // namespace pathwright::map
