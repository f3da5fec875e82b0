// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/route_map_link.h"

#include <QCoreApplication>

#include "graph/graph_map_pointer.h"
#include "map/marks/place_map_calls.h"
#include "map/route/route_map.h"
#include "map/web/tile_network.h"
#include "map/web/tile_settings.h"
#include "panels/edit/edit_map_link.h"
#include "sheets/map/tile_server_sheet.h"
#include "state/edit/track_editing.h"
#include "state/planner/line_drag_map.h"
#include "state/planner/planner.h"
#include "state/start_later.h"
#include "window/view_slots.h"

namespace pathwright::map::route {
namespace {

// Copies the app state into a map's scene and carries the map's calls back to that state. A change
// in the model runs a refresh, which builds a new scene, hands it over with the input state, panel
// width and ground, and then compares selection and view with the last ones seen to decide whether
// the camera frames again and the lines grow in. Calls pass along a chain of handlers that ends at
// the first one to take them. The maps made here share one tile network.
std::optional<std::vector<QString>> words(const std::optional<std::vector<std::string>>& list) {
    if (!list) return std::nullopt;
    std::vector<QString> out;
    for (const auto& text : *list) out.push_back(QString::fromStdString(text));
    return out;
}

// The point edit as the web map draws it, thinned for the scale of the camera's last rest.
void fillPoints(const app::AppModel& model, MapScene& scene, double pointsPerDegree) {
    const auto& editing = app::TrackEditing::of(model);
    const auto& edit = editing.pointEditing();
    scene.pointEditing.reset();
    scene.shownPoints.clear();
    scene.chosenWords.reset();
    scene.hoverWords.reset();
    if (!edit) return;
    PointEditing shown;
    // The full list is copied, not just the thinned points, since the changed, chosen, hovered and
    // shown entries are positions in it.
    for (const auto& point : edit->view.points) shown.points.push_back({point.lat, point.lon});
    for (const auto i : edit->view.changed) shown.changed.push_back(static_cast<int>(i));
    if (edit->chosen)
        shown.chosen = std::make_pair(static_cast<int>(edit->chosen->first),
                                      static_cast<int>(edit->chosen->second));
    if (edit->hover) shown.hover = static_cast<int>(*edit->hover);
    if (edit->addAt)
        shown.addAt = PointEditing::AddAt{static_cast<int>(edit->addAt->after),
                                          {edit->addAt->at.lat, edit->addAt->at.lon}};
    if (edit->dragging)
        shown.dragging = PointEditing::Dragging{static_cast<int>(edit->dragging->index),
                                                {edit->dragging->at.lat, edit->dragging->at.lon}};
    scene.pointEditing = std::move(shown);
    const auto thinned = editing.shownPoints(pointsPerDegree);
    scene.shownPoints.assign(thinned.indices.begin(), thinned.indices.end());
    const auto& pointWords = editing.pointWords();
    scene.chosenWords = words(pointWords.chosen);
    scene.hoverWords = words(pointWords.hover);
}

}  // namespace

web::TileNetwork& RouteMapLink::network() {
    // Built once, on the first call, and shared from then on. The application object must exist by
    // then, and the cache size is the one the settings hold at that moment.
    static web::TileNetwork* shared = [] {
        const web::TileServers servers = web::TileServers::read(kit::Settings::shared());
        // Its thread opens the disk cache and its folders, which the first frame never shows.
        return new web::TileNetwork(web::tileCacheFolder(), servers.cacheBytes(),
                                    QCoreApplication::instance(), app::startLater());
    }();
    return *shared;
}

RouteMap* RouteMapLink::make(app::AppModel& model, QWidget* parent) {
    auto* map = new RouteMap(network(), parent);
    map->setServers(web::TileServers::read(model.settings()));
    // The pointer is not kept: the link's constructor makes the map its parent, and the map
    // deletes it.
    new RouteMapLink(model, *map);
    // With the map as context the connection ends with the map, but the model is held by reference
    // and has to outlive it.
    QObject::connect(map, &RouteMap::tileServerWanted, map, [&model, map] {
        web::TileServerSheet::ask(model.settings(), network(), map, [map, &model] {
            map->setServers(web::TileServers::read(model.settings()));
        });
    });
    return map;
}

RouteMapLink::RouteMapLink(app::AppModel& model, RouteMap& map)
    : QObject(&map), model_(model), map_(map) {
    map_.setCallHandler([this](const MapCall& call) { handle(call); });
    map_.setPointsEvery(
        [this](double pointsPerDegree) {
            return static_cast<int>(
                app::TrackEditing::of(model_).shownPoints(pointsPerDegree).every);
        },
        [this] { return static_cast<int>(app::TrackEditing::of(model_).pointsEvery()); },
        [this](int every) { app::TrackEditing::of(model_).setPointsEvery(every); });
    connect(&model_, &app::AppModel::changed, this, &RouteMapLink::refresh);
    refresh();
}

void RouteMapLink::refresh() {
    MapScene scene;
    const std::optional<app::Preview> preview = app::window_reads::preview(model_);
    std::vector<QString> pinNames;
    if (preview) {
        scene.preview = app::edit_map::toMap(*preview);
        for (const auto& pin : preview->pins) pinNames.push_back(QString::fromStdString(pin.name));
    }
    // Runs without a preview too, so that an empty list replaces the earlier names.
    map_.setPinNames(std::move(pinNames));
    places::fillScene(model_, scene);
    app::fillGraphScene(model_, scene);
    fillPoints(model_, scene, map_.pointsPerDegree());
    scene.lineDrag = app::line_drag_map::toMap(model_);
    InputView view;
    // The cast needs both tab enums to keep the same values; a tab inserted in just one would
    // shift those after it unnoticed.
    view.tab = static_cast<MapTab>(model_.tab());
    view.tripOpen = app::window_reads::openTrip(model_) != nullptr;
    view.planShowsPlaces = model_.places().planShowsPlaces;
    view.trackChange = app::edit_map::changeKind(model_);
    map_.setInputState(view);
    map_.setPanelWidth(app::window_reads::shownPanelWidth(model_, map_.width()));
    map_.setSatellite(model_.baseMap() == app::BaseMapStyle::satellite);
    map_.setScene(std::move(scene));

    const Seen now{model_.selection(), model_.tab(), model_.plan().planFocus, model_.tableOpen()};
    // The first refresh only records what it saw, so joining a map starts neither a camera flight
    // nor a draw-in.
    if (!seen_) {
        seen_ = now;
        return;
    }
    const bool selected = now.selection != seen_->selection;
    // A changed tab alone frames the preview again and leaves its lines as they are; a changed
    // selection does both.
    const bool refocus = selected || now.tab != seen_->tab || now.planFocus != seen_->planFocus ||
                         now.tableOpen != seen_->tableOpen;
    // Stored before the calls below, so a refresh set off by them would find no difference and not
    // start them again. They in turn need the new scene to be set already.
    seen_ = now;
    if (refocus) map_.focus();
    if (selected) map_.drawIn();
}

void RouteMapLink::handle(const MapCall& call) {
    if (app::edit_map::handle(model_, call, map_.camera())) return;
    if (places::handleMapCall(model_, call)) return;
    if (app::line_drag_map::handle(model_, call, map_.camera())) return;
    if (const auto* add = std::get_if<AddStop>(&call)) {
        model_.planner().addStop(app::Coordinate{add->at.lat, add->at.lon});
        return;
    }
    if (const auto* pointer = std::get_if<SetGraphPointer>(&call)) {
        std::optional<app::GraphPointer> next;
        // A call without a sample still goes on as an empty value, which clears the pointer in the
        // model instead of leaving the last one standing.
        if (pointer->pointer)
            next = app::GraphPointer{pointer->pointer->track, pointer->pointer->sample};
        model_.setGraphPointer(next);
    }
}

}  // namespace pathwright::map::route
