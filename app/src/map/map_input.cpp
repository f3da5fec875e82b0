// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_input.h"

#include <algorithm>
#include <cmath>

#include "map/map_tiles.h"

namespace pathwright::map::input {
namespace {

// Translates pointer events over the map into calls, without changing anything itself: the rules
// read the context and return what the caller should carry out. A press goes through `grab`, and
// the mark it returns is passed to the drag rules. While a place or point is dragged, its position
// lives in the scene, and the end of the drag reads it back from there. Clicks, hovering and the
// wheel stand alone, and a position that does not convert to a coordinate gives no call that needs
// one.
bool planWithPlaces(const InputContext& c) {
    return c.view.tab == MapTab::plan && c.view.planShowsPlaces;
}

// Tries the samples of the graph's tracks and returns the nearest within reach as indices into the
// scene's tracks and samples, so the result only fits that scene.
std::optional<MapScene::Pointer> pointerAt(const InputContext& c, QPointF at) {
    std::optional<MapScene::Pointer> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t < c.scene.graphTracks.size(); ++t) {
        const GraphTrack& track = c.scene.graphTracks[t];
        // A track without the data the graph plots, times for speed or heights otherwise, has
        // nothing to point at.
        if (!(c.scene.graphSpeed ? track.hasTimes : track.hasHeights)) continue;
        for (std::size_t s = 0; s < track.samples.size(); ++s) {
            const auto p = c.screen({track.samples[s].lat, track.samples[s].lon});
            if (!p) continue;
            const double d = std::hypot(p->x() - at.x(), p->y() - at.y());
            // Strictly nearer only: on a tie the first in track and sample order stays.
            if (d <= pointerReach && d < bestDistance) {
                bestDistance = d;
                best = MapScene::Pointer{int(t), int(s)};
            }
        }
    }
    return best;
}

// Two empty pointers count as the same, so leaving the map twice clears the graph only once.
bool samePointer(const std::optional<MapScene::Pointer>& a,
                 const std::optional<MapScene::Pointer>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->track == b->track && a->sample == b->sample);
}

}  // namespace

// Within one kind the last entry wins, so each list must be in painting order. Only the field
// belonging to the returned kind is filled; a miss returns kind none.
MarkGrab grab(const InputContext& c, QPointF at) {
    // Topmost first: edit tags over points over the line's handle over places.
    for (auto it = c.marks.tags.rbegin(); it != c.marks.tags.rend(); ++it)
        if (it->hit.contains(at)) return {MarkGrab::Kind::tag, {}, 0, it->handle};
    for (auto it = c.marks.points.rbegin(); it != c.marks.points.rend(); ++it)
        if (it->hit.contains(at)) return {MarkGrab::Kind::point, {}, it->index, {}};
    if (c.marks.lineHandle && c.marks.lineHandle->contains(at))
        return {MarkGrab::Kind::lineHandle, {}, 0, {}};
    for (auto it = c.marks.places.rbegin(); it != c.marks.places.rend(); ++it)
        if (it->hit.contains(at)) return {MarkGrab::Kind::place, it->id, 0, {}};
    return {};
}

// Rules run in order and the first that applies decides, so moving one changes which action wins
// when several modes are on.
std::optional<MapCall> click(const InputContext& c, QPointF at, bool shift) {
    if (at.x() <= c.left) return std::nullopt;
    const MarkGrab mark = grab(c, at);
    // A place mark uses up the click even where it opens nothing, so no stop or new place is made
    // beneath it. The other kinds of mark do not stop the click here.
    if (mark.kind == MarkGrab::Kind::place) {
        if (planWithPlaces(c)) return OpenPlace{mark.placeId};
        return std::nullopt;
    }
    const std::optional<Coordinate> there = c.coordinate(at);
    if (c.scene.newPlaceWaiting && there) return MakePlace{*there};
    // Needs no coordinate: the call carries only whether to extend.
    if (c.scene.pointEditing) return ClickPoints{shift};
    if (c.view.trackChange == TrackChangeKind::split && there)
        return MoveChange{ChangeHandle::cut, *there};
    if (c.view.tab == MapTab::plan && c.view.tripOpen && there) {
        if (c.tiles)
            if (const auto found = c.tiles->place(at, namedPlaceReach))
                return AddStopNamed{found->at, found->name};
        // Reached when no named place is near. A named stop takes the place's own coordinate,
        // while this one takes the clicked point.
        return AddStop{*there};
    }
    return std::nullopt;
}

std::vector<MapCall> hover(const InputContext& c, QPointF at, bool active) {
    std::vector<MapCall> calls;
    // The ghost of a new place follows the cursor.
    if (c.scene.newPlaceWaiting)
        calls.push_back(SetNewPlaceAt{active ? std::optional<QPointF>(at) : std::nullopt});
    const bool editing = c.scene.pointEditing.has_value();
    // Asks for a pointer only when it differs from the scene's, so moves that stay nearest the
    // same sample cause no call. Leaving the map or going over the panel asks for an empty one,
    // which clears it.
    auto followGraph = [&] {
        if (!c.scene.graphShown) return;
        const std::optional<MapScene::Pointer> next =
            active && at.x() > c.left ? pointerAt(c, at) : std::optional<MapScene::Pointer>();
        if (!samePointer(next, c.scene.graphPointer)) calls.push_back(SetGraphPointer{next});
    };
    // The line is offered before the graph pointer, and both can come from one move. An open point
    // edit skips this branch and leaves the graph pointer alone.
    if (c.view.tab == MapTab::plan && c.view.tripOpen && !editing) {
        if (active) calls.push_back(HoverLine{at});
        followGraph();
        return calls;
    }
    if (editing) {
        if (active) calls.push_back(HoverPoints{at, c.scene.shownPoints});
        return calls;
    }
    followGraph();
    return calls;
}

std::optional<MapCall> markDragChanged(const InputContext& c, const MarkGrab& mark,
                                       QPointF location) {
    const std::optional<Coordinate> there = c.coordinate(location);
    // Off the map a step gives no call, so the drag keeps the last position it was given.
    if (!there) return std::nullopt;
    switch (mark.kind) {
        case MarkGrab::Kind::place:
            if (planWithPlaces(c)) return SetPlaceDrag{mark.placeId, *there};
            return std::nullopt;
        case MarkGrab::Kind::lineHandle:
            return DragLine{*there};
        case MarkGrab::Kind::point:
            if (c.scene.pointEditing) return SetPointDragging{mark.point, *there};
            return std::nullopt;
        case MarkGrab::Kind::tag:
            return MoveChange{mark.handle, *there};
        case MarkGrab::Kind::none:
            return std::nullopt;
    }
    return std::nullopt;
}

// Takes no location: the drop uses the position the last step stored in the scene. A press that
// never became a drag has none stored, so nothing moves.
std::optional<MapCall> markDragEnded(const InputContext& c, const MarkGrab& mark) {
    switch (mark.kind) {
        case MarkGrab::Kind::place:
            if (c.scene.placeDrag) return MovePlace{c.scene.placeDrag->id, c.scene.placeDrag->at};
            return std::nullopt;
        case MarkGrab::Kind::lineHandle:
            return DropLine{};
        case MarkGrab::Kind::point:
            if (c.scene.pointEditing && c.scene.pointEditing->dragging)
                return MovePoint{c.scene.pointEditing->dragging->index,
                                 c.scene.pointEditing->dragging->at};
            return std::nullopt;
        // A tag's moves were already sent at each step, so its release has nothing to add.
        case MarkGrab::Kind::tag:
        case MarkGrab::Kind::none:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<MapCall> wheel(const InputContext& c, QPointF at, QPoint angleDelta,
                             QPoint pixelDelta) {
    if (at.x() <= c.left) return std::nullopt;
    // Some wheels give pixels too, always with whole notches.
    if (!pixelDelta.isNull() && angleDelta.y() % 120 != 0)
        return PanBy{QSizeF(pixelDelta.x(), pixelDelta.y())};
    // Qt counts 120 for a notch. An angle of 240 is 2 notches and zooms by 1.44, -120 by about
    // 0.83; fractions of a notch without pixels zoom by the matching part.
    const double notches = angleDelta.y() / 120.0;
    if (notches == 0) return std::nullopt;
    return ZoomBy{std::pow(1.2, notches), at};
}

CameraRest cameraRest(double viewWidth, double longitudeSpan, bool pointEditOpen,
                      const std::function<int(double)>& everyAt, int pointsEvery) {
    CameraRest rest;
    // The floor keeps the division below finite for a zero, negative, infinite or NaN span. A view
    // 1000 wide over 0.5 degrees gives 2000 points a degree.
    const double span = std::isfinite(longitudeSpan) ? std::max(longitudeSpan, 0.00001) : 0.00001;
    rest.pointsPerDegree = viewWidth / span;
    if (pointEditOpen && everyAt) {
        const int every = everyAt(rest.pointsPerDegree);
        // `every` stays empty when the step is unchanged, so the caller can tell there is nothing
        // to write.
        if (every != pointsEvery) rest.every = every;
    }
    return rest;
}

}  // namespace pathwright::map::input
