// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "map/map_scene.h"

namespace pathwright::map {

/// The points of a line a drawing needs: those that stand more than `tolerance` projected
/// degrees off the simplified line (Douglas-Peucker in the camera plane). Ends always stay.
std::vector<Coordinate> simplified(const std::vector<Coordinate>& line, double tolerance);

/// The preview with its lines simplified for drawing; pins, tags and flags as they are.
Preview simplifiedPreview(const Preview& preview, double tolerance);

}  // namespace pathwright::map
