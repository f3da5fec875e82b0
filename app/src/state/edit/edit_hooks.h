// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the track editing's entries of AppModel::Hooks::table(): the previews of an open
/// change and point edit and the "Made from" line of a history entry.
void installEditHooks();

}  // namespace pathwright::app
