// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/geo.h"

#include "base/geo.h"

namespace pathwright::core::model::geo {

// Forwards the model's distance and length calls unchanged to the base geometry code, so no
// formula or edge case is decided here.
double distanceKm(const Coordinate& from, const Coordinate& to) {
    return base::geo::distanceKm(from, to);
}

std::vector<double> cumulativeKm(std::span<const Coordinate> line) {
    return base::geo::cumulativeKm(line);
}

double lengthKm(std::span<const Coordinate> line) { return base::geo::lengthKm(line); }

}  // namespace pathwright::core::model::geo
