// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Joins the window's view slots to the parts of the program that fill them: the sheets, the
/// panels' bodies and the actions of the app state. Once, before any window or picture is made.
void joinViews();

}  // namespace pathwright::app
