// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

namespace pathwright::app {

/// The steps every run takes before anything else, a command's as the window's.
class StartUp {
  public:
    StartUp() = delete;

    /// Starts the core's log and the crash handler and brings the earlier name's folders and
    /// settings over. Gives the store of the settings' copied flag when it was left for later
    /// (the caller runs it before it ends, the window after its first paint), else nothing.
    static std::function<void()> begin();
};

}  // namespace pathwright::app
