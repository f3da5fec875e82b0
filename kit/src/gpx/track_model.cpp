// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/track_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "base/geo.h"

namespace pathwright::kit {

// Gives the GPX value types their behaviour (hashing, flattening to a line, start and end times)
// and carries them to and from JSON. The codecs nest: decoding a GPXFile runs down through its
// waypoints, routes and tracks to Coordinate, and a value of the wrong kind ends the whole decode
// with a DecodingError. Tracks have a second way out, printTrack, which appends JSON text straight
// to a string and has to keep the same keys as the Track, TrackPoint and Coordinate encoders.
std::size_t CoordinateHash::operator()(const Coordinate& c) const noexcept {
    // +0 and -0 are equal, so they must hash alike.
    const auto h = [](double x) { return std::hash<double>{}(x == 0 ? 0.0 : x); };
    // Multiplying one half makes the order count, so (1, 2) and (2, 1) normally land on different
    // hashes. The sum may wrap, which is harmless for an unsigned size.
    return h(c.lat) * 31 + h(c.lon);
}

std::optional<RoutePointKind> routePointKind(std::string_view text) {
    // The match is exact: "Via" gives none, which the codec's decode turns into an error.
    if (text == "via") return RoutePointKind::via;
    if (text == "shaping") return RoutePointKind::shaping;
    return std::nullopt;
}

std::string_view text(RoutePointKind kind) {
    // Whatever is not via is written as shaping, so a third kind would need its own text here and
    // in routePointKind.
    return kind == RoutePointKind::via ? "via" : "shaping";
}

std::vector<Coordinate> Route::path() const {
    std::size_t size = 0;
    // Counts first so the line is allocated once: two points with 3 and 0 calculated coordinates
    // need 1 + 3 + 1 + 0 = 5.
    for (const auto& p : points) size += 1 + p.calculated.size();
    std::vector<Coordinate> line;
    line.reserve(size);
    for (const auto& p : points) {
        line.push_back(p.coordinate);
        // The calculated line leads on from its own point, so it must follow that point. What the
        // last point holds is appended too.
        line.insert(line.end(), p.calculated.begin(), p.calculated.end());
    }
    return line;
}

bool Route::hasCalculatedPath() const {
    return std::any_of(points.begin(), points.end(),
                       [](const RoutePoint& p) { return !p.calculated.empty(); });
}

std::vector<Coordinate> Track::path() const {
    std::vector<Coordinate> line;
    line.reserve(points.size());
    // One coordinate for each point, so an index into the line is also an index into points.
    for (const auto& p : points) line.push_back(p.coordinate);
    return line;
}

std::optional<Instant> Track::startTime() const {
    // front() on an empty vector is undefined, so the empty track has to leave first.
    if (points.empty()) return std::nullopt;
    return points.front().time;
}

std::optional<Instant> Track::endTime() const {
    if (points.empty()) return std::nullopt;
    return points.back().time;
}

std::optional<double> Track::duration() const {
    const auto start = startTime(), end = endTime();
    // Only the two outer points are asked; times in between do not stand in for a missing one.
    if (!start || !end) return std::nullopt;
    // Instant counts seconds in a double, so fractions survive: from 1000.5 to 990 gives -10.5.
    return (*end - *start).count();
}

namespace Geo {

double distanceKm(const Coordinate& from, const Coordinate& to) {
    return base::geo::distanceKm(from, to);
}

std::vector<double> cumulativeKm(std::span<const Coordinate> line) {
    return base::geo::cumulativeKm(line);
}

double lengthKm(std::span<const Coordinate> line) { return base::geo::lengthKm(line); }

}  // namespace Geo

Json Codec<Coordinate>::encode(const Coordinate& c) {
    return Json{{"lat", Codec<double>::encode(c.lat)}, {"lon", Codec<double>::encode(c.lon)}};
}

Coordinate Codec<Coordinate>::decode(const Json& value) {
    const Json& o = fields::object(value, "Coordinate");
    return {fields::required<double>(o, "lat"), fields::required<double>(o, "lon")};
}

Json Codec<Waypoint>::encode(const Waypoint& w) {
    Json o = Json::object();
    fields::put(o, "coordinate", w.coordinate);
    fields::put(o, "name", w.name);
    fields::put(o, "desc", w.desc);
    fields::put(o, "sym", w.sym);
    return o;
}

Waypoint Codec<Waypoint>::decode(const Json& value) {
    const Json& o = fields::object(value, "Waypoint");
    // The braces fill the struct in the order its fields are declared. desc and sym have the same
    // type, so swapping them would still compile.
    return {fields::required<Coordinate>(o, "coordinate"), fields::required<std::string>(o, "name"),
            fields::optional<std::string>(o, "desc"), fields::optional<std::string>(o, "sym")};
}

Json Codec<RoutePointKind>::encode(RoutePointKind kind) { return std::string(text(kind)); }

RoutePointKind Codec<RoutePointKind>::decode(const Json& value) {
    if (value.is_string()) {
        // get_ref throws the JSON library's own error on a non-string, hence the check before it.
        // A non-string and an unknown word both end at the same DecodingError below.
        if (const auto kind = routePointKind(value.get_ref<const std::string&>())) return *kind;
    }
    throw DecodingError("expected \"via\" or \"shaping\", found " + value.dump());
}

Json Codec<RoutePoint>::encode(const RoutePoint& p) {
    Json o = Json::object();
    fields::put(o, "coordinate", p.coordinate);
    fields::put(o, "name", p.name);
    fields::put(o, "kind", p.kind);
    fields::put(o, "calculated", p.calculated);
    return o;
}

RoutePoint Codec<RoutePoint>::decode(const Json& value) {
    const Json& o = fields::object(value, "RoutePoint");
    // calculated is required even when there is no road line; such a point carries an empty array.
    return {fields::required<Coordinate>(o, "coordinate"), fields::required<std::string>(o, "name"),
            fields::required<RoutePointKind>(o, "kind"),
            fields::required<std::vector<Coordinate>>(o, "calculated")};
}

Json Codec<Route>::encode(const Route& r) {
    Json o = Json::object();
    fields::put(o, "name", r.name);
    fields::put(o, "points", r.points);
    fields::put(o, "explicitKinds", r.explicitKinds);
    return o;
}

Route Codec<Route>::decode(const Json& value) {
    const Json& o = fields::object(value, "Route");
    return {fields::required<std::string>(o, "name"),
            fields::required<std::vector<RoutePoint>>(o, "points"),
            fields::required<bool>(o, "explicitKinds")};
}

// A track point's time is a number of seconds, never the dates of the arguments' encoder.
Json Codec<TrackPoint>::encode(const TrackPoint& p) {
    Json o = Json::object();
    fields::put(o, "coordinate", p.coordinate);
    fields::put(o, "name", p.name);
    // A point without a time gets no key at all, which decode reads back as none.
    if (p.time) o["time"] = secondsOf(*p.time);
    return o;
}

TrackPoint Codec<TrackPoint>::decode(const Json& value) {
    const Json& o = fields::object(value, "TrackPoint");
    TrackPoint p{fields::required<Coordinate>(o, "coordinate"),
                 fields::optional<std::string>(o, "name"),
                 {}};
    // A missing key and a null both mean no time. Any other value that is not a number is an
    // error, so a malformed time is not quietly dropped.
    const auto time = o.find("time");
    if (time != o.end() && !time->is_null()) {
        if (!time->is_number())
            throw DecodingError("time: expected a number, found " + time->dump());
        p.time = instantFromSeconds(time->get<double>());
    }
    return p;
}

// The tree form of a track. A key added here or in the TrackPoint encoder must also be added to
// printTrack, at its sorted place.
Json Codec<Track>::encode(const Track& t) {
    Json o = Json::object();
    fields::put(o, "name", t.name);
    fields::put(o, "points", t.points);
    return o;
}

namespace {

// A number as its shortest text that reads back the same, without a tree.
void appendNumber(double value, std::string& out) {
    // to_chars would write "nan" or "inf", which is not JSON, so these values take the form the
    // double codec gives them.
    if (std::isnan(value) || std::isinf(value)) {
        out += Codec<double>::encode(value).dump();
        return;
    }
    // The shortest text of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer cannot run out and the error code needs no check.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

}  // namespace

void printTrack(const Track& t, bool times, std::string& out);

void Codec<Track>::print(const Track& t, std::string& out) { printTrack(t, true, out); }

void printTrack(const Track& t, bool times, std::string& out) {
    // The keys in the order a tree of them would dump them, each point printed straight: a tree
    // of every point of a long track costs more than the track itself.
    out += "{\"name\":";
    // Dumping through Json adds the quotes and escapes any character that would break the text.
    out += Json(t.name).dump();
    out += ",\"points\":[";
    // An estimate, not a limit. A point without name or time has 31 fixed characters with its
    // comma, leaving 33 for the two numbers; longer points just make the string grow.
    out.reserve(out.size() + t.points.size() * 64);
    for (std::size_t i = 0; i < t.points.size(); ++i) {
        const TrackPoint& p = t.points[i];
        // The comma goes before each point but the first, so an empty track gives "points":[] and
        // no comma trails.
        if (i > 0) out += ',';
        out += "{\"coordinate\":{\"lat\":";
        appendNumber(p.coordinate.lat, out);
        out += ",\"lon\":";
        appendNumber(p.coordinate.lon, out);
        out += '}';
        if (p.name) {
            out += ",\"name\":";
            out += Json(*p.name).dump();
        }
        if (times && p.time) {
            out += ",\"time\":";
            appendNumber(secondsOf(*p.time), out);
        }
        out += '}';
    }
    out += "]}";
}

Argument printedArgument(const Track& track) {
    return Argument::printedBy([&track](std::string& out) { Codec<Track>::print(track, out); });
}

Argument printedPlaces(const Track& track) {
    // Goes to printTrack directly because the codec's print always asks for times. Point names are
    // still written.
    return Argument::printedBy([&track](std::string& out) { printTrack(track, false, out); });
}

Track Codec<Track>::decode(const Json& value) {
    const Json& o = fields::object(value, "Track");
    return {fields::required<std::string>(o, "name"),
            fields::required<std::vector<TrackPoint>>(o, "points")};
}

Json Codec<GPXFile>::encode(const GPXFile& f) {
    Json o = Json::object();
    fields::put(o, "creator", f.creator);
    fields::put(o, "waypoints", f.waypoints);
    fields::put(o, "routes", f.routes);
    fields::put(o, "tracks", f.tracks);
    return o;
}

GPXFile Codec<GPXFile>::decode(const Json& value) {
    const Json& o = fields::object(value, "GPXFile");
    // Only creator may be absent; a file with no routes still needs an empty routes array.
    return {fields::optional<std::string>(o, "creator"),
            fields::required<std::vector<Waypoint>>(o, "waypoints"),
            fields::required<std::vector<Route>>(o, "routes"),
            fields::required<std::vector<Track>>(o, "tracks")};
}

}  // namespace pathwright::kit
