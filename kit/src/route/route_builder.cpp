// SPDX-License-Identifier: GPL-3.0-or-later
#include "route/route_builder.h"

#include <algorithm>

#include "bridge/bridge.h"
#include "bridge/logged_call.h"
#include "bridge/shared_code_log.h"
#include "gpx/garmin_gpx_writer.h"

namespace pathwright::kit {

namespace {

// Asks the core to make, thin, divide and name GPS routes through its route.* and names.*
// commands. Arguments are packed as JSON and sent with a fallback, often the input itself or none,
// so a failed call still leaves the caller a value to go on with. Two functions work differently:
// the route() overload with a kept track tries the core's copy first and then sends the line
// itself, and split reads its answer by hand. Limits for the unit come from
// GarminGPXWriter::constants(), and sets of names travel as lists in set order.
std::vector<std::string> listOf(const std::set<std::string>& names) {
    return {names.begin(), names.end()};
}

}  // namespace

// Only a handheld's spacing is raised, never lowered. If the minimum were 40, a handheld set to 30
// would get 40 and one set to 60 would keep 60, while other units keep 30.
double RouteOptions::effectiveSpacingKm() const {
    return handheld ? std::max(spacingKm, handheldMinSpacingKm()) : spacingKm;
}

double RouteOptions::handheldMinSpacingKm() {
    return GarminGPXWriter::constants().handheldMinSpacingKm;
}

std::int64_t RouteOptions::handheldTrackMaxPoints() {
    return GarminGPXWriter::constants().handheldTrackMaxPoints;
}

Json Codec<RouteOptions>::encode(const RouteOptions& options) {
    // Sends the spacing as it was set, not effectiveSpacingKm(), together with the handheld flag
    // that decides whether it is raised.
    return Json{{"spacingKm", options.spacingKm},
                {"maxPoints", options.maxPoints},
                {"handheld", options.handheld}};
}

RouteOptions Codec<RouteOptions>::decode(const Json& value) {
    const Json& o = fields::object(value, "RouteOptions");
    // The values fill RouteOptions by position, so their order must stay that of the fields in the
    // header.
    return {fields::required<double>(o, "spacingKm"),
            fields::required<std::int64_t>(o, "maxPoints"), fields::required<bool>(o, "handheld")};
}

namespace RouteBuilder {

double holdReachKm() { return GarminGPXWriter::constants().holdReachKm; }

// A line that makes no route and a call that fails both give none; a caller cannot tell them apart
// from the result.
std::optional<Route> route(const Track& from, const std::optional<std::string>& named,
                           const std::vector<Waypoint>& waypoints, const RouteOptions& options,
                           const std::vector<Coordinate>& holding) {
    // A route is made of the track's places and names: its times stay out of the call.
    return loggedCallOr<std::optional<Route>>("route.fromTrack",
                                              {{"track", printedPlaces(from)},
                                               {"name", Bridge::value(named)},
                                               {"waypoints", Bridge::value(waypoints)},
                                               {"options", Bridge::value(options)},
                                               {"holding", Bridge::value(holding)}},
                                              std::nullopt);
}

std::optional<Route> route(const Track& from, const KeptTrack& kept,
                           const std::optional<std::string>& named,
                           const std::vector<Waypoint>& waypoints, const RouteOptions& options,
                           const std::vector<Coordinate>& holding) {
    // Sends the number of the kept track in place of its points, so a long line need not be
    // encoded again. tryCall is used because its result keeps a failed call apart from an answer
    // of "no route", which loggedCallOr with a none fallback would blur.
    auto made = Bridge::tryCall<std::optional<Route>>("route.fromTrack",
                                                      {{"kept", Json(kept.number())},
                                                       {"name", Bridge::value(named)},
                                                       {"waypoints", Bridge::value(waypoints)},
                                                       {"options", Bridge::value(options)},
                                                       {"holding", Bridge::value(holding)}});
    // This tests whether the call worked, not whether there is a route. An answer of none is final
    // and is returned as it is; asking again with the full track is left for failures.
    if (made) return std::move(*made);
    // The second try uses the points of `from`, so `from` and `kept` must be the same line, or the
    // route would depend on which call succeeded.
    return route(from, named, waypoints, options, holding);
}

Route route(const Route& from, const std::optional<std::string>& named,
            const RouteOptions& options) {
    // On failure the route comes back with its old name and points: neither `named` nor `options`
    // has been applied to it.
    return loggedCallOr<Route>("route.fromRoute",
                               {{"route", Bridge::value(from)},
                                {"name", Bridge::value(named)},
                                {"options", Bridge::value(options)}},
                               from);
}

std::string pointName(const std::string& name, std::int64_t number, std::int64_t of, bool padded) {
    // The fallback leaves out both the count and the padding: point 3 of 12 on "Alps" becomes
    // "Alps 3" even when padding was asked for.
    return loggedCallOr<std::string>("route.pointName",
                                     {{"route", Bridge::value(name)},
                                      {"number", Bridge::value(number)},
                                      {"count", Bridge::value(of)},
                                      {"padded", Bridge::value(padded)}},
                                     name + " " + std::to_string(number));
}

std::optional<Track> trackToFollow(const Track& from, const std::optional<std::string>& named,
                                   std::int64_t maxPoints) {
    // The track goes as printedArgument here, not as the printedPlaces that route() uses to keep
    // times out of its call.
    return loggedCallOr<std::optional<Track>>("route.trackToFollow",
                                              {{"track", printedArgument(from)},
                                               {"name", Bridge::value(named)},
                                               {"maxPoints", Bridge::value(maxPoints)}},
                                              std::nullopt);
}

Track thinned(const Track& track, std::int64_t toAtMost) {
    // After a failed call the track keeps its full length, so a caller must not take toAtMost as a
    // promise about the size of the result.
    return loggedCallOr<Track>(
        "route.thinned",
        {{"track", printedArgument(track)}, {"maxPoints", Bridge::value(toAtMost)}}, track);
}

std::optional<std::string> pinWarning(const Route& route, const RouteOptions& options) {
    // None covers both a route without a warning and a call that failed, so it does not prove that
    // the pins are fine.
    return loggedCallOr<std::optional<std::string>>(
        "route.pinWarning", {{"route", Bridge::value(route)}, {"options", Bridge::value(options)}},
        std::nullopt);
}

std::vector<Route> parts(const Route& route, const RouteOptions& options) {
    return loggedCallOr<std::vector<Route>>(
        "route.parts", {{"route", Bridge::value(route)}, {"options", Bridge::value(options)}},
        {route});
}

Track namingEnds(const Track& track, const std::vector<Waypoint>& from) {
    // Only the two ends are named: they alone go to the core and back, however long the track.
    if (track.points.size() < 2 || from.empty()) return track;
    // A two-point track that stands in for the whole one. The check above makes sure that front
    // and back exist and are different points.
    const Track ends{track.name, {track.points.front(), track.points.back()}};
    // With the ends themselves as the fallback, a failed call copies their old names back below
    // and so changes nothing.
    const Track named = loggedCallOr<Track>(
        "route.namingEnds", {{"track", Bridge::value(ends)}, {"waypoints", Bridge::value(from)}},
        ends);
    // The result starts as a full copy, so the points in between and all other data of the ends
    // stay as they were; only two names are taken from the answer.
    Track out = track;
    // An answer with any other number of points cannot be matched to the two ends, so it is
    // ignored and the track keeps its names.
    if (named.points.size() == 2) {
        out.points.front().name = named.points.front().name;
        out.points.back().name = named.points.back().name;
    }
    return out;
}

std::optional<std::int64_t> nearestIndex(const Coordinate& to, const std::vector<Coordinate>& in,
                                         double withinKm) {
    // The whole path is encoded on every call, which counts when many places are looked up on a
    // long path.
    return loggedCallOr<std::optional<std::int64_t>>("route.nearestIndex",
                                                     {{"place", Bridge::value(to)},
                                                      {"path", Bridge::value(in)},
                                                      {"withinKm", Bridge::value(withinKm)}},
                                                     std::nullopt);
}

std::vector<Coordinate> places(const std::vector<Coordinate>& places,
                               const std::vector<Coordinate>& on) {
    if (places.empty()) return {};
    // A failed call gives an empty list, the same result as when no place lies on the path.
    return loggedCallOr<std::vector<Coordinate>>(
        "route.placesOn", {{"places", Bridge::value(places)}, {"path", Bridge::value(on)}}, {});
}

}  // namespace RouteBuilder

namespace RouteNames {

Split split(const std::string& name) {
    try {
        const Json answer = Bridge::call<Json>("names.split", {{"name", Bridge::value(name)}});
        const Json& o = fields::object(answer, "Split");
        // Both keys are required, so an answer that lacks one goes to the fallback below and no
        // half-filled Split gets out.
        return {fields::required<std::string>(o, "base"),
                fields::required<std::int64_t>(o, "version")};
    } catch (const std::exception& e) {
        SharedCodeLog::failed("names.split", e);
        // The whole name counts as the base of a first version: after a failed call "Alps 3" gives
        // base "Alps 3" and version 1.
        return {name, 1};
    }
}

// This and version() each make their own call to the core; code that needs both values should call
// split() once.
std::string base(const std::string& name) { return split(name).base; }

std::int64_t version(const std::string& name) { return split(name).version; }

std::string next(const std::string& after, const std::set<std::string>& taken) {
    // After a failed call the name comes back unchanged and may still be in `taken`, so the result
    // is not sure to be a free name.
    return loggedCallOr<std::string>(
        "names.next", {{"name", Bridge::value(after)}, {"taken", Bridge::value(listOf(taken))}},
        after);
}

std::string distinct(const std::string& name, const std::set<std::string>& from) {
    // The names to avoid go under the key "taken", as in next(), and the same limit holds after a
    // failure: the name may still clash.
    return loggedCallOr<std::string>(
        "names.distinct", {{"name", Bridge::value(name)}, {"taken", Bridge::value(listOf(from))}},
        name);
}

// The name comes last here but first in pointName, and the two numbers have the same type, so a
// swap of number and count would compile.
std::string part(std::int64_t number, std::int64_t of, const std::string& name) {
    return loggedCallOr<std::string>("names.part",
                                     {{"name", Bridge::value(name)},
                                      {"number", Bridge::value(number)},
                                      {"count", Bridge::value(of)}},
                                     name);
}

std::string whole(const std::string& name) {
    return loggedCallOr<std::string>("names.whole", {{"name", Bridge::value(name)}}, name);
}

bool isLaterVersion(const std::string& other, const std::string& of) {
    // The two names are not interchangeable: `other` is the candidate and `of`, sent as "name", is
    // what it is measured against. Swapping them asks the opposite question.
    return loggedCallOr<bool>("names.isLaterVersion",
                              {{"other", Bridge::value(other)}, {"name", Bridge::value(of)}},
                              false);
}

}  // namespace RouteNames

}  // namespace pathwright::kit
