// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/tile_compositor.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace pathwright::map {

// Draws an image on whole device pixels by one of three routes: a plain copy, a fast scale, or a
// smooth copy kept between calls. Both edges are rounded rather than origin and size, so
// neighbours sharing an edge still meet exactly. At ratio 1.5, a left of 10.2 becomes 15.3, then
// 15, and returns as 10.
QRectF TileCompositor::snapped(const QRectF& target, double ratio) {
    const double left = std::round(target.left() * ratio) / ratio;
    const double top = std::round(target.top() * ratio) / ratio;
    const double right = std::round(target.right() * ratio) / ratio;
    const double bottom = std::round(target.bottom() * ratio) / ratio;
    return {left, top, right - left, bottom - top};
}

void TileCompositor::draw(QPainter& painter, const QImage& image, const QRectF& target,
                          bool moving) {
    if (image.isNull() || target.isEmpty()) return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF rect = snapped(target, ratio);
    const QSize devicePixels(static_cast<int>(std::lround(rect.width() * ratio)),
                             static_cast<int>(std::lround(rect.height() * ratio)));
    painter.save();
    const QTransform device = painter.deviceTransform();
    // Rotation or shear rules out the plain copy even when the sizes match.
    if (image.size() == devicePixels && device.type() <= QTransform::TxScale) {
        // Drawn through an identity transform, a raster of the target's device size is a plain
        // copy; through the ratio's scale it would go through the slower scaling path.
        const QRectF onDevice = device.mapRect(rect);
        // The device transform is the world transform followed by the painter's remaining steps,
        // so putting its inverse first cancels the whole chain to identity.
        painter.setWorldTransform(device.inverted() * painter.worldTransform());
        painter.drawImage(
            QRectF(QPointF(std::round(onDevice.left()), std::round(onDevice.top())), image.size()),
            image, QRectF(QPointF(0, 0), image.size()));
    } else if (moving || devicePixels.width() > 8192 || devicePixels.height() > 8192) {
        // The size limit holds at rest too, bounding the memory a smooth copy may take.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect, image);
    } else {
        // Only one copy is kept, so another image or size replaces it.
        if (copyOf_ != image.cacheKey() || copySize_ != devicePixels) {
            copy_ = image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            copyOf_ = image.cacheKey();
            copySize_ = devicePixels;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect, copy_);
    }
    painter.restore();
}

}  // namespace pathwright::map
