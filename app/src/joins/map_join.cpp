// SPDX-License-Identifier: GPL-3.0-or-later
#include "joins/map_join.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cmath>
#include <variant>

#include "graph/graph_map_pointer.h"
#include "joins/edit_map_link.h"
#include "joins/line_drag_map.h"
#include "map/garmin/drawn_tiles.h"
#include "map/map_view.h"
#include "map/marks/place_map_calls.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "map/web/tile_network.h"
#include "map/web/tile_settings.h"
#include "sheets/map/tile_server_sheet.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/edit/track_editing.h"
#include "state/graph/graph.h"
#include "state/graph/graph_records.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "state/start_later.h"

namespace pathwright::app {

namespace {

// The joins alive in the process, so a snapshot can wait for their tiles.
std::set<const MapJoin*>& joins() {
    static std::set<const MapJoin*> all;
    return all;
}

map::MapTab mapTab(Tab tab) {
    switch (tab) {
        case Tab::toSend:
            return map::MapTab::toSend;
        case Tab::plan:
            return map::MapTab::plan;
        case Tab::onGPS:
            return map::MapTab::onGPS;
        case Tab::history:
            return map::MapTab::history;
    }
    return map::MapTab::toSend;
}

}  // namespace

MapJoin::MapJoin(AppModel& model, map::MapView& map, bool isSnapshot, bool viewKept)
    : QObject(&map), model_(model), map_(map), isSnapshot_(isSnapshot), viewKept_(viewKept) {
    joins().insert(this);
    map.setCallHandler([this](const map::MapCall& call) { handle(model_, call, map_.camera()); });
    map.setPointsEvery(
        [this](double pointsPerDegree) {
            return static_cast<int>(TrackEditing::of(model_).shownPoints(pointsPerDegree).every);
        },
        [this] { return static_cast<int>(TrackEditing::of(model_).pointsEvery()); },
        [this](int every) { TrackEditing::of(model_).setPointsEvery(every); });
    connect(&model_, &AppModel::changed, this, &MapJoin::refresh);
    // Each ground fills the scene its own way: the new one's is made at once.
    connect(&map, &map::MapView::groundChanged, this, &MapJoin::refresh);
    connect(&map.camera(), &map::OfflineCamera::changed, this, &MapJoin::followCamera);
    if (isSnapshot_) map.installEventFilter(this);
    refresh();
}

map::web::TileNetwork& MapJoin::tileNetwork() {
    static map::web::TileNetwork* shared = [] {
        const map::web::TileServers servers = map::web::TileServers::read(kit::Settings::shared());
        // Its thread opens the disk cache and its folders, which the first frame never shows.
        return new map::web::TileNetwork(map::web::tileCacheFolder(), servers.cacheBytes(),
                                         QCoreApplication::instance(), startLater());
    }();
    return *shared;
}

bool MapJoin::eventFilter(QObject* watched, QEvent* event) {
    // A still picture is taken without waiting for tiles asked by its own paint: once the map
    // has framed itself on showing, the tiles of that view are drawn before anything else.
    if (watched == &map_ && event->type() == QEvent::Show && !onWeb()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!tiles_) return;
                const auto& camera = map_.camera();
                tiles_->prefill(
                    camera.visible(camera.size()),
                    std::clamp(
                        static_cast<int>(std::lround(map::projection::zoomOfScale(camera.scale()))),
                        1, 17));
            },
            Qt::QueuedConnection);
    }
    return false;
}

MapJoin::~MapJoin() {
    joins().erase(this);
    map_.setTiles(nullptr);
}

bool MapJoin::drawingUnderWay() {
    for (const MapJoin* join : joins())
        if (join->tiles_ && join->tiles_->loadingCount() > 0) return true;
    return false;
}

bool MapJoin::onWeb() const { return map_.onWeb(); }

map::InputView MapJoin::inputView(const AppModel& model) {
    map::InputView view;
    view.tab = mapTab(model.tab());
    view.tripOpen = model.planner().openTrip() != nullptr;
    view.planShowsPlaces = model.drawnMap().state().planShowsPlaces;
    view.trackChange = edit_map::changeKind(model);
    return view;
}

void MapJoin::refresh() {
    followTiles();
    map::MapScene scene = map_.scene();
    std::optional<Preview> preview = model_.previews().preview();
    // Converting a long line costs more than comparing it: only a changed preview is redrawn.
    if (preview != shownPreview_) {
        scene.preview =
            preview ? std::optional<map::Preview>(edit_map::toMap(*preview)) : std::nullopt;
        std::vector<QString> pinNames;
        if (preview)
            for (const auto& pin : preview->pins)
                pinNames.push_back(QString::fromStdString(pin.name));
        map_.setPinNames(std::move(pinNames));
        shownPreview_ = std::move(preview);
    }
    if (onWeb()) {
        // Thinned for the scale of the camera's last rest: the step changes only at a rest, never
        // during a glide.
        edit_map::fillEditScene(model_, scene, map_.pointsPerDegree());
        // The drawn map's graph comes from GraphMapPointer, which copies samples only on a change.
        fillGraphScene(model_, scene);
    } else {
        edit_map::fillPointEdit(model_, scene, map_.camera());
    }
    places::fillScene(model_, scene);
    scene.lineDrag = line_drag_map::toMap(model_);
    const auto& found = model_.drawnMap().state().placeFocus;
    scene.placeFocus.reset();
    if (found) scene.placeFocus = map::Coordinate{found->lat, found->lon};
    map_.setInputState(inputView(model_));
    if (onWeb()) {
        map_.setPanelWidth(model_.historyKeeper().shownPanelWidth(map_.width()));
        map_.setSatellite(model_.drawnMap().baseMap() == BaseMapStyle::satellite);
    }
    map_.setScene(std::move(scene));
    frameOnChange();
    if (found != focused_) {
        focused_ = found;
        if (found) map_.camera().show({found->lat, found->lon}, 14);
    }
}

void MapJoin::followCamera() {
    // The point edit thins its points by the scale on the drawn ground, at rest over the web
    // tiles; the rest of the scene does not move with it.
    if (onWeb() || !TrackEditing::of(model_).pointEditing()) return;
    map::MapScene scene = map_.scene();
    edit_map::fillPointEdit(model_, scene, map_.camera());
    if (scene.shownPoints == map_.scene().shownPoints) return;
    map_.setScene(std::move(scene));
}

void MapJoin::frameOnChange() {
    const Framing now{model_.selection(),
                      model_.tab(),
                      model_.planner().state().planFocus,
                      model_.historyKeeper().tableOpen(),
                      TrackEditing::of(model_).changing(),
                      shownPreview_.has_value()};
    const bool first = !framed_;
    const bool selected = framed_ && now.selection != framed_->selection;
    const bool moved =
        framed_ && (selected || now.tab != framed_->tab || now.planFocus != framed_->planFocus ||
                    now.tableOpen != framed_->tableOpen || (now.changing && !framed_->changing));
    // A preview that arrives after its selection (read in the background) is framed once too.
    const bool arrived = framed_ && now.hasPreview && !framed_->hasPreview;
    framed_ = now;
    if (first) return;  // the map frames itself when first shown
    if (!onWeb()) {
        if ((moved || arrived) && now.hasPreview && map_.isVisible()) map_.fitPreview();
        return;
    }
    if (moved || arrived) map_.focus();
    if (selected) map_.drawIn();
}

void MapJoin::followTiles() {
    const auto& wanted = map::DrawnTiles::of(model_).tiles();
    if (wanted == tiles_) return;
    if (tiles_) disconnect(tiles_.get(), nullptr, this, nullptr);
    // The map keeps a plain pointer: this join holds the tiles for as long as the map draws them.
    const bool first = !tiles_ && !tilesSeen_;
    tiles_ = wanted;
    map_.setTiles(tiles_.get());
    if (tiles_) tilesSeen_ = true;
    if (tiles_ && tiles_->map()) {
        // A map chosen, or the first drawn at a start with no view kept, opens where it lies
        // unless the view already shows it; a still picture keeps its own framing.
        const kit::GarminMap& chosen = *tiles_->map();
        const map::Coordinate sw{chosen.southWest().lat, chosen.southWest().lon};
        const map::Coordinate ne{chosen.northEast().lat, chosen.northEast().lon};
        const bool hasArea = chosen.info().bounds.size() >= 4;
        if (hasArea && !isSnapshot_ && !(first && viewKept_) && !map_.camera().shows(sw, ne))
            map_.camera().frameArea(sw, ne);
    }
    if (tiles_)
        connect(tiles_.get(), &map::GarminTiles::revisionChanged, this, [this] { map_.update(); });
}

void MapJoin::handle(AppModel& model, const map::MapCall& call, const map::OfflineCamera& camera) {
    if (edit_map::handle(model, call, camera)) return;
    if (line_drag_map::handle(model, call, camera)) return;
    if (places::handleMapCall(model, call)) return;
    // One way into the planner for every ground: a stop named after the map's place, or not.
    if (const auto* named = std::get_if<map::AddStopNamed>(&call)) {
        model.drawnMap().addStop({named->at.lat, named->at.lon}, named->name.toStdString());
    } else if (const auto* plain = std::get_if<map::AddStop>(&call)) {
        model.drawnMap().addStop({plain->at.lat, plain->at.lon}, std::nullopt);
    } else if (const auto* pointer = std::get_if<map::SetGraphPointer>(&call)) {
        std::optional<GraphPointer> to;
        if (pointer->pointer) to = GraphPointer{pointer->pointer->track, pointer->pointer->sample};
        model.graph().setGraphPointer(to);
    }
}

}  // namespace pathwright::app
