// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/route_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "check/segment_index.h"
#include "model/geo.h"

namespace pathwright::core::route_check {

namespace {

using model::Coordinate;
namespace geo = model::geo;

// Caps on the points measured, so the work is bounded whatever the size of line and route.
constexpr std::size_t kIndexPoints = 4000;
// The caps trade detail for time. A line of 30000 vertices is thinned to 3000 measured points, so
// roughly each tenth one is looked at.
constexpr std::size_t kStrayPoints = 3000;
constexpr std::size_t kMissedPoints = 1500;
constexpr std::size_t kStretchPoints = 120;
constexpr std::size_t kLegPoints = 60;

// A route point this close to a line point is taken to sit on it.
constexpr double kPinKm = 0.02;
constexpr double kWorstLegExtraKm = 2;
constexpr double kLongLegFloorKm = 5;
constexpr double kOffLineKm = 1;
constexpr double kStrayExtraKm = 1.5;
constexpr double kStrayKm = 0.4;

double farthest(std::span<const Coordinate> points, const SegmentIndex& index) {
    double most = 0;
    for (const Coordinate& point : points) most = std::max(most, index.distanceKm(point));
    return most;
}

// The index into the line that a route point sits at, looking forward from `from` only.
std::size_t pinOf(const Coordinate& point, std::span<const Coordinate> line, std::size_t from) {
    // Starting at `from` gives a valid result even when no vertex compares nearer, as long as
    // `from` itself is a valid index.
    std::size_t nearest = from;
    double nearestKm = std::numeric_limits<double>::infinity();
    for (std::size_t i = from; i < line.size(); ++i) {
        const double km = geo::distanceKm(line[i], point);
        // The first vertex within 20 m wins, even if a later one is nearer. On a line that passes
        // the same place twice this picks the earlier pass, which leaves the later pass for the
        // points that follow.
        if (km < kPinKm) return i;
        if (km < nearestKm) {
            nearestKm = km;
            nearest = i;
        }
    }
    return nearest;
}

// A leg without calculated points is never off the line here, since there is nothing to sample.
bool offTheLine(std::span<const Coordinate> calculated, const SegmentIndex& lineIndex) {
    for (const Coordinate& point : sampled(calculated, kLegPoints)) {
        if (lineIndex.distanceKm(point) > kOffLineKm) return true;
    }
    return false;
}

// The point of the stretch the route passes farthest from, when that is farther than a stray.
std::optional<Coordinate> strayOn(std::span<const Coordinate> stretch, const SegmentIndex& path) {
    std::optional<Coordinate> stray;
    // Starting from the threshold instead of 0 leaves the result empty when no sampled point is
    // more than 0.4 km away.
    double farthestKm = kStrayKm;
    for (const Coordinate& point : sampled(stretch, kStretchPoints)) {
        const double km = path.distanceKm(point);
        if (km > farthestKm) {
            farthestKm = km;
            stray = point;
        }
    }
    return stray;
}

}  // namespace

std::optional<RouteCheck> check(const model::Route& route, std::span<const Coordinate> line) {
    const auto& points = route.points;
    const bool calculated = std::any_of(
        points.begin(), points.end(), [](const auto& point) { return !point.calculated.empty(); });
    if (!calculated || line.size() < 2 || points.size() < 2) return std::nullopt;

    const std::vector<Coordinate> path = route.path();
    const SegmentIndex lineIndex(sampled(line, kIndexPoints));
    const SegmentIndex pathIndex(sampled(path, kIndexPoints));

    RouteCheck result;
    // The two directions catch different things. A route that covers only the first half of the
    // line has a stray of about 0 but a large missed distance, while a detour away from the line
    // raises the stray.
    result.strayKm = farthest(sampled(path, kStrayPoints), lineIndex);
    result.missedKm = farthest(sampled(line, kMissedPoints), pathIndex);

    const std::vector<double> running = geo::cumulativeKm(line);
    std::vector<std::size_t> pins;
    pins.reserve(points.size());
    // Each search starts at the previous pin, so pins never go backwards. The planned length and
    // the subspan below rely on that order: a smaller later pin would make the unsigned
    // subtraction wrap.
    for (const auto& point : points)
        pins.push_back(pinOf(point.coordinate, line, pins.empty() ? 0 : pins.back()));

    double worstExtra = 0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const auto& start = points[k - 1];
        std::vector<Coordinate> road;
        road.reserve(start.calculated.size() + 2);
        // Both end points are added, so a leg without calculated points is measured as the
        // straight stretch between them.
        road.push_back(start.coordinate);
        road.insert(road.end(), start.calculated.begin(), start.calculated.end());
        road.push_back(points[k].coordinate);

        Leg leg{k, running[pins[k]] - running[pins[k - 1]], geo::lengthKm(road)};
        const double extra = leg.routeKm - leg.plannedKm;
        // With 3 km planned and 9 km of road the extra is 6, above max(3, 5), so the leg counts as
        // long. With 10 km planned and 18 km of road the extra is 8, not above 10, so it does not
        // count but can still be the worst leg.
        if (extra > std::max(leg.plannedKm, kLongLegFloorKm)) ++result.longLegs;
        // The comparison is strict, so of two legs with equal extra the earlier one is kept.
        if (extra > kWorstLegExtraKm && (!result.worstLeg || extra > worstExtra)) {
            result.worstLeg = leg;
            worstExtra = extra;
        }
        const bool off = offTheLine(start.calculated, lineIndex);
        // A leg can keep about the planned length and still take another road, which is what `off`
        // catches. Equal pins leave no stretch of the line to search.
        if ((extra > kStrayExtraKm || off) && pins[k] > pins[k - 1]) {
            // The added 1 takes in both pins: pins 10 and 14 give 5 vertices, 10 to 14.
            const auto stretch = line.subspan(pins[k - 1], pins[k] - pins[k - 1] + 1);
            if (auto stray = strayOn(stretch, pathIndex)) result.strays.push_back(*stray);
        }
    }
    result.lineKm = geo::lengthKm(line);
    result.routeKm = geo::lengthKm(path);
    return result;
}

double gapKm(const RouteCheck& check) { return std::max(check.strayKm, check.missedKm); }

double extraKm(const RouteCheck& check) { return check.routeKm - check.lineKm; }

// For a line of 100 km the length may differ by 2 km to follow and by 3 km to be close. From 150
// km on, 2 % is the larger term in both tests, so only the gap separates the two grades. Both
// conditions must hold, so a small gap does not make up for a large difference in length.
Verdict verdict(const RouteCheck& check) {
    const double gap = gapKm(check);
    const double diff = std::abs(check.routeKm - check.lineKm);
    if (gap <= 0.3 && diff <= std::max(0.02 * check.lineKm, 1.0)) return Verdict::follows;
    if (gap <= 5 && diff <= std::max(0.02 * check.lineKm, 3.0)) return Verdict::close;
    return Verdict::off;
}

}  // namespace pathwright::core::route_check
