// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "map/map_input.h"
#include "map/map_scene.h"

namespace pathwright::app {
class AppModel;
}

namespace pathwright::places {

/// What the drawn map shows of the saved places: every place, the open one, the drag under
/// way and whether a click makes a new place.
void fillScene(const app::AppModel& model, map::MapScene& scene);

/// Answers the map's calls that make, open and move saved places; false for any other call.
bool handleMapCall(app::AppModel& model, const map::MapCall& call);

}  // namespace pathwright::places
