// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/planner.h"

#include "state/app_model.h"

namespace pathwright::app {

Planner::Planner(AppModel& model) : model_(model), plan_(model.plan_) {}

}  // namespace pathwright::app
