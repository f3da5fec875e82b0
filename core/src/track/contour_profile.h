// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "model/track_model.h"
#include "track/track_profile.h"

namespace pathwright::core::track_profile {

/// One contour line of a map: its height and its points.
struct ContourLine {
    double heightM = 0;  ///< whole metres
    std::vector<model::Coordinate> points;
};

/// Where planned lines find their heights: the contour lines of an open map. The map reader
/// implements it; the core never sees the map itself.
class ContourSource {
  public:
    virtual ~ContourSource() = default;
    /// The labelled contour lines whose map tiles overlap the box (degrees); never fails.
    virtual std::vector<ContourLine> contoursIn(double south, double west, double north,
                                                double east) const = 0;
};

/// The rough height profile of a planned line from the map's contour crossings.
Profile fromContours(const ContourSource& map, std::string name,
                     const std::vector<model::Coordinate>& line);

/// The profile of a line no map can give heights for: its length, no samples, marked noMap.
Profile fromContoursNone(std::string name, const std::vector<model::Coordinate>& line);

}  // namespace pathwright::core::track_profile
