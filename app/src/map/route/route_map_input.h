// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "map/map_scene.h"
#include "map/offline_map_input.h"

namespace pathwright::map::route {

/// Where the marks that take clicks and drags were painted last, in view points.
struct PaintedMarks {
    struct PlaceHit {
        QString id;
        QRectF hit;
    };
    struct PointHit {
        int index = 0;
        QRectF hit;
    };
    struct TagHit {
        ChangeHandle handle = ChangeHandle::start;
        QRectF hit;
    };
    std::vector<PlaceHit> places;
    std::optional<QRectF> lineHandle;
    std::vector<PointHit> points;
    std::vector<TagHit> tags;
};

/// Everything the web map's rules look at besides the event.
struct RouteInputContext {
    const InputView& view;
    const MapScene& scene;
    /// The coordinate under a view point; none outside the map.
    std::function<std::optional<Coordinate>(QPointF)> coordinate;
    /// The view point of a coordinate; none when it does not convert.
    std::function<std::optional<QPointF>(Coordinate)> screen;
    const PaintedMarks& marks;
};

/// The mark a press took hold of.
struct MarkGrab {
    enum class Kind { none, place, lineHandle, point, tag };
    Kind kind = Kind::none;
    QString placeId;
    int point = 0;
    ChangeHandle handle = ChangeHandle::start;
};

/// The camera's rest: the new scale, and the thinning step to write when it changed.
struct CameraRest {
    double pointsPerDegree = 100;
    std::optional<int> every;
};

namespace route_input {

/// A press becomes a drag of a mark only from this far.
inline constexpr double markDragDistance = 10;
/// Graph samples count up to this far from the cursor.
inline constexpr double pointerReach = 14;

/// The topmost mark under a view point that takes gestures.
MarkGrab grab(const RouteInputContext& context, QPointF at);
/// A single click: the place mark takes it, else the first rule that holds.
std::optional<MapCall> click(const RouteInputContext& context, QPointF at, bool shift);
/// Hovering at a point (active) or leaving the map (not active).
std::vector<MapCall> hover(const RouteInputContext& context, QPointF at, bool active);
/// A step of a drag of a mark, now at `location`.
std::optional<MapCall> markDragChanged(const RouteInputContext& context, const MarkGrab& grab,
                                       QPointF location);
/// The end of a drag of a mark.
std::optional<MapCall> markDragEnded(const RouteInputContext& context, const MarkGrab& grab);
/// The scale at a camera rest: view width over the longitude span (at least 0.00001°); with a
/// point edit open, the step `everyAt` gives when it differs from `pointsEvery`.
CameraRest cameraRest(double viewWidth, double longitudeSpan, bool pointEditOpen,
                      const std::function<int(double)>& everyAt, int pointsEvery);

}  // namespace route_input
}  // namespace pathwright::map::route
