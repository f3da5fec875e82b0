// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/marks/place_map_calls.h"

#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"

namespace pathwright::places {

namespace {

// Carries saved places between the app's state and the drawn map. In one direction fillScene
// copies the state into the scene the map paints; in the other handleMapCall turns the map's calls
// into SavedPlaces actions. The two helpers here convert between the coordinate types of both
// sides.
map::Coordinate onMap(const kit::Coordinate& at) { return {at.lat, at.lon}; }
kit::Coordinate ofMap(const map::Coordinate& at) { return {at.lat, at.lon}; }

}  // namespace

// Overwrites every scene field it is concerned with, so a scene can be filled again; the scene's
// other fields stay as they were.
void fillScene(const app::AppModel& model, map::MapScene& scene) {
    const app::PlacesState& s = model.drawnMap().state();
    scene.places.clear();
    scene.places.reserve(s.places.size());
    for (const kit::UserPlace& p : s.places)
        scene.places.push_back({QString::fromStdString(p.id), QString::fromStdString(p.name),
                                QString::fromStdString(p.symbol), onMap(p.coordinate())});
    scene.openPlaceId = s.openPlaceID ? QString::fromStdString(*s.openPlaceID) : QString();
    // Cleared first, so a drag that has ended does not stay in a reused scene.
    scene.placeDrag.reset();
    if (const auto drag = app::SavedPlaces::placeDrag(model))
        scene.placeDrag = map::PlaceDrag{QString::fromStdString(drag->id), onMap(drag->at)};
    scene.newPlaceWaiting = s.newPlaceWaiting;
}

bool handleMapCall(app::AppModel& model, const map::MapCall& call) {
    if (const auto* make = std::get_if<map::MakePlace>(&call)) {
        app::SavedPlaces(model).makePlace(ofMap(make->at));
    } else if (const auto* open = std::get_if<map::OpenPlace>(&call)) {
        app::SavedPlaces(model).openPlace(open->id.toStdString());
    } else if (const auto* drag = std::get_if<map::SetPlaceDrag>(&call)) {
        app::SavedPlaces(model).setPlaceDrag(
            app::PlaceDrag{drag->id.toStdString(), ofMap(drag->at)});
    } else if (const auto* move = std::get_if<map::MovePlace>(&call)) {
        app::SavedPlaces(model).movePlace(move->id.toStdString(), ofMap(move->to));
    } else {
        // False leaves the caller free to offer the call elsewhere.
        return false;
    }
    return true;
}

}  // namespace pathwright::places
