// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the update's entries of the app state's hooks: the hourly version check.
void installUpdateHooks();

}  // namespace pathwright::app
