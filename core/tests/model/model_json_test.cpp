// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/model_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/any_number.h"

namespace pathwright::core::model {
namespace {

// Checks how routes, tracks, waypoints and coordinates turn into JSON and back, and how they yield
// their lines of coordinates. Records are written with toJson and printed, and the text goes
// through this helper into the matching read function, whose result is either a value or a reason
// for refusal. The helper throws if the text is not valid JSON, so a test that expects a refusal
// must still pass well-formed text.
Json parsedJson(std::string_view text) { return std::get<Json>(parseJson(text)); }

// An empty optional leaves out its key instead of writing null. Coordinates are doubles, so the -2
// prints as -2.0.
TEST(ModelJson, OptionalFieldsThatAreNoneAreLeftOut) {
    Waypoint waypoint{{1.5, -2}, "Camp", std::nullopt, std::nullopt};
    EXPECT_EQ(printJson(toJson(waypoint)),
              R"({"coordinate":{"lat":1.5,"lon":-2.0},"name":"Camp"})");
    waypoint.desc = "by the lake";
    waypoint.sym = "Campground";
    EXPECT_EQ(
        printJson(toJson(waypoint)),
        R"({"coordinate":{"lat":1.5,"lon":-2.0},"desc":"by the lake","name":"Camp","sym":"Campground"})");

    TrackPoint point{{0, 0}, std::nullopt, std::nullopt};
    EXPECT_EQ(printJson(toJson(point)), R"({"coordinate":{"lat":0.0,"lon":0.0}})");
    // A quarter second is exact in binary, so the fraction must print unchanged.
    point.time = epoch_seconds::time(86400.25);
    EXPECT_EQ(printJson(toJson(point)), R"({"coordinate":{"lat":0.0,"lon":0.0},"time":86400.25})");
}

// Records are compared through their printed JSON, which covers each field that toJson writes.
// Going through text, not just a JSON value, also tests the number formatting and parsing.
TEST(ModelJson, EveryRecordReadsBackWhatItWrote) {
    // Covers both kinds of point, with and without calculated coordinates, and sets the flag to
    // true because a missing one reads as false.
    Route route{"Coast",
                {{{10, 20}, "Start", RoutePointKind::via, {{10.5, 20.5}, {11, 21}}},
                 {{12, 22}, "Bend", RoutePointKind::shaping, {}}},
                true};
    const Read<Route> routeBack = readRoute(parsedJson(printJson(toJson(route))));
    ASSERT_TRUE(routeBack) << routeBack.reason();
    EXPECT_EQ(printJson(toJson(*routeBack)), printJson(toJson(route)));

    // The time lies half a second before the epoch, so both the sign and the fraction have to
    // survive.
    Track track{"Ride",
                {{{1, 2}, "a", epoch_seconds::time(-0.5)}, {{3, 4}, std::nullopt, std::nullopt}}};
    const Read<Track> trackBack = readTrack(parsedJson(printJson(toJson(track))));
    ASSERT_TRUE(trackBack) << trackBack.reason();
    EXPECT_EQ(trackBack->points[0].time, track.points[0].time);
    EXPECT_EQ(printJson(toJson(*trackBack)), printJson(toJson(track)));

    Waypoint waypoint{{-1, 1}, "W", "d", std::nullopt};
    const Read<Waypoint> waypointBack = readWaypoint(parsedJson(printJson(toJson(waypoint))));
    ASSERT_TRUE(waypointBack) << waypointBack.reason();
    EXPECT_EQ(waypointBack->desc, "d");
    EXPECT_FALSE(waypointBack->sym);

    // The whole file is only written here, not read back.
    const GpxFile file{"Pathwright", {waypoint}, {route}, {track}};
    const Json written = toJson(file);
    EXPECT_EQ(written.at("creator"), "Pathwright");
    EXPECT_EQ(written.at("tracks").size(), 1u);
}

// A reader gives the first failure as its reason, and these rows fix the exact wording.
TEST(ModelJson, CoreDefaultsAndFailures) {
    struct Case {
        std::string_view record;
        std::string_view json;
        std::string_view expected;
    };
    // A record may also be an array of its fields in order: ["r",[]] is a route whose third field
    // takes its default, while [] is too short. Null counts as absent for optional fields.
    // Coordinates accept the text "inf" and "-inf", but neither "Inf" nor a number in quotes such
    // as "1.5".
    const Case cases[] = {
        {"route", R"({"name":"r","points":[]})", "ok"},
        {"route point", R"({"coordinate":{"lat":1,"lon":2},"name":"p","kind":"via"})", "ok"},
        {"route point", R"({"coordinate":{"lat":1,"lon":2},"name":"p","kind":"stop"})",
         "unknown variant `stop`, expected `via` or `shaping`"},
        {"route point", R"({"coordinate":{"lat":1,"lon":2},"name":"p","kind":1})",
         "invalid type: integer `1`, expected string or map"},
        {"route point", R"({"coordinate":[1,2],"name":"p","kind":"shaping","calculated":[[3,4]]})",
         "ok"},
        {"route", R"({"points":[]})", "missing field `name`"},
        {"route", R"([])", "invalid length 0, expected struct Route with 3 elements"},
        {"route", R"(["r",[]])", "ok"},
        {"route", "5", "invalid type: integer `5`, expected struct Route"},
        {"track", R"({"name":"t","points":[{"coordinate":{"lat":0}}]})", "missing field `lon`"},
        {"track", R"({"name":"t","points":{}})", "invalid type: map, expected a sequence"},
        {"track point", R"({"coordinate":{"lat":0,"lon":0},"time":"1"})",
         "invalid type: string \"1\", expected f64"},
        {"track point", R"({"coordinate":{"lat":0,"lon":0},"time":1e300})", "ok"},
        {"track point", R"({"coordinate":{"lat":0,"lon":0},"name":null,"time":null})", "ok"},
        {"waypoint", R"({"coordinate":{"lat":0,"lon":0},"name":"w","desc":null})", "ok"},
        {"waypoint", R"({"coordinate":{"lat":0,"lon":0}})", "missing field `name`"},
        {"waypoint", R"({"coordinate":"here","name":"w"})",
         "invalid type: string \"here\", expected struct Coordinate"},
        {"coordinate", R"({"lat":"1.5","lon":0})", "not a number: 1.5"},
        {"coordinate", R"({"lat":true,"lon":0})",
         "data did not match any variant of untagged enum Either"},
        {"coordinate", R"({"lat":"inf","lon":"-inf"})", "ok"},
        {"coordinate", R"({"lat":"Inf","lon":0})", "not a number: Inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record) + " " + std::string(c.json));
        const Json value = parsedJson(c.json);
        std::string got;
        // Generic because each reader returns a Read of another type.
        const auto check = [&](const auto& read) { got = read ? "ok" : read.reason(); };
        // One of these names matches each row. A misspelt record name would leave got empty, which
        // no row expects, so the row would fail.
        if (c.record == "route") check(readRoute(value));
        if (c.record == "route point") check(readRoutePoint(value));
        if (c.record == "track") check(readTrack(value));
        if (c.record == "track point") check(readTrackPoint(value));
        if (c.record == "waypoint") check(readWaypoint(value));
        if (c.record == "coordinate") check(readCoordinate(value));
        EXPECT_EQ(got, c.expected);
    }
}

// A missing flag reads as false and missing calculated coordinates as an empty list. A time of
// 1e300 seconds is a valid number but fits no time value, so the point is read without a time and
// is not refused.
TEST(ModelJson, MissingDefaultsAndUnrepresentableTimesGiveEmptyValues) {
    const auto route = readRoute(parsedJson(
        R"({"name":"r","points":[{"coordinate":{"lat":1,"lon":2},"name":"p","kind":"via"}]})"));
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->explicitKinds);
    EXPECT_TRUE(route->points.at(0).calculated.empty());
    const auto point =
        readTrackPoint(parsedJson(R"({"coordinate":{"lat":0,"lon":0},"time":1e300})"));
    ASSERT_TRUE(point);
    EXPECT_FALSE(point->time);
}

// JSON numbers cannot express these values, and the printer would turn them into null, so
// coordinates carry them as strings.
TEST(ModelJson, NonFiniteCoordinatesTravelAsText) {
    const double inf = std::numeric_limits<double>::infinity();
    const Coordinate coordinate{std::nan(""), -inf};
    EXPECT_EQ(printJson(toJson(coordinate)), R"({"lat":"nan","lon":"-inf"})");
    const auto back = readCoordinate(parsedJson(R"({"lat":"nan","lon":"inf"})"));
    ASSERT_TRUE(back);
    // NaN is unequal even to itself, so this needs isnan, while infinity can be compared directly.
    EXPECT_TRUE(std::isnan(back->lat));
    EXPECT_EQ(back->lon, inf);
}

// Each route point is followed by its own calculated coordinates: 1 + 3 for the first and 1 for
// the second make 5, with {3, 3} at index 3 and the second point at index 4. Once the calculated
// ones are cleared, only the two points remain.
TEST(ModelPaths, RouteAndTrackLines) {
    Route route{"r",
                {{{0, 0}, "a", RoutePointKind::via, {{1, 1}, {2, 2}, {3, 3}}},
                 {{4, 4}, "b", RoutePointKind::via, {}}},
                false};
    const auto path = route.path();
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[3].lat, 3);
    EXPECT_EQ(path[4].lat, 4);
    route.points[0].calculated.clear();
    EXPECT_EQ(route.path().size(), 2u);
    const Track track{"t",
                      {{{5, 6}, std::nullopt, std::nullopt}, {{7, 8}, std::nullopt, std::nullopt}}};
    // A track has no calculated coordinates, so its line has one entry per point.
    const auto line = track.path();
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].lon, 8);
}

}  // namespace
}  // namespace pathwright::core::model
