// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/offline_map_input.h"

#include <cmath>
#include <limits>

#include "map/map_tiles.h"
#include "map/offline_camera.h"

namespace pathwright::map::input {
namespace {

// Turns pointer events into MapCall values. Each rule reads the scene, the view and the camera
// through InputContext and returns the calls to make, changing none of them itself. Marks are
// measured in screen points, by placing their coordinates with the camera. The order of the tests
// in a rule is its priority. A drag also carries a GestureState from step to step, which
// dragChanged() fills and dragEnded() clears, so what was grabbed first keeps the gesture.
double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool onPlanWithPlaces(const InputContext& c) {
    return c.view.tab == MapTab::plan && c.view.planShowsPlaces;
}

}  // namespace

// The result points into the scene's own list, so it holds only while that list is unchanged. It
// is null when there are no places.
const SavedPlace* placeNear(const InputContext& c, QPointF at) {
    const SavedPlace* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const SavedPlace& place : c.scene.places) {
        const double d = distance(c.camera.place(place.at), at);
        if (d < bestDistance) {
            bestDistance = d;
            best = &place;
        }
    }
    return best && bestDistance <= 14 ? best : nullptr;
}

std::optional<MapCall> click(const InputContext& c, QPointF at, bool shift) {
    if (at.x() <= c.left) return std::nullopt;
    const Coordinate there = c.camera.coordinateAt(at);
    if (c.scene.newPlaceWaiting) return MakePlace{there};
    // Tested before the trip rule below, so with a trip open a click on a saved place opens it
    // instead of adding a stop.
    if (onPlanWithPlaces(c))
        if (const SavedPlace* place = placeNear(c, at)) return OpenPlace{place->id};
    if (c.scene.pointEditing) return ClickPoints{shift};
    if (c.view.trackChange == TrackChangeKind::split) return MoveChange{ChangeHandle::cut, there};
    if (c.view.tab == MapTab::plan && c.view.tripOpen) {
        if (c.tiles)
            if (const auto found = c.tiles->place(at, 9))
                return AddStopNamed{found->at, found->name};
        return AddStop{there};
    }
    return std::nullopt;
}

std::vector<MapCall> hover(const InputContext& c, QPointF at, bool active) {
    if (c.scene.newPlaceWaiting)
        return {SetNewPlaceAt{active ? std::optional<QPointF>(at) : std::nullopt}};
    std::vector<MapCall> calls;
    const bool editing = c.scene.pointEditing.has_value();
    if (c.view.tab == MapTab::plan && c.view.tripOpen && !editing) {
        if (active) calls.push_back(HoverLine{at});
        // With a graph shown the pointer rule below still has to run, so one hover can give both
        // calls.
        if (!c.scene.graphShown) return calls;
    }
    if (!editing && c.scene.graphShown) {
        std::optional<MapScene::Pointer> best;
        if (active && at.x() > c.left) {
            double bestDistance = std::numeric_limits<double>::infinity();
            for (std::size_t t = 0; t < c.scene.graphTracks.size(); ++t) {
                const GraphTrack& track = c.scene.graphTracks[t];
                // Tracks without the values the graph shows are skipped but still counted, so the
                // pointer's track index stays an index into graphTracks.
                if (!(c.scene.graphSpeed ? track.hasTimes : track.hasHeights)) continue;
                for (std::size_t s = 0; s < track.samples.size(); ++s) {
                    const GraphSample& sample = track.samples[s];
                    const double d = distance(c.camera.place({sample.lat, sample.lon}), at);
                    if (d <= 14 && d < bestDistance) {
                        bestDistance = d;
                        best = MapScene::Pointer{int(t), int(s)};
                    }
                }
            }
        }
        const auto& now = c.scene.graphPointer;
        // Leaving the map or moving over the panel leaves `best` empty, which clears a pointer
        // that was set; an unchanged pointer makes no call.
        const bool same = now.has_value() == best.has_value() &&
                          (!now || (now->track == best->track && now->sample == best->sample));
        if (!same) calls.push_back(SetGraphPointer{best});
        return calls;
    }
    if (editing && active) calls.push_back(HoverPoints{at, c.scene.shownPoints});
    return calls;
}

std::optional<MapCall> dragChanged(const InputContext& c, GestureState& gesture, QPointF start,
                                   QPointF location, QSizeF translation) {
    // Once a pan has begun, no mark can be grabbed until the gesture ends, even if one comes to
    // lie under the start point.
    const bool panning = gesture.dragFrom.has_value();
    const Coordinate there = c.camera.coordinateAt(location);
    if (onPlanWithPlaces(c) && !panning) {
        QString id;
        // A running drag keeps its place by id, since the mark may by now be far from `start`.
        if (c.scene.placeDrag)
            id = c.scene.placeDrag->id;
        else if (const SavedPlace* place = placeNear(c, start))
            id = place->id;
        if (!id.isEmpty()) return SetPlaceDrag{id, there};
    }
    if (c.scene.lineDrag && !panning) {
        if (c.scene.lineDrag->dragging ||
            distance(c.camera.place(c.scene.lineDrag->at), start) <= 12) {
            gesture.line = true;
            return DragLine{there};
        }
    }
    // A line put back by Esc mid-drag: the rest of the gesture neither pans nor grabs.
    if (gesture.line) return std::nullopt;
    if (const auto& edit = c.scene.pointEditing; edit && !panning) {
        if (edit->dragging) return SetPointDragging{edit->dragging->index, there};
        // The hovered index may be out of date or negative, so it is checked against the points
        // before use.
        if (edit->hover && *edit->hover >= 0 && *edit->hover < int(edit->points.size()) &&
            distance(c.camera.place(edit->points[*edit->hover]), start) <= 10)
            return SetPointDragging{*edit->hover, there};
    }
    // Takes the first tag with a handle within 16 points of the start, not the nearest.
    if (!panning && !gesture.dragHandle && c.scene.preview) {
        for (const MapEditTag& tag : c.scene.preview->editTags)
            if (tag.handle && distance(c.camera.place(tag.coordinate), start) <= 16) {
                gesture.dragHandle = tag.handle;
                break;
            }
    }
    if (gesture.dragHandle) return MoveChange{*gesture.dragHandle, there};
    if (!gesture.dragFrom) gesture.dragFrom = c.camera.center();
    const double scale = c.camera.scale();
    // The translation is the whole way from the start, so it is applied to the remembered centre
    // and steps don't add up. At scale 2, a drag of 10 right and 6 down moves the centre by -5 in
    // x and +3 in y.
    return PanCenterTo{{gesture.dragFrom->x() - translation.width() / scale,
                        gesture.dragFrom->y() + translation.height() / scale}};
}

std::vector<MapCall> dragEnded(const InputContext& c, GestureState& gesture) {
    // The calls below come from the scene's drags, so clearing the gesture first loses nothing; a
    // plain pan ends without a call.
    gesture = {};
    std::vector<MapCall> calls;
    if (c.scene.pointEditing && c.scene.pointEditing->dragging)
        calls.push_back(
            MovePoint{c.scene.pointEditing->dragging->index, c.scene.pointEditing->dragging->at});
    if (c.scene.lineDrag && c.scene.lineDrag->dragging) calls.push_back(DropLine{});
    if (c.scene.placeDrag) calls.push_back(MovePlace{c.scene.placeDrag->id, c.scene.placeDrag->at});
    return calls;
}

std::optional<MapCall> wheel(const InputContext& c, QPointF at, double notches,
                             std::optional<QSizeF> pixels) {
    if (at.x() <= c.left) return std::nullopt;
    // Pixels win over notches when both are given.
    if (pixels) return PanBy{*pixels};
    if (notches == 0) return std::nullopt;
    // Two notches give 1.44 and minus two give 1/1.44, so opposite turns cancel out.
    return ZoomBy{std::pow(1.2, notches), at};
}

}  // namespace pathwright::map::input
