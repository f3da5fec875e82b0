// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "map/map_scene.h"

namespace pathwright::map {

class MapTiles;

enum class MapTab { toSend, plan, onGPS, history };
enum class TrackChangeKind { trim, split, join };

// The map's input as pure rules: what a click, hovering, a drag of a mark, a scroll and the
// camera's rest ask of the app state and of the camera, the same on every ground.

/// The app state as the map's clicks, drags and hovering read it; the scene gives the rest.
struct InputView {
    MapTab tab = MapTab::toSend;
    bool tripOpen = false;
    bool planShowsPlaces = false;
    std::optional<TrackChangeKind> trackChange;
};

// The calls the rules make: the app state's actions, and the camera's own moves.
struct MakePlace {
    Coordinate at;
};
struct OpenPlace {
    QString id;
};
struct ClickPoints {
    bool extend = false;
};
struct MoveChange {
    ChangeHandle handle;
    Coordinate to;
};
struct AddStop {
    Coordinate at;
};
struct AddStopNamed {
    Coordinate at;
    QString name;
};
struct SetPlaceDrag {
    QString id;
    Coordinate at;
};
struct DragLine {
    Coordinate to;
};
struct SetPointDragging {
    int index = 0;
    Coordinate at;
};
struct MovePoint {
    int index = 0;
    Coordinate to;
};
struct DropLine {};
struct MovePlace {
    QString id;
    Coordinate to;
};
struct HoverLine {
    QPointF at;
};
struct HoverPoints {
    QPointF at;
    std::vector<int> shown;
};
struct SetGraphPointer {
    std::optional<MapScene::Pointer> pointer;
};
struct SetNewPlaceAt {
    std::optional<QPointF> at;
};
struct ZoomBy {
    double factor = 1;
    QPointF at;
};
struct PanBy {
    QSizeF by;
};

using MapCall =
    std::variant<MakePlace, OpenPlace, ClickPoints, MoveChange, AddStop, AddStopNamed, SetPlaceDrag,
                 DragLine, SetPointDragging, MovePoint, DropLine, MovePlace, HoverLine, HoverPoints,
                 SetGraphPointer, SetNewPlaceAt, ZoomBy, PanBy>;

/// Where the marks that take clicks and drags are on the view, in view points.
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

/// Everything the rules look at besides the event.
struct InputContext {
    const InputView& view;
    const MapScene& scene;
    /// The coordinate under a view point; none outside the map.
    std::function<std::optional<Coordinate>(QPointF)> coordinate;
    /// The view point of a coordinate; none when it does not convert.
    std::function<std::optional<QPointF>(Coordinate)> screen;
    const PaintedMarks& marks;
    /// Points at or left of this lie under the panel: no click, scroll or pointer there.
    double left = -std::numeric_limits<double>::infinity();
    /// The Garmin map's drawn places, whose names a new stop takes; none on other grounds.
    const MapTiles* tiles = nullptr;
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

namespace input {

/// A press becomes a drag of a mark only from this far.
inline constexpr double markDragDistance = 10;
/// Graph samples count up to this far from the cursor.
inline constexpr double pointerReach = 14;
/// A new stop takes the name of a Garmin map's place drawn this near the click.
inline constexpr double namedPlaceReach = 9;

/// The topmost mark under a view point that takes gestures.
MarkGrab grab(const InputContext& context, QPointF at);
/// A single click: the place mark takes it, else the first rule that holds.
std::optional<MapCall> click(const InputContext& context, QPointF at, bool shift);
/// Hovering at a point (active) or leaving the map (not active).
std::vector<MapCall> hover(const InputContext& context, QPointF at, bool active);
/// A step of a drag of a mark, now at `location`.
std::optional<MapCall> markDragChanged(const InputContext& context, const MarkGrab& grab,
                                       QPointF location);
/// The end of a drag of a mark.
std::optional<MapCall> markDragEnded(const InputContext& context, const MarkGrab& grab);
/// A scroll at a point: a touchpad's pixels (an angle that is no whole notch) pan, wheel
/// notches zoom by 1.2 each; nothing over the panel.
std::optional<MapCall> wheel(const InputContext& context, QPointF at, QPoint angleDelta,
                             QPoint pixelDelta);
/// The scale at a camera rest: view width over the longitude span (at least 0.00001°); with a
/// point edit open, the step `everyAt` gives when it differs from `pointsEvery`.
CameraRest cameraRest(double viewWidth, double longitudeSpan, bool pointEditOpen,
                      const std::function<int(double)>& everyAt, int pointsEvery);

}  // namespace input
}  // namespace pathwright::map
