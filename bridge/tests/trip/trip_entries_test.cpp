// SPDX-License-Identifier: GPL-3.0-or-later
// The trip planner's C entries: a router callback's every answer, and legs on the mkgmap town.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "pathwright.h"
#include "testkit/town_map.h"

namespace {

namespace town = pathwright::testkit::town;
using Json = nlohmann::json;

// Calls the C entries for working out a trip's legs and checks the JSON or the error text they
// hand back. run gives an entry an error pointer, and taken turns both returned texts into a
// JsonOutcome and frees them. A fake router, reached through a context pointer, first covers its
// possible answers without a map. The same rules are then tried on a real map, where legs, days
// and repeated calls must agree with each other.
struct JsonOutcome {
    std::optional<Json> answer;
    std::optional<std::string> error;
};

// Takes ownership of both texts: they are copied into the outcome first and then freed. Either may
// be null, and rd_string_free is called on it all the same.
JsonOutcome taken(char* answer, char* error) {
    JsonOutcome out;
    if (answer) out.answer = Json::parse(answer);
    if (error) out.error = error;
    rd_string_free(answer);
    rd_string_free(error);
    return out;
}

// Runs the entry with an error out-pointer of its own, then takes both texts.
template <class Entry>
JsonOutcome run(Entry&& entry) {
    // Starts as null so that a call which sets no error reads as having none.
    char* error = nullptr;
    char* answer = entry(&error);
    return taken(answer, error);
}

Json stop(const char* id, double lat, double lon) {
    return {{"id", id}, {"name", id}, {"lat", lat}, {"lon", lon}};
}

// Stops a, b, c; the a-b leg counts already, so only b-c is asked for.
Json coastTrip() {
    return {{"id", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},
            {"name", "Coast"},
            {"leaveAt", 450},
            {"changed", "2025-06-01T08:30:00Z"},
            {"stops", {stop("a", 0, 0), stop("b", 0, 1), stop("c", 0, 2)}},
            {"legs",
             {{{"from", "a"},
               {"to", "b"},
               {"fromAt", {0, 0}},
               {"toAt", {0, 1}},
               {"metres", 1000},
               {"seconds", 3600},
               {"line", {{0, 0}, {0, 1}}}}}}};
}

// What the fake router answers, and what it was asked.
struct Fake {
    // 1 means a leg was filled in, 0 means no road, and the other values used here, 2 and -1, are
    // failures.
    int32_t status = 1;
    const char* errorText = nullptr;
    bool nullLine = false;
    double seconds = 300;
    // Runs from b to c. The middle latitude has seven decimals to show that the answer rounds to
    // five, 0.12346.
    RDPoint line[3] = {{0, 1}, {0.1234567, 1.5}, {0, 2}};
    int asked = 0;
    RDPoint from{}, to{};
};

// Counts the call and keeps the points it was given, then answers as the Fake says. The leg is
// filled in only for status 1.
int32_t fakeRouter(void* context, RDPoint from, RDPoint to, RDLeg* leg, char** error) {
    auto* fake = static_cast<Fake*>(context);
    ++fake->asked;
    fake->from = from;
    fake->to = to;
    // Set whatever the status is, so a text can come with "no road" too. It points at a string
    // literal, so the receiver may read it but not change or free it.
    if (fake->errorText) *error = const_cast<char*>(fake->errorText);
    if (fake->status != 1) return fake->status;
    leg->metres = 5000;
    leg->seconds = fake->seconds;
    leg->line = fake->nullLine ? nullptr : fake->line;
    // Stays 3 even when the line is null, so the count alone does not tell that there are points
    // to read.
    leg->count = 3;
    return 1;
}

TEST(TripCalculateWith, EachAnswerOfTheRouter) {
    struct Case {
        const char* what;
        Fake fake;
        std::optional<std::string> error;  // else the b-c leg's line, and whether it is off road
        const char* line;
        bool offRoad;
    };
    // The byte 0xFF is not valid UTF-8 and comes out as the replacement character U+FFFD, so the
    // error text stays valid. A time that is not a number fails the whole call instead of giving a
    // leg.
    const Case cases[] = {
        {"a leg", Fake{}, std::nullopt, "[[0.0,1.0],[0.12346,1.5],[0.0,2.0]]", false},
        {"a leg without a line", Fake{.nullLine = true}, std::nullopt, "[]", false},
        {"no road", Fake{.status = 0}, std::nullopt, "[[0.0,1.0],[0.0,2.0]]", true},
        {"no road, with a text it need not read", Fake{.status = 0, .errorText = "ignored"},
         std::nullopt, "[[0.0,1.0],[0.0,2.0]]", true},
        {"a failure without a text", Fake{.status = 2}, "the router failed", nullptr, false},
        {"a failure with a text of bad UTF-8", Fake{.status = -1, .errorText = "no tiles \xff"},
         "no tiles \xEF\xBF\xBD", nullptr, false},
        {"a leg whose time is not a number", Fake{.seconds = NAN},
         "the router gave a leg whose length, time or line is not a number", nullptr, false},
    };
    const std::string arguments = Json{{"trip", coastTrip()}, {"map", "Alps"}}.dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, because the router writes its count and points into it.
        Fake fake = c.fake;
        const JsonOutcome got = run([&](char** e) {
            return pw_trip_calculate_with(&fakeRouter, &fake, arguments.c_str(), e);
        });
        // One question only: a-b has its leg already. The longitudes 1 and 2 show that the
        // question was b to c, in that direction.
        EXPECT_EQ(fake.asked, 1);
        EXPECT_EQ(fake.from.lon, 1);
        EXPECT_EQ(fake.to.lon, 2);
        EXPECT_EQ(got.error, c.error);
        if (c.error) {
            EXPECT_FALSE(got.answer);
            continue;
        }
        ASSERT_TRUE(got.answer);
        const Json legs = (*got.answer)["trip"]["legs"];
        ASSERT_EQ(legs.size(), 2u);
        EXPECT_EQ(legs[0]["seconds"], 3600);  // the counting a-b leg is kept
        EXPECT_EQ(legs[1]["line"], Json::parse(c.line));
        EXPECT_EQ(legs[1].contains("seconds"), !c.offRoad);
        // A road leg carries the map name from the arguments. The straight leg put in for "no
        // road" carries neither a map nor a time.
        EXPECT_EQ(legs[1].value("map", "(none)"), c.offRoad ? "(none)" : "Alps");
        EXPECT_EQ((*got.answer)["offRoad"],
                  c.offRoad ? Json::parse(R"([["b","c"]])") : Json::array());
    }
}

TEST(TripCalculateWith, NullsAndArguments) {
    // No router: every missing leg is straight and none is off road.
    const std::string arguments = Json{{"trip", coastTrip()}}.dump();
    // The error pointer itself may be null, so there is no error text for taken to read.
    JsonOutcome got =
        taken(pw_trip_calculate_with(nullptr, nullptr, arguments.c_str(), nullptr), nullptr);
    ASSERT_TRUE(got.answer);
    EXPECT_EQ((*got.answer)["offRoad"], Json::array());
    EXPECT_FALSE((*got.answer)["trip"]["legs"][1].contains("seconds"));

    // Without "map" the road leg has no map name.
    Fake fake;
    got = taken(pw_trip_calculate_with(&fakeRouter, &fake, arguments.c_str(), nullptr), nullptr);
    ASSERT_TRUE(got.answer);
    EXPECT_FALSE((*got.answer)["trip"]["legs"][1].contains("map"));

    struct Case {
        const char* arguments;
        // Null where the text goes on with the parser's own words; only its beginning is checked
        // then.
        const char* error;
    };
    const Case cases[] = {
        {nullptr, "trip: invalid type: null, expected struct Trip"},
        {"[1]", "trip: invalid type: null, expected struct Trip"},
        {R"({"trip":5})", "trip: invalid type: integer `5`, expected struct Trip"},
        {"{", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments ? c.arguments : "NULL");
        // Both entries must refuse bad arguments in the same words, whether legs come from a
        // router or from a map.
        for (bool withRouter : {true, false}) {
            Fake unused;
            got = run([&](char** e) {
                return withRouter ? pw_trip_calculate_with(&fakeRouter, &unused, c.arguments, e)
                                  : pw_trip_calculate(nullptr, c.arguments, e);
            });
            EXPECT_FALSE(got.answer);
            ASSERT_TRUE(got.error);
            if (c.error)
                EXPECT_EQ(*got.error, c.error);
            else
                EXPECT_TRUE(got.error->starts_with("the arguments are not JSON: "));
            // The arguments are refused before the router is asked.
            EXPECT_EQ(unused.asked, 0);
        }
    }
}

// Town streets, then the island (no way there), then a point far from any road.
Json townTrip(const char* route) {
    const auto [islandLat, islandLon] = town::islandAt(15, 15);
    Json trip = coastTrip();
    trip["stops"] = {stop("a", town::latOf(20), town::lonOf(3)),
                     stop("b", town::latOf(20), town::lonOf(30)), stop("c", islandLat, islandLon),
                     stop("d", town::latOf(-1000), town::lonOf(3))};
    // The legs are emptied so that all three pairs of stops have to be worked out.
    trip["legs"] = Json::array();
    if (route) trip["route"] = route;
    return trip;
}

TEST(TripCalculate, LegsOnTheTown) {
    // The town has to be built by mkgmap, so without it the test is skipped, not failed.
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    char* error = nullptr;
    RDMap* map = rd_map_open((*built / "gmapsupp.img").c_str(), &error);
    ASSERT_NE(map, nullptr) << error;

    const std::string named = Json{{"trip", townTrip(nullptr)}, {"map", "Town"}}.dump();
    JsonOutcome got = run([&](char** e) { return pw_trip_calculate(map, named.c_str(), e); });
    ASSERT_TRUE(got.answer) << got.error.value_or("");
    const Json legs = (*got.answer)["trip"]["legs"];
    ASSERT_EQ(legs.size(), 3u);
    // The stops share latOf(20) and lie 27 steps of lonOf apart, from 3 to 30, which makes 100 m a
    // step.
    EXPECT_NEAR(legs[0]["metres"].get<double>(), 2700, 10);
    EXPECT_GT(legs[0]["seconds"].get<double>(), 0);
    EXPECT_GE(legs[0]["line"].size(), 2u);
    EXPECT_EQ(legs[0]["map"], "Town");
    // The island and the far point give legs all the same, but straight ones without a time, and
    // both pairs are listed as off road.
    EXPECT_FALSE(legs[1].contains("seconds"));
    EXPECT_FALSE(legs[2].contains("seconds"));
    EXPECT_EQ((*got.answer)["offRoad"], Json::parse(R"([["b","c"],["c","d"]])"));
    EXPECT_FALSE(got.answer->contains("days"));

    // With its days: the same trip, and the days trip.days gives it, each with its stretches'
    // legs in place of its line.
    const std::string withDays =
        Json{{"trip", townTrip(nullptr)}, {"map", "Town"}, {"withDays", true}}.dump();
    JsonOutcome dayed = run([&](char** e) { return pw_trip_calculate(map, withDays.c_str(), e); });
    ASSERT_TRUE(dayed.answer) << dayed.error.value_or("");
    EXPECT_EQ((*dayed.answer)["offRoad"], (*got.answer)["offRoad"]);
    Json sameTrip = (*dayed.answer)["trip"], firstTrip = (*got.answer)["trip"];
    // The changed stamp is left out, so the two runs may differ there and nowhere else.
    for (Json* t : {&sameTrip, &firstTrip}) t->erase("changed");
    EXPECT_EQ(sameTrip, firstTrip);
    const std::string daysAsked = Json{{"trip", (*dayed.answer)["trip"]}}.dump();
    JsonOutcome days = run([&](char** e) { return pw_call("trip.days", daysAsked.c_str(), e); });
    ASSERT_TRUE(days.answer) << days.error.value_or("");
    const Json& given = (*dayed.answer)["days"];
    ASSERT_EQ(given.size(), days.answer->size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        Json lineless = (*days.answer)[i];
        lineless.erase("line");
        Json stretches = given[i]["stretches"];
        Json rest = given[i];
        rest.erase("stretches");
        EXPECT_EQ(rest, lineless);
        // The straight legs count here too: a stretch is null only when it has no leg at all.
        // Without a night the trip is one day of three stretches.
        EXPECT_EQ(stretches, Json::parse("[0,1,2]")) << "every stretch has its leg";
    }

    // Each visit by its stop's place in the answer's stops: the same days. With a night the stop
    // that ends one day begins the next.
    Json nightly = townTrip(nullptr);
    nightly["stops"][1]["night"] = true;
    // Asks for the same trip with its days, differing only in how a visit names its stop.
    const auto daysOf = [&](bool byIndex) {
        const std::string asked = Json{
            {"trip", nightly},
            {"map", "Town"},
            {"withDays", true},
            {"stopsByIndex", byIndex}}.dump();
        JsonOutcome out = run([&](char** e) { return pw_trip_calculate(map, asked.c_str(), e); });
        EXPECT_TRUE(out.answer) << out.error.value_or("");
        return out.answer.value_or(Json::object());
    };
    const Json full = daysOf(false);
    const Json indexed = daysOf(true);
    ASSERT_EQ(full["days"].size(), 2u);
    ASSERT_EQ(indexed["days"].size(), 2u);
    for (std::size_t d = 0; d < 2; ++d) {
        Json rest = indexed["days"][d];
        Json fullRest = full["days"][d];
        const Json visits = rest["visits"];
        const Json fullVisits = fullRest["visits"];
        ASSERT_EQ(visits.size(), fullVisits.size());
        for (std::size_t i = 0; i < visits.size(); ++i) {
            // By index a visit is a list of three: the stop's place, the arrival and the
            // departure, in that order.
            ASSERT_EQ(visits[i].size(), 3u);
            EXPECT_EQ(indexed["trip"]["stops"][visits[i][0].get<std::size_t>()],
                      fullVisits[i]["stop"]);
            EXPECT_EQ(visits[i][1], fullVisits[i]["arrive"]);
            EXPECT_EQ(visits[i][2], fullVisits[i]["leave"]);
        }
        // The stop at place 1 has the night, so it closes the first day and is visited again as
        // the start of the second.
        EXPECT_EQ(visits[0][0], d == 0 ? 0 : 1) << "the night's stop begins the second day";
        rest.erase("visits");
        fullRest.erase("visits");
        EXPECT_EQ(rest, fullRest);
    }

    // Asked again, the worked trip routes nothing and stays as it is.
    const std::string again = Json{{"trip", (*got.answer)["trip"]}, {"map", "Town"}}.dump();
    JsonOutcome twice = run([&](char** e) { return pw_trip_calculate(map, again.c_str(), e); });
    ASSERT_TRUE(twice.answer);
    // The whole trip is compared, the changed stamp included. The straight legs count as worked
    // out, so they are not tried again and none is listed as off road.
    EXPECT_EQ((*twice.answer)["trip"], (*got.answer)["trip"]);
    EXPECT_EQ((*twice.answer)["offRoad"], Json::array());

    // Shorter, without "map": the road leg is the shortest way, named "".
    const std::string shorter = Json{{"trip", townTrip("shorter")}}.dump();
    got = run([&](char** e) { return pw_trip_calculate(map, shorter.c_str(), e); });
    ASSERT_TRUE(got.answer) << got.error.value_or("");
    // Here a leg without a given map name gets an empty one, unlike the router entry above, which
    // leaves the field out.
    EXPECT_EQ((*got.answer)["trip"]["legs"][0]["map"], "");
    EXPECT_EQ((*got.answer)["trip"]["legs"][0]["route"], "shorter");
    // The shortest way cannot be longer than the one found without a route choice, though it may
    // be the same.
    EXPECT_LE((*got.answer)["trip"]["legs"][0]["metres"].get<double>(),
              legs[0]["metres"].get<double>());

    // A null map: every leg straight, none off road.
    got = run([&](char** e) { return pw_trip_calculate(nullptr, named.c_str(), e); });
    ASSERT_TRUE(got.answer);
    // Off road means a road was looked for and not found. With no map nothing was looked for, so
    // the list is empty.
    EXPECT_EQ((*got.answer)["offRoad"], Json::array());
    for (const Json& leg : (*got.answer)["trip"]["legs"]) EXPECT_FALSE(leg.contains("seconds"));

    // A closed map is refused rather than followed.
    rd_map_close(map);
    // The pointer still has its old value and is not null, so this is a different case from the
    // null map above, which is accepted.
    got = run([&](char** e) { return pw_trip_calculate(map, named.c_str(), e); });
    EXPECT_FALSE(got.answer);
    EXPECT_EQ(got.error, "the map is not open");
}

}  // namespace
