// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "../call/call_outcome.h"

namespace {

using nlohmann::json;
using pathwright::bridge::testing::answerOf;
using pathwright::bridge::testing::call;

// A straight track of n points eastwards along the equator, about 1.1 km apart.
json straightTrack(int n, const std::string& name = "T") {
    // Made an array explicitly, so that a track of no points has an empty list and not null.
    json points = json::array();
    // 101 points therefore reach from 0 to 1 degree, about 111 km.
    for (int i = 0; i < n; ++i) points.push_back({{"coordinate", {{"lat", 0}, {"lon", i * 0.01}}}});
    return {{"name", name}, {"points", points}};
}

// The same line as a route. The points have no names, so names in an answer come from the command;
// the flag makes every point a shaping point, the ends included.
json routeOf(int n, bool handheldKinds = false) {
    json points = json::array();
    for (int i = 0; i < n; ++i) {
        points.push_back({{"coordinate", {{"lat", 0}, {"lon", i * 0.01}}},
                          {"name", ""},
                          {"kind", handheldKinds ? "shaping" : "via"}});
    }
    return {{"name", "Coast"}, {"points", points}};
}

// With `handheld` false, spacing and point limit are taken as they stand, without the special
// rules for handhelds that the tests below show.
const json carOptions = {{"spacingKm", 10}, {"maxPoints", 50}, {"handheld", false}};

// The error starts with the argument it is about, even when the fault lies deep inside it.
TEST(RouteCommands, ArgumentErrorsComeInReadingOrder) {
    struct Case {
        const char* command;
        json arguments;
        std::string error;
    };
    // Where several things are missing, the one read first is named: route.pinWarning without any
    // arguments complains about the options and not the route, and options with only `handheld`
    // about `spacingKm`. One bad point, such as the third without a coordinate, refuses the whole
    // track. A `calculated` of null is refused as well: where the key is present, it must hold a
    // list.
    const std::vector<Case> cases = {
        {"route.fromTrack",
         {{"track", straightTrack(3)}},
         "options: invalid type: null, expected struct RouteOptions"},
        {"route.fromTrack",
         {{"options", carOptions}},
         "track: invalid type: null, expected struct Track"},
        {"route.fromTrack",
         {{"track", straightTrack(3)}, {"waypoints", json::object()}, {"options", carOptions}},
         "waypoints: invalid type: map, expected a sequence"},
        {"route.fromTrack",
         {{"track", straightTrack(3)}, {"options", {{"spacingKm", 10}, {"maxPoints", 5}}}},
         "options: missing field `handheld`"},
        {"route.fromTrack",
         {{"track", straightTrack(3)}, {"options", {{"handheld", true}}}},
         "options: missing field `spacingKm`"},
        {"route.pinWarning", json::object(),
         "options: invalid type: null, expected struct RouteOptions"},
        {"route.thinned",
         {{"track", straightTrack(3)}, {"maxPoints", 3000.5}},
         "maxPoints: invalid type: floating point `3000.5`, expected u64"},
        {"route.thinned",
         {{"track", straightTrack(3)}, {"maxPoints", -1}},
         "maxPoints: invalid value: integer `-1`, expected u64"},
        {"route.pointName",
         {{"route", "R"}, {"number", 1}, {"count", 2}, {"padded", 1}},
         "padded: invalid type: integer `1`, expected a boolean"},
        {"route.nearestIndex",
         {{"path", json::array()}, {"place", {{"lat", "12.5"}, {"lon", 0}}}, {"withinKm", 1}},
         "place: not a number: 12.5"},
        {"route.nearestIndex",
         {{"path", json::array()}, {"place", {{"lon", 0}}}, {"withinKm", 1}},
         "place: missing field `lat`"},
        {"route.fromTrack",
         {{"track",
           {{"name", "T"},
            {"points",
             {{{"coordinate", {{"lat", 0}, {"lon", 0}}}},
              {{"coordinate", {{"lat", 0}, {"lon", 0}}}},
              {{"name", "third"}}}}}},
          {"options", carOptions}},
         "track: missing field `coordinate`"},
        {"route.fromTrack",
         {{"track",
           {{"name", "T"},
            {"points", {{{"coordinate", {{"lat", 0}, {"lon", 0}}}, {"time", true}}}}}},
          {"options", carOptions}},
         "track: invalid type: boolean `true`, expected f64"},
        {"route.parts",
         {{"route",
           {{"name", "R"},
            {"points",
             {{{"coordinate", {{"lat", 0}, {"lon", 0}}},
               {"name", ""},
               {"kind", "via"},
               {"calculated", nullptr}}}}}},
          {"options", carOptions}},
         "route: invalid type: null, expected a sequence"},
        {"names.next", {{"name", "Coast"}}, "taken: invalid type: null, expected a sequence"},
        {"names.distinct",
         {{"name", "Coast"}, {"taken", {1}}},
         "taken: invalid type: integer `1`, expected a string"},
        {"names.split", {{"name", nullptr}}, "name: invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        // Goes through call, because answers are not expected here and the error text is what
        // counts.
        const auto out = call(c.command, c.arguments.dump());
        EXPECT_FALSE(out.answer) << c.command << " " << c.arguments.dump();
        EXPECT_EQ(out.error.value_or(""), c.error) << c.command << " " << c.arguments.dump();
    }
}

TEST(RouteCommands, FromTrackNamesAndSpacesTheRoute) {
    // Waypoints given as null count as none, and the unknown key `colour` is ignored. No name is
    // passed, so the route takes the track's.
    const json route = answerOf("route.fromTrack", {{"track", straightTrack(101, "Ride")},
                                                    {"options", carOptions},
                                                    {"waypoints", nullptr},
                                                    {"colour", "red"}});
    EXPECT_EQ(route["name"], "Ride");
    EXPECT_EQ(route["explicitKinds"], true);
    EXPECT_EQ(route["points"].size(), 13u);           // 111 km at 10 km: 12 divisions
    EXPECT_EQ(route["points"][0]["name"], "Ride 1");  // numbers are padded on a handheld only

    // A handheld's spacing is raised to 250 km: the line gets no shaping points.
    const json handheld =
        answerOf("route.fromTrack",
                 {{"track", straightTrack(101)},
                  {"name", ""},
                  {"options", {{"spacingKm", 10}, {"maxPoints", 50}, {"handheld", true}}}});
    // An empty name that is passed on purpose is kept; the track's name does not step in for it.
    EXPECT_EQ(handheld["name"], "");
    // Only the start and the end are left, since the whole line of 111 km is shorter than one
    // spacing.
    EXPECT_EQ(handheld["points"].size(), 2u);

    // A single point makes no route, and the answer is null where an error might be expected.
    EXPECT_TRUE(answerOf("route.fromTrack", {{"track", straightTrack(1)}, {"options", carOptions}})
                    .is_null());
}

// Coordinates as doubles print (16 and 17 digits, either sign), with names and times between
// them: the packed reading gives the tree's numbers bit for bit (call() compares the two), and the
// route's ends are the track's own.
TEST(RouteCommands, PrintedDoublesReadAsTheTreeReadsThem) {
    // Seeded with a constant, so that a failure comes back on the next run.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> wobble(-0.0004, 0.0004);
    json points = json::array();
    for (int i = 0; i < 3000; ++i) {
        // Both coordinates change sign on the way: the latitude falls from about 0.5 and passes
        // zero near point 714, and the longitude rises from -0.3 and passes it near point 273.
        json point = {{"coordinate",
                       {{"lat", 0.5 - i * 0.0007 + wobble(random)}, {"lon", -0.3 + i * 0.0011}}}};
        // The two remainders never meet within 3000 points, so a point has a name, a time or
        // neither, but not both. The reader thus meets each extra field alone between plain
        // coordinates.
        if (i % 97 == 5) point["name"] = "P" + std::to_string(i);
        if (i % 89 == 7) point["time"] = 1714557600.25 + i;
        points.push_back(point);
    }
    const json track = {{"name", "Long"}, {"points", points}};
    const json route = answerOf("route.fromTrack", {{"track", track}, {"options", carOptions}});
    // Null would be the answer for a track that makes no route, and the lines below could not read
    // its points.
    ASSERT_TRUE(route.is_object());
    // Exact equality on purpose: the ends must pass through reading and writing without losing a
    // digit.
    EXPECT_EQ(route["points"].front()["coordinate"], points.front()["coordinate"]);
    EXPECT_EQ(route["points"].back()["coordinate"], points.back()["coordinate"]);
    const json thin = answerOf("route.thinned", {{"track", track}, {"maxPoints", 100}});
    EXPECT_EQ(thin["points"].back()["coordinate"], points.back()["coordinate"]);
}

TEST(RouteCommands, PartsOnlyForAHandheld) {
    // 5000 points against a limit of 50 still stay in one piece, because the limit splits routes
    // for handhelds only.
    const json car = answerOf("route.parts", {{"route", routeOf(5000)}, {"options", carOptions}});
    ASSERT_EQ(car.size(), 1u);
    EXPECT_EQ(car[0]["points"].size(), 5000u);
    const json handheld = answerOf(
        "route.parts", {{"route", routeOf(5)},
                        {"options", {{"spacingKm", 1}, {"maxPoints", 1}, {"handheld", true}}}});
    // Neighbouring parts share a point, so that no stretch is lost: five points in parts of two
    // are 0-1, 1-2, 2-3 and 3-4.
    ASSERT_EQ(handheld.size(), 4u);  // a limit of 1 counts as 2
    EXPECT_EQ(handheld[1]["name"], "Coast (2/4)");

    EXPECT_TRUE(answerOf("route.pinWarning", {{"route", routeOf(60)}, {"options", carOptions}})
                    .get<std::string>()
                    .starts_with("Coast has 60 stops, more than the 50"));
    // Exactly at the limit there is nothing to warn about.
    EXPECT_TRUE(
        answerOf("route.pinWarning", {{"route", routeOf(50)}, {"options", carOptions}}).is_null());
}

TEST(RouteCommands, SmallHelpersAnswer) {
    // The number is padded to the width of the count: 120 has three digits, so 7 becomes 007.
    EXPECT_EQ(answerOf("route.pointName",
                       {{"route", "Ride"}, {"number", 7}, {"count", 120}, {"padded", true}}),
              "Ride 007");
    const json path = {{{"lat", 0}, {"lon", 0}}, {{"lat", 0}, {"lon", 0.01}}};
    // Both points lie within 2 km, the first about 1 km away and the second about 0.1 km, so this
    // tells the nearest from the first that fits.
    EXPECT_EQ(answerOf("route.nearestIndex",
                       {{"path", path}, {"place", {{"lat", 0}, {"lon", 0.009}}}, {"withinKm", 2}}),
              1);
    // JSON has no infinity, so it comes as text and is read as a number. Nothing is near such a
    // place, and the answer is null, not an error.
    EXPECT_TRUE(answerOf("route.nearestIndex",
                         {{"path", path}, {"place", {{"lat", "inf"}, {"lon", 0}}}, {"withinKm", 2}})
                    .is_null());
    // 0.001 degrees off the line is about 110 m and counts as on it; a whole degree, about 111 km,
    // does not.
    EXPECT_EQ(answerOf("route.placesOn",
                       {{"places", {{{"lat", 0.001}, {"lon", 0}}, {{"lat", 1}, {"lon", 0}}}},
                        {"path", path}})
                  .size(),
              1u);
    // Ten points are thinned to the three allowed, and the name stays.
    const json follow =
        answerOf("route.trackToFollow", {{"track", straightTrack(10, "Own")}, {"maxPoints", 3}});
    EXPECT_EQ(follow["name"], "Own");
    EXPECT_EQ(follow["points"].size(), 3u);
    // The waypoint lies about 110 m from the start of the track, close enough to lend it its name.
    const json ends = answerOf(
        "route.namingEnds",
        {{"track", straightTrack(3)},
         {"waypoints", {{{"coordinate", {{"lat", 0.001}, {"lon", 0}}}, {"name", "Home"}}}}});
    EXPECT_EQ(ends["points"][0]["name"], "Home");
    // Made for a car, the route loses the handheld's kinds: the middle point turns from shaping to
    // via, and nameless points are numbered after the route.
    const json made =
        answerOf("route.fromRoute", {{"route", routeOf(3, true)}, {"options", carOptions}});
    EXPECT_EQ(made["points"][2]["name"], "Coast 3");
    EXPECT_EQ(made["points"][1]["kind"], "via");
}

TEST(NameCommands, VersionsAndParts) {
    // Counts on from the highest version taken, so the gap at v2 and v3 is not filled.
    EXPECT_EQ(answerOf("names.next", {{"name", "Coast"}, {"taken", {"Coast", "Coast v4"}}}),
              "Coast v5");
    // With nothing taken, the version is dropped and the bare name is free again.
    EXPECT_EQ(answerOf("names.next", {{"name", "Coast v5"}, {"taken", json::array()}}), "Coast");
    // The 1 belongs to the name, so the counter is put behind it: 2 is taken, which leaves 3. A
    // name listed twice changes nothing.
    EXPECT_EQ(
        answerOf("names.distinct", {{"name", "Day 1"}, {"taken", {"Day 1", "Day 1 2", "Day 1"}}}),
        "Day 1 3");
    // The part goes behind the version, and names.whole takes off the part alone.
    EXPECT_EQ(answerOf("names.part", {{"name", "Coast v2"}, {"number", 2}, {"count", 2}}),
              "Coast v2 (2/2)");
    EXPECT_EQ(answerOf("names.whole", {{"name", "Coast v2 (2/2)"}}), "Coast v2");
    EXPECT_EQ(answerOf("names.split", {{"name", "Coast v2"}}),
              json({{"base", "Coast"}, {"version", 2}}));
    EXPECT_EQ(answerOf("names.isLaterVersion", {{"other", "Coast v2"}, {"name", "Coast"}}), true);
    // Command names are matched with their case, so a capital letter makes an unknown command.
    EXPECT_EQ(call("names.Split", "{}").error, "no such call: names.Split");
    EXPECT_EQ(call("route.somethingElse", "{}").error, "no such call: route.somethingElse");
}

}  // namespace
