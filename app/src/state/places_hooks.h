// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the saved places' entries of the app state's hooks: the load at the planner's start
/// and the PLACES face's preview.
void installPlacesHooks();

}  // namespace pathwright::app
