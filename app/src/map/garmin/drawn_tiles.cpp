// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/garmin/drawn_tiles.h"

#include "state/app_model.h"
#include "state/drawn_map.h"

namespace pathwright::map {

namespace {
constexpr const char* drawnTilesName = "drawnTiles";
}

DrawnTiles& DrawnTiles::of(app::AppModel& model) {
    if (auto* kept = model.findChild<DrawnTiles*>(drawnTilesName, Qt::FindDirectChildrenOnly))
        return *kept;
    return *new DrawnTiles(model);
}

DrawnTiles::DrawnTiles(app::AppModel& model) : QObject(&model), model_(model) {
    setObjectName(drawnTilesName);
    connect(&model_, &app::AppModel::placesChanged, this, &DrawnTiles::follow);
}

const std::shared_ptr<GarminTiles>& DrawnTiles::tiles() {
    // Asked before this object has seen the state's last change: it follows it first.
    follow();
    return tiles_;
}

void DrawnTiles::follow() {
    const auto& open = model_.drawnMap().state().garminMap;
    if (!open) {
        tiles_.reset();
        return;
    }
    const bool same = tiles_ && tiles_->map() == open->map &&
                      tiles_->planMapId() == open->planMapId &&
                      (open->map || tiles_->mapName() == open->name);
    if (!same) {
        // No file behind it (a stand-in): tiles with nothing on them, under the map's name.
        tiles_ = open->map ? std::make_shared<GarminTiles>(open->map, open->planMapId)
                           : std::make_shared<GarminTiles>(
                                 [](int, int, int) { return kit::GarminMapTile::empty(); },
                                 open->name, open->planMapId);
    }
    auto hidden = model_.drawnMap().hiddenCategories();
    if (!same || hidden != tiles_->hidden()) tiles_->setHidden(std::move(hidden));
}

}  // namespace pathwright::map
