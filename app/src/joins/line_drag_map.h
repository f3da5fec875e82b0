// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "map/map_input.h"
#include "map/map_scene.h"

namespace pathwright::map {
class OfflineCamera;
}

namespace pathwright::app {

class AppModel;

/// How the drawn map takes part in dragging the planned line: the handle it draws and the
/// calls of its input rules that go to the app state's line drag.
namespace line_drag_map {

/// The handle as the map draws it; none while the plan's conditions for it do not hold (another
/// tab, no open trip, an open edit), so a handle left from the plan tab is never drawn elsewhere.
std::optional<map::LineDrag> toMap(const AppModel& model);
/// Runs a hover, drag or drop call of the map; false for any other call.
bool handle(AppModel& model, const map::MapCall& call, const map::OfflineCamera& camera);

}  // namespace line_drag_map
}  // namespace pathwright::app
