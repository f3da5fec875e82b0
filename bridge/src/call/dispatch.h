#pragma once

#include <span>

#include "call/request.h"

namespace pathwright::bridge::call {

using Table = std::span<const Command>;

/// The command tables, in the order a name is looked for.
struct Groups {
    Table routes;   ///< routes, route names, gpx.read/write/fileName/..., editor.*, the catalogue
    Table images;   ///< map images
    Table history;  ///< the track history
    Table lines;    ///< every "lines." name
    Table own;  ///< the dispatcher's own names (fit.*, gpx.save, maps.*, places.*, storages.check,
                ///< ...)
    Table sessions;  ///< the trim, split and join session names ("track.open", ...)
    Table points;    ///< every "points." name
};

/// The tables of this build (see the *_group.cpp files beside this one).
const Groups& commandGroups();

/// Finds who handles the name and runs it: the route, image and history groups first, then
/// "lines." names, the own and session names, "points." names; anything else fails with
/// "no such call: {name}".
Answer callWith(const Groups& groups, const Request& request);

/// callWith over this build's tables.
Answer callWith(const Request& request);

}  // namespace pathwright::bridge::call
