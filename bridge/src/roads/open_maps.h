// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "route/road_map.h"

struct RDMap;

namespace pathwright::bridge::roads {

/// The road map behind a handle while rd_map_open's handle is open, held for the caller until it
/// lets go; null for a closed or made-up one, which is refused rather than followed.
std::shared_ptr<pathwright::roads::RoadMap> openRoadMap(const RDMap* handle);

}  // namespace pathwright::bridge::roads
