// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/outline_layer.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "async/background.h"
#include "look/theme.h"
#include "map/offline_camera.h"

namespace pathwright::map {

// Keeps one raster of land, sea and coast and draws it wherever the camera now puts it. Each draw
// first goes through prepare, which keeps a raster that still fits and otherwise paints a new one,
// at once in synchronous mode or as a background job. When a job's raster is accepted it replaces
// the old one and ready asks for a repaint. Until then draw stretches the raster in hand, or draws
// nothing if there is none.
OutlineLayer::OutlineLayer(QObject* parent) : QObject(parent) {}

// The raster is dropped with the outline it was painted from. A job still running holds its own
// pointer to the old outline, and its result is refused on arrival because the pointers differ.
void OutlineLayer::setOutline(std::shared_ptr<const WorldOutline> outline) {
    outline_ = std::move(outline);
    raster_ = {};
}

// Works from its arguments alone and touches no layer state, which lets request run it on another
// thread.
OutlineRaster OutlineLayer::render(const WorldOutline& outline, QRectF area, double scale,
                                   double ratio, const OutlineLook& look) {
    OutlineRaster raster;
    raster.area = area;
    raster.scale = scale;
    raster.ratio = ratio;
    raster.look = look;
    // Sizes round up to whole pixels: 100.3 points at ratio 2 are 200.6 pixels, so 201, and the
    // area then widens to 100.5 points. An empty size returns a null image, which fits rejects and
    // draw skips.
    const QSize pixels(static_cast<int>(std::ceil(area.width() * scale * ratio)),
                       static_cast<int>(std::ceil(area.height() * scale * ratio)));
    if (pixels.isEmpty()) return raster;
    // The area matches the pixels exactly, so the raster is later copied, never resampled.
    area.setWidth(pixels.width() / (scale * ratio));
    // The projected y grows northward, so bottom() is the north edge. It stays put and the south
    // edge takes up the rounding.
    area.setTop(area.bottom() - pixels.height() / (scale * ratio));
    raster.area = area;
    raster.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    raster.image.setDevicePixelRatio(ratio);
    raster.image.fill(Qt::transparent);
    QPainter painter(&raster.image);
    painter.setRenderHint(QPainter::Antialiasing);
    const float fade = static_cast<float>(look.fade);
    painter.fillRect(QRectF(0, 0, pixels.width() / ratio, pixels.height() / ratio),
                     look::Theme::withAlpha(look.sea, fade));
    // Each ring is filled and stroked on its own: one path of every ring costs ten times more
    // to fill, and land rings do not overlap.
    const double left = area.left(), top = area.bottom();
    QPolygonF points;
    std::vector<const WorldOutline::Ring*> shown;
    for (const auto& ring : outline.rings) {
        // QRectF::intersects is false for a box without width or height, so the corner test keeps
        // such a ring when its corner lies in the area.
        if (!ring.box.intersects(area) && !area.contains(ring.box.topLeft())) continue;
        // Rings no more than 1.2 points in both directions are skipped: at scale 100 a box 0.01
        // wide and high covers one point.
        if (!(ring.box.width() * scale > 1.2 || ring.box.height() * scale > 1.2)) continue;
        shown.push_back(&ring);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.landOpaque ? look.land : look::Theme::withAlpha(look.land, fade));
    for (const auto* ring : shown) {
        points.resize(0);
        for (const QPointF& p : ring->points)
            points << QPointF((p.x() - left) * scale, (top - p.y()) * scale);
        painter.drawPolygon(points, Qt::WindingFill);
    }
    // Coasts are stroked only after all the land is filled, so no fill can cover a neighbour's
    // line.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look::Theme::withAlpha(look::Theme::paper(), fade * 0.28f), 0.8));
    for (const auto* ring : shown) {
        points.resize(0);
        for (const QPointF& p : ring->points)
            points << QPointF((p.x() - left) * scale, (top - p.y()) * scale);
        painter.drawPolygon(points);
    }
    // The painter must let go of the image before its format is changed.
    painter.end();
    // An opaque sea leaves no pixel translucent: as RGB32 the raster is copied, not blended.
    if (look.fade >= 1) raster.image.reinterpretAsFormat(QImage::Format_RGB32);
    return raster;
}

bool OutlineLayer::fits(const QRectF& visible, double scale, double ratio,
                        const OutlineLook& look) const {
    // Scale and ratio must match exactly, while the fade may drift by 0.02: a raster painted at
    // 0.50 still serves 0.51 but not 0.53.
    if (raster_.image.isNull() || raster_.scale != scale || raster_.ratio != ratio) return false;
    if (raster_.look.sea != look.sea || raster_.look.land != look.land ||
        raster_.look.landOpaque != look.landOpaque ||
        std::abs(raster_.look.fade - look.fade) > 0.02)
        return false;
    return raster_.area.contains(visible);
}

void OutlineLayer::request(QRectF area, double scale, double ratio, const OutlineLook& look) {
    // Shrinking the area by the margin gives back the view that prepare enlarged. A pan at the
    // same scale therefore queues nothing new while the view stays inside the area already being
    // painted.
    if (pending_ && pendingScale_ == scale &&
        pendingArea_.contains(
            area.adjusted(margin / scale, margin / scale, -margin / scale, -margin / scale)))
        return;
    pending_ = true;
    pendingArea_ = area;
    pendingScale_ = scale;
    pendingLook_ = look;
    auto outline = outline_;
    app::Background::run(
        this, "painting the world outline",
        [outline, area, scale, ratio, look] { return render(*outline, area, scale, ratio, look); },
        [this, outline, area, scale](app::Background::Value<OutlineRaster> done) {
            // Only the job for the latest area and scale ends the wait; an older one finishing
            // late leaves it standing.
            if (pendingArea_ == area && pendingScale_ == scale) pending_ = false;
            if (!done || outline != outline_) return;
            raster_ = std::move(*done);
            emit ready();
        });
}

void OutlineLayer::prepare(const OfflineCamera& camera, QSizeF viewSize, const OutlineLook& look,
                           double ratio) {
    if (!outline_) return;
    const double scale = camera.scale();
    const QRectF visible = camera.visible(viewSize);
    if (fits(visible, scale, ratio, look)) return;
    // The margin is in view points and the area in projected units: at scale 64 the raster reaches
    // 4 units past the view.
    const double reach = margin / scale;
    const QRectF area = visible.adjusted(-reach, -reach, reach, reach);
    // Even the first raster is painted on the pool: on a dense screen it takes longer than
    // many frames, and the ground shows until it comes.
    if (synchronous_)
        raster_ = render(*outline_, area, scale, ratio, look);
    else
        request(area, scale, ratio, look);
}

QRectF OutlineLayer::onScreen(const OfflineCamera& camera) const {
    // The raster's north-west corner goes where the camera puts it now; a raster of another
    // scale is stretched until its successor arrives.
    const double scale = camera.scale();
    const QPointF northWest = camera.screen({raster_.area.left(), raster_.area.bottom()});
    return {northWest, QSizeF(raster_.area.width() * scale, raster_.area.height() * scale)};
}

bool OutlineLayer::hides(const OfflineCamera& camera, QSizeF viewSize) const {
    // Only a raster painted at full fade has lost its alpha channel, so a faded one never counts
    // as hiding what lies below.
    if (!outline_ || raster_.image.isNull() || raster_.image.hasAlphaChannel()) return false;
    return onScreen(camera).contains(QRectF(QPointF(0, 0), viewSize));
}

void OutlineLayer::draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
                        const OutlineLook& look, bool moving) {
    if (!outline_) return;
    prepare(camera, viewSize, look, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    if (raster_.image.isNull()) return;
    compositor_.draw(painter, raster_.image, onScreen(camera),
                     moving || raster_.scale != camera.scale());
}

}  // namespace pathwright::map
