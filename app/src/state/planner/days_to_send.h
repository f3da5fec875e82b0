#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/app_model.h"

namespace pathwright::app {

/// A planned day on the list to send: the stages of the same source and base name leave it, the
/// day's route is built holding the pinned points, its planned line is remembered under the
/// base and the stage gets a name free on the unit. None when no route could be made. The
/// planner's own until the list to send fills AppModel::Hooks::stagePlannedDay.
std::optional<Uuid> plannedDayStage(AppModel& model, const Track& track,
                                    const std::vector<Coordinate>& pinned, const std::string& name,
                                    const std::string& source);

}  // namespace pathwright::app
