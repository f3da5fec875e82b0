// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace pathwright::app {

/// Where the app state's start-up work runs that the first frame does not show (the first look
/// for a unit, the update check, the clean-up of old scratch folders): at once unless set. The
/// windowed program holds it until the main window's first paint. Used on the main thread.
std::function<void(std::function<void()>)>& startLater();

}  // namespace pathwright::app
