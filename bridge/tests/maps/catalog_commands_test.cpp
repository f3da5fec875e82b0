// SPDX-License-Identifier: GPL-3.0-or-later
// catalog.maps, catalog.for and catalog.along through the C interface.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../call/call_outcome.h"

using nlohmann::json;
namespace peer = pathwright::bridge::testing;

namespace {

// A failed call is reported here and gives null, so the caller's comparison still runs without
// parsing an absent answer.
json catalogAnswer(const peer::Outcome& outcome) {
    EXPECT_TRUE(outcome.answer) << outcome.error.value_or("");
    return outcome.answer ? json::parse(*outcome.answer) : json();
}

// Looping over a null json does nothing, so the null from a failed catalogAnswer yields an empty
// list. at throws if an entry has no name, where operator[] on a const json would be undefined.
std::vector<std::string> namesOf(const json& maps) {
    std::vector<std::string> names;
    for (const json& map : maps) names.push_back(map.at("name"));
    return names;
}

TEST(CatalogCommands, MapsAnswersEveryEntryWithItsSevenKeysInOrder) {
    const peer::Outcome outcome = peer::call("catalog.maps");
    ASSERT_TRUE(outcome.answer) << outcome.error.value_or("");
    const json maps = json::parse(*outcome.answer);
    // Must be an ASSERT, as entries 0 and 9 are read below.
    ASSERT_EQ(maps.size(), 10u);
    // dump sorts the keys itself, so this comparison proves the keys and values but not the order
    // in which the answer printed them. The search in the raw text further down covers that.
    EXPECT_EQ(maps[0].dump(),
              R"({"formats":".gmapi (Mac) or .img","free":false,"name":"Duneway","note":"the )"
              R"(overlander's map of Africa: gravel, 4x4 tracks, camps and border posts",)"
              R"("regions":[{"east":52.0,"name":"Africa","north":37.6,"south":-35.5,)"
              R"("west":-18.5}],"site":"duneway.com","worksOnDriveSmart":true})");
    // Keys come in byte order, as every answer prints them.
    EXPECT_NE(outcome.answer->find(R"({"east":180.0,"name":"the world","north":90.0,)"),
              std::string::npos);
    EXPECT_EQ(maps[9]["name"], "Hema");
    EXPECT_EQ(maps[9]["worksOnDriveSmart"], false);
}

TEST(CatalogCommands, ForAndAlongAnswerTheMapsInTheirOrder) {
    // The point lies inside Duneway's Africa region: -22 is between -35.5 and 37.6, and 17 between
    // -18.5 and 52. The vector comparison also fixes the order of the names.
    EXPECT_EQ(
        namesOf(catalogAnswer(peer::call("catalog.for", R"({"point":{"lat":-22,"lon":17}})"))),
        (std::vector<std::string>{"Duneway", "Freizeitkarte", "OpenTopoMap", "OpenMTBMap",
                                  "Velomap"}));
    // Three points far apart give one merged list, in which a map appears once however many of the
    // points it covers.
    EXPECT_EQ(
        namesOf(catalogAnswer(peer::call(
            "catalog.along", R"({"line":[{"lat":-23.5,"lon":-46.6},{"lat":-16.5,"lon":-65.0},)"
                             R"({"lat":-34.6,"lon":-58.4}]})"))),
        (std::vector<std::string>{"RutaBo", "Tracksource", "Freizeitkarte", "OpenTopoMap",
                                  "OpenMTBMap", "Velomap", "Proyecto Mapear"}));
    // A line without points is valid and answers an empty array.
    EXPECT_EQ(catalogAnswer(peer::call("catalog.along", R"({"line":[]})")), json::array());
}

TEST(CatalogCommands, ABadArgumentFailsWithItsKey) {
    struct Case {
        const char* command;
        const char* arguments;
        const char* error;
    };
    // A missing point is read as null, while a point lacking one coordinate is named by its
    // missing field. An object given where a list belongs is called a map in the error. Each text
    // begins with the key of the argument at fault.
    const Case cases[] = {
        {"catalog.for", "{}", "point: invalid type: null, expected struct Coordinate"},
        {"catalog.for", R"({"point":{"lat":1}})", "point: missing field `lon`"},
        {"catalog.along", R"({"line":{"lat":1,"lon":2}})",
         "line: invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const peer::Outcome outcome = peer::call(c.command, c.arguments);
        // Checked on its own, since a call must not give an answer along with its error.
        EXPECT_FALSE(outcome.answer);
        EXPECT_EQ(outcome.error.value_or(""), c.error);
    }
}

}  // namespace
