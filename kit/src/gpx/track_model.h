// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/codec.h"

namespace pathwright::kit {

/// An instant as seconds since 1970 in a double: any time a file can hold fits, to the microsecond.
using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

inline Instant instantFromSeconds(double seconds) {
    return Instant(std::chrono::duration<double>(seconds));
}
inline double secondsOf(Instant instant) { return instant.time_since_epoch().count(); }

/// A position in degrees; no range is enforced here.
struct Coordinate {
    double lat = 0;
    double lon = 0;
    friend bool operator==(const Coordinate& a, const Coordinate& b) {
        return a.lat == b.lat && a.lon == b.lon;
    }
};

struct CoordinateHash {
    std::size_t operator()(const Coordinate& c) const noexcept;
};

struct Waypoint {
    Coordinate coordinate;
    std::string name;
    std::optional<std::string> desc;
    std::optional<std::string> sym;
    friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

enum class RoutePointKind { via, shaping };

/// "via" or "shaping"; any other text gives none.
std::optional<RoutePointKind> routePointKind(std::string_view text);
std::string_view text(RoutePointKind kind);

struct RoutePoint {
    Coordinate coordinate;
    std::string name;
    RoutePointKind kind = RoutePointKind::via;
    std::vector<Coordinate> calculated;  ///< the road line towards the next point
    friend bool operator==(const RoutePoint&, const RoutePoint&) = default;
};

struct Route {
    std::string name;
    std::vector<RoutePoint> points;
    bool explicitKinds = false;

    /// Each point followed by its calculated line.
    std::vector<Coordinate> path() const;
    bool hasCalculatedPath() const;
    friend bool operator==(const Route&, const Route&) = default;
};

struct TrackPoint {
    Coordinate coordinate;
    std::optional<std::string> name;
    std::optional<Instant> time;
    friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

struct Track {
    std::string name;
    std::vector<TrackPoint> points;

    std::vector<Coordinate> path() const;
    /// The first point's time; none when the track is empty or that point has none.
    std::optional<Instant> startTime() const;
    /// The last point's time; none when the track is empty or that point has none.
    std::optional<Instant> endTime() const;
    /// Seconds from start to end (negative when the end is earlier); none unless both exist.
    std::optional<double> duration() const;
    friend bool operator==(const Track&, const Track&) = default;
};

struct GPXFile {
    std::optional<std::string> creator;
    std::vector<Waypoint> waypoints;
    std::vector<Route> routes;
    std::vector<Track> tracks;
    friend bool operator==(const GPXFile&, const GPXFile&) = default;
};

/// Great-circle distances in kilometres, measured by base::geo as the core measures them.
namespace Geo {
double distanceKm(const Coordinate& from, const Coordinate& to);
std::vector<double> cumulativeKm(std::span<const Coordinate> line);
double lengthKm(std::span<const Coordinate> line);
}  // namespace Geo

// The JSON forms; the app side requires every key its writer writes (see each decode).
template <>
struct Codec<Coordinate> {
    static Json encode(const Coordinate& c);
    static Coordinate decode(const Json& value);
};
template <>
struct Codec<Waypoint> {
    static Json encode(const Waypoint& w);
    static Waypoint decode(const Json& value);
};
template <>
struct Codec<RoutePointKind> {
    static Json encode(RoutePointKind kind);
    static RoutePointKind decode(const Json& value);
};
template <>
struct Codec<RoutePoint> {
    static Json encode(const RoutePoint& p);
    static RoutePoint decode(const Json& value);
};
template <>
struct Codec<Route> {
    static Json encode(const Route& r);
    static Route decode(const Json& value);
};
template <>
struct Codec<TrackPoint> {
    static Json encode(const TrackPoint& p);
    static TrackPoint decode(const Json& value);
};
template <>
struct Codec<Track> {
    static Json encode(const Track& t);
    static Track decode(const Json& value);
    /// Appends encode(t).dump(), one point's tree at a time.
    static void print(const Track& t, std::string& out);
};

/// The track as a call's argument, printed without a tree of all its points; the track must
/// outlive the call.
Argument printedArgument(const Track& track);
/// The track as an argument without its times, for the calls that read only its places.
Argument printedPlaces(const Track& track);
template <>
struct Codec<GPXFile> {
    static Json encode(const GPXFile& f);
    static GPXFile decode(const Json& value);
};

}  // namespace pathwright::kit
