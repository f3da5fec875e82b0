// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "model/geo.h"
#include "route/route_builder.h"

namespace pathwright::core::route_builder {

namespace {

using model::Coordinate;

// Turns a track line into a route and readies stored routes for sending. Both routeFromTrack
// overloads drop non-finite points, merge consecutive repeats and hand the rest to fromFinite.
// That function works with indices into a list of cumulative distances: it gathers the fixed
// indices, lets spacedIndices add shaping points between them, and widens the spacing while too
// many are chosen. The indices sit in an ordered set, so walking it yields route order without
// sorting. Nothing is kept between calls.
constexpr double kEndNameReachKm = 0.5;
constexpr double kLeastSpacingKm = 1;
constexpr double kLargestKeepClearKm = 2;
// The factor per retry: a spacing of 30 km becomes 34.5, then 39.675, until the route fits.
constexpr double kSpacingGrowth = 1.15;

// NaN equals nothing, so such a point would escape the merging of repeats and spoil the distances
// summed after it.
bool finitePoint(const model::TrackPoint& p) {
    return std::isfinite(p.coordinate.lat) && std::isfinite(p.coordinate.lon);
}

std::uint64_t digitCount(std::uint64_t n) {
    std::uint64_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

std::string numbered(std::string_view name, std::uint64_t number, std::uint64_t width) {
    std::string digits = std::to_string(number);
    // Width is a minimum: 7 at width 3 gives "007", while a longer number stays whole and width 0
    // pads nothing.
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    std::string out(name);
    out += ' ';
    out += digits;
    return out;
}

// The name of the named waypoint nearest to `at` within the reach; the earlier one on a tie.
std::optional<std::string> nearbyWaypointName(const Coordinate& at,
                                              const std::vector<model::Waypoint>& waypoints) {
    const model::Waypoint* best = nullptr;
    double bestKm = 0;
    for (const model::Waypoint& w : waypoints) {
        // An empty name counts as none, so a nearer unnamed waypoint must not hide a named one
        // further off.
        if (w.name.empty()) continue;
        const double km = model::geo::distanceKm(at, w.coordinate);
        if (km <= kEndNameReachKm && (best == nullptr || km < bestKm)) {
            best = &w;
            bestKm = km;
        }
    }
    if (best == nullptr) return std::nullopt;
    return best->name;
}

// The chosen indices for one spacing: the fixed ones, then a candidate near each of the m - 1
// even divisions of the line unless it falls within the keep-clear distance of one chosen.
std::set<std::size_t> spacedIndices(const std::vector<double>& c,
                                    const std::set<std::size_t>& fixed, double spacing) {
    std::set<std::size_t> chosen = fixed;
    const std::size_t last = c.size() - 1;
    const double total = c[last];
    // The spacing is an upper bound: 100 km at 30 km gives 4 divisions of 25 km, with targets at
    // 25, 50 and 75. A line no longer than the spacing gets one division and keeps just its fixed
    // points.
    const double m = std::max(1.0, std::ceil(total / spacing));
    if (m < 2) return chosen;
    // A quarter of the spacing, capped: 4 km keeps 1 km clear, 30 km keeps 2 km clear.
    const double reach = std::min(spacing * 0.25, kLargestKeepClearKm);
    const auto candidate = [&](double target) {
        // The search finds the first point at or past the target; the step back below picks the
        // one before when it is as near or nearer. With points at 10 and 20 km, a target of 14
        // takes the point at 10.
        std::size_t p =
            static_cast<std::size_t>(std::lower_bound(c.begin(), c.end(), target) - c.begin());
        // The search yields one past the end when rounding puts a target beyond the last distance,
        // so clamp before indexing.
        if (p > last) p = last;
        if (p > 0 && std::fabs(c[p - 1] - target) <= std::fabs(c[p] - target)) --p;
        return p;
    };
    for (double j = 1; j < m;) {
        const std::size_t p = candidate(total * j / m);
        // c grows with the index, so the chosen indices nearest in distance are p's neighbours.
        const auto after = chosen.lower_bound(p);
        bool clear = true;
        // An index chosen already is at distance zero from itself and fails here too; a gap of
        // exactly the reach passes.
        if (after != chosen.end() && std::fabs(c[*after] - c[p]) < reach) clear = false;
        if (clear && after != chosen.begin() && std::fabs(c[*std::prev(after)] - c[p]) < reach)
            clear = false;
        if (clear) chosen.insert(p);
        // Leaving here also keeps c[p + 1] below within the list.
        if (p == last) break;  // every later target lands on the last point, which is kept
        // Targets up to the midpoint after p give p again; a very fine division of a long line
        // would otherwise try the same point millions of times.
        double next = j + 1;
        // The midpoint after p, counted in divisions, less one as a margin for rounding. For
        // points at 0 and 100 km on a 1000 km line with 1000 divisions, the midpoint is division
        // 50, so j jumps from 1 to 49.
        const double skip = std::floor((c[p] + c[p + 1]) / 2 * m / total) - 1;
        // The skip may lie at or behind j; taking the larger value makes the loop advance by at
        // least one.
        if (skip > next) next = skip;
        j = next;
    }
    return chosen;
}

// withoutRepeats in place: a long track's points are not held twice.
void dropRepeats(std::vector<model::TrackPoint>& points) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Compares with the last kept point, not the last read one, so a run of any length shrinks
        // to its first point.
        if (kept > 0 && points[kept - 1].coordinate.lat == points[i].coordinate.lat &&
            points[kept - 1].coordinate.lon == points[i].coordinate.lon) {
            if (!hasName(points[kept - 1]) && hasName(points[i]))
                points[kept - 1].name = std::move(points[i].name);
            continue;
        }
        // Skips moving a point onto itself while nothing has been dropped yet.
        if (kept != i) points[kept] = std::move(points[i]);
        ++kept;
    }
    points.resize(kept);
}

// A point of a track held elsewhere, as the route reads it: its place, and its name where it lies.
struct TrackPlace {
    Coordinate coordinate;
    // Points into the caller's track, which must outlive the place.
    const std::optional<std::string>* name;
};

using route_builder::hasName;
// With the nameOf pair below, this lets fromFinite read whole track points and light places
// through the same calls.
bool hasName(const TrackPlace& p) { return p.name->has_value() && !(*p.name)->empty(); }
// Call either nameOf only after hasName has said yes: both dereference the optional unchecked.
const std::string& nameOf(const model::TrackPoint& p) { return *p.name; }
const std::string& nameOf(const TrackPlace& p) { return **p.name; }

// The route of the track's finite points, each at another place than the one before.
template <class Point>
std::optional<model::Route> fromFinite(const std::vector<Point>& points,
                                       const std::string& trackName,
                                       const std::optional<std::string>& name,
                                       const std::vector<model::Waypoint>& waypoints,
                                       const RouteOptions& options,
                                       const std::vector<Coordinate>& holding) {
    if (points.size() < 2) return std::nullopt;
    const std::size_t last = points.size() - 1;

    std::vector<Coordinate> line;
    line.reserve(points.size());
    for (const auto& p : points) line.push_back(p.coordinate);
    const std::vector<double> c = model::geo::cumulativeKm(line);
    const double total = c[last];
    if (!std::isfinite(total)) return std::nullopt;

    std::set<std::size_t> fixed{0, last};
    for (std::size_t i = 1; i < last; ++i) {
        if (hasName(points[i])) fixed.insert(i);
    }
    for (const Coordinate& hold : holding) {
        // The ends are fixed already; a position with no line point within reach adds nothing.
        if (const auto i = nearestIndex(line, hold, holdReachKm); i && *i != 0 && *i != last)
            fixed.insert(*i);
    }

    // The floor also keeps the spacing positive: zero would be a division by zero and could never
    // grow.
    double spacing = std::max(options.spacingKm, kLeastSpacingKm);
    std::set<std::size_t> chosen = spacedIndices(c, fixed, spacing);
    // Once the spacing reaches the line's length just the fixed points remain and further widening
    // would change nothing. The result can therefore still exceed maxPoints when the fixed points
    // alone do.
    while (chosen.size() > options.maxPoints && spacing < std::max(total, 1.0)) {
        spacing *= kSpacingGrowth;
        chosen = spacedIndices(c, fixed, spacing);
    }

    model::Route route;
    route.name = name ? *name : trackName;
    route.explicitKinds = true;
    // Taken from the final choice, so it must follow the widening loop; 120 points give three
    // digits.
    const std::uint64_t width = options.handheld ? digitCount(chosen.size()) : 0;
    std::uint64_t position = 0;
    for (const std::size_t i : chosen) {
        // Named points count too, so a number tells the place in the route: after two named points
        // the next unnamed one is 3.
        ++position;
        const Point& p = points[i];
        const bool end = i == 0 || i == last;
        model::RoutePoint point;
        point.coordinate = p.coordinate;
        point.kind =
            end || hasName(p) ? model::RoutePointKind::via : model::RoutePointKind::shaping;
        // A point's own name wins, then for the two ends a nearby waypoint's, then the route name
        // with the position.
        if (hasName(p)) {
            point.name = nameOf(p);
        } else if (auto nearby = end ? nearbyWaypointName(p.coordinate, waypoints) : std::nullopt) {
            point.name = *std::move(nearby);
        } else {
            point.name = numbered(route.name, position, width);
        }
        route.points.push_back(std::move(point));
    }
    return route;
}

}  // namespace

std::optional<model::Route> routeFromTrack(const model::Track& track,
                                           const std::optional<std::string>& name,
                                           const std::vector<model::Waypoint>& waypoints,
                                           const RouteOptions& options,
                                           const std::vector<Coordinate>& holding) {
    // As dropRepeats does on a copy, but of places alone: a long track's points are not copied.
    std::vector<TrackPlace> finite;
    finite.reserve(track.points.size());
    for (const model::TrackPoint& p : track.points) {
        if (!finitePoint(p)) continue;
        if (!finite.empty() && finite.back().coordinate.lat == p.coordinate.lat &&
            finite.back().coordinate.lon == p.coordinate.lon) {
            // Only the pointer is redirected; the position stays that of the kept place, and a
            // name it already had wins.
            if (!hasName(finite.back()) && hasName(p)) finite.back().name = &p.name;
            continue;
        }
        finite.push_back({p.coordinate, &p.name});
    }
    return fromFinite(finite, track.name, name, waypoints, options, holding);
}

std::optional<model::Route> routeFromTrack(model::Track&& track,
                                           const std::optional<std::string>& name,
                                           const std::vector<model::Waypoint>& waypoints,
                                           const RouteOptions& options,
                                           const std::vector<Coordinate>& holding) {
    // Must come before the merging: an unusable point between two equal positions would otherwise
    // keep them apart.
    std::erase_if(track.points, [](const model::TrackPoint& p) { return !finitePoint(p); });
    dropRepeats(track.points);
    return fromFinite(track.points, track.name, name, waypoints, options, holding);
}

model::Route routeFromRoute(const model::Route& route, const std::optional<std::string>& name,
                            const RouteOptions& options) {
    model::Route out = route;
    // Set before the loop, because the numbered names below are built from it.
    if (name) out.name = *name;
    const std::uint64_t width = options.handheld ? digitCount(out.points.size()) : 0;
    std::uint64_t position = 0;
    for (model::RoutePoint& point : out.points) {
        ++position;
        point.calculated.clear();
        if (point.name.empty()) point.name = numbered(out.name, position, width);
        // Asks the source route, whose flag tells whether its kinds were marked.
        if (!route.explicitKinds) point.kind = model::RoutePointKind::via;
    }
    out.explicitKinds = true;
    return out;
}

std::string pointName(std::string_view name, std::uint64_t number, std::uint64_t count,
                      bool padded) {
    // The larger of the two sets the width, so a number beyond the count is still covered.
    return numbered(name, number, padded ? digitCount(std::max(number, count)) : 0);
}

model::Track namingEnds(const model::Track& track, const std::vector<model::Waypoint>& waypoints) {
    model::Track out = track;
    // With one point both ends would be the same, and an empty track has no front or back to read.
    if (out.points.size() < 2) return out;
    for (model::TrackPoint* end : {&out.points.front(), &out.points.back()}) {
        if (hasName(*end)) continue;
        end->name = nearbyWaypointName(end->coordinate, waypoints);
    }
    return out;
}

std::optional<std::size_t> nearestIndex(const std::vector<Coordinate>& path,
                                        const Coordinate& place, double withinKm) {
    std::optional<std::size_t> best;
    double bestKm = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const double km = model::geo::distanceKm(path[i], place);
        // The strict comparison keeps the earlier index on a tie; an empty path leaves the result
        // empty.
        if (km <= withinKm && (!best || km < bestKm)) {
            best = i;
            bestKm = km;
        }
    }
    return best;
}

std::vector<Coordinate> placesOn(const std::vector<Coordinate>& places,
                                 const std::vector<Coordinate>& path) {
    std::vector<Coordinate> on;
    for (const Coordinate& place : places) {
        const bool near = std::any_of(path.begin(), path.end(), [&](const Coordinate& p) {
            return model::geo::distanceKm(p, place) <= holdReachKm;
        });
        if (near) on.push_back(place);
    }
    return on;
}

}  // namespace pathwright::core::route_builder
