// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/tile_layer.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "async/background.h"
#include "map/offline_camera.h"
#include "map/tile_compositor.h"

namespace pathwright::map {

using app::Background;

TileLayer::TileLayer() {
    rest_.setSingleShot(true);
    rest_.setInterval(restMs);
    connect(&rest_, &QTimer::timeout, this, &TileLayer::ready);
}

void TileLayer::viewChanged(const OfflineCamera& camera) {
    if (camera.scale() == scale_) return;
    const bool first = scale_ == 0;
    zoomingIn_ = camera.scale() > scale_;
    scale_ = camera.scale();
    if (!first) rest_.start();
}

const QImage* TileLayer::copyFor(const QImage& image, QSize devicePixels) {
    const CopyKey key{image.cacheKey(), {devicePixels.width(), devicePixels.height()}};
    used_.insert(key);
    if (const auto found = copies_.find(key); found != copies_.end()) return &found->second;
    if (synchronous_) {
        const auto made = copies_.emplace(
            key, image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return &made.first->second;
    }
    if (asked_.insert(key).second)
        Background::run(
            this, "map: a tile's smooth copy",
            [image, devicePixels] {
                return image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            },
            [this, key](Background::Value<QImage> copy) {
                asked_.erase(key);
                // A copy for a view already left is not kept.
                if (!copy || !used_.contains(key)) return;
                copies_.emplace(key, std::move(*copy));
                emit ready();
            });
    return nullptr;
}

std::vector<MapTile> TileLayer::draw(QPainter& painter, MapTiles& tiles,
                                     const OfflineCamera& camera, const QRectF& visible, int z,
                                     bool moving, std::optional<QColor> under) {
    // Listed on every frame, so the loads of the new zoom's tiles start while it zooms.
    std::vector<MapTile> listed = tiles.tiles(visible, z);
    draw(painter, listed, camera, z, moving, under);
    return listed;
}

bool TileLayer::covers(const std::vector<MapTile>& listed, const OfflineCamera& camera, int z,
                       double ratio) {
    // A zoom's tiles are listed once each: as many opaque ones as their range holds fill it.
    int count = 0, x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    for (const MapTile& tile : listed) {
        if (tile.z != z) continue;
        if (tile.image.isNull() || tile.image.hasAlphaChannel()) return false;
        if (count++ == 0) {
            x0 = x1 = tile.x;
            y0 = y1 = tile.y;
        }
        x0 = std::min(x0, tile.x);
        x1 = std::max(x1, tile.x);
        y0 = std::min(y0, tile.y);
        y1 = std::max(y1, tile.y);
    }
    if (count == 0 || qint64(x1 - x0 + 1) * (y1 - y0 + 1) != count) return false;
    const double t = 360.0 / std::exp2(z);
    const QRectF range =
        TileCompositor::snapped(QRectF(camera.screen({t * x0 - 180, 180 - t * y0}),
                                       camera.screen({t * (x1 + 1) - 180, 180 - t * (y1 + 1)})),
                                ratio);
    return range.contains(QRectF(QPointF(0, 0), camera.size()));
}

void TileLayer::draw(QPainter& painter, const std::vector<MapTile>& listed,
                     const OfflineCamera& camera, int z, bool moving, std::optional<QColor> under) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (!zooming()) {
        dropPicture();
        drawTiles(painter, listed, camera, ratio, moving);
        return;
    }
    // A picture composed over another ground (the outline came or went) is not drawn, nor one
    // that lacks a tile of its zoom that arrived since: a zoom into tiles still loading would
    // show none of them until it rests.
    if (picture_.under != under ||
        (picture_.z == z && std::any_of(listed.begin(), listed.end(), [&](const MapTile& tile) {
             return !tile.image.isNull() && !picture_.images.contains(tile.image.cacheKey());
         })))
        dropPicture();
    if (drawPicture(painter, camera, ratio)) return;
    if (!zoomingIn_) {
        // Zoomed out, the picture would leave the view's edges bare: the tiles are drawn.
        dropPicture();
        drawTiles(painter, listed, camera, ratio, true);
        return;
    }
    // Drawing every tile at each new scale costs a frame tens of milliseconds at two device
    // pixels a point; scaling one picture of them costs one draw.
    const QSize devicePixels(static_cast<int>(std::ceil(camera.size().width() * ratio)),
                             static_cast<int>(std::ceil(camera.size().height() * ratio)));
    if (devicePixels.isEmpty() || devicePixels.width() > 16384 || devicePixels.height() > 16384) {
        drawTiles(painter, listed, camera, ratio, true);
        return;
    }
    // Over one opaque colour the picture is opaque too: scaling it is a plain copy of each
    // pixel instead of a blend, several times faster at two device pixels a point.
    const bool opaque = under && under->alpha() == 255;
    const QImage::Format format =
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (spare_.size() == devicePixels && spare_.format() == format)
        picture_.image = std::move(spare_);
    else
        picture_.image = QImage(devicePixels, format);
    spare_ = QImage();
    picture_.image.setDevicePixelRatio(ratio);
    picture_.image.fill(opaque ? *under : QColor(Qt::transparent));
    picture_.center = camera.center();
    picture_.anchor = camera.anchor();
    picture_.scale = camera.scale();
    picture_.size = camera.size();
    picture_.under = under;
    picture_.z = z;
    for (const MapTile& tile : listed) picture_.images.insert(tile.image.cacheKey());
    {
        QPainter onto(&picture_.image);
        onto.setRenderHints(painter.renderHints());
        drawTiles(onto, listed, camera, ratio, true);
    }
    ++picturesComposed_;
    if (!drawPicture(painter, camera, ratio)) drawTiles(painter, listed, camera, ratio, true);
}

void TileLayer::dropPicture() {
    if (!picture_.image.isNull()) spare_ = std::move(picture_.image);
    picture_ = {};
}

bool TileLayer::hidesGround(const OfflineCamera& camera, double ratio,
                            std::optional<QColor> under) const {
    return zooming() && picture_.under == under && !picture_.image.hasAlphaChannel() &&
           pictureTarget(camera, ratio);
}

std::optional<QRectF> TileLayer::pictureTarget(const OfflineCamera& camera, double ratio) const {
    const Picture& p = picture_;
    if (p.image.isNull() || p.size != camera.size() ||
        !qFuzzyCompare(p.image.devicePixelRatio(), ratio))
        return std::nullopt;
    // Where the picture's top left corner and far corner fall in the view now.
    const double k = camera.scale() / p.scale;
    const QPointF a = camera.anchor();
    const QPointF topLeft(
        a.x() - p.anchor.x() * k + (p.center.x() - camera.center().x()) * camera.scale(),
        a.y() - p.anchor.y() * k + (camera.center().y() - p.center.y()) * camera.scale());
    const QRectF target(topLeft, QSizeF(p.image.width() / ratio * k, p.image.height() / ratio * k));
    // Half a device pixel of slack: the picture's edge rounds onto the view's.
    const double slack = 0.5 / ratio;
    if (!target.adjusted(-slack, -slack, slack, slack)
             .contains(QRectF(QPointF(0, 0), camera.size())))
        return std::nullopt;
    return target;
}

bool TileLayer::drawPicture(QPainter& painter, const OfflineCamera& camera, double ratio) {
    const auto target = pictureTarget(camera, ratio);
    if (!target) return false;
    // Only the part in view: magnified past some thirteen times at two device pixels a point,
    // the whole picture's target leaves the fixed-point range of Qt's scaling, which then takes
    // a slower path spread over its painting threads.
    const QRectF shown = target->intersected(QRectF(QPointF(0, 0), camera.size()));
    if (shown.isEmpty()) return true;
    const double k = picture_.image.width() / target->width();
    const QRectF from((shown.left() - target->left()) * k, (shown.top() - target->top()) * k,
                      shown.width() * k, shown.height() * k);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(shown, picture_.image, from);
    painter.restore();
    ++framesFromPicture_;
    return true;
}

void TileLayer::drawTiles(QPainter& painter, const std::vector<MapTile>& listed,
                          const OfflineCamera& camera, double ratio, bool fast) {
    if (!fast) used_.clear();
    TileCompositor compositor;
    for (const MapTile& tile : listed) {
        if (tile.image.isNull()) continue;
        const double t = 360.0 / std::exp2(tile.z);
        const QPointF northWest = camera.screen({t * tile.x - 180, 180 - t * tile.y});
        const QPointF southEast = camera.screen({t * (tile.x + 1) - 180, 180 - t * (tile.y + 1)});
        const QRectF target = TileCompositor::snapped(QRectF(northWest, southEast), ratio);
        const QSize devicePixels(static_cast<int>(std::lround(target.width() * ratio)),
                                 static_cast<int>(std::lround(target.height() * ratio)));
        const QImage* image = &tile.image;
        if (!fast && tile.image.size() != devicePixels && devicePixels.width() <= 8192 &&
            devicePixels.height() <= 8192 && !devicePixels.isEmpty())
            if (const QImage* copy = copyFor(tile.image, devicePixels)) image = copy;
        compositor.draw(painter, *image, target, true);
    }
    // Copies of tiles no longer drawn at that size are let go once the view rests.
    if (!fast)
        std::erase_if(copies_, [&](const auto& kept) { return !used_.contains(kept.first); });
}

}  // namespace pathwright::map
