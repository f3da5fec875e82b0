// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_json.h"

#include <gtest/gtest.h>

#include <variant>

#include "model/json_text.h"
#include "trip/trip_store.h"

namespace pathwright::core::trip {
namespace {

// For texts known to be valid: std::get throws if the parser returned its other alternative, which
// fails the test.
Json parse(std::string_view text) { return std::get<Json>(model::parseJson(text)); }

// Must end with its closing brace, since a test below cuts off the last character to append more
// keys.
constexpr std::string_view minimalTrip =
    R"({"id":"A","name":"T","leaveAt":450,"changed":"2025-06-01T08:30:00Z"})";

// Only the keys a trip and a stop need are given. The unknown key is accepted when reading but is
// not written back.
TEST(TripJson, MissingKeysTakeTheirDefaultsAndAreWrittenBack) {
    const auto trip = readTripText(
        R"({"id":"A","name":"T","leaveAt":450,"changed":"2025-06-01T08:30:00Z",
            "stops":[{"id":"S","name":"Cape Town","lat":-33.9,"lon":18.4}],"extra":[1,2]})");
    ASSERT_TRUE(trip) << trip.reason();
    EXPECT_TRUE(trip->legs.empty());
    EXPECT_EQ(trip->route, RouteChoice::faster);
    ASSERT_EQ(trip->stops.size(), 1u);
    EXPECT_FALSE(trip->stops[0].through);
    EXPECT_EQ(trip->stops[0].stayMinutes, 0);
    EXPECT_FALSE(trip->stops[0].night);
    // The text is compared whole, so it also fixes the key order, which is alphabetical, and that
    // the defaults of legs, night, stayMinutes and through are written, while route and the absent
    // optional values are left out.
    EXPECT_EQ(tripText(*trip),
              R"({"changed":"2025-06-01T08:30:00Z","id":"A","leaveAt":450,"legs":[],"name":"T",)"
              R"("stops":[{"id":"S","lat":-33.9,"lon":18.4,"name":"Cape Town","night":false,)"
              R"("stayMinutes":0,"through":false}]})");
}

// The reasons are compared word for word, so changing any wording in the reader must be matched
// here.
TEST(TripJson, RefusesWhatTheRecordCannotHold) {
    struct Case {
        const char* what;
        std::string text;
        std::string reason;
    };
    // Ends with a comma, so each case only appends its own keys and the closing brace; leaveAt is
    // left to the cases. The case with a bad time cuts this text just before its changed key and
    // puts in another.
    const std::string head = R"({"id":"A","name":"T","changed":"2025-06-01T08:30:00Z",)";
    // Whether a number is an integer is decided by how it is spelt, not by its value: 30.0 and 3e1
    // are both refused and both reported as 30.0. A null route is refused too, although a missing
    // one takes the default.
    const Case cases[] = {
        {"decimal point in an integer", head + R"("leaveAt":30.0})",
         "invalid type: floating point `30.0`, expected i64"},
        {"exponent in an integer", head + R"("leaveAt":3e1})",
         "invalid type: floating point `30.0`, expected i64"},
        {"stay as a decimal",
         head + R"("leaveAt":1,"stops":[{"id":"S","name":"x","lat":1,"lon":2,"stayMinutes":1.5}]})",
         "invalid type: floating point `1.5`, expected i64"},
        {"missing changed", R"({"id":"A","name":"T","leaveAt":450})", "missing field `changed`"},
        {"changed not RFC 3339",
         head.substr(0, head.find("\"changed\"")) + R"("changed":"2025-06-01 08:30","leaveAt":1})",
         "invalid value: string \"2025-06-01 08:30\", expected an RFC 3339 date and time"},
        {"route null", head + R"("leaveAt":1,"route":null})",
         "invalid type: null, expected a string"},
        {"route unknown", head + R"("leaveAt":1,"route":"scenic"})",
         "unknown variant `scenic`, expected `faster` or `shorter`"},
        {"leg without line",
         head +
             R"("leaveAt":1,"legs":[{"from":"a","to":"b","fromAt":[1,2],"toAt":[3,4],"metres":5}]})",
         "missing field `line`"},
        {"not UTF-8", "{\"id\":\"\xff\"}", "the file is not UTF-8 text"},
        {"not JSON", "", "EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto trip = readTripText(c.text);
        ASSERT_FALSE(trip);
        EXPECT_EQ(trip.reason(), c.reason);
    }
}

// The second name replaces the first without an error, so a repeated key does not make a trip
// unreadable.
TEST(TripJson, AKeyGivenTwiceKeepsItsLastValue) {
    const auto trip = readTripText(
        R"({"id":"A","name":"First","name":"Last","leaveAt":450,"changed":"2025-06-01T08:30:00Z"})");
    ASSERT_TRUE(trip) << trip.reason();
    EXPECT_EQ(trip->name, "Last");
}

// The instant keeps its fraction in memory, but writing cuts it: 10:30:00.750 at +02:00 is held
// with 750000000 nanoseconds and written as 08:30:00Z. The last case shows the offset moving the
// date into the next year, since 23:30 at -01:00 is 00:30 UTC.
TEST(TripJson, ChangedIsReadInAnyOffsetAndWrittenInWholeUtcSeconds) {
    struct Case {
        const char* changed;
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        const char* written;
    };
    const Case cases[] = {
        {"2025-06-01T10:30:00.750+02:00", 1748766600, 750000000, "2025-06-01T08:30:00Z"},
        {"2025-06-01T08:30:00Z", 1748766600, 0, "2025-06-01T08:30:00Z"},
        {"2024-12-31T23:30:00-01:00", 1735691400, 0, "2025-01-01T00:30:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        // Goes through the parsed tree and readTrip, not readTripText, so the tree reader is
        // covered as well.
        const auto trip = readTrip(parse(
            std::string(R"({"id":"A","name":"T","leaveAt":1,"changed":")") + c.changed + "\"}"));
        ASSERT_TRUE(trip) << trip.reason();
        EXPECT_EQ(trip->changed, (model::Instant{c.seconds, c.nanoseconds}));
        EXPECT_EQ(toJson(*trip)["changed"], c.written);
    }
}

// The trip says faster, which is the default and is not written; its leg says shorter, which must
// survive or the leg would later be matched against the wrong choice.
TEST(TripJson, FasterIsLeftOutAndShorterKept) {
    auto trip =
        readTripText(std::string(minimalTrip.substr(0, minimalTrip.size() - 1)) +
                     R"(,"route":"faster","legs":[{"from":"a","to":"b","fromAt":[1,2],)"
                     R"("toAt":[3,4],"metres":5,"line":[[1,2,300],[3,4]],"route":"shorter",)"
                     R"("seconds":60,"map":"Alps"}]})");
    ASSERT_TRUE(trip) << trip.reason();
    const Json written = toJson(*trip);
    EXPECT_FALSE(written.contains("route"));
    EXPECT_EQ(written["legs"][0]["route"], "shorter");
    // An entry of three numbers is kept as it was read; the line is printed as the tree would be.
    EXPECT_EQ(model::printJson(written["legs"][0]),
              R"({"from":"a","fromAt":[1.0,2.0],"line":[[1.0,2.0,300.0],[3.0,4.0]],"map":"Alps",)"
              R"("metres":5.0,"route":"shorter","seconds":60.0,"to":"b","toAt":[3.0,4.0]})");
}

// In the 8-4-4-4-12 layout, index 14 is the version digit and index 19 the variant digit, which
// may be 8, 9, A or B. Ids are random, so many are drawn to make a wrong digit or a lower-case
// letter likely to show.
TEST(TripRecords, NewIdsAreVersion4UpperCase) {
    for (int i = 0; i < 50; ++i) {
        const std::string id = newId();
        // Stops the test before the fixed positions below are read from a string that is not an
        // id.
        ASSERT_TRUE(isId(id)) << id;
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
    }
    EXPECT_NE(newId(), newId());
}

// The halves 0.000025 and -0.000025 become 0.00003 and -0.00003, away from zero on both sides.
TEST(TripRecords, LegLinesAreRoundedHalfAwayFromZero) {
    TripStop a;
    a.lat = 47.123456;
    const model::Coordinate line[] = {{47.123456, 0.000025}, {-0.000025, 8.5}};
    const TripLeg leg = TripLeg::make(a, a, std::nullopt, line, std::nullopt, 0);
    EXPECT_EQ(leg.line[0][0], 47.12346);
    EXPECT_EQ(leg.line[0][1], 0.00003);
    EXPECT_EQ(leg.line[1][0], -0.00003);
    // The end positions are not rounded, unlike the line: they are compared exactly with the stops
    // when deciding whether a leg counts, so rounding them would make a fresh leg count as
    // missing.
    EXPECT_EQ(leg.fromAt, (std::vector<double>{47.123456, 0}));
}

TEST(TripRecords, NewTripAndStopTakeTheirDefaults) {
    const Trip trip = Trip::make("Coast");
    EXPECT_TRUE(isId(trip.id));
    EXPECT_EQ(trip.leaveAt, 450);
    EXPECT_FALSE(trip.firstDay);
    // Whole seconds from the start, which is also all that is written out, so the time of a new
    // trip is unchanged after saving and reading.
    EXPECT_EQ(trip.changed.nanoseconds, 0u);
    const TripStop stop = TripStop::make("Knysna", -34.03, 23.05);
    EXPECT_TRUE(isId(stop.id));
    EXPECT_EQ(stop.lat, -34.03);
    EXPECT_FALSE(stop.leaveAt);
}

}  // namespace
}  // namespace pathwright::core::trip
