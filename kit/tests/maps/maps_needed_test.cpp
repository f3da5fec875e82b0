// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/maps_needed.h"

#include <gtest/gtest.h>

namespace pathwright::kit {
namespace {

using MapsNeeded::Dictionary;

// Keys are the unit, a bar and the route's name. Unit 1 is a prefix of unit 12 on purpose, so a
// match on the unit without its bar would show up as a wrong answer.
const Dictionary stored = {
    {"12|Cape", {"Duneway"}},
    {"12|A|B", {"OpenTopoMap", "Velomap"}},
    {"1|Coast", {"Freizeitkarte"}},
};

TEST(MapsNeeded, KeysAndEntriesByUnit) {
    EXPECT_EQ(MapsNeeded::key("12", "Cape"), "12|Cape");
    EXPECT_EQ(MapsNeeded::settingKey, "mapsNeededByGPS");
    struct Case {
        const char* unit;
        Dictionary expected;
    };
    const Case cases[] = {
        // A route's name may hold the separator itself.
        {"12", {{"Cape", {"Duneway"}}, {"A|B", {"OpenTopoMap", "Velomap"}}}},
        // 12|Cape does not begin with 1|.
        {"1", {{"Coast", {"Freizeitkarte"}}}},
        {"", {}},
        {"99", {}},
    };
    // With an empty unit the keys looked for would begin with the bar itself, and none stored
    // does, so the answer is empty and not the whole dictionary.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(MapsNeeded::entries(stored, c.unit), c.expected);
    }
}

TEST(MapsNeeded, ReplacingForgetsEveryRouteOfTheUnitAndKeepsOthers) {
    // A|B is not among the new entries and goes as well: the unit's routes are replaced as a set,
    // not merged.
    EXPECT_EQ(MapsNeeded::replacing(stored, "12", {{"Cape", {"Hema"}}}),
              (Dictionary{{"12|Cape", {"Hema"}}, {"1|Coast", {"Freizeitkarte"}}}));
    EXPECT_EQ(MapsNeeded::replacing(stored, "12", {}),
              (Dictionary{{"1|Coast", {"Freizeitkarte"}}}));
    // A route that needs no maps is still stored, with an empty set, so it stays known as a route
    // of the unit.
    EXPECT_EQ(MapsNeeded::replacing({}, "7", {{"R", {}}}), (Dictionary{{"7|R", {}}}));
}

TEST(MapsNeeded, IsSameGPSIsASubsetTestWithAnEmptyOldAnsweringFalse) {
    const Dictionary old = {{"Cape", {"Duneway"}}, {"Coast", {}}};
    struct Case {
        Dictionary old;
        std::set<std::string> planner;
        bool same;
    };
    // The planner's names must be among the old keys, not the other way round: Cape alone passes
    // against Cape and Coast, Elsewhere fails. Coast counts although its set of maps is empty. An
    // empty planner passes, except against an empty old dictionary.
    const Case cases[] = {
        {{}, {}, false},       {{}, {"Cape"}, false},          {old, {}, true},
        {old, {"Cape"}, true}, {old, {"Cape", "Coast"}, true}, {old, {"Cape", "Elsewhere"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planner.size());
        EXPECT_EQ(MapsNeeded::isSameGPS(c.old, c.planner), c.same);
    }
}

}  // namespace
}  // namespace pathwright::kit
