// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "map/map_input.h"
#include "map/map_scene.h"
#include "map/route/route_framing.h"

class QPainter;

namespace pathwright::map {
class OfflineCamera;
}

namespace pathwright::map::route {

/// The marks over the web tiles' lines: the members' tags and end dots, saved places, the found
/// place, the new place waiting, the line drag, the point edit, the edit tags, the graph's
/// pointer and the pins as the line reaches them. A paint keeps where each lies, for presses.
class WebMarks {
  public:
    /// The pins' names, for their tooltips, in the preview's order.
    void setPinNames(std::vector<QString> names) { pinNames_ = std::move(names); }

    /// Paints the scene's marks; with no preview the map shows nothing of its own, not even the
    /// saved places.
    void paint(QPainter& painter, const OfflineCamera& camera, QSizeF size, const MapScene& scene,
               const DrawIn& drawIn, const std::optional<QPointF>& newPlaceAt);
    /// Forgets the marks of the last paint.
    void clear() {
        marks_ = {};
        pinTips_.clear();
    }

    const PaintedMarks& painted() const { return marks_; }
    /// The tooltip at a view point: a pin's name as plain text, or a tag's help.
    QString tipAt(QPointF at) const;

  private:
    PaintedMarks marks_;
    std::vector<QString> pinNames_;
    std::vector<std::pair<QRectF, QString>> pinTips_;
};

}  // namespace pathwright::map::route
