// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the planner's entries of AppModel::Hooks; call before the model is made.
void installPlannerHooks();

}  // namespace pathwright::app
