// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the window's slots for the band and GRAPH, and its refresh call.
void joinGraph();

}  // namespace pathwright::app
