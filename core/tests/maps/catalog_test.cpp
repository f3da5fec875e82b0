// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pathwright::core::maps {
namespace {

using model::Coordinate;

// Tests the map catalogue: the table itself, and which maps are offered for a point or along a
// line. For one point the expected order puts smaller boxes first and keeps table order between
// equals, with a map that cannot be routed on moved to the end. For a line, the results of several
// points are joined without repeats. Results come as pointers to maps, which are turned into names
// so that their order can be compared directly.
std::vector<std::string> namesOf(const std::vector<const Map*>& maps) {
    std::vector<std::string> names;
    for (const Map* map : maps) names.emplace_back(map->name);
    return names;
}

const std::vector<std::string> worldMaps = {"Freizeitkarte", "OpenTopoMap", "OpenMTBMap",
                                            "Velomap"};

TEST(Catalogue, HoldsTheTenMapsInOrderEachWithASite) {
    std::vector<std::string> names;
    for (const Map& map : catalogue()) {
        names.emplace_back(map.name);
        EXPECT_FALSE(map.site.empty()) << map.name;
        EXPECT_EQ(map.site.find('/'), std::string_view::npos) << map.name;
        for (const Region& region : map.regions) {
            EXPECT_LT(region.south, region.north) << map.name;
            // West below east means that no box runs across the 180 degree meridian.
            EXPECT_LT(region.west, region.east) << map.name;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Duneway", "Proyecto Mapear", "RutaBo",
                                               "Tracksource", "CenRut", "Freizeitkarte",
                                               "OpenTopoMap", "OpenMTBMap", "Velomap", "Hema"}));
}

TEST(Catalogue, MapsForAPointAndAlongALine) {
    struct Case {
        const char* what;
        std::vector<Coordinate> line;  // one point asks mapsFor as well
        std::vector<std::string> expected;
    };
    auto with = [](std::vector<std::string> first, const std::vector<std::string>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    // Along a line the middle point is asked first, then the first, then the last, and maps not
    // yet listed are appended without sorting again. That is why a regional map found by a later
    // point can stand behind the world maps. With two points, the second serves as both middle and
    // last.
    const Case cases[] = {
        {"Germany: the Europe boxes by table order, then the world maps",
         {{51.0, 10.0}},
         {"Freizeitkarte", "Velomap", "OpenTopoMap", "OpenMTBMap"}},
        {"Australia: a map a DriveSmart cannot route on comes last, though its box is smaller",
         {{-25.0, 134.0}},
         with(worldMaps, {"Hema"})},
        {"Namibia: Duneway's box is the smallest", {{-22.0, 17.0}}, with({"Duneway"}, worldMaps)},
        {"the northern edge of Africa counts as inside, after the smaller Europe box",
         {{37.6, 10.0}},
         {"Freizeitkarte", "Velomap", "Duneway", "OpenTopoMap", "OpenMTBMap"}},
        {"the corner of the world box", {{90.0, 180.0}}, worldMaps},
        {"two points: the second, the first, the second again",
         {{51.0, 10.0}, {-22.0, 17.0}},
         {"Duneway", "Freizeitkarte", "OpenTopoMap", "OpenMTBMap", "Velomap"}},
        {"Brazil, Bolivia in the middle, Argentina last",
         {{-23.5, -46.6}, {-16.5, -65.0}, {-34.6, -58.4}},
         {"RutaBo", "Tracksource", "Freizeitkarte", "OpenTopoMap", "OpenMTBMap", "Velomap",
          "Proyecto Mapear"}},
        {"no points", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(namesOf(mapsAlong(c.line)), c.expected);
        if (c.line.size() == 1) {
            EXPECT_EQ(namesOf(mapsFor(c.line[0])), c.expected);
        }
    }
}

// Edges belong to a box, as the corner case above shows, but coordinates beyond them are neither
// clamped nor wrapped: -180.5 is not taken as 179.5.
TEST(Catalogue, APointOffEveryBoxFindsNothing) {
    EXPECT_TRUE(mapsFor({91.0, 0.0}).empty());
    EXPECT_TRUE(mapsFor({0.0, -180.5}).empty());
}

}  // namespace
}  // namespace pathwright::core::maps
