#include "state/planner/planner_hooks.h"

#include "state/app_model.h"
#include "state/planner/days_to_send.h"

namespace pathwright::app {

void installPlannerHooks() {
    auto& hooks = AppModel::Hooks::table();
    hooks.loadPlan = [](AppModel& model) { model.loadPlan(); };
    // The list to send's own stage building takes the place of this one where it is installed.
    if (!hooks.stagePlannedDay) hooks.stagePlannedDay = &plannedDayStage;
}

}  // namespace pathwright::app
