// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::maps {

/// maps.all: {"folder"} → [{"map", "present"}] in stored order.
call::Answer all(const call::Request& request);
/// maps.present: {"folder", "map"} → whether something exists at the map's path.
call::Answer present(const call::Request& request);
/// maps.add: {"folder", "path"} → the map now stored for that path.
call::Answer add(const call::Request& request);
/// maps.move: {"folder", "map"} → the map after moving it into the folder.
call::Answer move(const call::Request& request);
/// maps.leave: {"folder", "map"} → the map with the question settled.
call::Answer leave(const call::Request& request);
/// maps.remove: {"folder", "map"} → whether the map's copy went to the Trash.
call::Answer remove(const call::Request& request);
/// maps.installed: {"folders"} → paths of the usable map bundles directly inside them.
call::Answer installed(const call::Request& request);
/// maps.size: {"path"} → bytes on disk.
call::Answer size(const call::Request& request);
/// maps.unusable: {"path"} → null when the planner can use the map, else {"locked", "nt"}.
call::Answer unusable(const call::Request& request);

/// The planning-map names, the own step.
call::Table planningCommands();

}  // namespace pathwright::bridge::maps
