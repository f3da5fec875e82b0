// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "map/map_scene.h"

namespace pathwright::map {

class MapTiles;
class OfflineCamera;

enum class MapTab { toSend, plan, onGPS, history };
enum class TrackChangeKind { trim, split, join };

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
struct PanCenterTo {
    QPointF center;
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
                 SetGraphPointer, SetNewPlaceAt, PanCenterTo, ZoomBy, PanBy>;

/// What one drag gesture has taken hold of.
struct GestureState {
    std::optional<QPointF> dragFrom;  ///< the camera centre when the drag started panning
    std::optional<ChangeHandle> dragHandle;
    /// The drag took hold of the line handle; it stays with it when the handle goes (Esc).
    bool line = false;
};

/// Everything the rules look at, besides the event.
struct InputContext {
    const InputView& view;
    const MapScene& scene;
    const OfflineCamera& camera;
    double left = 14;  ///< the map's usable left edge, right of the panel
    const MapTiles* tiles = nullptr;
};

namespace input {

/// The saved place whose mark lies nearest, within 14 points; the first of equals wins.
const SavedPlace* placeNear(const InputContext& context, QPointF at);
/// A single click: the first rule that holds makes its call.
std::optional<MapCall> click(const InputContext& context, QPointF at, bool shift);
/// Hovering at a point (active) or leaving (not active).
std::vector<MapCall> hover(const InputContext& context, QPointF at, bool active);
/// A step of a drag from `start`, now `translation` away at `location`.
std::optional<MapCall> dragChanged(const InputContext& context, GestureState& gesture,
                                   QPointF start, QPointF location, QSizeF translation);
/// The end of a drag.
std::vector<MapCall> dragEnded(const InputContext& context, GestureState& gesture);
/// A wheel or touchpad scroll at a point: wheel notches zoom by 1.2 each, a touchpad's pixels
/// pan; nothing over the panel.
std::optional<MapCall> wheel(const InputContext& context, QPointF at, double notches,
                             std::optional<QSizeF> pixels);

}  // namespace input
}  // namespace pathwright::map
