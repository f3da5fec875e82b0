// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "../call/call_outcome.h"
#include "testkit/temp_folder.h"

namespace {

using namespace pathwright::bridge::testing;
using nlohmann::json;
namespace testkit = pathwright::testkit;

// GoogleTest makes a new fixture for each test, so each starts with a folder_ of its own and with
// paths no other test uses.
class LinesCommands : public ::testing::Test {
  protected:
    // Adds the two paths that select a store. A different fixCounts name with the same lines
    // folder gives a second store over the same line files. Called with {}, arguments is null and
    // turns into an object at the first assignment.
    json with(json arguments, const std::string& fixCounts = "fixCounts.json") const {
        arguments["lines"] = (folder_ / "Lines").string();
        arguments["fixCounts"] = (folder_ / fixCounts).string();
        return arguments;
    }

    json answer(const char* command, const json& arguments) const {
        const auto out = call(command, arguments.dump());
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. A
        // failed call is reported here and then yields null, which also keeps parse away from an
        // absent answer.
        EXPECT_FALSE(out.error) << command << ": " << out.error.value_or("");
        return out.answer ? json::parse(*out.answer) : json();
    }

    testkit::TempFolder folder_{"pw-lines-calls"};
};

json place(double lat, double lon) { return {{"lat", lat}, {"lon", lon}}; }

// Points run east from 50, 8 in steps of 0.01 degrees and one second, so three points end at
// longitude 8.02 and time 1700000002. Only the first has a name; the others lack the key
// altogether.
json track(const std::string& name, int points) {
    json list = json::array();
    for (int i = 0; i < points; ++i) {
        json point{{"coordinate", place(50, 8 + i * 0.01)}, {"time", 1700000000 + i}};
        if (i == 0) point["name"] = "Start";
        list.push_back(point);
    }
    return {{"name", name}, {"points", list}};
}

TEST_F(LinesCommands, RemembersALineAndAnswersIt) {
    EXPECT_EQ(answer("lines.remember", with({{"name", "Coast"}, {"track", track("T", 3)}})),
              json(nullptr));
    const json line = answer("lines.track", with({{"name", "Coast"}}));
    // The track was called T; the line answers with the name it was remembered under.
    EXPECT_EQ(line["name"], "Coast");
    ASSERT_EQ(line["points"].size(), 3u);
    EXPECT_EQ(line["points"][2]["time"], 1700000002) << "unchanged within the run";
    EXPECT_EQ(answer("lines.hasStops", with({{"name", "Coast"}})), true);
    // An unknown line is answered with null, or with false for hasStops, and is not an error.
    EXPECT_EQ(answer("lines.track", with({{"name", "Other"}})), json(nullptr));
    EXPECT_EQ(answer("lines.hasStops", with({{"name", "Other"}})), false);
    // One point remembers nothing.
    answer("lines.remember", with({{"name", "Solo"}, {"track", track("T", 1)}}));
    EXPECT_EQ(answer("lines.track", with({{"name", "Solo"}})), json(nullptr));
    // Solo must not leave a file either, so the folder is checked as well as the answer.
    EXPECT_EQ(testkit::namesIn(folder_ / "Lines"), std::vector<std::string>{"Coast.json"});
}

TEST_F(LinesCommands, StraysAndFixCountsGoThroughTheStoreOfTheirPaths) {
    // The inner braces around place make a JSON array of one element, since places has to be a
    // sequence.
    answer("lines.rememberStrays", with({{"name", "Coast"}, {"places", {place(50, 8)}}}));
    answer("lines.banStrays", with({{"name", "Coast"}, {"places", {place(51, 8)}}}));
    // Remembered and banned places are kept as separate lists under the same name.
    EXPECT_EQ(answer("lines.strays", with({{"name", "Coast"}})),
              json({{"strays", {place(50, 8)}}, {"banned", {place(51, 8)}}}));
    // Another fix counts file: another store, with strays of its own in memory.
    EXPECT_EQ(answer("lines.strays", with({{"name", "Coast"}}, "other.json")),
              json({{"strays", {place(50, 8)}}, {"banned", {place(51, 8)}}}))
        << "read from the same strays file";
    // Forgetting goes through the second store only. The first has already loaded its strays and
    // goes on answering from memory, which the check after next relies on.
    answer("lines.forgetStrays", with({{"name", "Coast"}}, "other.json"));
    EXPECT_EQ(answer("lines.strays", with({{"name", "Coast"}}, "other.json"))["strays"],
              json::array());
    EXPECT_EQ(answer("lines.strays", with({{"name", "Coast"}}))["strays"].size(), 1u)
        << "the first store keeps what it holds";

    EXPECT_EQ(answer("lines.fixCount", with({{"name", "Coast"}})), 0);
    // The count becomes the larger of one more than before and atLeast. From 0 that is max(1, 3) =
    // 3, and the next call, with the lowest possible atLeast, gives max(4, lowest) = 4.
    answer("lines.countFix", with({{"name", "Coast"}, {"atLeast", 3}}));
    // Written as a subtraction because 9223372036854775808 does not fit in a long long, so the
    // lowest value has no direct literal.
    answer("lines.countFix", with({{"name", "Coast"}, {"atLeast", -9223372036854775807LL - 1}}));
    EXPECT_EQ(answer("lines.fixCount", with({{"name", "Coast"}})), 4);
}

TEST_F(LinesCommands, ArgumentsAreReadStoreFirst) {
    struct Case {
        const char* command;
        json arguments;
        std::string error;
    };
    // The cases fix the order of the checks: lines, then fixCounts, then the command name, then
    // the command's own arguments. So lines.nothing without paths complains about lines, and only
    // with them about the call. A missing key reads as null, hence "invalid type: null". In the
    // points the extra pair of braces makes an array holding one object.
    const std::vector<Case> cases = {
        {"lines.track", {{"name", "x"}}, "lines: invalid type: null, expected a string"},
        {"lines.track",
         {{"lines", "/tmp"}, {"name", "x"}},
         "fixCounts: invalid type: null, expected a string"},
        {"lines.nothing", {{"name", "x"}}, "lines: invalid type: null, expected a string"},
        {"lines.nothing", with({}), "no such call: lines.nothing"},
        {"lines.track", with({}), "name: invalid type: null, expected a string"},
        {"lines.remember", with({{"name", "x"}}),
         "track: invalid type: null, expected struct Track"},
        {"lines.remember",
         with({{"name", "x"}, {"track", {{"name", "T"}, {"points", {{{"time", 1}}}}}}}),
         "track: missing field `coordinate`"},
        {"lines.remember",
         with({{"name", "x"},
               {"track",
                {{"name", "T"}, {"points", {{{"coordinate", place(50, 8)}, {"time", "1"}}}}}}}),
         "track: invalid type: string \"1\", expected f64"},
        {"lines.remember",
         with({{"name", "x"},
               {"track",
                {{"name", "T"}, {"points", {{{"coordinate", {{"lat", "50"}, {"lon", 8}}}}}}}}}),
         "track: not a number: 50"},
        {"lines.rememberStrays", with({{"name", "x"}}),
         "places: invalid type: null, expected a sequence"},
        {"lines.countFix", with({{"name", "x"}, {"atLeast", "3"}}),
         "atLeast: invalid type: string \"3\", expected i64"},
        {"lines.countFix", with({{"name", "x"}}), "atLeast: invalid type: null, expected i64"},
    };
    for (const Case& c : cases) {
        // The command alone would not tell the cases apart, since several share it, so the
        // arguments are traced too.
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments.dump());
        EXPECT_EQ(call(c.command, c.arguments.dump()).error, c.error);
    }
}

}  // namespace
