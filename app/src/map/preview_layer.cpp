// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/preview_layer.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/offline_camera.h"

namespace pathwright::map {

// Saves stroking the preview anew on each frame of a pan by copying a kept picture of it. draw
// decides: a kept picture that still matches is moved and copied; while the scale is changing the
// preview is painted directly; otherwise a new picture is painted past the view's edges and kept.
// The picture is limited first to the preview's bounds and then to the pixels actually touched,
// which this scan finds. It reads pixels as 32-bit words, so the image must have such a format,
// with zero meaning transparent.
QRect PreviewLayer::coveredPixels(const QImage& image) {
    const int w = image.width(), h = image.height();
    auto row = [&](int y) { return reinterpret_cast<const quint32*>(image.constScanLine(y)); };
    auto empty = [&](int y) {
        const quint32* line = row(y);
        return std::all_of(line, line + w, [](quint32 p) { return p == 0; });
    };
    int top = 0, bottom = h - 1;
    while (top < h && empty(top)) ++top;
    if (top == h) return {};
    while (bottom > top && empty(bottom)) --bottom;
    // Later rows look only outside the columns found so far: once columns 4 to 6 of 10 are known,
    // a row checks 0 to 3 and 9 to 7. The corners are inclusive.
    int left = w, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const quint32* line = row(y);
        for (int x = 0; x < left; ++x)
            if (line[x]) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (line[x]) {
                right = x;
                break;
            }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRectF PreviewLayer::bounds(const Preview& preview, const Place& place) {
    // The infinities let the first point set every limit. With no points the minimum stays above
    // the maximum and the result is an empty rectangle. A single point at (100, 50) gives a square
    // from (-140, -190) to (340, 290).
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    auto take = [&](Coordinate c) {
        const QPointF p = place(c);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    };
    for (const auto& c : preview.line) take(c);
    for (const auto& c : preview.reference) take(c);
    for (const auto& member : preview.members)
        for (const auto& c : member.line) take(c);
    for (const auto& pin : preview.pins) take(pin.coordinate);
    if (!(minX <= maxX) || !(minY <= maxY)) return {};
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY)).adjusted(-reach, -reach, reach, reach);
}

void PreviewLayer::draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
                        std::uint64_t generation, QRectF bounds,
                        const std::function<void(QPainter&)>& paint) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale = camera.scale();
    // The first frame at a new scale paints directly, the second keeps a picture and later ones
    // copy it. lastScale_ must be updated before the returns below for this to work.
    const bool steady = scale == lastScale_;
    lastScale_ = scale;
    // Only a picture whose device pixels line up with the view's is copied unscaled.
    const bool plain = painter.deviceTransform().type() <= QTransform::TxScale;
    if (kept_ && plain && scale_ == scale && ratio_ == ratio && generation_ == generation) {
        const QPointF shift = camera.screen(centre_) - centreOnView_;
        // Moving the picture by the shift is the same as moving the view the other way over it. At
        // ratio 2 the picture reaches 256 points past the view, so a pan of 200 points is copied
        // and one of 300 needs a new picture.
        if (area_.contains(QRectF(-shift, viewSize))) {
            blit(painter, shift);
            return;
        }
    }
    kept_ = false;
    if (!steady || !plain) {
        paint(painter);
        return;
    }
    generation_ = generation;
    keep(camera, viewSize, ratio, bounds, paint);
    blit(painter, {0, 0});
}

void PreviewLayer::keep(const OfflineCamera& camera, QSizeF viewSize, double ratio, QRectF bounds,
                        const std::function<void(QPainter&)>& paint) {
    const double reachPoints = margin / ratio;
    area_ = QRectF(QPointF(0, 0), viewSize)
                .adjusted(-reachPoints, -reachPoints, reachPoints, reachPoints);
    scale_ = camera.scale();
    ratio_ = ratio;
    centre_ = camera.center();
    centreOnView_ = camera.screen(centre_);
    // Set before the early returns: a preview out of reach is kept as a null image, and later
    // frames draw nothing without calling paint.
    kept_ = true;
    image_ = QImage();
    // Only the part of the area the preview can reach is painted, in whole device pixels from
    // the area's corner so that the picture's pixels are the ones a direct paint would give.
    const QRectF painted = bounds.intersected(area_);
    if (painted.isEmpty()) return;
    const QRect pixels =
        QRectF((painted.topLeft() - area_.topLeft()) * ratio, painted.size() * ratio)
            .toAlignedRect();
    if (pixels.isEmpty()) return;
    image_ = paintCut(pixels, ratio, area_.topLeft(), paint, corner_);
}

void PreviewLayer::blit(QPainter& painter, QPointF shift) const {
    blitCut(painter, image_, area_.topLeft(), corner_, shift);
}

QImage PreviewLayer::paintCut(QRect pixels, double ratio, QPointF areaTopLeft,
                              const std::function<void(QPainter&)>& paint, QPoint& corner) {
    QImage canvas(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised, and pixels left undrawn must read as zero for the cut.
    clear(canvas);
    canvas.setDevicePixelRatio(ratio);
    {
        // The scope ends the painter before the pixels are read.
        QPainter layer(&canvas);
        layer.setRenderHint(QPainter::Antialiasing);
        // Puts the cut's first pixel at the canvas origin: with the area's corner at (-256, -256),
        // ratio 2 and a cut from pixel (100, 40), the shift is (206, 236).
        layer.translate(areaTopLeft * -1 - QPointF(pixels.topLeft()) / ratio);
        paint(layer);
    }
    const QRect covered = coveredPixels(canvas);
    if (covered.isEmpty()) return {};
    corner = pixels.topLeft() + covered.topLeft();
    return canvas.copy(covered);
}

void PreviewLayer::blitCut(QPainter& painter, const QImage& image, QPointF areaTopLeft,
                           QPoint corner, QPointF shift) {
    if (image.isNull()) return;
    const QTransform device = painter.deviceTransform();
    // The area's corner is rounded to a whole device pixel before the whole-pixel offset is added,
    // so the copy is never resampled.
    const QPointF origin = device.map(areaTopLeft + shift);
    const QPoint at(static_cast<int>(std::lround(origin.x())) + corner.x(),
                    static_cast<int>(std::lround(origin.y())) + corner.y());
    painter.save();
    // Cancels the painter's combined transform, so the target rectangle counts in device pixels;
    // restore brings the caller's transform back.
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.drawImage(QRectF(at, image.size()), image, QRectF(QPointF(0, 0), image.size()));
    painter.restore();
}

void PreviewLayer::clear(QImage& image) {
    if (!image.isNull())
        std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
}

}  // namespace pathwright::map
