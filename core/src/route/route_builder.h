// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpx/gpx_write.h"
#include "model/track_model.h"

namespace pathwright::core::route_builder {

/// How routes are made for the unit at hand.
struct RouteOptions {
    double spacingKm = 30;         ///< the spacing of evenly spaced shaping points
    std::uint64_t maxPoints = 50;  ///< car units: the pin limit; handhelds: the part size
    bool handheld = false;  ///< routes are cut into parts and unnamed points get padded numbers

    friend bool operator==(const RouteOptions&, const RouteOptions&) = default;
};

/// How near a route point must lie to a position the route is held to, km; one value with the
/// writer's constants.
using gpx_write::holdReachKm;

/// An empty name counts as none everywhere in route building.
inline bool hasName(const model::TrackPoint& p) { return p.name && !p.name->empty(); }

/// The points with consecutive repeats of a position merged; a merged name goes to the kept point
/// when it has none.
std::vector<model::TrackPoint> withoutRepeats(const std::vector<model::TrackPoint>& points);

/// The GPS route for a line: its ends, its named points and the points nearest the holding
/// positions, then evenly spaced shaping points, spread wider until at most maxPoints remain
/// (the fixed points are never given up). None when fewer than two usable points remain or the
/// line's length is not finite.
std::optional<model::Route> routeFromTrack(const model::Track& track,
                                           const std::optional<std::string>& name,
                                           const std::vector<model::Waypoint>& waypoints,
                                           const RouteOptions& options,
                                           const std::vector<model::Coordinate>& holding);

/// As above, working on the track's own points instead of a copy of them.
std::optional<model::Route> routeFromTrack(model::Track&& track,
                                           const std::optional<std::string>& name,
                                           const std::vector<model::Waypoint>& waypoints,
                                           const RouteOptions& options,
                                           const std::vector<model::Coordinate>& holding);

/// A route a GPX file already holds, made ready to send: calculated lines dropped, unnamed points
/// numbered, and every point via unless the route marked its kinds itself.
model::Route routeFromRoute(const model::Route& route, const std::optional<std::string>& name,
                            const RouteOptions& options);

/// "Ride 7", or with padding "Ride 007" when the route has 120 points.
std::string pointName(std::string_view name, std::uint64_t number, std::uint64_t count,
                      bool padded);

/// The track with its unnamed first and last points named after a named waypoint within 0.5 km.
model::Track namingEnds(const model::Track& track, const std::vector<model::Waypoint>& waypoints);

/// The index of the path point nearest to `place` among those at most `withinKm` away; the
/// earlier one on a tie.
std::optional<std::size_t> nearestIndex(const std::vector<model::Coordinate>& path,
                                        const model::Coordinate& place, double withinKm);

/// The places, in their order, with a path point at most holdReachKm away.
std::vector<model::Coordinate> placesOn(const std::vector<model::Coordinate>& places,
                                        const std::vector<model::Coordinate>& path);

/// The track with at most max(maxPoints, 2) points: its ends, its named points, then the points
/// that shape the line most, in their order along the track.
model::Track thinned(const model::Track& track, std::uint64_t maxPoints);

/// The track under `name`, without unusable and repeated points, thinned to `maxPoints`;
/// none when fewer than two usable points remain.
std::optional<model::Track> trackToFollowWithin(const model::Track& track, std::string_view name,
                                                std::uint64_t maxPoints);

/// The route cut into consecutive parts of at most maxPoints points that share their end points,
/// named "Coast (2/3)"; the route alone when it fits or maxPoints is below 2.
std::vector<model::Route> splitRoute(const model::Route& route, std::uint64_t maxPoints);

/// The sentence that warns that a car unit may refuse the route; none for a handheld or a route
/// within the limit.
std::optional<std::string> pinWarning(const model::Route& route, const RouteOptions& options,
                                      bool handheld);

/// "Coast (2/3)".
std::string partName(std::string_view name, std::uint64_t number, std::uint64_t count);

struct PartName {
    std::string base;
    std::uint64_t number = 0;
    std::uint64_t count = 0;
};

/// The base, number and count of a part name; none when the name is not one.
std::optional<PartName> splitPartName(std::string_view name);

/// The name of the whole route a part belongs to; any other name unchanged.
std::string wholeName(std::string_view name);

}  // namespace pathwright::core::route_builder
