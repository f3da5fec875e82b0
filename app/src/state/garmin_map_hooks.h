// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the Garmin map's entries of the app state's hooks: following the planning map and
/// searching its places.
void installGarminMapHooks();

}  // namespace pathwright::app
