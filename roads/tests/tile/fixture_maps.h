// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The maps the decoder tests read: drawn here, built by mkgmap once per build tree, and kept
// built under roads/tests/fixtures for machines without Java.

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/mkgmap_map.h"

namespace pathwright::roads::fixtures {

// A street grid 100 m to a cell: six named streets of five classes, two of them one-way. Its
// restriction at e is one mkgmap drops (the streets run on past e); kTurn has one it keeps.
inline const char* const kGrid = R"(
a---b---c
|   |   |
d---e---f
|   |   |
g---h---i
)";

inline std::vector<testkit::GridWay> gridWays() {
    return {
        {"abc", {{"highway", "residential"}, {"name", "North Street"}}},
        {"def", {{"highway", "primary"}, {"name", "Middle Road"}, {"oneway", "yes"}}},
        {"ghi", {{"highway", "secondary"}, {"name", "South Avenue"}}},
        {"adg", {{"highway", "tertiary"}, {"name", "West Lane"}}},
        {"beh", {{"highway", "residential"}, {"name", "Centre Street"}, {"oneway", "yes"}}},
        {"cfi", {{"highway", "trunk"}, {"name", "East Way"}, {"maxspeed", "90"}}},
    };
}

inline std::string gridOsmText() {
    return testkit::gridOsm(kGrid, gridWays(), {{4, 'e', 1, "no_left_turn"}});
}

// No left turn from Centre Street (coming south from b) into Middle Road (east to f) at e.
// mkgmap writes a restriction only when its ways end at the junction, so the streets stop there.
inline const char* const kTurn = R"(
    b
    |
d---e---f
    |
    h
)";

inline std::string turnOsmText() {
    const std::map<std::string, std::string> centre = {{"highway", "residential"},
                                                       {"name", "Centre Street"}};
    const std::map<std::string, std::string> middle = {{"highway", "primary"},
                                                       {"name", "Middle Road"}};
    return testkit::gridOsm(kTurn, {{"be", centre}, {"eh", centre}, {"de", middle}, {"ef", middle}},
                            {{0, 'e', 3, "no_left_turn"}});
}

// One road across two tiles that meet at b.
inline const char* const kTwoTiles = R"(
a-----b-----c
)";

inline std::vector<std::string> twoTileOsmTexts() {
    const auto b = *testkit::gridPosition(kTwoTiles, 'b');
    const auto a = *testkit::gridPosition(kTwoTiles, 'a');
    const auto c = *testkit::gridPosition(kTwoTiles, 'c');
    testkit::GridPlace west, east;
    west.bounds = std::vector<double>{a.first - 0.002, a.second - 0.002, a.first + 0.002, b.second};
    east.bounds = std::vector<double>{a.first - 0.002, b.second, a.first + 0.002, c.second + 0.002};
    const std::map<std::string, std::string> tags = {{"highway", "primary"}, {"name", "Long Road"}};
    return {testkit::gridOsm(kTwoTiles, {{"ab", tags}}, {}, west),
            testkit::gridOsm(kTwoTiles, {{"bc", tags}}, {}, east)};
}

inline std::filesystem::path committed(const std::string& name) {
    return std::filesystem::path(PW_SOURCE_DIR) / "roads/tests/fixtures" / name;
}

}  // namespace pathwright::roads::fixtures
