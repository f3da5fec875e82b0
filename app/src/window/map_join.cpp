// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/map_join.h"

#include <QEvent>
#include <algorithm>
#include <cmath>
#include <variant>

#include "map/garmin/garmin_tiles.h"
#include "map/marks/place_map_calls.h"
#include "map/offline_camera.h"
#include "map/offline_map.h"
#include "map/projection.h"
#include "panels/edit/edit_map_link.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/edit/track_editing.h"
#include "state/graph/graph_records.h"
#include "state/planner/line_drag_map.h"
#include "state/planner/planner.h"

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

MapJoin::MapJoin(AppModel& model, map::OfflineMap& map, bool isSnapshot, bool viewKept)
    : QObject(&map), model_(model), map_(map), isSnapshot_(isSnapshot), viewKept_(viewKept) {
    joins().insert(this);
    map_.setCallHandler([this](const map::MapCall& call) { handle(call); });
    connect(&model_, &AppModel::changed, this, &MapJoin::refresh);
    connect(&map_.camera(), &map::OfflineCamera::changed, this, &MapJoin::followCamera);
    if (isSnapshot_) map_.installEventFilter(this);
    refresh();
}

bool MapJoin::eventFilter(QObject* watched, QEvent* event) {
    // A still picture is taken without waiting for tiles asked by its own paint: once the map
    // has framed itself on showing, the tiles of that view are drawn before anything else.
    if (watched == &map_ && event->type() == QEvent::Show) {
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

void MapJoin::refresh() {
    followTiles();
    map::MapScene scene = map_.scene();
    std::optional<Preview> preview = model_.preview();
    // Converting a long line costs more than comparing it: only a changed preview is redrawn.
    if (preview != shownPreview_) {
        scene.preview =
            preview ? std::optional<map::Preview>(edit_map::toMap(*preview)) : std::nullopt;
        shownPreview_ = std::move(preview);
    }
    edit_map::fillPointEdit(model_, scene, map_.camera());
    places::fillScene(model_, scene);
    scene.lineDrag = line_drag_map::toMap(model_);
    const auto& found = model_.places().placeFocus;
    scene.placeFocus.reset();
    if (found) scene.placeFocus = map::Coordinate{found->lat, found->lon};
    map::InputView view;
    view.tab = mapTab(model_.tab());
    view.tripOpen = model_.planner().openTrip() != nullptr;
    view.planShowsPlaces = model_.places().planShowsPlaces;
    view.trackChange = edit_map::changeKind(model_);
    map_.setInputState(view);
    map_.setScene(std::move(scene));
    frameOnChange();
    if (found != focused_) {
        focused_ = found;
        if (found) map_.camera().show({found->lat, found->lon}, 14);
    }
}

void MapJoin::followCamera() {
    // The point edit thins its points by the scale; the rest of the scene does not move with it.
    if (!TrackEditing::of(model_).pointEditing()) return;
    map::MapScene scene = map_.scene();
    edit_map::fillPointEdit(model_, scene, map_.camera());
    if (scene.shownPoints == map_.scene().shownPoints) return;
    map_.setScene(std::move(scene));
}

void MapJoin::frameOnChange() {
    const Framing now{model_.selection(),
                      model_.tab(),
                      model_.plan().planFocus,
                      model_.tableOpen(),
                      TrackEditing::of(model_).changing(),
                      shownPreview_.has_value()};
    const bool first = !framed_;
    const bool moved =
        framed_ && (now.selection != framed_->selection || now.tab != framed_->tab ||
                    now.planFocus != framed_->planFocus || now.tableOpen != framed_->tableOpen ||
                    (now.changing && !framed_->changing));
    // A preview that arrives after its selection (read in the background) is framed once too.
    const bool arrived = framed_ && now.hasPreview && !framed_->hasPreview;
    framed_ = now;
    if (first) return;  // the map frames itself when first shown
    if ((moved || arrived) && now.hasPreview && map_.isVisible()) map_.fitPreview();
}

void MapJoin::followTiles() {
    const auto& wanted = model_.places().garminTiles;
    if (wanted == tiles_) return;
    if (tiles_) disconnect(tiles_.get(), nullptr, this, nullptr);
    // The map keeps a plain pointer: this join holds the tiles for as long as the map draws them.
    const bool first = !tiles_ && !tilesSeen_;
    tiles_ = wanted;
    map_.setTiles(tiles_.get());
    if (tiles_) {
        tilesSeen_ = true;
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

void MapJoin::handle(const map::MapCall& call) {
    if (edit_map::handle(model_, call, map_.camera())) return;
    if (line_drag_map::handle(model_, call, map_.camera())) return;
    if (places::handleMapCall(model_, call)) return;
    if (const auto* named = std::get_if<map::AddStopNamed>(&call)) {
        model_.drawnMap().addStop({named->at.lat, named->at.lon}, named->name.toStdString());
    } else if (const auto* plain = std::get_if<map::AddStop>(&call)) {
        model_.drawnMap().addStop({plain->at.lat, plain->at.lon}, std::nullopt);
    } else if (const auto* pointer = std::get_if<map::SetGraphPointer>(&call)) {
        std::optional<GraphPointer> to;
        if (pointer->pointer) to = GraphPointer{pointer->pointer->track, pointer->pointer->sample};
        model_.setGraphPointer(to);
    }
}

}  // namespace pathwright::app
