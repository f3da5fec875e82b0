// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <vector>

#include "base/geo.h"
#include "model/track_model.h"

namespace pathwright::core::model::geo {

/// The earth's diameter in kilometres (twice the mean radius 6371.0088 km).
inline constexpr double earthDiameterKm = base::geo::earthDiameterKm;

/// Great-circle distance in kilometres; never not-a-number (a broken root counts as antipodes).
double distanceKm(const Coordinate& from, const Coordinate& to);

/// Running distance along a line: 0 first, then the sum of each step in order.
std::vector<double> cumulativeKm(std::span<const Coordinate> line);

/// Length of a line in kilometres; 0 for an empty line or a single point.
double lengthKm(std::span<const Coordinate> line);

}  // namespace pathwright::core::model::geo
