// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pathwright::app {

/// A path as the log and the notices write it: the home folder as "~", at a whole name only.
std::string loggedPath(const std::string& path);

}  // namespace pathwright::app
