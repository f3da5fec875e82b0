// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pathwright::app {

class AppModel;

/// Brings the app state into the edit of a snapshot word: "trim", "split", "join",
/// "changedone", "points", "pointsrun", "pointsdone" or "pointsleave"; waits on the main loop
/// for what opens in the background. Any other word does nothing.
void prepareEditPicture(AppModel& model, const std::string& word);

}  // namespace pathwright::app
