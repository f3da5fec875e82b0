// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/line_simplify.h"

#include <QPointF>
#include <algorithm>
#include <cmath>
#include <utility>

namespace pathwright::map {
namespace {

// Thins lines so that drawing them costs fewer points while their shape stays. Coordinates are
// projected first, so one tolerance measures distance in the plane for the whole line. Spans are
// then split at their farthest point until none strays beyond it. What comes back is the original
// coordinates in their order, and a preview gets the same pass on each of its lines.
double segmentDistance2(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    // The share of the way from a to b, 0 when both coincide, which avoids a division by zero.
    // Against (0,0)-(2,0), the point (3,4) gives 1.5, clamped to 1 below, so it measures to b:
    // squared distance 17.
    double t = length2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x() + t * dx - p.x(), ey = a.y() + t * dy - p.y();
    return ex * ex + ey * ey;
}

}  // namespace

std::vector<Coordinate> simplified(const std::vector<Coordinate>& line, double tolerance) {
    if (line.size() < 3 || !(tolerance > 0)) return line;
    std::vector<QPointF> points;
    points.reserve(line.size());
    for (const Coordinate& c : line) points.push_back(projection::project(c));
    std::vector<char> keep(line.size(), 0);
    keep.front() = keep.back() = 1;
    const double tolerance2 = tolerance * tolerance;
    // An explicit stack: a recursion as deep as a long track would overflow the main thread's.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, line.size() - 1}};
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        // Below any squared distance, so even a point exactly on the segment is picked; `at` stays
        // `first` when the span has no inner points.
        double farthest = -1;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = segmentDistance2(points[i], points[first], points[last]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (at != first && farthest > tolerance2) {
            keep[at] = 1;
            // Both halves are shorter than the span, so the loop ends; their order is free because
            // `keep` is indexed by position.
            stack.emplace_back(first, at);
            stack.emplace_back(at, last);
        }
    }
    std::vector<Coordinate> out;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (keep[i]) out.push_back(line[i]);
    return out;
}

Preview simplifiedPreview(const Preview& preview, double tolerance) {
    Preview out = preview;
    out.line = simplified(preview.line, tolerance);
    out.reference = simplified(preview.reference, tolerance);
    for (auto& member : out.members) member.line = simplified(member.line, tolerance);
    return out;
}

}  // namespace pathwright::map
