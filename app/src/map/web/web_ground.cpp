// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/web/web_ground.h"

#include <QPainter>
#include <cmath>

#include "look/theme.h"
#include "map/map_stand_in.h"
#include "map/map_text.h"
#include "map/offline_camera.h"
#include "map/web/tile_network.h"
#include "map/web/tile_templates.h"
#include "map/web/web_tiles.h"

namespace pathwright::map::web {

using look::Theme;

// Paints the map's ground from web tiles: a base layer of road map or satellite imagery, and a
// label layer that exists only over imagery. Changing the servers or the satellite switch throws
// both layers away and builds new ones from the current settings. Painting tells each layer what
// is in view, which also starts its fetches, and then draws the pieces it has; a tile's arrival
// calls changed(). Without a usable base server the plain drawn ground is painted instead.
WebGround::WebGround(TileNetwork& network) : network_(network) {}

// Defined here because the header only declares WebTiles, and unique_ptr needs the complete type
// to delete it.
WebGround::~WebGround() = default;

bool WebGround::setServers(TileServers servers) {
    // Equal servers still go on to rebuild while no layer exists, so a first call can build them.
    if (servers == servers_ && (ground_ || labels_)) return false;
    servers_ = std::move(servers);
    network_.setCacheBytes(servers_.cacheBytes());
    rebuild();
    return true;
}

bool WebGround::setSatellite(bool on) {
    if (on == satellite_ && (ground_ || labels_)) return false;
    satellite_ = on;
    rebuild();
    return true;
}

bool WebGround::hasGround(bool satellite) const {
    const TileTemplate tiles(satellite ? servers_.satellite : servers_.map);
    return !tiles.empty() && !tiles.problem();
}

void WebGround::rebuild() {
    // The old layers go first; their destructors cancel the fetches they still have under way.
    ground_.reset();
    labels_.reset();
    auto layer = [this](const QString& text, qint64 memory) -> std::unique_ptr<WebTiles> {
        const TileTemplate tiles(text);
        if (tiles.empty() || tiles.problem()) return nullptr;
        auto made = std::make_unique<WebTiles>(network_, tiles, WebTiles::Options{memory, {}});
        // The layer is both sender and context, so the connection ends with it. This object owns
        // the layer, so the captured this outlives the connection.
        QObject::connect(made.get(), &WebTiles::arrived, made.get(), [this] { changed(); });
        return made;
    };
    ground_ = layer(satellite_ ? servers_.satellite : servers_.map, qint64(128) << 20);
    if (satellite_ && ground_) labels_ = layer(servers_.satelliteLabels, qint64(64) << 20);
}

void WebGround::paint(QPainter& painter, const GroundFrame& frame) {
    const QSizeF size = frame.size;
    if (!ground_) {
        fillGround(painter, size);
        return;
    }
    const OfflineCamera& camera = frame.camera;
    // Shows wherever a tile has not come yet.
    painter.fillRect(QRectF(QPointF(0, 0), size),
                     satellite_ ? QColor(34, 38, 36) : QColor(232, 228, 218));
    const double ratio = frame.ratio;
    const QRectF seen = camera.visible(size);
    for (WebTiles* layer : {ground_.get(), labels_.get()}) {
        if (!layer) continue;
        // Must come before pieces(), which works from the view that show records.
        layer->show(seen, camera.scale(), ratio);
        for (const WebTiles::Piece& piece : layer->pieces()) {
            // North-west corner to south-east, on whole device pixels so tiles meet without seams.
            const QPointF a = camera.screen({piece.target.left(), piece.target.bottom()});
            const QPointF b = camera.screen({piece.target.right(), piece.target.top()});
            // Neighbours share an edge and so round alike. At ratio 2, an edge at 10.3 is 20.6
            // device pixels, rounded to 21 and drawn at 10.5.
            const QRectF target(
                QPointF(std::round(a.x() * ratio) / ratio, std::round(a.y() * ratio) / ratio),
                QPointF(std::round(b.x() * ratio) / ratio, std::round(b.y() * ratio) / ratio));
            // A 256-pixel source over 128 points at ratio 2 maps pixel to pixel and needs no
            // smoothing.
            const bool exact = std::abs(target.width() * ratio - piece.source.width()) < 0.5 &&
                               std::abs(target.height() * ratio - piece.source.height()) < 0.5;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact && !frame.moving);
            painter.drawImage(target, piece.image, piece.source);
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!servers_.attribution.isEmpty()) {
        const MapText text(servers_.attribution, MapFace::avenirRegular, 9);
        const QSizeF s = text.size({600, 20});
        // The box ends 6 points from the right edge: in a view 800 wide, a text 100 wide gets a
        // box from 686 to 794.
        const QRectF box(size.width() - s.width() - 14, size.height() - s.height() - 6,
                         s.width() + 8, s.height() + 2);
        painter.fillRect(box, Theme::withAlpha(Theme::paper(), 0.75f));
        text.drawTopLeft(painter, {box.left() + 4, box.top() + 1}, Theme::ink());
    }
}

}  // namespace pathwright::map::web
