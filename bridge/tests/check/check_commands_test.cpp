// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "../call/call_outcome.h"

namespace {

using namespace pathwright::bridge::testing;
using nlohmann::json;

// Runs check.route through the same text interface a caller uses and compares the JSON that comes
// back. The helpers build a straight planned line and a route over the same longitudes, so a
// single number, the shift of the middle road point in degrees of latitude, decides how far the
// two part. The tests cover a route that follows the line, one that leaves it, and input that
// gives null or an error.
json coordinate(double lat, double lon) { return {{"lat", lat}, {"lon", lon}}; }

// A planned line along the equator from longitude 0 to 1.
json line() {
    json points = json::array();
    // Both ends are included: 101 points, 0.01 degrees apart. The road in route() uses the same
    // steps, so an unshifted road meets the line point for point.
    for (int i = 0; i <= 100; ++i) points.push_back(coordinate(0, i * 0.01));
    return points;
}

// A route from longitude 0 to 1 whose road runs `northKm` north of the line in the middle.
json route(double northDegrees, bool calculated = true) {
    json road = json::array();
    // The road leaves out steps 0 and 100, which are the two route points themselves. Without
    // calculation it stays empty, which the null case below relies on.
    if (calculated) {
        for (int i = 1; i < 100; ++i)
            road.push_back(coordinate(i == 50 ? northDegrees : 0, i * 0.01));
    }
    return {
        {"name", "Coast"},
        {"points",
         {{{"coordinate", coordinate(0, 0)}, {"name", ""}, {"kind", "via"}, {"calculated", road}},
          {{"coordinate", coordinate(0, 1)}, {"name", ""}, {"kind", "via"}}}}};
}

TEST(CheckRoute, AnswersTheCheckWithItsVerdict) {
    const auto out = call("check.route", json{{"route", route(0)}, {"line", line()}}.dump());
    ASSERT_FALSE(out.error) << *out.error;
    const json answer = json::parse(*out.answer);
    // The JSON library keeps object keys sorted, so the expected list is alphabetical whatever
    // order the command wrote them in.
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"extraKm", "gapKm", "lineKm", "longLegs", "missedKm",
                                        "routeKm", "strayKm", "strays", "verdict", "worstLeg"}));
    EXPECT_EQ(answer["verdict"], "follows");
    EXPECT_TRUE(answer["worstLeg"].is_null());
    EXPECT_EQ(answer["strays"], json::array());
    EXPECT_EQ(answer["gapKm"], 0.0);
    // The parser gives an unsigned number only for digits without sign or decimal point, so this
    // fails if the count is ever written as 0.0.
    EXPECT_TRUE(answer["longLegs"].is_number_unsigned());
}

TEST(CheckRoute, ARoadFarFromThePlanIsOffWithItsWorstLeg) {
    // 0.3 degrees north: a spike of about 33 km each way.
    const json answer = json::parse(
        *call("check.route", json{{"route", route(0.3)}, {"line", line()}}.dump()).answer);
    EXPECT_EQ(answer["verdict"], "off");
    ASSERT_TRUE(answer["worstLeg"].is_object());
    EXPECT_EQ(answer["worstLeg"]["pin"], 1);
    EXPECT_NEAR(
        answer["worstLeg"]["extraKm"].get<double>(),
        answer["worstLeg"]["routeKm"].get<double>() - answer["worstLeg"]["plannedKm"].get<double>(),
        1e-12);
    EXPECT_NEAR(answer["extraKm"].get<double>(),
                answer["routeKm"].get<double>() - answer["lineKm"].get<double>(), 1e-12);
    // Compared exactly, because the gap is the larger of the two figures; the differences above
    // allow for rounding.
    EXPECT_EQ(answer["gapKm"],
              std::max(answer["strayKm"].get<double>(), answer["missedKm"].get<double>()));
    // The spike adds about 67 km and replaces the roughly 2 km between the neighbouring road
    // points, which leaves some 64 km extra.
    EXPECT_EQ(answer["longLegs"], 0) << "64 km extra is less than the 111 km planned";
    ASSERT_EQ(answer["strays"].size(), 1u);
    // The stray is reported at latitude 0, on the planned line, not at the road point 0.3 degrees
    // north of it.
    EXPECT_EQ(answer["strays"][0], coordinate(0, 0.5));
}

TEST(CheckRoute, NothingToCheckIsNullAndBadArgumentsFail) {
    struct Case {
        json arguments;
        std::optional<std::string> error;  // none: the answer is null
    };
    const std::vector<Case> cases = {
        {{{"route", route(0, false)}, {"line", line()}}, std::nullopt},
        {{{"route", route(0)}, {"line", json::array({coordinate(0, 0)})}}, std::nullopt},
        {{{"line", line()}}, "route: invalid type: null, expected struct Route"},
        {{{"route", route(0)}}, "line: invalid type: null, expected a sequence"},
        {{{"route", route(0)}, {"line", {{{"lat", 1}}}}}, "line: missing field `lon`"},
    };
    for (const Case& c : cases) {
        // A dumped route holds about a hundred coordinates, so the trace keeps only the first 80
        // characters.
        SCOPED_TRACE(c.arguments.dump().substr(0, 80));
        const auto out = call("check.route", c.arguments.dump());
        if (c.error) {
            EXPECT_EQ(out.error, c.error);
        } else {
            EXPECT_EQ(out.answer, "null");
        }
    }
}

}  // namespace
