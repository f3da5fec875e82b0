// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// Fills the model's hooks of the list to send: the coalesced rebuild, free version names and
/// the next queued map.
void installSendListHooks();

}  // namespace pathwright::app
