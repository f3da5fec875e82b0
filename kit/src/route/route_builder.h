// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gpx/kept_track.h"
#include "gpx/track_model.h"

namespace pathwright::kit {

/// How routes are made for the unit at hand.
struct RouteOptions {
    double spacingKm = 30;
    std::int64_t maxPoints = 50;
    bool handheld = false;

    /// The spacing the core uses: a handheld's is raised to handheldMinSpacingKm.
    double effectiveSpacingKm() const;

    /// "handheldMinSpacingKm" of gpx.constants, read once.
    static double handheldMinSpacingKm();
    /// "handheldTrackMaxPoints" of gpx.constants: the most points of a track a unit follows.
    static std::int64_t handheldTrackMaxPoints();

    friend bool operator==(const RouteOptions&, const RouteOptions&) = default;
};

template <>
struct Codec<RouteOptions> {
    static Json encode(const RouteOptions& options);
    /// All three keys are required.
    static RouteOptions decode(const Json& value);
};

/// GPS routes through the core's route.* commands. Nothing here throws: a failed call is logged
/// and gives the safe value each function names.
namespace RouteBuilder {

/// "holdReachKm" of gpx.constants, read once.
double holdReachKm();

/// The GPS route for a line; none when none can be made or the call fails.
std::optional<Route> route(const Track& from, const std::optional<std::string>& named,
                           const std::vector<Waypoint>& waypoints, const RouteOptions& options,
                           const std::vector<Coordinate>& holding);
/// The same made of the core's kept copy of `from`; of `from` itself when the call fails.
std::optional<Route> route(const Track& from, const KeptTrack& kept,
                           const std::optional<std::string>& named,
                           const std::vector<Waypoint>& waypoints, const RouteOptions& options,
                           const std::vector<Coordinate>& holding);
/// A route of a GPX file made ready to send; the route unchanged when the call fails.
Route route(const Route& from, const std::optional<std::string>& named,
            const RouteOptions& options);
/// The name of a numbered point; unpadded when the call fails.
std::string pointName(const std::string& name, std::int64_t number, std::int64_t of, bool padded);
/// The track a unit follows beside a route; none when the call fails.
std::optional<Track> trackToFollow(const Track& from, const std::optional<std::string>& named,
                                   std::int64_t maxPoints);
/// The track unchanged when the call fails.
Track thinned(const Track& track, std::int64_t toAtMost);
std::optional<std::string> pinWarning(const Route& route, const RouteOptions& options);
/// The route alone when the call fails, so there is always something to send.
std::vector<Route> parts(const Route& route, const RouteOptions& options);
Track namingEnds(const Track& track, const std::vector<Waypoint>& from);
std::optional<std::int64_t> nearestIndex(const Coordinate& to, const std::vector<Coordinate>& in,
                                         double withinKm);
/// The places lying on the path; asks nothing of the core for no places.
std::vector<Coordinate> places(const std::vector<Coordinate>& places,
                               const std::vector<Coordinate>& on);

}  // namespace RouteBuilder

/// Route versions and part names through the core's names.* commands; each falls back to the
/// name as it is when the call fails.
namespace RouteNames {

struct Split {
    std::string base;
    std::int64_t version = 1;
};

Split split(const std::string& name);
std::string base(const std::string& name);
std::int64_t version(const std::string& name);
std::string next(const std::string& after, const std::set<std::string>& taken);
std::string distinct(const std::string& name, const std::set<std::string>& from);
std::string part(std::int64_t number, std::int64_t of, const std::string& name);
std::string whole(const std::string& name);
/// Whether `other` is a later version of `of`; false when the call fails.
bool isLaterVersion(const std::string& other, const std::string& of);

}  // namespace RouteNames

}  // namespace pathwright::kit
