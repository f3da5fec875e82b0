// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the history's entries of AppModel::Hooks::table(): making the history on its folder,
/// loading it, checking its folder, keeping recordings and reading the stages' figures.
void installHistoryHooks();

}  // namespace pathwright::app
