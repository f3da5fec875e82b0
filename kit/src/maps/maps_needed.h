// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::kit {

/// The maps each route sent to a unit was planned with, so that the app can later tell whether
/// the unit still has them: a dictionary from unit + "|" + route to map names, kept in the
/// settings under `settingKey`. Pure functions; nothing here reads or writes a file.
namespace MapsNeeded {

using Dictionary = std::map<std::string, std::vector<std::string>>;

inline constexpr std::string_view settingKey = "mapsNeededByGPS";

/// unit + "|" + route, neither escaped.
std::string key(std::string_view unit, std::string_view route);
/// The unit's entries by route: every key that begins with unit + "|", keyed by the rest.
Dictionary entries(const Dictionary& dictionary, std::string_view unit);
/// The dictionary with every entry of the unit replaced by `routes` (route → map names).
Dictionary replacing(const Dictionary& dictionary, std::string_view unit, const Dictionary& routes);
/// Whether entries remembered without a unit belong to a unit whose Route Planner holds
/// `planner`: false for an empty `old`, else every planner route is a key of `old`.
bool isSameGPS(const Dictionary& old, const std::set<std::string>& planner);

}  // namespace MapsNeeded

}  // namespace pathwright::kit
