// SPDX-License-Identifier: GPL-3.0-or-later
// Packed reading must give what reading the whole text into a tree gives: the same records, the
// same failure, the same syntax error, whatever the array at a packed place holds.
#include "model/json_packed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "model/model_json.h"
#include "trip/trip_json.h"

namespace pathwright::core::model {
namespace {

constexpr PackedPlace places[] = {
    {{"trip", "legs", "*", "line"}, 4, PackedKind::pairs},
    {{"track", "points"}, 2, PackedKind::trackPoints},
};

// What the text reads as: the syntax error, or the records' printed form or failure.
std::string outcome(const std::variant<Json, JsonSyntaxError>& parsed) {
    if (const auto* error = std::get_if<JsonSyntaxError>(&parsed))
        return "syntax: " + error->text();
    const Json& value = std::get<Json>(parsed);
    std::string out;
    if (value.is_object() && value.contains("track")) {
        const auto read = readTrack(value.at("track"));
        out += read ? "track " + printJson(toJson(*read)) : "track failed: " + read.reason();
    }
    if (value.is_object() && value.contains("trip")) {
        const auto read = trip::readTrip(value.at("trip"));
        out += read ? "trip " + printJson(trip::toJson(*read)) : "trip failed: " + read.reason();
    }
    return out;
}

std::string withLine(const std::string& line) {
    return R"({"trip":{"id":"T","name":"N","leaveAt":480,"changed":"2025-06-01T08:30:00Z",)"
           R"("stops":[],"legs":[{"from":"a","to":"b","fromAt":[1,2],"toAt":[3,4],"metres":5,)"
           R"("line":)" +
           line + "}]}}";
}

std::string withPoints(const std::string& points) {
    return R"({"track":{"name":"T","points":)" + points + "}}";
}

TEST(PackedArguments, ReadAsTheTreeReadsThem) {
    const std::string cases[] = {
        // Lines: the packed shape, and each way of leaving it.
        withLine("[[1,2],[3.5,-4e2],[18446744073709551615,-9223372036854775808]]"),
        withLine("[ [ 1 , 2 ] ,\n[3,4] ]"),
        withLine("[]"),
        withLine("[[1,2,3]]"),
        withLine("[[1]]"),
        withLine("[[1,\"nan\"]]"),
        withLine("[[1,2],]"),
        withLine("[[1,2]"),
        withLine("[[1,1e400]]"),
        withLine("[[1,1e-400]]"),
        withLine("[[01,2]]"),
        withLine("[[1,2],{}]"),
        withLine("{}"),
        withLine("[[1,2]] , \"line\":[[5,6]]"),
        R"({"trip":{"legs":{"*":{"line":[[1,2]]}}}})",
        // Tracks.
        withPoints(R"([{"coordinate":{"lat":1,"lon":2}},{"coordinate":{"lon":4,"lat":3.25},)"
                   R"("time":1714557600.5,"name":"P\u00e9 \"1\""}])"),
        withPoints(R"([{"time":-5,"coordinate":{"lat":-1e2,"lon":2}}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2},"time":1e300}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2},"time":null}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2},"name":null}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2},"name":5}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2},"extra":true}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2,"lat":3}}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2},"coordinate":{"lat":3,"lon":4}}])"),
        withPoints(R"([{"coordinate":{"lat":1}}])"),
        withPoints(R"([{"coordinate":[1,2]}])"),
        withPoints(R"([{"name":"no place"}])"),
        withPoints(R"([{"coordinate":{"lat":"nan","lon":2}}])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2}},])"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2}})"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2}}] trailing)"),
        withPoints(R"([{"coordinate":{"lat":1,"lon":2},"name":"a\q"}])"),
        withPoints("[]"),
        withPoints("[[1,2]]"),
        R"({"track":{"name":"T","points":[{"coordinate":{"lat":1,"lon":2}}]},"track":5})",
        R"({"track":{"points":[{"coordinate":{"lat":1,"lon":2}}]}})",
    };
    // The fixtures are records that read, so the packed forms are compared where they count.
    EXPECT_TRUE(outcome(parseJson(cases[0])).starts_with("trip {")) << outcome(parseJson(cases[0]));
    EXPECT_TRUE(outcome(parseJson(cases[15])).starts_with("track {"))
        << outcome(parseJson(cases[15]));
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(outcome(parseJsonPacked(text, places)), outcome(parseJson(text)));
    }
}

// Numbers of a packed array are read by a quick path where it is exact: each form at its edges,
// and many printed the ways callers print them, must give the tree's doubles bit for bit.
TEST(PackedArguments, ReadNumbersAsTheTreeReadsThem) {
    std::vector<std::string> numbers = {
        "0", "-0", "-0.0", "0.1", "01", "1.", "-", ".5", "1.5.5", "1.5e3", "2E-3", "-12.5",
        "9007199254740992", "9007199254740993", "-9007199254740992.5", "123456789012345678",
        "1234567890123456789", "0.0000000000000000000001", "0.00000000000000000000001",
        "47.12345678901234567", "3.141592653589793", "1e", "--1", "+1", "1x",
        // The edges of the word-at-a-time reading.
        "1234567.5", "12345678.5", "1.123456789012345", "1.1234567890123456",
        "1234.567890123456789", "1234.5678901234567891", "00.5", "-0.5", "1.5E3", "1.5e-3", "1.e5",
        "1.5x", "1.5.5"};
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> degrees(-180, 180);
    char text[64];
    for (int i = 0; i < 3000; ++i) {
        const double value = degrees(random);
        const char* format = i % 3 == 0 ? "%.17g" : i % 3 == 1 ? "%.7f" : "%.15g";
        std::snprintf(text, sizeof text, format, value);
        numbers.emplace_back(text);
    }
    for (const std::string& number : numbers) {
        SCOPED_TRACE(number);
        const std::string line = withLine("[[" + number + ",1],[2," + number + "]]");
        const std::string points =
            withPoints(R"([{"coordinate":{"lat":)" + number + R"(,"lon":)" + number + "}}]");
        // Followed by enough text that the quick reading may take it.
        const std::string padded = withLine("[[" + number + ",1],[1,1],[1,1],[1,1],[1,1],[1,1]]");
        const std::string point = R"({"coordinate":{"lat":1.5,"lon":-2.25}})";
        const std::string paddedPoints =
            withPoints("[" + point + R"(,{"coordinate":{"lat":)" + number + R"(,"lon":)" + number +
                       "}}," + point + "," + point + "]");
        EXPECT_EQ(outcome(parseJsonPacked(line, places)), outcome(parseJson(line)));
        EXPECT_EQ(outcome(parseJsonPacked(points, places)), outcome(parseJson(points)));
        EXPECT_EQ(outcome(parseJsonPacked(padded, places)), outcome(parseJson(padded)));
        EXPECT_EQ(outcome(parseJsonPacked(paddedPoints, places)), outcome(parseJson(paddedPoints)));
    }
}

// Long decimals (16 to 19 digits, as doubles print) take a quick quotient that must round as the
// general conversion does, most of all beside the midpoints between two doubles.
TEST(PackedArguments, ReadLongDecimalsAsTheTreeReadsThem) {
    std::mt19937_64 random(37);
    std::uniform_real_distribution<double> degrees(-180, 180);
    std::uniform_int_distribution<int> digits(16, 19);
    std::string line = "[";
    char text[64];
    for (int i = 0; i < 40'000; ++i) {
        const double value = degrees(random);
        if (i % 2 == 0) {
            std::snprintf(text, sizeof text, "%.*g", digits(random), value);
        } else {
            // Halfway to the next double, cut to 19 digits: on either side of the midpoint.
            const double next = std::nextafter(value, 1000.0);
            std::snprintf(text, sizeof text, "%.19Lg",
                          (static_cast<long double>(value) + static_cast<long double>(next)) / 2);
        }
        if (i > 0) line += ',';
        line += std::string("[") + text + ",1]";
    }
    line += "]";
    const std::string arguments = withLine(line);
    const auto packed = parseJsonPacked(arguments, places);
    const auto tree = parseJson(arguments);
    ASSERT_TRUE(std::get<Json>(packed)["trip"]["legs"][0]["line"].is_binary());
    EXPECT_EQ(outcome(packed), outcome(tree));
}

// Reading a text not yet checked must give what checking the whole text first and then reading
// it gives, wherever the bytes that are not UTF-8 stand and whatever else is wrong.
TEST(PackedArguments, TextsNotUtf8AreRefusedWhateverElseIsWrong) {
    const std::string point = R"({"coordinate":{"lat":1.5,"lon":-2.25}})";
    const std::string points = point + "," + point + "," + point;
    // Points, then one with a name whose text is `name`, bytes as they stand.
    const auto named = [&](const std::string& name) {
        return withPoints("[" + points + R"(,{"coordinate":{"lat":1,"lon":2},"name":")" + name +
                          "\"}]");
    };
    const std::string cases[] = {
        named("caf\xc3\xa9"),
        named("caf\xc3"),
        named("\xc3\\u00e9"),
        named("a\\\"\xff"),
        named("\xed\xa0\x80"),
        named("\xc0\xaf"),
        named("\xf0\x9f\x98\x80"),
        named("\xf4\x90\x80\x80"),
        withPoints("[" + points + R"(,{"coordinate":{"lat":1,"lon":2},"n)" + "\xff" +
                   R"(me":"a"}])"),
        withPoints("[" + points + "]") + "\xff",
        withPoints("[" + points + "]") + " \"\xff\"",
        withPoints("[" + points + ",]") + "\xff",
        withPoints("[" + points + ",]") + "\"\xc3\xa9\"",
        withPoints("[" + points + ",{\"coordinate\":\xff}]"),
        "{\"a\":\"\xc3\x28\"}",
        "{\"\xc3\x28\":1}",
        "{\"a\":1\xc3",
        "\xed\xa0\x80",
        "[\"x\xff",
        "{\"a\":[1,2,}, \"b\":\"\xe2\x82\"}",
        "{\"a\":\"\\u00e9\xe2\x82\xac\"}",
        R"({"options":{"spacingKm":30},"track":{"name":"R)"
        "\xc3\xa9"
        R"(","points":[)" +
            points + "]}}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const auto unchecked = parseUncheckedJson(text, places);
        if (base::utf8::firstFault(text)) {
            EXPECT_TRUE(std::holds_alternative<NotUtf8>(unchecked));
            continue;
        }
        ASSERT_FALSE(std::holds_alternative<NotUtf8>(unchecked));
        const auto checked = parseJsonPacked(text, places);
        if (const auto* error = std::get_if<JsonSyntaxError>(&unchecked)) {
            EXPECT_EQ("syntax: " + error->text(), outcome(checked));
        } else {
            const Json& value = std::get<Json>(unchecked);
            EXPECT_EQ(outcome(value), outcome(checked));
            if (!value.contains("track")) {
                EXPECT_EQ(printJson(value), printJson(std::get<Json>(checked)));
            }
        }
    }
}

// Long arrays of points are read in two halves at once: whatever stands at the middle or in either
// half, the outcome must be the one reading them in turn gives.
TEST(PackedArguments, LongTracksReadAsTheTreeReadsThem) {
    // Enough points that the array is split, each in the usual layout unless changed.
    constexpr int count = 16'500;
    std::vector<std::string> usual;
    char printed[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(printed, sizeof printed, R"({"coordinate":{"lat":%.14f,"lon":%.13f}})",
                      40 + i * 1e-5, -100 - i * 3e-5);
        usual.emplace_back(printed);
    }
    // The points with those at the given places changed, and `separator` around the middle.
    const auto track = [&](const std::map<int, std::string>& changed,
                           const std::string& separator = ",") {
        std::string points = "[";
        for (int i = 0; i < count; ++i) {
            if (i > 0) points += i > count / 2 - 50 && i < count / 2 + 50 ? separator : ",";
            const auto found = changed.find(i);
            points += found == changed.end() ? usual[i] : found->second;
        }
        return points + "]";
    };
    std::string waypoints = "[";
    for (int i = 0; i < count; ++i) waypoints += (i > 0 ? "," : "") + usual[i];
    waypoints += "]";
    const std::string cases[] = {
        withPoints(track({})),
        withPoints(track({{12'000, R"({"coordinate":{"lat":1,"lon":2},"name":"P\u00e9",)"
                                   R"("time":1714557600.5})"}})),
        withPoints(track({{12'000, R"({"coordinate":{"lat":"x","lon":2}})"}})),
        withPoints(track({{2'000, R"({"coordinate":{"lat":1,"lon":2},"extra":true})"}})),
        withPoints(track({{count / 2, R"({"lon":2,"coordinate":{"lat":1,"lon":2}})"},
                          {count / 2 + 1, R"({"time":5,"coordinate":{"lon":2,"lat":1}})"}})),
        withPoints(track({{count - 1, R"({"coordinate":{"lat":1,"lon":2})"}})),
        withPoints(track(
            {{count / 2 + 1, "{\"coordinate\":{\"lat\":1,\"lon\":2},\"name\":\"caf\xc3\"}"}})),
        withPoints(track({}, ", ")),
        // The middle of the text falls in another array of the same layout.
        R"({"track":{"name":"T","points":[)" + usual[0] + "," + usual[1] + "]}," +
            R"("waypoints":)" + waypoints + "}",
    };
    ASSERT_GT(track({}).size(), std::size_t{1} << 20);
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80) + " ... " + text.substr(text.size() - 80));
        // The arguments' own reading, against checking the whole text and reading it as a tree.
        const auto unchecked = parseUncheckedJson(text, places);
        if (base::utf8::firstFault(text)) {
            EXPECT_TRUE(std::holds_alternative<NotUtf8>(unchecked));
            continue;
        }
        const auto tree = parseJson(text);
        if (const auto* error = std::get_if<JsonSyntaxError>(&unchecked)) {
            EXPECT_EQ("syntax: " + error->text(), outcome(tree));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Json>(unchecked));
        const Json& value = std::get<Json>(unchecked);
        // Compared point by point: printing tracks this long would take most of the test's time.
        const auto read = readTrack(value.at("track"));
        const auto expected = readTrack(std::get<Json>(tree).at("track"));
        ASSERT_EQ(bool(read), bool(expected));
        if (!read) {
            EXPECT_EQ(read.reason(), expected.reason());
        } else {
            ASSERT_EQ(read->points.size(), expected->points.size());
            for (std::size_t i = 0; i < read->points.size(); ++i) {
                const TrackPoint& a = read->points[i];
                const TrackPoint& b = expected->points[i];
                if (std::bit_cast<std::uint64_t>(a.coordinate.lat) !=
                        std::bit_cast<std::uint64_t>(b.coordinate.lat) ||
                    std::bit_cast<std::uint64_t>(a.coordinate.lon) !=
                        std::bit_cast<std::uint64_t>(b.coordinate.lon) ||
                    a.name != b.name || a.time != b.time) {
                    ADD_FAILURE() << "point " << i << " differs";
                    break;
                }
            }
        }
        if (value.contains("waypoints")) {
            EXPECT_EQ(printJson(value.at("waypoints")),
                      printJson(std::get<Json>(tree).at("waypoints")));
        }
    }
}

TEST(PackedArguments, OnlyTheNamedPlacesArePacked) {
    const auto parsed =
        parseJsonPacked(R"({"track":{"points":[{"coordinate":{"lat":1,"lon":2}}]},"other":[[1,2]],)"
                        R"("trip":{"legs":[{"line":[[1,2]]}],"line":[[1,2]]}})",
                        places);
    const Json& value = std::get<Json>(parsed);
    EXPECT_TRUE(value["track"]["points"].is_binary());
    EXPECT_TRUE(value["trip"]["legs"][0]["line"].is_binary());
    EXPECT_TRUE(value["other"].is_array());
    EXPECT_TRUE(value["trip"]["line"].is_array());
    EXPECT_EQ(packedPairs(value["trip"]["legs"][0]["line"]), (std::vector<Pair>{{1, 2}}));
    EXPECT_FALSE(packedPairs(value["other"]));
}

}  // namespace
}  // namespace pathwright::core::model
