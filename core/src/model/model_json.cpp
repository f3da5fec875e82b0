// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/model_json.h"

#include "model/any_number.h"
#include "model/json_packed.h"

namespace pathwright::core::model {

// Turns the track records into JSON trees and reads them back. Writing nests: the file's form
// calls the list form, which calls the form of each item, down to the coordinates. Reading nests
// the same way: a record's reader hands readRecord a table of fields, whose entries call the
// readers of the nested values and store what they return, so the first failure ends the whole
// read and reaches the caller unchanged. Keys written here must agree with those in the tables and
// with the text appendJson writes.
Json toJson(const Coordinate& coordinate) {
    return {{"lat", any_number::serialize(coordinate.lat)},
            {"lon", any_number::serialize(coordinate.lon)}};
}

Json toJson(const Waypoint& waypoint) {
    Json json = {{"coordinate", toJson(waypoint.coordinate)}, {"name", waypoint.name}};
    // A waypoint without desc or sym gets no key for it rather than a null, though readWaypoint
    // takes either as none.
    if (waypoint.desc) json["desc"] = *waypoint.desc;
    if (waypoint.sym) json["sym"] = *waypoint.sym;
    return json;
}

Json toJson(RoutePointKind kind) { return kind == RoutePointKind::via ? "via" : "shaping"; }

// The calculated list is written even when empty, as [], while readRoutePoint also accepts a point
// without it.
Json toJson(const RoutePoint& point) {
    return {{"coordinate", toJson(point.coordinate)},
            {"name", point.name},
            {"kind", toJson(point.kind)},
            {"calculated", toJson(point.calculated)}};
}

Json toJson(const Route& route) {
    return {{"name", route.name},
            {"points", toJson(route.points)},
            {"explicitKinds", route.explicitKinds}};
}

Json toJson(const TrackPoint& point) {
    Json json = {{"coordinate", toJson(point.coordinate)}};
    if (point.name) json["name"] = *point.name;
    if (point.time) json["time"] = epoch_seconds::seconds(*point.time);
    return json;
}

Json toJson(const Track& track) { return {{"name", track.name}, {"points", toJson(track.points)}}; }

Json toJson(const GpxFile& file) {
    Json json = {{"waypoints", toJson(file.waypoints)},
                 {"routes", toJson(file.routes)},
                 {"tracks", toJson(file.tracks)}};
    if (file.creator) json["creator"] = *file.creator;
    return json;
}

// The table's order is the order of the array form: [51.5, -0.1] reads as lat 51.5 and lon -0.1,
// so swapping the entries would silently swap the two.
Read<Coordinate> readCoordinate(const Json& value) {
    // The lambdas here and in the other tables must capture nothing, since Field holds a plain
    // function pointer.
    static constexpr std::array<Field<Coordinate>, 2> fields{{
        {"lat", Presence::required,
         [](const Json& v, Coordinate& c) { return store(any_number::deserialize(v), c.lat); }},
        {"lon", Presence::required,
         [](const Json& v, Coordinate& c) { return store(any_number::deserialize(v), c.lon); }},
    }};
    return readRecord(value, "Coordinate", fields);
}

// The array form needs all four places, with null for no desc or sym: three readable elements
// alone fail with "invalid length 3, expected struct Waypoint with 4 elements".
Read<Waypoint> readWaypoint(const Json& value) {
    static constexpr std::array<Field<Waypoint>, 4> fields{{
        {"coordinate", Presence::required,
         [](const Json& v, Waypoint& w) { return store(readCoordinate(v), w.coordinate); }},
        {"name", Presence::required,
         [](const Json& v, Waypoint& w) { return store(readText(v), w.name); }},
        {"desc", Presence::optional,
         [](const Json& v, Waypoint& w) { return store(readText(v), w.desc); }},
        {"sym", Presence::optional,
         [](const Json& v, Waypoint& w) { return store(readText(v), w.sym); }},
    }};
    return readRecord(value, "Waypoint", fields);
}

Read<RoutePointKind> readRoutePointKind(const Json& value) {
    if (!value.is_string()) return invalidType(value, "string or map");
    const auto& text = value.get_ref<const std::string&>();
    // The match is exact, so "Via" fails with "unknown variant `Via`, expected `via` or
    // `shaping`".
    if (text == "via") return RoutePointKind::via;
    if (text == "shaping") return RoutePointKind::shaping;
    return unknownVariant(text, {"via", "shaping"});
}

// Members present are read before missing ones are looked for: {"calculated": null} reports
// "invalid type: null, expected a sequence", not the missing coordinate.
Read<RoutePoint> readRoutePoint(const Json& value) {
    static constexpr std::array<Field<RoutePoint>, 4> fields{{
        {"coordinate", Presence::required,
         [](const Json& v, RoutePoint& p) { return store(readCoordinate(v), p.coordinate); }},
        {"name", Presence::required,
         [](const Json& v, RoutePoint& p) { return store(readText(v), p.name); }},
        {"kind", Presence::required,
         [](const Json& v, RoutePoint& p) { return store(readRoutePointKind(v), p.kind); }},
        {"calculated", Presence::defaulted,
         [](const Json& v, RoutePoint& p) {
             return store(readList(v, &readCoordinate), p.calculated);
         }},
    }};
    return readRecord(value, "RoutePoint", fields);
}

// The defaulted flag stands last, so an array of just name and points is complete and leaves the
// flag as a fresh Route has it.
Read<Route> readRoute(const Json& value) {
    static constexpr std::array<Field<Route>, 3> fields{{
        {"name", Presence::required,
         [](const Json& v, Route& r) { return store(readText(v), r.name); }},
        {"points", Presence::required,
         [](const Json& v, Route& r) { return store(readList(v, &readRoutePoint), r.points); }},
        {"explicitKinds", Presence::defaulted,
         [](const Json& v, Route& r) { return store(readFlag(v), r.explicitKinds); }},
    }};
    return readRecord(value, "Route", fields);
}

Read<TrackPoint> readTrackPoint(const Json& value) {
    static constexpr std::array<Field<TrackPoint>, 3> fields{{
        {"coordinate", Presence::required,
         [](const Json& v, TrackPoint& p) { return store(readCoordinate(v), p.coordinate); }},
        {"name", Presence::optional,
         [](const Json& v, TrackPoint& p) { return store(readText(v), p.name); }},
        {"time", Presence::optional,
         [](const Json& v, TrackPoint& p) { return store(epoch_seconds::deserialize(v), p.time); }},
    }};
    return readRecord(value, "TrackPoint", fields);
}

Read<Track> readTrack(const Json& value) {
    static constexpr std::array<Field<Track>, 2> fields{{
        {"name", Presence::required,
         [](const Json& v, Track& t) { return store(readText(v), t.name); }},
        {"points", Presence::required,
         [](const Json& v, Track& t) {
             // The packed form is tried first. When there is one, its result is final, failure
             // included; the element by element reading is only for values that are not packed.
             if (auto packed = packedTrackPoints(v)) return store(*std::move(packed), t.points);
             return store(readList(v, &readTrackPoint), t.points);
         }},
    }};
    return readRecord(value, "Track", fields);
}

}  // namespace pathwright::core::model
