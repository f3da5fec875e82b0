// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace pathwright::map {

/// Draws map rasters (the outline layer, Garmin and web tiles) at whole device pixels: an image
/// already at the target's device size is copied as it is; another is drawn with a fast filter
/// while the map moves and from a smooth copy made for that size once it rests.
class TileCompositor {
  public:
    /// The rectangle in view points whose edges fall on whole device pixels.
    static QRectF snapped(const QRectF& target, double devicePixelRatio);

    void draw(QPainter& painter, const QImage& image, const QRectF& target, bool moving);

  private:
    qint64 copyOf_ = 0;
    QSize copySize_;
    QImage copy_;
};

}  // namespace pathwright::map
