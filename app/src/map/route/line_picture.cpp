// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/line_picture.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "async/latest_task.h"
#include "map/offline_camera.h"
#include "map/preview_layer.h"
#include "map/route/line_detail.h"

namespace pathwright::map::route {

LinePicture::LinePicture() = default;
// Defined here because the header just declares LatestTask, and deleting it through the unique_ptr
// needs the full type.
LinePicture::~LinePicture() = default;

void LinePicture::setLanded(QObject* context, std::function<void()> landed) {
    context_ = context;
    landed_ = std::move(landed);
}

LinePicture::Key LinePicture::keyFor(const OfflineCamera& camera, QSizeF viewSize, double ratio,
                                     std::uint64_t generation) {
    // The centre is stored with its place on the view, which lets a later camera work out how far
    // the picture has moved.
    return {generation, camera.scale(), ratio, camera.center(), camera.screen(camera.center()),
            viewSize};
}

void LinePicture::draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
                       std::uint64_t generation, QRectF bounds, bool moving, const Paint& live,
                       const std::function<Paint()>& picture) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Only a picture whose device pixels line up with the view's is copied.
    const bool plain = painter.deviceTransform().type() <= QTransform::TxScale;
    if (!plain) {
        live(painter);
        last_ = Drawn::painted;
        return;
    }
    const Key key = keyFor(camera, viewSize, ratio, generation);
    // Another ratio or generation means other pixels or other lines, so such a picture may not
    // even stand in.
    if (kept_ && kept_->key.ratio == ratio && kept_->key.generation == generation) {
        const QRectF view(QPointF(0, 0), viewSize);
        if (kept_->key.scale == key.scale) {
            // How far the picture's old centre has moved on the view. After a pan of 300 points to
            // the right the view covers -300 onwards in the picture's own points: inside the
            // 512-point margin at ratio 1, outside the 256 points left at ratio 2. While it fits,
            // no new picture is asked for, even at rest.
            const QPointF shift = camera.screen(kept_->key.centre) - kept_->key.centreOnView;
            if (kept_->area.contains(view.translated(-shift))) {
                blit(painter, shift);
                last_ = Drawn::copied;
                return;
            }
        }
        QTransform now;
        // reaches() has to come first: it fills `now`, which the scaled drawing below uses even
        // when the picture does not stand in. The two ratios bound zooming in and out alike, so a
        // picture of scale 100 serves from 50 to 200.
        const bool standsIn = reaches(camera, viewSize, bounds, now) &&
                              key.scale / kept_->key.scale <= mostScaled &&
                              kept_->key.scale / key.scale <= mostScaled;
        // A moving camera whose picture still stands in falls through to the scaled drawing, where
        // the same conditions keep it from asking the pool.
        if (atOnce_ && (!moving || !standsIn)) {
            kept_ = paintPicture(key, bounds, picture());
            blit(painter, {0, 0});
            last_ = Drawn::painted;
            return;
        }
        // The old picture stands in, however far off, until the new one lands. On the way, one
        // picture at a time: each frame's camera differs, and a picture takes many frames.
        if (!moving || (!standsIn && !asked_)) ask(key, bounds, picture);
        // A null image means that no line reached the painted area, so there is nothing to lay.
        if (!kept_->image.isNull()) {
            const QRectF source(QPointF(0, 0), kept_->image.size());
            // The corner and the image size are in device pixels, the area in view points, hence
            // the division by the ratio; `now` then carries the result to its present place.
            const QRectF target(kept_->area.topLeft() + QPointF(kept_->corner) / ratio,
                                QSizeF(kept_->image.size()) / ratio);
            painter.save();
            painter.setTransform(now, true);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, kept_->image, source);
            painter.restore();
        }
        last_ = Drawn::scaled;
        return;
    }
    if (atOnce_) {
        kept_ = paintPicture(key, bounds, picture());
        blit(painter, {0, 0});
        last_ = Drawn::painted;
        return;
    }
    // Nothing kept of these lines yet: they are stroked here while their picture is painted.
    if (!moving || !asked_) ask(key, bounds, picture);
    live(painter);
    last_ = Drawn::painted;
}

bool LinePicture::reaches(const OfflineCamera& camera, QSizeF viewSize, QRectF bounds,
                          QTransform& now) const {
    // The old picture's points, as the view shows them now.
    const double k = camera.scale() / kept_->key.scale;
    const QPointF centre = camera.screen(kept_->key.centre);
    // Qt applies the last call first: a point is taken relative to the old centre, scaled, then
    // put at the centre's new place. With k 1.5 and the centre moved from (400, 300) to (420,
    // 300), the point (500, 300) goes to (570, 300).
    now.translate(centre.x(), centre.y());
    now.scale(k, k);
    now.translate(-kept_->key.centreOnView.x(), -kept_->key.centreOnView.y());
    const QRectF reached = now.mapRect(kept_->area);
    // Zooming out past what was painted loses lines until the new picture lands.
    const QRectF seen = bounds.intersected(QRectF(QPointF(0, 0), viewSize));
    // Lines that fall outside the view cannot be missed, so the old picture need not cover them.
    return seen.isEmpty() || reached.contains(seen);
}

void LinePicture::prepare(const OfflineCamera& camera, QSizeF viewSize, double ratio,
                          std::uint64_t generation, QRectF bounds,
                          const std::function<Paint()>& picture) {
    const Key key = keyFor(camera, viewSize, ratio, generation);
    if (atOnce_ || (kept_ && kept_->key == key)) return;
    ask(key, bounds, picture);
}

void LinePicture::ask(const Key& key, QRectF bounds, const std::function<Paint()>& picture) {
    // Repeated frames of a resting camera come here with the same key and must not restart the
    // painting under way.
    if (asked_ && *asked_ == key) return;
    if (!task_) task_ = std::make_unique<app::LatestTask>("map: painting the lines");
    asked_ = key;
    // picture() runs here, on the calling thread, while the captures are made. The pool's part
    // then reads just the copied key, the bounds and that paint, and no member of this object.
    task_->start(
        context_.data(),
        [key, bounds, paint = picture()](const std::stop_token& stop) {
            // One asked for again before this began is not painted at all.
            if (stop.stop_requested()) return Picture{key, {}, {}, {}};
            return paintPicture(key, bounds, paint);
        },
        [this](app::Background::Value<Picture> painted) {
            // Cleared before the result is looked at, so that a painting that brought nothing can
            // be asked for again.
            asked_.reset();
            if (!painted) return;
            kept_ = std::move(*painted);
            // Runs after the new picture is in place, so a redraw it sets off already finds it.
            if (landed_) landed_();
        });
}

LinePicture::Picture LinePicture::paintPicture(const Key& key, QRectF bounds, const Paint& paint) {
    Picture picture;
    picture.key = key;
    // The margin is fixed in device pixels, so at ratio 2 it reaches 256 view points.
    const double reachPoints = margin / key.ratio;
    picture.area = QRectF(QPointF(0, 0), key.viewSize)
                       .adjusted(-reachPoints, -reachPoints, reachPoints, reachPoints);
    // Only the part of the area the lines can reach is painted, in whole device pixels from the
    // area's corner, so the picture's pixels are those a direct paint would give.
    const QRectF painted = bounds.intersected(picture.area);
    // The key and area stay set with a null image: the picture then counts as kept and blank, and
    // is not painted over and over.
    if (painted.isEmpty()) return picture;
    // Rounds outwards to whole pixels, so an edge the lines partly cover is not cut: 10.3 to 20.6
    // becomes 10 to 21.
    const QRect pixels =
        QRectF((painted.topLeft() - picture.area.topLeft()) * key.ratio, painted.size() * key.ratio)
            .toAlignedRect();
    if (pixels.isEmpty()) return picture;
    picture.image =
        PreviewLayer::paintCut(pixels, key.ratio, picture.area.topLeft(), paint, picture.corner);
    return picture;
}

void LinePicture::blit(QPainter& painter, QPointF shift) const {
    PreviewLayer::blitCut(painter, kept_->image, kept_->area.topLeft(), kept_->corner, shift);
}

QSize GrowingLine::pixelsFor(QSizeF viewSize, double ratio) {
    // Rounded up so that a fractional ratio leaves no uncovered edge: 801 points at 1.25 make
    // 1001.25, hence 1002 pixels.
    return {static_cast<int>(std::ceil(viewSize.width() * ratio)),
            static_cast<int>(std::ceil(viewSize.height() * ratio))};
}

std::pair<QImage, QImage> GrowingLine::cleared(QSize pixels) {
    std::pair<QImage, QImage> layers{QImage(pixels, QImage::Format_ARGB32_Premultiplied),
                                     QImage(pixels, QImage::Format_ARGB32_Premultiplied)};
    // A new QImage holds undefined pixels; clearing it also touches its pages here rather than in
    // the frame that adopts it.
    PreviewLayer::clear(layers.first);
    PreviewLayer::clear(layers.second);
    return layers;
}

LayerView LayerView::of(const OfflineCamera& camera, QSizeF viewSize, double ratio,
                        std::uint64_t generation, int level) {
    return {generation, camera.scale(), ratio, camera.center(), viewSize, level};
}

void GrowingLine::draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
                       std::uint64_t generation, const LineDetail& line, int level,
                       std::size_t count, const QPen& casing, const QPen& core) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Leaves room for the pen's width, so a line running just outside the view still shows its
    // edge.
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
    const LayerView view = LayerView::of(camera, viewSize, ratio, generation, level);
    // Strokes cannot be taken back from a layer, so a count below what is drawn starts over, as
    // does a changed view.
    const bool same = view == view_ && count >= drawn_ && !casing_.isNull();
    if (!same) {
        const QSize pixels = pixelsFor(viewSize, ratio);
        // Spares are taken as a pair, when both fit and the present layers do not; unused ones are
        // released just below.
        if (!holds(pixels) && spare_.first.size() == pixels && spare_.second.size() == pixels) {
            casing_ = std::move(spare_.first);
            core_ = std::move(spare_.second);
        }
        spare_ = {};
        for (QImage* image : {&casing_, &core_}) {
            // Cleared in place when it fits: fresh pages cost a fault each on first touch.
            if (image->size() != pixels)
                image->operator=(QImage(pixels, QImage::Format_ARGB32_Premultiplied));
            PreviewLayer::clear(*image);
            // Makes a painter on the layer work in view points. It is set on reused images too,
            // since their ratio may differ at the same pixel size.
            image->setDevicePixelRatio(ratio);
        }
        view_ = view;
        drawn_ = 0;
    }
    // A fresh line needs two points to have a segment, a begun one just one more. With 10 points
    // drawn and count 14, stroking starts from index 9, the last point already there, so the new
    // piece joins the old.
    if (count > drawn_ + (drawn_ > 0 ? 0 : 1)) {
        const auto runs = line.onView(level, count, screen, near, 128, drawn_ > 0 ? drawn_ - 1 : 0);
        QPen opaque = casing;
        QColor colour = opaque.color();
        // Successive pieces overlap where they join: at alpha 0.5 that spot would reach 0.75.
        // Stroked opaque, the overlap vanishes, and the alpha is applied once when the layer is
        // laid.
        colour.setAlphaF(1);
        opaque.setColor(colour);
        // Separate layers keep a later piece of casing from covering core stroked earlier, since
        // the whole core is laid over the whole casing.
        for (auto [image, pen] : {std::pair{&casing_, opaque}, std::pair{&core_, core}}) {
            QPainter layer(image);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.setPen(pen);
            for (const QPolygonF& run : runs) layer.drawPolyline(run);
        }
        for (const QPolygonF& run : runs) lastStroked_ += static_cast<std::size_t>(run.size());
        drawn_ = count;
    }
    // The lowered opacity is for the casing alone; restoring it before the core goes down keeps
    // the core at the painter's own.
    painter.save();
    painter.setOpacity(painter.opacity() * casing.color().alphaF());
    painter.drawImage(QPointF(0, 0), casing_);
    painter.restore();
    painter.drawImage(QPointF(0, 0), core_);
}

void GrownMembers::draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
                        std::uint64_t generation, int level, std::size_t done,
                        const std::function<void(QPainter&, std::size_t, std::size_t)>& stroke) {
    lastStroked_ = 0;
    if (done == 0) return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (painter.deviceTransform().type() > QTransform::TxScale) {
        // Turned or sheared: stroked whole, as nothing kept lines up with it.
        stroke(painter, 0, done);
        lastStroked_ = done;
        return;
    }
    const LayerView view = LayerView::of(camera, viewSize, ratio, generation, level);
    // A member once stroked cannot be lifted out, so a lower done also clears the layer and
    // strokes from the first member.
    const bool same = view == view_ && done >= done_ && !layer_.isNull();
    if (!same) {
        const QSize pixels = GrowingLine::pixelsFor(viewSize, ratio);
        // The spare is used just when the present layer does not fit; otherwise that one is
        // cleared in place and the spare let go.
        if (layer_.size() != pixels) {
            if (spare_.size() == pixels)
                layer_ = std::move(spare_);
            else
                layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        spare_ = QImage();
        PreviewLayer::clear(layer_);
        layer_.setDevicePixelRatio(ratio);
        view_ = view;
        done_ = 0;
    }
    if (done > done_) {
        QPainter layer(&layer_);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setBrush(Qt::NoBrush);
        // Given a painter fresh from Qt's defaults, stroke has to set its own pen. With 3 members
        // held and 5 done it is asked for [3, 5), which strokes members 3 and 4.
        stroke(layer, done_, done);
        lastStroked_ = done - done_;
        done_ = done;
    }
    painter.drawImage(QPointF(0, 0), layer_);
}

}  // namespace pathwright::map::route
