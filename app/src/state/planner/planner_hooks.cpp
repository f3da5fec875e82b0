// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/planner_hooks.h"

#include "state/app_model.h"

namespace pathwright::app {

// Puts four planner entries into the table of AppModel::Hooks. Each lambda captures nothing and
// works on the model it is handed; renaming does nothing while no stop is picked.
void installPlannerHooks() {
    auto& hooks = AppModel::Hooks::table();
    hooks.loadPlan = [](AppModel& model) { model.loadPlan(); };
    hooks.planPreview = [](const AppModel& model) { return model.planPreview(); };
    hooks.addStop = [](AppModel& model, Coordinate at) { model.addStop(at); };
    hooks.renamePlanStop = [](AppModel& model, const std::string& name) {
        if (const auto stop = model.plan().planStop) model.renameStop(*stop, name);
    };
}

}  // namespace pathwright::app
