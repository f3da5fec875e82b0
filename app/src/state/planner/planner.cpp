// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/planner.h"

#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/drawn_map.h"
#include "support/app_folders.h"
#include "trip/trip_store.h"

namespace pathwright::app {

// Takes the plan's starting values from the settings and makes the stores for trips and maps. A
// change through edit is applied first and signalled as planChanged after. Choosing the map sets
// the state directly and signals only once the setting is written, so a listener finds both in
// step.
Planner::Planner(AppModel& model, const StartSettings& start) : model_(model) {
    plan_.planMapID = start.planMapID;
    plan_.planEnlarged = start.planEnlarged;
    plan_.tripStore = std::make_shared<kit::TripStore>(kit::AppFolders::trips());
    plan_.planningMaps = std::make_shared<kit::PlanningMaps>(kit::AppFolders::maps());
}

void Planner::edit(const std::function<void(PlanState&)>& change) {
    model_.assertMain();
    change(plan_);
    model_.emitGroup(&AppModel::planChanged);
}

void Planner::setPlanMapID(std::optional<Uuid> id) {
    model_.assertMain();
    // Compared before the assignment below; choosing the same map again still signals, but leaves
    // the drawn map alone.
    const bool differs = id != plan_.planMapID;
    plan_.planMapID = id;
    if (id)
        model_.settings().set(SettingKeys::planMap, id->text());
    else
        model_.settings().remove(SettingKeys::planMap);
    model_.emitGroup(&AppModel::planChanged);
    if (differs) model_.drawnMap().garminMapChanged();
}

void Planner::setPlanEnlarged(bool enlarged) {
    model_.planner().edit([&](PlanState& s) { s.planEnlarged = enlarged; });
    model_.settings().set(SettingKeys::planEnlarged, enlarged);
}

}  // namespace pathwright::app
