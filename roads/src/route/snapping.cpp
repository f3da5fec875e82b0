// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of the lines' segments and the snapping of a position to the nearest open line.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "route/graph_parts.h"
#include "route/routing_graph.h"

namespace pathwright::roads {
namespace {

constexpr uint32_t kLeastSnapPart = 1000;

// Half away from zero of a value known to be small (a fraction of a segment).
int64_t roundedFraction(double value) { return static_cast<int64_t>(std::llround(value)); }

// The point a fraction t of the way from p0 to p1, in whole units.
MapPoint pointAlong(MapPoint p0, MapPoint p1, double t) {
    return {static_cast<int32_t>(p0.lat + roundedFraction(t * (int64_t{p1.lat} - p0.lat))),
            static_cast<int32_t>(p0.lon + roundedFraction(t * (int64_t{p1.lon} - p0.lon)))};
}

}  // namespace

uint64_t RoutingGraph::cellOf(int32_t lat, int32_t lon) {
    return graph_parts::positionKey(lat >> 12, lon >> 12);
}

const std::vector<std::pair<uint32_t, uint32_t>>* RoutingGraph::cell(uint64_t key) const {
    auto found = cells_.find(key);
    return found == cells_.end() ? nullptr : &found->second;
}

void RoutingGraph::enterCells(uint32_t line) {
    const std::span<const MapPoint> points = pointsOf(line);
    // Neighbouring points, and the lines made one after another, mostly share a cell, so the
    // last cell's list is kept at hand (the lists of an unordered_map stay where they are when
    // it grows).
    auto listOf = [&](uint64_t key) -> std::vector<std::pair<uint32_t, uint32_t>>& {
        if (lastCell_.list == nullptr || key != lastCell_.key) {
            lastCell_.list = &cells_[key];
            lastCell_.key = key;
        }
        return *lastCell_.list;
    };
    if (points.size() < 2) return;
    const uint32_t first = lines[line].first;
    uint64_t here = cellOf(points[0].lat, points[0].lon);
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const uint64_t next = cellOf(points[k + 1].lat, points[k + 1].lon);
        const auto at = static_cast<uint32_t>(first + k);
        listOf(here).emplace_back(line, at);
        if (next != here) listOf(next).emplace_back(line, at);
        here = next;
    }
}

std::optional<Snap> RoutingGraph::snapWhere(int32_t lat, int32_t lon,
                                            const std::vector<uint32_t>& partSizes,
                                            int rings) const {
    // A town's map may hold no network that large; its largest is then the one to route on.
    uint32_t least = 0;
    for (uint32_t size : partSizes) {
        least = std::max(least, size);
        if (least >= kLeastSnapPart) break;
    }
    least = std::min(least, kLeastSnapPart);
    const int64_t row = lat >> 12, column = lon >> 12;
    const double c = std::cos(static_cast<double>(lat) * kUnitDegrees * M_PI / 180.0);
    struct Best {
        double distance;
        uint32_t line;
        uint32_t point;  ///< its segment's first point in linePoints
        double t;
    };
    std::optional<Best> best;
    // A segment lying further off on one axis than the best found cannot be nearer (the margin
    // is far above the rounding of the measure).
    auto gap = [](double from, double to) {
        return from > 0 && to > 0   ? std::min(from, to)
               : from < 0 && to < 0 ? -std::max(from, to)
                                    : 0.0;
    };
    // The same test on whole units, for the latitude of a segment's ends: a whole difference d
    // lies beyond a distance b exactly when it lies beyond b's whole part. Before any best, no
    // segment is beyond.
    int64_t south = std::numeric_limits<int64_t>::min(),
            north = std::numeric_limits<int64_t>::max();
    auto farInLatitude = [&](int32_t a, int32_t b) {
        return std::min(a, b) > north || std::max(a, b) < south;
    };
    for (int r = 1; r <= rings; ++r) {
        // The cell of the position first, whose nearest segment passes over most of the rest:
        // which is nearest does not hang on the order the cells are looked at in.
        for (int64_t k = -1; k < (2 * r + 1) * (2 * r + 1); ++k) {
            const int64_t i = k < 0 ? row : row - r + k / (2 * r + 1);
            const int64_t j = k < 0 ? column : column - r + k % (2 * r + 1);
            if (k >= 0 && i == row && j == column) continue;
            const auto* entries =
                cell((uint64_t{static_cast<uint32_t>(static_cast<int32_t>(i))} << 32) |
                     static_cast<uint32_t>(static_cast<int32_t>(j)));
            if (entries == nullptr) continue;
            for (const auto& [lineNumber, point] : *entries) {
                // Most of a cell's segments lie too far off in latitude, which is told before
                // their line is looked up.
                const MapPoint p0 = linePoints[point];
                const MapPoint p1 = linePoints[point + 1];
                if (farInLatitude(p0.lat, p1.lat)) continue;
                const RoadLine& line = lines[lineNumber];
                if (!line.open()) continue;
                if (line.start >= partSizes.size() || partSizes[line.start] < least) continue;
                const double beyond = best ? best->distance + 1e-6 : 0.0;
                const double dy0 = static_cast<double>(int64_t{p0.lat} - lat);
                const double dy = static_cast<double>(int64_t{p1.lat} - p0.lat);
                const double dx0 = c * static_cast<double>(int64_t{p0.lon} - lon);
                const double dx = c * static_cast<double>(int64_t{p1.lon} - p0.lon);
                if (best && gap(dx0, dx0 + dx) > beyond) continue;
                const double squared = dy * dy + dx * dx;
                double t = squared > 0 ? -(dy * dy0 + dx * dx0) / squared : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                const double ex = dx0 + dx * t, ey = dy0 + dy * t;
                const double distance = std::sqrt(ex * ex + ey * ey);
                // Of two as near, the one further south, then west, then on the line
                // first in order, then on the segment first along it: not the one whose
                // cell was looked at first. The loop's names are copied, as clang's lambdas
                // cannot capture a structured binding.
                const uint32_t candidate = lineNumber, candidatePoint = point;
                auto before = [&] {
                    if (distance != best->distance) return distance < best->distance;
                    const MapPoint here = pointAlong(p0, p1, t);
                    const MapPoint there =
                        pointAlong(linePoints[best->point], linePoints[best->point + 1], best->t);
                    if (here != there)
                        return here.lat != there.lat ? here.lat < there.lat : here.lon < there.lon;
                    if (candidate == best->line) return candidatePoint < best->point;
                    return lineOrder(candidate) < lineOrder(best->line);
                };
                if (!best || before()) {
                    best = Best{distance, lineNumber, point, t};
                    const auto beyondUnits = static_cast<int64_t>(std::floor(distance + 1e-6));
                    south = int64_t{lat} - beyondUnits;
                    north = int64_t{lat} + beyondUnits;
                }
            }
        }
        if (best) break;
    }
    if (!best) return std::nullopt;
    const RoadLine& line = lines[best->line];
    const size_t segment = best->point - line.first;
    const MapPoint p0 = linePoints[best->point];
    const MapPoint p1 = linePoints[best->point + 1];
    Snap snap;
    snap.position = pointAlong(p0, p1, best->t);
    snap.line = best->line;
    const float t = static_cast<float>(best->t);
    const std::vector<float> along = alongOf(best->line);
    snap.along = along[segment] + (along[segment + 1] - along[segment]) * t;
    snap.offRoad = static_cast<float>(best->distance * kUnitDegrees * kMetresPerDegree);
    return snap;
}

}  // namespace pathwright::roads
