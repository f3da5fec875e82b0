// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/drawn_grounds.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "map/map_stand_in.h"
#include "map/offline_camera.h"
#include "map/projection.h"

namespace pathwright::map {

// Paints the map's grounds: a flat colour, the world outline and a Garmin map's tiles. The outline
// and tile grounds hand a frame's camera and size to the layer they keep, and call changed when
// that layer reports it is ready. For tiles, prepare sets the zoom and the tile list that covers
// and paint then read, so it has to run first in a frame.
void PlainGround::paint(QPainter& painter, const GroundFrame& frame) {
    // The base ground is skipped only under fully opaque land, which hides it; at alpha 254 both
    // are painted.
    if (!land_ || land_->alpha() < 255) fillGround(painter, frame.size);
    if (land_) painter.fillRect(QRectF(QPointF(0, 0), frame.size), *land_);
}

OutlineGround::OutlineGround() {
    QObject::connect(&layer_, &OutlineLayer::ready, &layer_, [this] { changed(); });
}

void OutlineGround::prepare(const GroundFrame& frame) {
    layer_.prepare(frame.camera, frame.size, look_, frame.ratio);
}

bool OutlineGround::covers(const GroundFrame& frame) const {
    return layer_.hides(frame.camera, frame.size);
}

void OutlineGround::paint(QPainter& painter, const GroundFrame& frame) {
    layer_.draw(painter, frame.camera, frame.size, look_, frame.moving);
}

GarminGround::GarminGround() {
    QObject::connect(&layer_, &TileLayer::ready, &layer_, [this] { changed(); });
}

int GarminGround::zoomFor(const OfflineCamera& camera) {
    // Rounds to the nearest whole zoom within 1 to 17: 5.6 gives 6, 0.3 gives 1 and 18.2 gives 17.
    return std::clamp(static_cast<int>(std::lround(projection::zoomOfScale(camera.scale()))), 1,
                      17);
}

void GarminGround::prepare(const GroundFrame& frame) {
    z_ = zoomFor(frame.camera);
    // Listed on every frame, so the loads of the new zoom's tiles start while it zooms.
    listed_ = tiles_ ? tiles_->tiles(frame.camera.visible(frame.size), z_) : std::vector<MapTile>{};
}

bool GarminGround::covers(const GroundFrame& frame) const {
    if (!tiles_) return false;
    // A zoom's opaque picture hides what lies under it whole; tiles do only over one colour.
    return layer_.hidesGround(frame.camera, frame.ratio, under_) ||
           (under_ && TileLayer::covers(listed_, frame.camera, z_, frame.ratio));
}

void GarminGround::paint(QPainter& painter, const GroundFrame& frame) {
    if (tiles_) layer_.draw(painter, listed_, frame.camera, z_, frame.moving, under_);
}

}  // namespace pathwright::map
