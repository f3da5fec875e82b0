#pragma once

#include "route/road_map.h"

struct RDMap;

namespace pathwright::bridge::roads {

/// The road map behind a handle while rd_map_open's handle is open; null for a closed or made-up
/// one, which is refused rather than followed.
pathwright::roads::RoadMap* openRoadMap(RDMap* handle);

}  // namespace pathwright::bridge::roads
