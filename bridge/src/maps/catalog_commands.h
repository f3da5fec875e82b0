// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::maps {

/// catalog.maps: the whole catalogue in its order.
call::Answer catalogMaps(const call::Request& request);
/// catalog.for: {"point": {lat, lon}} → the catalogue's maps for that point.
call::Answer catalogFor(const call::Request& request);
/// catalog.along: {"line": [{lat, lon}, ...]} → the maps along the line.
call::Answer catalogAlong(const call::Request& request);

/// The catalog.* names, the route step.
call::Table catalogCommands();

}  // namespace pathwright::bridge::maps
