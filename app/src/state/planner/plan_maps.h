// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pathwright::app {

/// The absolute, cleaned form of a path, as the planner compares paths (links not resolved).
std::string standardPath(const std::string& path);

/// The start-up log's reason why a map cannot be planned on.
enum class MapReason { locked, newerFormat };
std::string unusableReason(MapReason reason);

}  // namespace pathwright::app
