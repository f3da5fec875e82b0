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

}  // namespace

std::vector<Coordinate> sampled(std::span<const Coordinate> points, std::size_t most) {
    if (points.size() <= most) return {points.begin(), points.end()};
    std::vector<Coordinate> taken;
    if (most == 0) return taken;
    taken.reserve(most);
    if (most == 1) {
        taken.push_back(points.front());
        return taken;
    }
    const double step = static_cast<double>(points.size() - 1) / static_cast<double>(most - 1);
    for (std::size_t i = 0; i < most; ++i) {
        // The nearest whole index, an exact half going up.
        const auto index =
            static_cast<std::size_t>(std::floor(static_cast<double>(i) * step + 0.5));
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
}

double SegmentIndex::distanceKm(const Coordinate& point) const {
    const std::size_t n = lats_.size();
    if (n == 0) return std::numeric_limits<double>::infinity();
    if (n == 1) return model::geo::distanceKm(point, Coordinate{lats_[0], lons_[0]});
    const double lonScale = kKmPerDegreeLon * std::cos(point.lat * std::numbers::pi / 180.0);
    double best = std::numeric_limits<double>::infinity();
    double ax = (lats_[0] - point.lat) * kKmPerDegreeLat;
    double ay = (lons_[0] - point.lon) * lonScale;
    for (std::size_t i = 1; i < n; ++i) {
        const double bx = (lats_[i] - point.lat) * kKmPerDegreeLat;
        const double by = (lons_[i] - point.lon) * lonScale;
        const double dx = bx - ax;
        const double dy = by - ay;
        const double length2 = dx * dx + dy * dy;
        double t = 0;
        if (length2 != 0) {
            t = std::min(-(ax * dx + ay * dy) / length2, 1.0);
            if (t < 0) t = 0;
        }
        const double px = ax + t * dx;
        const double py = ay + t * dy;
        best = std::min(best, px * px + py * py);
        ax = bx;
        ay = by;
    }
    return std::sqrt(best);
}

}  // namespace pathwright::core::route_check
