// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/segment_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/geo.h"

namespace pathwright::core::route_check {

namespace {

// Kilometres per degree of latitude, and of longitude at the equator, on the flat approximation.
constexpr double kKmPerDegreeLat = 110.57;
constexpr double kKmPerDegreeLon = 111.32;

// Below this many segments every one is measured; a grid does not pay.
constexpr std::size_t kGridFrom = 64;
// A grid whose cells would list more entries than this many per segment is not made.
constexpr std::size_t kMostEntriesPerSegment = 32;
constexpr double kBoundMarginKm = 1e-6;

// Meridians draw together towards the poles, so a degree of longitude shrinks with the cosine of
// the latitude: at 60 degrees it is half of the equator's, 55.66 km.
double lonScaleAt(double lat) { return kKmPerDegreeLon * std::cos(lat * std::numbers::pi / 180.0); }

}  // namespace

std::vector<Coordinate> sampled(std::span<const Coordinate> points, std::size_t most) {
    if (points.size() <= most) return {points.begin(), points.end()};
    std::vector<Coordinate> taken;
    if (most == 0) return taken;
    taken.reserve(most);
    // One point is handled apart because the step below divides by `most - 1`.
    if (most == 1) {
        taken.push_back(points.front());
        return taken;
    }
    // Five points cut to four give a step of 4/3 and places 0, 1.33, 2.67 and 4, which round to
    // the indices 0, 1, 3 and 4.
    const double step = static_cast<double>(points.size() - 1) / static_cast<double>(most - 1);
    for (std::size_t i = 0; i < most; ++i) {
        // The nearest whole index, an exact half going up.
        const auto index =
            static_cast<std::size_t>(std::floor(static_cast<double>(i) * step + 0.5));
        // The cap keeps the index inside the list should the floating-point product round upwards.
        taken.push_back(points[std::min(index, points.size() - 1)]);
    }
    return taken;
}

SegmentIndex::SegmentIndex(std::vector<Coordinate> vertices) {
    lats_.reserve(vertices.size());
    lons_.reserve(vertices.size());
    for (const Coordinate& vertex : vertices) {
        lats_.push_back(vertex.lat);
        lons_.push_back(vertex.lon);
    }
    buildGrid();
}

// Each early return leaves `gridded_` false, and distanceKm then measures each segment in turn.
// The answer stays the same; only the speed differs.
void SegmentIndex::buildGrid() {
    const std::size_t segments = lats_.size() < 2 ? 0 : lats_.size() - 1;
    if (segments < kGridFrom) return;
    // A NaN or an infinity would spoil the minimum and maximum, and converting such a place to an
    // integer cell is undefined.
    for (std::size_t i = 0; i < lats_.size(); ++i) {
        if (!std::isfinite(lats_[i]) || !std::isfinite(lons_[i])) return;
    }
    const auto [minLat, maxLat] = std::minmax_element(lats_.begin(), lats_.end());
    const auto [minLon, maxLon] = std::minmax_element(lons_.begin(), lons_.end());
    const double height = *maxLat - *minLat;
    const double width = *maxLon - *minLon;
    // About one cell per segment, over the larger of the area and a strip one cell wide.
    double cell = std::sqrt(std::max(height * width, 0.0) / static_cast<double>(segments));
    // A line due north has no width, so its area gives a cell of 0. With 100 segments over 1
    // degree this strip rule gives 0.01 degrees instead, and so about 100 rows in one column.
    cell = std::max(cell, std::max(height, width) / static_cast<double>(segments));
    // The cell is still 0 when all vertices coincide, and dividing by it below would fail.
    if (!(cell > 0) || !std::isfinite(cell)) return;
    gridLat_ = *minLat;
    gridLon_ = *minLon;
    cellDegrees_ = cell;
    // The added 1 gives the northernmost vertex a row of its own when the height is a whole number
    // of cells.
    rows_ = static_cast<std::int64_t>(height / cell) + 1;
    columns_ = static_cast<std::int64_t>(width / cell) + 1;
    // The product is taken in floating point, so it cannot overflow before the size is known to be
    // small.
    if (static_cast<double>(rows_) * static_cast<double>(columns_) >
        4.0 * static_cast<double>(segments) + 4)
        return;

    // The clamp keeps a vertex on the outer edge inside the grid if the division rounds past it.
    const auto rowOf = [&](double lat) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>((lat - gridLat_) / cell), 0,
                                        rows_ - 1);
    };
    const auto columnOf = [&](double lon) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>((lon - gridLon_) / cell), 0,
                                        columns_ - 1);
    };
    struct Span {
        std::int64_t row0, row1, column0, column1;
    };
    std::vector<Span> spans(segments);
    std::size_t entries = 0;
    for (std::size_t s = 0; s < segments; ++s) {
        Span& span = spans[s];
        // A segment is listed in each cell of its bounding box, including cells a slanted segment
        // does not cross. That costs some extra measuring but cannot lose a segment.
        span.row0 = rowOf(std::min(lats_[s], lats_[s + 1]));
        span.row1 = rowOf(std::max(lats_[s], lats_[s + 1]));
        span.column0 = columnOf(std::min(lons_[s], lons_[s + 1]));
        span.column1 = columnOf(std::max(lons_[s], lons_[s + 1]));
        entries += static_cast<std::size_t>((span.row1 - span.row0 + 1) *
                                            (span.column1 - span.column0 + 1));
        // Long slanted segments can fill many cells. For 100 segments the grid is given up above
        // 3200 entries, before any list is allocated.
        if (entries > kMostEntriesPerSegment * segments) return;
    }
    const auto cells = static_cast<std::size_t>(rows_ * columns_);
    // Counts are stored one slot late so that the running sum turns them into start offsets. Two
    // cells with 2 and 3 segments give 0, 2, 3 and then 0, 2, 5: the first cell owns entries 0 and
    // 1, the second 2 to 4.
    std::vector<std::uint32_t> counts(cells + 1, 0);
    for (const Span& span : spans) {
        for (std::int64_t r = span.row0; r <= span.row1; ++r)
            for (std::int64_t c = span.column0; c <= span.column1; ++c)
                ++counts[static_cast<std::size_t>(r * columns_ + c) + 1];
    }
    for (std::size_t i = 1; i <= cells; ++i) counts[i] += counts[i - 1];
    // The offsets are copied before the fill, because the loop below uses `counts` as write
    // positions and moves them on.
    cellStart_ = counts;
    cellSegments_.resize(entries);
    for (std::size_t s = 0; s < segments; ++s) {
        const Span& span = spans[s];
        for (std::int64_t r = span.row0; r <= span.row1; ++r)
            for (std::int64_t c = span.column0; c <= span.column1; ++c)
                cellSegments_[counts[static_cast<std::size_t>(r * columns_ + c)]++] =
                    static_cast<std::uint32_t>(s);
    }
    // Set last, so the grid is used only once its lists are complete.
    gridded_ = true;
}

// The point is the origin and the segment's ends are turned into kilometres around it, so the
// result is the squared length of the nearest place's vector. For ends (-3, 4) and (5, 4), t is 24
// / 64 = 0.375, the nearest place is (0, 4) and the result is 16.
double SegmentIndex::squaredKm(std::size_t s, const Coordinate& point, double lonScale) const {
    const double ax = (lats_[s] - point.lat) * kKmPerDegreeLat;
    const double ay = (lons_[s] - point.lon) * lonScale;
    const double bx = (lats_[s + 1] - point.lat) * kKmPerDegreeLat;
    const double by = (lons_[s + 1] - point.lon) * lonScale;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    double t = 0;
    // Two equal vertices have no direction to project on; t stays 0 and the distance is to that
    // vertex. Otherwise t is held within 0 to 1 so the place found does not run past an end.
    if (length2 != 0) {
        t = std::min(-(ax * dx + ay * dy) / length2, 1.0);
        if (t < 0) t = 0;
    }
    const double px = ax + t * dx;
    const double py = ay + t * dy;
    return px * px + py * py;
}

double SegmentIndex::distanceKmOverEverySegment(const Coordinate& point) const {
    const std::size_t n = lats_.size();
    if (n == 0) return std::numeric_limits<double>::infinity();
    if (n == 1) return model::geo::distanceKm(point, Coordinate{lats_[0], lons_[0]});
    const double lonScale = lonScaleAt(point.lat);
    double best = std::numeric_limits<double>::infinity();
    // One longitude scale, taken at the point, serves all segments. Squares are compared and the
    // root is taken once at the end.
    for (std::size_t s = 0; s + 1 < n; ++s) best = std::min(best, squaredKm(s, point, lonScale));
    return std::sqrt(best);
}

double SegmentIndex::distanceKm(const Coordinate& point) const {
    // A point that is not finite has no cell, so it takes the slow path.
    if (!gridded_ || !std::isfinite(point.lat) || !std::isfinite(point.lon))
        return distanceKmOverEverySegment(point);
    const double lonScale = lonScaleAt(point.lat);
    // The cell the point lies in, which may be outside the grid.
    const double rowPlace = std::floor((point.lat - gridLat_) / cellDegrees_);
    const double columnPlace = std::floor((point.lon - gridLon_) / cellDegrees_);
    // The limit keeps the conversion to an integer defined and the number of rings bounded for a
    // point very far from the grid.
    const double far = static_cast<double>(std::max(rows_, columns_)) + 2;
    const auto row = static_cast<std::int64_t>(std::clamp(rowPlace, -far, far + rows_));
    const auto column = static_cast<std::int64_t>(std::clamp(columnPlace, -far, far + columns_));
    // Cells between a place and the grid along one axis: with 5 rows, row -2 gives 2, row 7 gives
    // 3 and row 3 gives 0.
    const auto outside = [](std::int64_t at, std::int64_t count) -> std::int64_t {
        return at < 0 ? -at : (at >= count ? at - count + 1 : 0);
    };
    double best = std::numeric_limits<double>::infinity();
    // Rings may reach past the grid, so cells outside it are skipped here. A segment listed in
    // several cells may be measured again, which does not change a minimum.
    const auto measureCell = [&](std::int64_t r, std::int64_t c) {
        if (r < 0 || r >= rows_ || c < 0 || c >= columns_) return;
        const auto cell = static_cast<std::size_t>(r * columns_ + c);
        for (std::uint32_t i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i)
            best = std::min(best, squaredKm(cellSegments_[i], point, lonScale));
    };
    // Search goes outwards in square rings around the point's cell, starting with the first ring
    // that can touch the grid; smaller ones would hold no cells.
    for (std::int64_t ring = std::max(outside(row, rows_), outside(column, columns_));; ++ring) {
        if (ring == 0) {
            measureCell(row, column);
        } else {
            for (std::int64_t c = column - ring; c <= column + ring; ++c) {
                measureCell(row - ring, c);
                measureCell(row + ring, c);
            }
            // The corners were measured with the two rows above, so the sides leave them out.
            for (std::int64_t r = row - ring + 1; r <= row + ring - 1; ++r) {
                measureCell(r, column - ring);
                measureCell(r, column + ring);
            }
        }
        const bool wholeGrid = row - ring <= 0 && row + ring >= rows_ - 1 && column - ring <= 0 &&
                               column + ring >= columns_ - 1;
        // This ends the loop when the distance bound never does, as for a point outside the grid
        // whose bound stays 0.
        if (wholeGrid) break;
        // A segment not measured yet lies wholly outside the block of cells measured, so this
        // far from the point at least along latitude or along longitude.
        const double blockSouth = gridLat_ + static_cast<double>(row - ring) * cellDegrees_;
        const double blockNorth = gridLat_ + static_cast<double>(row + ring + 1) * cellDegrees_;
        const double blockWest = gridLon_ + static_cast<double>(column - ring) * cellDegrees_;
        const double blockEast = gridLon_ + static_cast<double>(column + ring + 1) * cellDegrees_;
        const double latKm =
            std::min(point.lat - blockSouth, blockNorth - point.lat) * kKmPerDegreeLat;
        const double lonKm =
            std::min(point.lon - blockWest, blockEast - point.lon) * std::abs(lonScale);
        // Less a margin far above the rounding of the cell edges, so no nearer segment is skipped.
        const double bound = std::max(0.0, std::min(latKm, lonKm) - kBoundMarginKm);
        // Both sides are squares. With a bound of 2 km and a best of 3, 3 <= 4 ends the search,
        // since what is left is at least 2 km away. While nothing has been measured, best is
        // infinite and the search goes on.
        if (best <= bound * bound) break;
    }
    return std::sqrt(best);
}

}  // namespace pathwright::core::route_check
