#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "model/track_model.h"

namespace pathwright::core::route_check {

using model::Coordinate;

/// At most `most` points of a list, evenly spread, the first and the last always among them; a
/// list no longer than that is taken whole.
std::vector<Coordinate> sampled(std::span<const Coordinate> points, std::size_t most);

/// A polyline (already sampled) that distances are measured against.
class SegmentIndex {
  public:
    explicit SegmentIndex(std::vector<Coordinate> vertices);

    /// Kilometres from a point to the nearest place on the line, on a flat approximation centred
    /// on the point; infinity for an empty line, the great-circle distance to a single point.
    double distanceKm(const Coordinate& point) const;

    std::size_t size() const { return lats_.size(); }

  private:
    // Kept apart so the loop over the segments runs over two plain arrays.
    std::vector<double> lats_;
    std::vector<double> lons_;
};

}  // namespace pathwright::core::route_check
