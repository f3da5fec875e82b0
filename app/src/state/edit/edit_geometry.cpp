#include "state/edit/edit_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace pathwright::app::edit_geometry {

using kit::TrackEdit::Point;

std::optional<std::int64_t> nearestPoint(std::span<const Point> points, const Coordinate& to) {
    if (points.empty()) return std::nullopt;
    const double c = std::cos(to.lat * std::numbers::pi / 180);
    std::int64_t best = 0;
    double bestMeasure = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dLat = points[i].lat - to.lat;
        const double dLon = c * (points[i].lon - to.lon);
        const double measure = dLat * dLat + dLon * dLon;
        if (measure < bestMeasure) {
            bestMeasure = measure;
            best = static_cast<std::int64_t>(i);
        }
    }
    return best;
}

std::int64_t splitStart(const kit::TrackEdit::Track& track) {
    const double half = track.km / 2;
    for (std::size_t i = 0; i < track.points.size(); ++i)
        if (track.points[i].km >= half) return static_cast<std::int64_t>(i);
    return static_cast<std::int64_t>(track.points.size()) / 2;
}

std::optional<std::int64_t> hoveredPoint(std::span<const Point> points,
                                         std::span<const std::int64_t> shown, QPointF p,
                                         const Screen& screen) {
    std::optional<std::int64_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::int64_t i : shown) {
        if (i < 0 || i >= static_cast<std::int64_t>(points.size())) continue;
        const auto at = screen(points[static_cast<std::size_t>(i)].coordinate());
        if (!at) continue;
        const double d = std::hypot(at->x() - p.x(), at->y() - p.y());
        if (d <= hoverReach && d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

std::optional<PointEditing::AddAt> addPosition(std::span<const Point> points, QPointF p,
                                               const Screen& screen) {
    if (points.size() < 2) return std::nullopt;
    std::optional<PointEditing::AddAt> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    std::optional<QPointF> a = screen(points[0].coordinate());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const std::optional<QPointF> b = screen(points[i + 1].coordinate());
        if (a && b && *a != *b) {
            const QPointF ab = *b - *a;
            const double length2 = QPointF::dotProduct(ab, ab);
            const double t = std::clamp(QPointF::dotProduct(p - *a, ab) / length2, 0.0, 1.0);
            const QPointF on = *a + t * ab;
            const double d = std::hypot(on.x() - p.x(), on.y() - p.y());
            if (d <= hoverReach && d < bestDistance) {
                bestDistance = d;
                const Point& from = points[i];
                const Point& to = points[i + 1];
                best = PointEditing::AddAt{
                    static_cast<std::int64_t>(i),
                    {from.lat + t * (to.lat - from.lat), from.lon + t * (to.lon - from.lon)}};
            }
        }
        a = b;
    }
    return best;
}

ShownPoints shownPoints(std::span<const Point> points, std::span<const std::int64_t> changed,
                        const std::optional<PointEditing::Range>& chosen, double pointsPerDegree) {
    if (points.empty()) return {{}, 1};
    const auto n = static_cast<std::int64_t>(points.size());
    std::vector<bool> always(points.size(), false);
    always.front() = true;
    always.back() = true;
    const auto mark = [&](std::int64_t i) {
        if (i >= 0 && i < n) always[static_cast<std::size_t>(i)] = true;
    };
    for (const std::int64_t i : changed) mark(i);
    if (chosen) {
        mark(chosen->first);
        mark(chosen->second);
    }
    ShownPoints shown;
    shown.indices.reserve(std::min<std::size_t>(points.size(), 4096));
    double lat0 = points[0].lat;
    double lon0 = points[0].lon;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& point = points[i];
        bool drawn = always[i];
        if (!drawn) {
            const double scale = std::max(std::cos(point.lat * std::numbers::pi / 180), 0.05);
            drawn = pointsPerDegree * std::hypot(point.lon - lon0, (point.lat - lat0) / scale) >=
                    drawnSpacing;
        }
        if (!drawn) continue;
        shown.indices.push_back(static_cast<std::int64_t>(i));
        lat0 = point.lat;
        lon0 = point.lon;
    }
    const double ratio = static_cast<double>(n) /
                         static_cast<double>(std::max<std::size_t>(1, shown.indices.size()));
    shown.every = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(ratio)));
    return shown;
}

}  // namespace pathwright::app::edit_geometry
