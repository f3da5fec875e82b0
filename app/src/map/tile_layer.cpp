#include "map/tile_layer.h"

#include <QPaintDevice>
#include <QPainter>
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
                                     bool moving) {
    std::vector<MapTile> listed = tiles.tiles(visible, z);
    const bool fast = moving || zooming();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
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
    return listed;
}

}  // namespace pathwright::map
