// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/maps_needed.h"

#include <algorithm>

namespace pathwright::kit::MapsNeeded {

// Keeps the routes of several units in one flat dictionary by putting the unit and a bar before
// each route name. entries cuts out one unit's part under bare route names, and replacing puts
// such a part back; both find the unit by the prefix that key gives for an empty route.
std::string key(std::string_view unit, std::string_view route) {
    std::string joined(unit);
    joined += '|';
    joined += route;
    return joined;
}

Dictionary entries(const Dictionary& dictionary, std::string_view unit) {
    // By prefix, never by splitting: a route's name may hold "|" itself.
    const std::string prefix = key(unit, "");
    Dictionary routes;
    for (const auto& [name, maps] : dictionary) {
        // For unit "7" the key "7|A|B" gives route "A|B", while "71|Home" stays out because the
        // bar is part of the prefix.
        if (name.starts_with(prefix)) routes.emplace(name.substr(prefix.size()), maps);
    }
    return routes;
}

Dictionary replacing(const Dictionary& dictionary, std::string_view unit,
                     const Dictionary& routes) {
    const std::string prefix = key(unit, "");
    Dictionary kept;
    for (const auto& [name, maps] : dictionary) {
        if (!name.starts_with(prefix)) kept.emplace(name, maps);
    }
    // The unit's old entries were left out above, so a route missing from `routes` is forgotten,
    // and an empty `routes` removes the unit.
    for (const auto& [route, maps] : routes) kept[key(unit, route)] = maps;
    return kept;
}

bool isSameGPS(const Dictionary& old, const std::set<std::string>& planner) {
    // Tested first because all_of is true for an empty range: an empty `planner` matches any `old`
    // that has entries.
    if (old.empty()) return false;
    return std::all_of(planner.begin(), planner.end(),
                       [&](const std::string& route) { return old.count(route) != 0; });
}

}  // namespace pathwright::kit::MapsNeeded
