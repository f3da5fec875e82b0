#include "map/route/line_picture.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "map/offline_camera.h"
#include "map/preview_layer.h"
#include "map/route/line_detail.h"

namespace pathwright::map::route {

void LinePicture::draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
                       std::uint64_t generation, QRectF bounds, bool moving,
                       const std::function<void(QPainter&)>& paint) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale = camera.scale();
    // Only a picture whose device pixels line up with the view's is copied.
    const bool plain = painter.deviceTransform().type() <= QTransform::TxScale;
    if (!plain) {
        paint(painter);
        last_ = Drawn::painted;
        return;
    }
    if (kept_ && ratio_ == ratio && generation_ == generation) {
        const QRectF view(QPointF(0, 0), viewSize);
        if (scale_ == scale) {
            const QPointF shift = camera.screen(centre_) - centreOnView_;
            if (area_.contains(view.translated(-shift))) {
                blit(painter, shift);
                last_ = Drawn::copied;
                return;
            }
        } else if (moving && scale / scale_ <= mostScaled && scale_ / scale <= mostScaled) {
            // The old picture's points, as the view shows them now.
            const double k = scale / scale_;
            QTransform now;
            now.translate(camera.screen(centre_).x(), camera.screen(centre_).y());
            now.scale(k, k);
            now.translate(-centreOnView_.x(), -centreOnView_.y());
            const QRectF reached = now.mapRect(area_);
            // Zooming out past what was painted would lose lines: paint them afresh.
            const QRectF seen = bounds.intersected(view);
            if (seen.isEmpty() || reached.contains(seen)) {
                const QRectF source(QPointF(0, 0), image_.size());
                const QRectF target(area_.topLeft() + QPointF(corner_) / ratio,
                                    QSizeF(image_.size()) / ratio);
                painter.save();
                painter.setTransform(now, true);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                if (!image_.isNull()) painter.drawImage(target, image_, source);
                painter.restore();
                last_ = Drawn::scaled;
                return;
            }
        }
    }
    generation_ = generation;
    keep(camera, viewSize, ratio, bounds, paint);
    blit(painter, {0, 0});
    last_ = Drawn::painted;
}

void LinePicture::keep(const OfflineCamera& camera, QSizeF viewSize, double ratio, QRectF bounds,
                       const std::function<void(QPainter&)>& paint) {
    const double reachPoints = margin / ratio;
    area_ = QRectF(QPointF(0, 0), viewSize)
                .adjusted(-reachPoints, -reachPoints, reachPoints, reachPoints);
    scale_ = camera.scale();
    ratio_ = ratio;
    centre_ = camera.center();
    centreOnView_ = camera.screen(centre_);
    kept_ = true;
    image_ = QImage();
    corner_ = {};
    // Only the part of the area the lines can reach is painted, in whole device pixels from the
    // area's corner, so the picture's pixels are those a direct paint would give.
    const QRectF painted = bounds.intersected(area_);
    if (painted.isEmpty()) return;
    const QRect pixels =
        QRectF((painted.topLeft() - area_.topLeft()) * ratio, painted.size() * ratio)
            .toAlignedRect();
    if (pixels.isEmpty()) return;
    image_ = PreviewLayer::paintCut(pixels, ratio, area_.topLeft(), paint, corner_);
}

void LinePicture::blit(QPainter& painter, QPointF shift) const {
    PreviewLayer::blitCut(painter, image_, area_.topLeft(), corner_, shift);
}

void GrowingLine::draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
                       std::uint64_t generation, LineDetail& line, int level, std::size_t count,
                       const QPen& casing, const QPen& core) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF near = QRectF(QPointF(0, 0), viewSize).adjusted(-40, -40, 40, 40);
    const auto screen = [&camera](QPointF p) { return camera.screen(p); };
    lastStroked_ = 0;
    if (painter.deviceTransform().type() > QTransform::TxScale) {
        // Turned or sheared: stroked whole, as nothing kept lines up with it.
        for (const QPen& pen : {casing, core}) {
            painter.setPen(pen);
            for (const QPolygonF& run : line.onView(level, count, screen, near, 128))
                painter.drawPolyline(run);
        }
        return;
    }
    const bool same = generation == generation_ && camera.scale() == scale_ &&
                      camera.center() == centre_ && ratio == ratio_ && viewSize == size_ &&
                      level == level_ && count >= drawn_ && !casing_.isNull();
    if (!same) {
        const QSize pixels(static_cast<int>(std::ceil(viewSize.width() * ratio)),
                           static_cast<int>(std::ceil(viewSize.height() * ratio)));
        for (QImage* image : {&casing_, &core_}) {
            // Cleared in place when it fits: fresh pages cost a fault each on first touch.
            if (image->size() != pixels)
                image->operator=(QImage(pixels, QImage::Format_ARGB32_Premultiplied));
            PreviewLayer::clear(*image);
            image->setDevicePixelRatio(ratio);
        }
        generation_ = generation;
        scale_ = camera.scale();
        centre_ = camera.center();
        ratio_ = ratio;
        size_ = viewSize;
        level_ = level;
        drawn_ = 0;
    }
    if (count > drawn_ + (drawn_ > 0 ? 0 : 1)) {
        const auto runs = line.onView(level, count, screen, near, 128, drawn_ > 0 ? drawn_ - 1 : 0);
        QPen opaque = casing;
        QColor colour = opaque.color();
        colour.setAlphaF(1);
        opaque.setColor(colour);
        for (auto [image, pen] : {std::pair{&casing_, opaque}, std::pair{&core_, core}}) {
            QPainter layer(image);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.setPen(pen);
            for (const QPolygonF& run : runs) layer.drawPolyline(run);
        }
        for (const QPolygonF& run : runs) lastStroked_ += static_cast<std::size_t>(run.size());
        drawn_ = count;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * casing.color().alphaF());
    painter.drawImage(QPointF(0, 0), casing_);
    painter.restore();
    painter.drawImage(QPointF(0, 0), core_);
}

}  // namespace pathwright::map::route
