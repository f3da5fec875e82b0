// SPDX-License-Identifier: GPL-3.0-or-later
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "look/theme.h"
#include "map/map_stand_in.h"
#include "map/marks/map_marks.h"
#include "map/route/line_detail.h"
#include "map/route/route_map.h"

namespace pathwright::map::route {

QRectF RouteMap::badgeRect(QSizeF size) const {
    return chipRect(badge(), size, panelWidth_, cover_.pieces);
}

void RouteMap::draw(QPainter& painter, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing);
    paintGrounds(painter, {camera_, size, devicePixelRatioF(), cameraMoving()}, {&ground_});
    drawContent(painter, size);
    drawBadge(painter, size);
}

void RouteMap::drawBadge(QPainter& painter, QSizeF size) {
    drawChip(painter, badgeRect(size), badge());
}

void RouteMap::drawContent(QPainter& painter, QSizeF size) {
    marks_.clear();
    // With no preview the map shows nothing of its own, not even the saved places.
    if (!scene_.preview) return;
    painter.save();
    lines_.paint(painter, camera_, size, *scene_.preview, cameraMoving());
    // Marks stand over every line.
    marks_.paint(painter, camera_, size, scene_, lines_.growth(), newPlaceAt_);
    painter.restore();
}

}  // namespace pathwright::map::route
