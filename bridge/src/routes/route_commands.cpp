// SPDX-License-Identifier: GPL-3.0-or-later
#include "routes/route_commands.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "gpx/gpx_write.h"
#include "gpx/kept_tracks.h"
#include "model/model_json.h"
#include "route/route_builder.h"
#include "route/route_names.h"

namespace pathwright::bridge::routes {

namespace {

namespace model = core::model;
namespace builder = core::route_builder;
using call::Answer;
using call::Failure;
using call::Json;
using call::Request;
template <class T>
using Read = call::Read<T>;

// The least spacing of shaping points on a handheld, which the unit would otherwise crowd; the
// same value the writer's constants answer.
constexpr double kHandheldMinSpacingKm = core::gpx_write::handheldMinSpacingKm;

// The table ties each JSON key to a typed reader and the member it fills. All three keys are
// required, so a caller has to send "handheld" even when it is false.
Read<builder::RouteOptions> readOptionsRecord(const Json& value) {
    using model::Field;
    using model::Presence;
    static constexpr std::array<Field<builder::RouteOptions>, 3> fields{{
        {"spacingKm", Presence::required,
         [](const Json& v, builder::RouteOptions& o) {
             return model::store(model::readNumber(v), o.spacingKm);
         }},
        {"maxPoints", Presence::required,
         [](const Json& v, builder::RouteOptions& o) {
             return model::store(model::readCount(v), o.maxPoints);
         }},
        {"handheld", Presence::required,
         [](const Json& v, builder::RouteOptions& o) {
             return model::store(model::readFlag(v), o.handheld);
         }},
    }};
    return model::readRecord(value, "RouteOptions", fields);
}

// "options", with a handheld's spacing raised to the least it takes.
Read<builder::RouteOptions> readOptions(const Request& request) {
    // The commands here that take options read them through this function, so they agree on the
    // spacing. Reading the record directly would miss the raise for a handheld.
    auto options = request.record("options", &readOptionsRecord);
    // The larger of the two values wins, so a handheld's wider spacing stays as sent and only a
    // narrower one is raised. Other units keep their spacing untouched.
    if (options && options->handheld)
        (*options).spacingKm = std::max(options->spacingKm, kHandheldMinSpacingKm);
    return options;
}

// Missing and null both mean none.
template <class R>
Read<std::vector<R>> optionalList(const Request& request, std::string_view key,
                                  Read<R> (*reader)(const Json&)) {
    // Only a missing or null value is forgiven. A value that is there but cannot be read still
    // gives the list's failure, so a bad waypoint is not silently dropped.
    if (request.at(key).is_null()) return std::vector<R>{};
    return request.list(key, reader);
}

// Builds a route from a track that comes either from an earlier read, named by "kept", or in full
// under "track". When "kept" is given, "track" is not looked at. The result passes through the
// same builder function either way; only the ownership of the points differs.
Answer fromTrack(const Request& request) {
    // A track kept of a read stays kept for the calls after this one: the builder copies it.
    std::shared_ptr<model::Track> kept;
    // Exactly one of kept and sent is filled by the branch below, and the builder call relies on
    // it: a null kept means that sent holds a track and may be dereferenced.
    std::optional<model::Track> sent;
    if (!request.at("kept").is_null()) {
        auto found = gpx::keptOf(request);
        if (!found) return found.failure();
        // Holding a share keeps the track alive until this call ends, even if another call takes
        // it out of the kept tracks meanwhile.
        kept = *std::move(found);
    } else {
        auto track = request.record("track", &model::readTrack);
        if (!track) return track.failure();
        sent = *std::move(track);
    }
    const auto name = request.optionalText("name");
    if (!name) return name.failure();
    const auto waypoints = optionalList(request, "waypoints", &model::readWaypoint);
    if (!waypoints) return waypoints.failure();
    const auto holding = optionalList(request, "holding", &model::readCoordinate);
    if (!holding) return holding.failure();
    const auto options = readOptions(request);
    if (!options) return options.failure();
    // The points sent are this call's own: the builder works on them rather than on a copy.
    const auto route =
        kept ? builder::routeFromTrack(std::as_const(*kept), *name, *waypoints, *options, *holding)
             : builder::routeFromTrack(*std::move(sent), *name, *waypoints, *options, *holding);
    // The builder can decline to make a route. That is answered with null, which callers have to
    // tell apart from a failure over bad arguments.
    if (!route) return Json(nullptr);
    return model::toJson(*route);
}

// Unlike route.fromTrack, this takes no waypoints and no places to hold, and once its arguments
// are read it answers with a route, not null.
Answer fromRoute(const Request& request) {
    const auto route = request.record("route", &model::readRoute);
    if (!route) return route.failure();
    const auto name = request.optionalText("name");
    if (!name) return name.failure();
    const auto options = readOptions(request);
    if (!options) return options.failure();
    return model::toJson(builder::routeFromRoute(*route, *name, *options));
}

Answer pointName(const Request& request) {
    const auto route = request.text("route");
    if (!route) return route.failure();
    const auto number = request.count("number");
    if (!number) return number.failure();
    const auto count = request.count("count");
    if (!count) return count.failure();
    const auto padded = request.flag("padded");
    if (!padded) return padded.failure();
    // The number is not compared with the count here; both go to the builder as sent.
    return Json(builder::pointName(*route, *number, *count, *padded));
}

Answer namingEnds(const Request& request) {
    const auto track = request.record("track", &model::readTrack);
    if (!track) return track.failure();
    const auto waypoints = optionalList(request, "waypoints", &model::readWaypoint);
    // With no waypoints the builder gets an empty list and is still called. The lines commands use
    // the same builder function, but pass it just the two end points of a kept track.
    if (!waypoints) return waypoints.failure();
    return model::toJson(builder::namingEnds(*track, *waypoints));
}

Answer nearestIndex(const Request& request) {
    const auto path = request.list("path", &model::readCoordinate);
    if (!path) return path.failure();
    const auto place = request.record("place", &model::readCoordinate);
    if (!place) return place.failure();
    const auto within = request.number("withinKm");
    if (!within) return within.failure();
    const auto index = builder::nearestIndex(*path, *place, *within);
    // Tests whether there is an index, not its value: index 0, the first point of the path, is a
    // valid answer, and null means that the builder found none for the given distance.
    if (!index) return Json(nullptr);
    return Json(static_cast<std::uint64_t>(*index));
}

Answer placesOn(const Request& request) {
    const auto places = request.list("places", &model::readCoordinate);
    if (!places) return places.failure();
    const auto path = request.list("path", &model::readCoordinate);
    if (!path) return path.failure();
    return model::toJson(builder::placesOn(*places, *path));
}

// The limit goes to the builder as sent, with no lower bound applied here, unlike in parts.
Answer thinned(const Request& request) {
    const auto track = request.record("track", &model::readTrack);
    if (!track) return track.failure();
    const auto maxPoints = request.count("maxPoints");
    if (!maxPoints) return maxPoints.failure();
    return model::toJson(builder::thinned(*track, *maxPoints));
}

Answer trackToFollow(const Request& request) {
    const auto track = request.record("track", &model::readTrack);
    if (!track) return track.failure();
    const auto name = request.optionalText("name");
    if (!name) return name.failure();
    const auto maxPoints = request.count("maxPoints");
    if (!maxPoints) return maxPoints.failure();
    // Without a "name" the track keeps its own. For a track called "Ridge", a call with no name
    // passes "Ridge", and one that sends "Day 2" passes "Day 2".
    const auto thin = builder::trackToFollowWithin(*track, name->value_or(track->name), *maxPoints);
    // Null tells the caller that no track within the limit was made, so it has to be ready to go
    // on without one.
    if (!thin) return Json(nullptr);
    return model::toJson(*thin);
}

// Only a handheld gets its route cut; a car unit takes one route of any length.
Answer parts(const Request& request) {
    const auto route = request.record("route", &model::readRoute);
    if (!route) return route.failure();
    const auto options = readOptions(request);
    if (!options) return options.failure();
    // Still a list, with the whole route as its one entry, so callers handle both kinds of unit
    // the same way. The point limit plays no part in this case.
    if (!options->handheld) return model::toJson(std::vector<model::Route>{*route});
    // A part needs room for a start and an end, so the limit is at least two: 0 and 1 both become
    // 2, while 50 stays 50.
    return model::toJson(
        builder::splitRoute(*route, std::max<std::uint64_t>(options->maxPoints, 2)));
}

Answer pinWarning(const Request& request) {
    const auto options = readOptions(request);
    if (!options) return options.failure();
    const auto route = request.record("route", &model::readRoute);
    if (!route) return route.failure();
    // The options have already been through readOptions, so for a handheld the warning is judged
    // on the raised spacing, the same one route.fromTrack and route.parts work with. No warning is
    // answered as null, not as an empty text.
    const auto warning = builder::pinWarning(*route, *options, options->handheld);
    if (!warning) return Json(nullptr);
    return Json(*warning);
}

// Passes the taken names on as the list that was sent, in its order and with its repeats, whereas
// distinct below makes a set of them first.
Answer next(const Request& request) {
    const auto taken = request.texts("taken");
    if (!taken) return taken.failure();
    const auto name = request.text("name");
    if (!name) return name.failure();
    return Json(core::route_names::next(*name, *taken));
}

Answer distinct(const Request& request) {
    const auto taken = request.texts("taken");
    if (!taken) return taken.failure();
    const auto name = request.text("name");
    if (!name) return name.failure();
    // The set drops repeated names and the order they came in, so neither can affect the result.
    return Json(
        core::route_names::distinct(*name, std::set<std::string>(taken->begin(), taken->end())));
}

// Only makes the name of one part from its number and the count. Cutting the route itself is
// route.parts, whose handler is called parts.
Answer part(const Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto number = request.count("number");
    if (!number) return number.failure();
    const auto count = request.count("count");
    if (!count) return count.failure();
    return Json(builder::partName(*name, *number, *count));
}

Answer whole(const Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    return Json(builder::wholeName(*name));
}

// Answers both pieces of the name together, so a caller does not have to take it apart itself.
Answer split(const Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto version = core::route_names::split(*name);
    return Json{{"base", version.base}, {"version", version.version}};
}

Answer isLaterVersion(const Request& request) {
    const auto other = request.text("other");
    if (!other) return other.failure();
    const auto name = request.text("name");
    if (!name) return name.failure();
    // The order of the two names matters: "other" is the one tested against "name", and swapping
    // them asks the opposite question.
    return Json(core::route_names::isLaterVersion(*other, *name));
}

}  // namespace

call::Table commands() {
    static constexpr call::Command names[] = {
        {"route.fromTrack", fromTrack},
        {"route.fromRoute", fromRoute},
        {"route.pointName", pointName},
        {"route.namingEnds", namingEnds},
        {"route.nearestIndex", nearestIndex},
        {"route.placesOn", placesOn},
        {"route.thinned", thinned},
        {"route.trackToFollow", trackToFollow},
        {"route.parts", parts},
        {"route.pinWarning", pinWarning},
    };
    return {"route.", call::Step::routes, names};
}

// A separate table because the prefix differs, though both run at the routes step. A new command
// has to go into the table whose prefix its name starts with.
call::Table nameCommands() {
    static constexpr call::Command names[] = {
        {"names.next", next},   {"names.distinct", distinct},
        {"names.part", part},   {"names.whole", whole},
        {"names.split", split}, {"names.isLaterVersion", isLaterVersion},
    };
    return {"names.", call::Step::routes, names};
}

}  // namespace pathwright::bridge::routes
