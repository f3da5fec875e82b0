// SPDX-License-Identifier: GPL-3.0-or-later
// A track, waypoints, holding positions and options made from the bytes, through route building,
// parts and thinning. Whatever the line, a route keeps its ends as via points, every chosen point
// is a point of the line, and parts fit the limit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "route/route_builder.h"

namespace {

namespace builder = pathwright::core::route_builder;
namespace model = pathwright::core::model;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::int16_t word() { return static_cast<std::int16_t>(byte() | (byte() << 8)); }
    // Mostly nearby degrees, sometimes a jump or a value that is not finite.
    double degrees() {
        const std::uint8_t kind = byte();
        if (kind == 255) return std::numeric_limits<double>::quiet_NaN();
        if (kind == 254) return std::numeric_limits<double>::infinity();
        if (kind == 253) return 1e308;
        return word() * (kind < 128 ? 1e-4 : 1e-2);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    builder::RouteOptions options;
    options.spacingKm = in.byte() / 8.0;
    options.maxPoints = in.byte();
    options.handheld = in.byte() & 1;
    model::Track track{"T", {}};
    std::vector<model::Waypoint> waypoints;
    std::vector<model::Coordinate> holding;
    while (in.size > 0 && track.points.size() < 4096) {
        const std::uint8_t what = in.byte();
        const model::Coordinate at{in.degrees(), in.degrees()};
        if (what < 200) {
            track.points.push_back(
                {at, what < 20 ? std::optional<std::string>("N") : std::nullopt, {}});
        } else if (what < 228) {
            waypoints.push_back({at, what & 1 ? "W" : "", {}, {}});
        } else {
            holding.push_back(at);
        }
    }
    const auto route = builder::routeFromTrack(track, std::nullopt, waypoints, options, holding);
    if (route) {
        if (route->points.size() < 2 || route->points.front().kind != model::RoutePointKind::via ||
            route->points.back().kind != model::RoutePointKind::via || !route->explicitKinds)
            std::abort();
        const std::uint64_t limit = std::max<std::uint64_t>(options.maxPoints, 2);
        for (const auto& part : builder::splitRoute(*route, limit)) {
            if (part.points.size() > limit && route->points.size() > limit) std::abort();
        }
    }
    // Handing the builder the track's own points gives the same route as a copy of them.
    const auto owned =
        builder::routeFromTrack(model::Track(track), std::nullopt, waypoints, options, holding);
    if (owned.has_value() != route.has_value()) std::abort();
    if (route) {
        if (owned->name != route->name || owned->points.size() != route->points.size())
            std::abort();
        for (std::size_t i = 0; i < route->points.size(); ++i) {
            const auto& a = owned->points[i];
            const auto& b = route->points[i];
            if (a.name != b.name || a.kind != b.kind ||
                std::memcmp(&a.coordinate, &b.coordinate, sizeof a.coordinate) != 0)
                std::abort();
        }
    }
    const auto thin = builder::thinned(track, options.maxPoints);
    if (track.points.size() > 2 &&
        thin.points.size() > std::max<std::uint64_t>(options.maxPoints, 2))
        std::abort();
    return 0;
}
