// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/epoch_seconds.h"

namespace pathwright::core::model {

/// A position in degrees; no range is enforced here (file readers check their own).
struct Coordinate {
    double lat = 0;
    double lon = 0;
};

/// A GPX waypoint: a saved place or stop.
struct Waypoint {
    Coordinate coordinate;
    std::string name;
    std::optional<std::string> desc;
    std::optional<std::string> sym;  ///< the symbol a unit shows for it
};

/// How a unit treats a point of a route.
enum class RoutePointKind {
    via,      ///< a stop the unit announces and routes to
    shaping,  ///< a point the route passes through without announcing it
};

struct RoutePoint {
    Coordinate coordinate;
    std::string name;
    RoutePointKind kind = RoutePointKind::via;
    std::vector<Coordinate>
        calculated;  ///< the road line towards the next point, as a unit worked it out
};

struct Route {
    std::string name;
    std::vector<RoutePoint> points;  ///< in order of travel
    bool explicitKinds = false;  ///< the file said itself which points are via and which shaping

    /// Each point followed by its calculated line.
    std::vector<Coordinate> path() const;
};

struct TrackPoint {
    Coordinate coordinate;
    std::optional<std::string> name;
    std::optional<Instant> time;
};

/// A GPX track as one list of points (the segments of a file track joined).
struct Track {
    std::string name;
    std::vector<TrackPoint> points;  ///< in recorded order

    /// The coordinates of all points, in order.
    std::vector<Coordinate> path() const;
};

/// What one GPX file holds.
struct GpxFile {
    std::optional<std::string> creator;
    std::vector<Waypoint> waypoints;
    std::vector<Route> routes;
    std::vector<Track> tracks;
};

}  // namespace pathwright::core::model
