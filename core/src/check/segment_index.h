// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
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
    /// Exactly the minimum over every segment; a grid of cells only skips segments that cannot
    /// be nearer than one already measured.
    double distanceKm(const Coordinate& point) const;

    /// The same minimum, measured on every segment in turn (for tests and benchmarks).
    double distanceKmOverEverySegment(const Coordinate& point) const;

    std::size_t size() const { return lats_.size(); }

  private:
    double squaredKm(std::size_t segment, const Coordinate& point, double lonScale) const;
    void buildGrid();

    // Kept apart so the loop over the segments runs over two plain arrays.
    std::vector<double> lats_;
    std::vector<double> lons_;

    // The grid: cells of `cellDegrees_` from (gridLat_, gridLon_), `rows_` of latitude by
    // `columns_` of longitude; each cell lists the segments whose bounding box touches it.
    bool gridded_ = false;
    double gridLat_ = 0;
    double gridLon_ = 0;
    double cellDegrees_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t columns_ = 0;
    std::vector<std::uint32_t> cellStart_;  // rows_ * columns_ + 1 offsets into cellSegments_
    std::vector<std::uint32_t> cellSegments_;
};

}  // namespace pathwright::core::route_check
