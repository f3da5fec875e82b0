// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "../call/call_outcome.h"
#include "testkit/temp_folder.h"

namespace pathwright::bridge {
namespace {
using testing::call;
using Json = nlohmann::json;

// Drives the trip commands with JSON texts and checks their answers, from new records and day
// plans to edits and a folder of saved trips. Most tests start from this one trip and build their
// arguments around its text. Its night at b splits it into two days. It has two legs from a to b,
// the second without a time or a line, and none from b to c, so one trip shows a duplicate, a
// missing leg and an unfinished day.
const std::string trip =
    R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"Coast","leaveAt":450,)"
    R"("changed":"2025-06-01T08:30:00Z","firstDay":"2024-02-28","stops":[)"
    R"({"id":"a","name":"Cape Town","lat":0,"lon":0},)"
    R"({"id":"b","name":"Hermanus","lat":0,"lon":1,"night":true},)"
    R"({"id":"c","name":"Knysna","lat":0,"lon":2}],"legs":[)"
    R"({"from":"a","to":"b","fromAt":[0,0],"toAt":[0,1],"metres":1000,"seconds":3600,)"
    R"("line":[[0,0],[0,1]]},)"
    R"({"from":"a","to":"b","fromAt":[0,0],"toAt":[0,1],"metres":9,"line":[]}]})";

// For calls that must succeed. It uses EXPECT because ASSERT cannot return from a function that
// gives a value, and falls back to the text null so that the parse still has valid JSON after a
// failure.
Json answer(const char* command, const std::string& arguments) {
    const auto outcome = call(command, arguments);
    EXPECT_FALSE(outcome.error) << command << ": " << outcome.error.value_or("");
    return Json::parse(outcome.answer.value_or("null"));
}

TEST(TripCommands, FailuresOfTheirArguments) {
    struct Case {
        const char* command;
        std::string arguments;
        const char* error;
    };
    // Errors are compared whole. Days count from 1, so day 0 is a valid number without a day,
    // while -1 is refused as a number. In "legs: 1: no leg 5" the 1 is the place in the list sent
    // and the 5 is the leg it asked for.
    const Case cases[] = {
        {"trip.new", "{}", "name: invalid type: null, expected a string"},
        {"trip.new", R"({"name":"T","firstDay":5})",
         "firstDay: invalid type: integer `5`, expected a string"},
        {"trip.newStop", R"({"name":"S","lat":1})", "lon: invalid type: null, expected f64"},
        {"trip.days", "{}", "trip: invalid type: null, expected struct Trip"},
        {"trip.straight", "{}", "trip: invalid type: null, expected struct Trip"},
        {"trip.split", R"({"trip":)" + trip + "}", "maxSeconds: invalid type: null, expected f64"},
        {"trip.forGPS", R"({"trip":)" + trip + R"(,"day":0})", "no such day"},
        {"trip.forGPS", R"({"trip":)" + trip + R"(,"day":-1})",
         "day: invalid value: integer `-1`, expected u64"},
        {"trips.save",
         R"({"folder":"/tmp","trip":{"id":"../x","name":"T","leaveAt":1,"changed":"2025-06-01T08:30:00Z"}})",
         "id: not a trip id"},
        {"trips.delete", R"({"folder":"/tmp","id":"../../etc/passwd"})", "id: not a trip id"},
        {"trips.all", "{}", "folder: invalid type: null, expected a string"},
        {"trip.edit", R"({"trip":)" + trip + "}",
         "edited: invalid type: null, expected struct Trip"},
        {"trip.edit", R"({"trip":)" + trip + R"(,"edited":)" + trip + R"(,"legs":[0,5]})",
         "legs: 1: no leg 5 in the trip"},
        {"trip.edit", R"({"trip":)" + trip + R"(,"edited":)" + trip + R"(,"legs":[{"from":"a"}]})",
         "legs: 0: missing field `to`"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.command) + " " + k.arguments);
        const auto outcome = call(k.command, k.arguments);
        // A failed call must leave the answer unset, not just add an error to it.
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.error.value_or(""), k.error);
    }
}

TEST(TripCommands, NewRecordsTakeTheirDefaults) {
    // leaveAt counts minutes from midnight. The text "08:00" is no such number and gives the
    // default 450, which is 07:30, without an error.
    const Json made = answer("trip.new", R"({"name":"Coast","leaveAt":"08:00"})");
    EXPECT_EQ(made["leaveAt"], 450);
    EXPECT_EQ(made["stops"], Json::array());
    EXPECT_FALSE(made.contains("firstDay"));
    // An id is 32 hexadecimal digits and 4 hyphens, 36 characters.
    EXPECT_EQ(made["id"].get<std::string>().size(), 36u);
    const Json stop = answer("trip.newStop", R"({"name":"Knysna","lat":-34.03,"lon":23.05})");
    EXPECT_EQ(stop["night"], false);
    EXPECT_EQ(stop["lat"], -34.03);
}

TEST(TripCommands, DaysLegsAndSplit) {
    const Json days = answer("trip.days", R"({"trip":)" + trip + "}");
    // The night at b ends day 1, and b to c makes day 2. The dates cross 29 February because 2024
    // is a leap year.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0]["date"], "2024-02-28");
    EXPECT_EQ(days[1]["date"], "2024-02-29");
    // Leaving at 450 and driving 3600 s, which is 60 minutes, gives 510. The last visit of the day
    // has no leave time.
    EXPECT_EQ(days[0]["visits"][1]["arrive"], 510);
    EXPECT_EQ(days[0]["visits"][1]["leave"], nullptr);
    // Without a b-c leg the driving time of day 2 is unknown, so it is null rather than 0 and the
    // day is not complete.
    EXPECT_EQ(days[1]["drivingSeconds"], nullptr);
    EXPECT_EQ(days[1]["complete"], false);
    EXPECT_EQ(answer("trip.missingLegs", R"({"trip":)" + trip + "}"),
              Json::parse(R"([["b","c"]])"));
    // Both legs join a to b, and only one leg may stand for a pair of stops.
    const Json cleaned = answer("trip.dropStaleLegs", R"({"trip":)" + trip + "}");
    EXPECT_EQ(cleaned["legs"].size(), 1u);
    const Json split = answer("trip.split", R"({"trip":)" + trip + R"(,"maxSeconds":600})");
    // One hour at ten minutes a day: five night stops inside the first leg.
    EXPECT_EQ(split["stops"].size(), 8u);
    // The new stops go between a and b: 3 stops and 5 nights make 8, and the first night takes
    // place 1, straight after Cape Town.
    EXPECT_EQ(split["stops"][1]["name"], "Night 1, before Hermanus");
    const Json day = answer("trip.forGPS", R"({"trip":)" + trip + R"(,"day":1})");
    EXPECT_EQ(day["name"], "Day 1 Cape Town - Hermanus");
    EXPECT_EQ(day["points"][0]["name"], "Cape Town");

    // The missing b-c leg becomes straight, the second a-b leg goes, and nothing is off road.
    const Json straight = answer("trip.straight", R"({"trip":)" + trip + "}");
    EXPECT_EQ(straight["offRoad"], 0);
    ASSERT_EQ(straight["trip"]["legs"].size(), 2u);
    EXPECT_EQ(straight["trip"]["legs"][1]["line"], Json::parse("[[0,1],[0,2]]"));
    // A straight leg has a line but no time. It still counts as a leg, so the trip passed back
    // below has none missing.
    EXPECT_FALSE(straight["trip"]["legs"][1].contains("seconds"));
    EXPECT_EQ(answer("trip.missingLegs", R"({"trip":)" + straight["trip"].dump() + "}"),
              Json::array());
}

// Each case applies one edit and checks trip.edit three ways: its days against trip.days on the
// resulting trip, the allDays form against the full list, and the withoutLines form by putting the
// lines back together.
TEST(TripCommands, AnEditInOneCallAnswersTheKeptLegsTheMissingAndTheChangedDays) {
    const Json before = Json::parse(trip);
    Json head = before;
    // The edited trip is sent without legs; the legs it may use go in a list of their own.
    head.erase("legs");
    const Json stale = Json::array({0, 1});
    const Json roadToKnysna =
        Json::parse(R"({"from":"b","to":"c","fromAt":[0,1],"toAt":[0,2],"metres":5,"seconds":60,)"
                    R"("line":[[0,1],[0,1.5],[0,2]]})");
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        // An entry is either a number, the place of a leg in the trip before the edit, or a whole
        // new leg.
        Json legs;
        // Places in the legs list sent, not in the legs of the trip before.
        Json kept;
        Json missing;
        std::size_t dayCount;
        // Day numbers counted from 1. A day that stays the same is left out of the answer.
        std::vector<int> changedDays;
    };
    const Json bToC = Json::parse(R"([["b","c"]])");
    const Json first = Json::array({0});
    const Case cases[] = {
        {"nothing", [](Json&) {}, stale, first, bToC, 2, {}},
        {"a stop of day 2 renamed",
         [](Json& t) { t["stops"][2]["name"] = "Plett"; },
         stale,
         first,
         bToC,
         2,
         {2}},
        {"another first day moves every date",
         [](Json& t) { t["firstDay"] = "2024-03-01"; },
         stale,
         first,
         bToC,
         2,
         {1, 2}},
        {"the night cleared",
         [](Json& t) { t["stops"][1]["night"] = false; },
         stale,
         first,
         bToC,
         1,
         {1}},
        {"a leg the edit made",
         [](Json&) {},
         Json::array({0, roadToKnysna}),
         Json::array({0, 1}),
         Json::array(),
         2,
         {2}},
        {"the stops turned round",
         [](Json& t) {
             // The array is built from copies before it is assigned, so the stops can be reordered
             // from themselves. Legs have a direction, so the a-b leg does not serve b to a and
             // nothing is kept.
             t["stops"] = Json::array({t["stops"][2], t["stops"][1], t["stops"][0]});
         },
         stale,
         Json::array(),
         Json::parse(R"([["c","b"],["b","a"]])"),
         2,
         {1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Json edited = head;
        k.edit(edited);
        const Json args{{"trip", before}, {"edited", edited}, {"legs", k.legs}};
        const Json got = answer("trip.edit", args.dump());
        EXPECT_EQ(got["kept"], k.kept);
        EXPECT_EQ(got["missing"], k.missing);
        EXPECT_EQ(got["dayCount"], k.dayCount);
        std::vector<int> numbers;
        for (const Json& day : got["days"]) numbers.push_back(day["number"].get<int>());
        EXPECT_EQ(numbers, k.changedDays);
        // Each day given is the day trip.days gives for the trip as changed.
        Json changed = edited;
        changed["legs"] = Json::array();
        // Rebuilds the legs of the edited trip in the order kept. With legs [0, road] and kept [0,
        // 1], the first is leg 0 of the trip before and the second is the new road itself.
        for (const Json& at : got["kept"]) {
            const auto i = at.get<std::size_t>();
            changed["legs"].push_back(k.legs[i].is_number() ? before["legs"][k.legs[i].get<int>()]
                                                            : k.legs[i]);
        }
        const Json all = answer("trip.days", Json{{"trip", changed}}.dump());
        // Stops the test on a wrong count, because the day numbers are used as places in this list
        // next.
        ASSERT_EQ(all.size(), k.dayCount);
        for (const Json& day : got["days"])
            EXPECT_EQ(day, all[day["number"].get<std::size_t>() - 1]);
        const Json every = answer(
            "trip.edit",
            Json{{"trip", before}, {"edited", edited}, {"legs", k.legs}, {"allDays", true}}.dump());
        // With allDays the unchanged days come too, so the answer equals the whole trip.days list.
        EXPECT_EQ(every["days"], all);

        // Sent without the lines, the same legs, stretches and days, each day naming the legs
        // its line is made of.
        Json keyed = before;
        // Each line is replaced by a key made from its own text, so different lines get different
        // keys. A new leg in the legs list still carries its line and has no key.
        for (Json& leg : keyed["legs"]) {
            leg["lineKey"] = leg["line"].dump();
            leg.erase("line");
        }
        const Json without = answer(
            "trip.edit",
            Json{{"trip", keyed}, {"edited", edited}, {"legs", k.legs}, {"withoutLines", true}}
                .dump());
        EXPECT_EQ(without["kept"], got["kept"]);
        EXPECT_EQ(without["missing"], got["missing"]);
        EXPECT_EQ(without["dayCount"], got["dayCount"]);
        ASSERT_EQ(without["days"].size(), got["days"].size());
        for (std::size_t d = 0; d < got["days"].size(); ++d) {
            Json day = without["days"][d];
            Json line = Json::array();
            const Json& visits = day["visits"];
            // Stretch i runs from visit i to visit i + 1. A number is a place among the kept legs
            // and gives that leg's line; null means no leg, and the line is then straight between
            // the two stops.
            for (std::size_t i = 0; i < day["stretches"].size(); ++i) {
                const Json& at = day["stretches"][i];
                const Json piece =
                    at.is_null()
                        ? Json::array(
                              {Json::array({visits[i]["stop"]["lat"], visits[i]["stop"]["lon"]}),
                               Json::array(
                                   {visits[i + 1]["stop"]["lat"], visits[i + 1]["stop"]["lon"]})})
                        : changed["legs"][at.get<std::size_t>()]["line"];
                // Skips the first point of a piece when it repeats the end of the line so far.
                // With the night cleared, [0,0],[0,1] and [0,1],[0,2] join to [0,0],[0,1],[0,2].
                for (std::size_t p = 0; p < piece.size(); ++p)
                    if (p > 0 || line.empty() || line.back() != piece[p]) line.push_back(piece[p]);
            }
            day.erase("stretches");
            day["line"] = line;
            // Apart from stretches in place of the line, both forms of a day must be the same.
            EXPECT_EQ(day, got["days"][d]);
        }
    }
}

TEST(TripCommands, ATripWithoutLinesNamesEachLegsLine) {
    Json keyed = Json::parse(trip);
    for (Json& leg : keyed["legs"]) leg.erase("line");
    const auto outcome = call("trip.days", Json{{"trip", keyed}, {"withoutLines", true}}.dump());
    // withoutLines changes which field a leg must have: lineKey with it, line without it.
    EXPECT_EQ(outcome.error.value_or(""), "trip: missing field `lineKey`");
    EXPECT_EQ(call("trip.days", Json{{"trip", keyed}}.dump()).error.value_or(""),
              "trip: missing field `line`")
        << "a caller that sends lines reads as before";
    for (Json& leg : keyed["legs"]) leg["lineKey"] = "L";
    const Json days = answer("trip.days", Json{{"trip", keyed}, {"withoutLines", true}}.dump());
    ASSERT_EQ(days.size(), 2u);
    // Day 1 uses leg 0, and day 2 has no leg for its one stretch. A null keeps the stretch in its
    // place.
    EXPECT_EQ(days[0]["stretches"], Json::parse("[0]"));
    EXPECT_EQ(days[1]["stretches"], Json::parse("[null]"));
    EXPECT_FALSE(days[0].contains("line"));

    // Two legs alike but for their lines: the day whose leg becomes the other one changed,
    // though nothing the core sees of it did.
    Json twins = keyed;
    // Copied before the keys are set, so the two legs differ in lineKey alone.
    twins["legs"][1] = twins["legs"][0];
    twins["legs"][0]["lineKey"] = "first";
    twins["legs"][1]["lineKey"] = "second";
    Json head = twins;
    head.erase("legs");
    const Json edit = answer(
        "trip.edit",
        Json{{"trip", twins}, {"edited", head}, {"legs", Json::array({1})}, {"withoutLines", true}}
            .dump());
    // Place 0 of the list sent, which held the number 1; it is not the leg's place in the trip.
    EXPECT_EQ(edit["kept"], Json::parse("[0]"));
    ASSERT_EQ(edit["days"].size(), 1u);
    EXPECT_EQ(edit["days"][0]["number"], 1);
}

TEST(TripCommands, WordsNullOnlyTheTextWhoseArgumentIsBad) {
    struct Case {
        std::string arguments;
        const char* answer;
    };
    // 1500 minutes is 25 hours, so the clock reads 01:00 one day on. 3870 s is 64.5 minutes, shown
    // as 65. The number 30.0 is refused for not being an integer, and 30 February for not being a
    // date.
    const Case cases[] = {
        {R"({"minutes":1500})", R"({"clock":"01:00 +1","day":null,"hours":null,"stay":null})"},
        {R"({"minutes":30.0,"seconds":3870,"stay":"x","date":"2026-01-05"})",
         R"({"clock":null,"day":"Mon 5 Jan","hours":"1 h 05","stay":null})"},
        {R"({"seconds":"1","stay":150,"date":"2026-02-30"})",
         R"({"clock":null,"day":null,"hours":null,"stay":"2 h 30"})"},
        {"[]", R"({"clock":null,"day":null,"hours":null,"stay":null})"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arguments);
        // The raw text is compared, so the order of the keys and the spacing count too.
        EXPECT_EQ(call("words", k.arguments).answer.value_or(""), k.answer);
    }
}

TEST(TripCommands, TheStoreThroughTheInterface) {
    const testkit::TempFolder temp("pw-trip-commands");
    const std::string folder = (temp / "Trips").string();
    // Nothing has made the Trips folder yet, and listing it gives an empty list rather than an
    // error.
    EXPECT_EQ(answer("trips.all", R"({"folder":")" + folder + R"("})"), Json::array());
    // Success without a value is the JSON text null; a failed call would leave the answer unset
    // and not match.
    EXPECT_EQ(call("trips.save", R"({"folder":")" + folder + R"(","trip":)" + trip + "}").answer,
              "null");
    const Json listed = answer("trips.all", R"({"folder":")" + folder + R"("})");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["name"], "Coast");
    EXPECT_EQ(call("trips.delete",
                   R"({"folder":")" + folder + R"(","id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"})")
                  .answer,
              "null");
    EXPECT_EQ(answer("trips.all", R"({"folder":")" + folder + R"("})"), Json::array());
    // A file the listing leaves out is named, with why, and stays.
    EXPECT_EQ(answer("trips.leftOut", R"({"folder":")" + folder + R"("})"), Json::array());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call reads the folder.
    std::ofstream(temp / "Trips" / "broken.json") << "{";
    const Json left = answer("trips.leftOut", R"({"folder":")" + folder + R"("})");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["file"], (temp / "Trips" / "broken.json").string());
    EXPECT_FALSE(left[0]["reason"].get<std::string>().empty());
    EXPECT_EQ(answer("trips.all", R"({"folder":")" + folder + R"("})"), Json::array());
    EXPECT_TRUE(std::filesystem::exists(temp / "Trips" / "broken.json"));
}

}  // namespace
}  // namespace pathwright::bridge
