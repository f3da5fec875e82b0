// SPDX-License-Identifier: GPL-3.0-or-later
// GarminMap over the core's base-map entries, on a map mkgmap built.
#include "maps/garmin_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testkit/mkgmap_map.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;

// Opens a map built from this small area, with one town and one camp site, and follows it through
// indexing, search, elevation profile and drawing. Searching depends on order: places are found
// only after an index step has taken in the map's single tile. Two further tests cover paths that
// cannot be opened and the decoding of a tile's bytes, which needs no map.
const char* const kTwoPlaces = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
<bounds minlat="44.99" minlon="6.99" maxlat="45.05" maxlon="7.06"/>
<node id="1" version="1" lat="45.0" lon="7.0"><tag k="place" v="town"/><tag k="name" v="Riverton"/></node>
<node id="2" version="1" lat="45.001" lon="7.001"><tag k="tourism" v="camp_site"/><tag k="name" v="River Camp"/></node>
</osm>
)";

TEST(GarminMap, OpensSearchesAndDraws) {
    PW_MKGMAP_MAP_OR_SKIP(folder, kTwoPlaces, {"--code-page=1252", "--lower-case"});
    auto opened = GarminMap::open((folder / "63240001.img").string());
    ASSERT_TRUE(opened);
    // A reference into `opened`, which must therefore outlive every use of `map`.
    const GarminMap& map = **opened;
    EXPECT_EQ(map.info().name, "63240001");
    EXPECT_EQ(map.info().tiles, 1);
    EXPECT_LT(map.southWest().lat, map.northEast().lat);

    const auto categories = map.categories();
    ASSERT_EQ(categories.size(), 10u);
    EXPECT_EQ(categories[1], (PlaceCategory{1, "Camping and lodging", true}));

    const auto before = map.search("", std::nullopt, 50);
    ASSERT_TRUE(before);
    // Asked before any index step: no places, and 0 of 1 tile done. The step below then reports 1
    // of 1.
    EXPECT_EQ(*before, (PlaceSearchAnswer{{}, 0, 1}));
    EXPECT_EQ(map.indexStep(Coordinate{45.0, 7.0}), (std::pair<std::int64_t, std::int64_t>{1, 1}));

    // "river" matches the start of both names whatever their case. The search is made from the
    // camp's own position, so the camp's two points come first and the town last.
    const auto found = map.search("river", Coordinate{45.001, 7.001}, 50);
    ASSERT_TRUE(found);
    // mkgmap writes a camp site as two points of two kinds (0x2B03 and 0x2B05), both kept.
    ASSERT_EQ(found->places.size(), 3u);
    const FoundPlace& camp = found->places[0];
    EXPECT_EQ(camp.name, "River Camp");
    EXPECT_EQ(camp.category, 1);
    EXPECT_EQ(camp.nearTown, "Riverton");
    ASSERT_TRUE(camp.km);
    EXPECT_EQ(found->places[2].name, "Riverton");
    // The town is not given itself as the nearest town.
    EXPECT_EQ(found->places[2].nearTown, std::nullopt);
    const auto again = map.search("camp", std::nullopt, 50);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->places.size(), 2u);
    // The id does not depend on the query: another search word and no position give the same one.
    EXPECT_EQ(again->places[0].id(), camp.id());
    // Without a position to measure from there is no distance.
    EXPECT_EQ(again->places[0].km, std::nullopt);

    const auto profile = map.profile({{45.0, 7.0}, {45.01, 7.0}}, "Day 1");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, "Day 1");
    // 0.01 degrees of latitude are about 1.11 km, as one degree is about 111 km.
    EXPECT_NEAR(profile->km, 1.11, 0.01);

    // Zoom 16 around the town holds both places with their names.
    const GarminMapTile tile = map.tile(16, 34042, 23574);
    // The tile numbers follow from the town's position: (7 + 180) / 360 × 65536 is 34042.3, so
    // column 34042, and latitude 45 in the Mercator projection gives row 23574.
    EXPECT_EQ(tile.levelBits, 24);
    std::vector<std::string> names;
    for (const auto& place : tile.places)
        if (place.name) names.push_back(*place.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Riverton"), names.end());
    // A zoom, column and row out of range give an empty tile, not a failure; the row also needs
    // more than 32 bits.
    EXPECT_EQ(map.tile(-5, -1, 1LL << 40), GarminMapTile::empty());
}

TEST(GarminMap, AMapThatCannotBeOpenedGivesTheCoreText) {
    const testkit::TempFolder none("garmin-map-none");
    const fs::path folder = none.path();
    const struct {
        fs::path path;
        std::string text;
    } cases[] = {
        {folder, folder.string() + ": not a Garmin map folder (no Info.xml in it)"},
        {folder / "gone.img", (folder / "gone.img").string() + ": "},
    };
    // The text starts with the path in both cases. For the missing file only that start is
    // compared, not the reason after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto opened = GarminMap::open(c.path.string());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), RoadMapError::Case::cannotOpen);
        EXPECT_TRUE(opened.error().text().starts_with(c.text)) << opened.error().text();
        EXPECT_EQ(opened.error().description(),
                  "The map cannot be used for planning: " + opened.error().text());
    }
}

TEST(GarminMapTile, ACutShortTileDecodesToNothing) {
    // One area of one point, no lines, one place named "Ab".
    std::vector<std::uint8_t> bytes = {12, 0, 0, 0, 1, 0, 0, 0, 0x3C, 0, 0, 0, 1, 0, 0, 0};
    // Appends a value in the machine's own byte order, without padding. The calls below must keep
    // their order, because the fields are known only by their position.
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    const float xy[2] = {1.5f, 2.5f};
    put(xy, 8);
    // The number of lines and then of places: with 0 lines, the place follows at once.
    const std::uint32_t counts[2] = {0, 1};
    put(counts, 8);
    const std::uint32_t kind = 0x2F01;
    put(&kind, 4);
    bytes.push_back(2);
    bytes.push_back(32);
    // Counts bytes, not characters: the name is 'A' and one stray byte, which decodes to U+FFFD.
    const std::uint16_t length = 2;
    put(&length, 2);
    put(xy, 8);
    const double where[2] = {45.5, 7.25};
    put(where, 16);
    bytes.push_back('A');
    bytes.push_back(0xC3);  // a character cut in half by the core's 65535-byte limit
    const auto whole = GarminMapTile::decode(bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->levelBits, 12);
    ASSERT_EQ(whole->areas.size(), 1u);
    EXPECT_EQ(whole->areas[0], (GarminMapTile::Shape{0x3C, {1.5f, 2.5f}}));
    ASSERT_EQ(whole->places.size(), 1u);
    EXPECT_EQ(whole->places[0].name, "A\uFFFD");
    EXPECT_EQ(whole->places[0].coordinate, (Coordinate{45.5, 7.25}));
    // The whole tile is 66 bytes, so lengths 0 to 65 are tried: a cut at any point must give no
    // tile at all, not one with the parts read so far.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(GarminMapTile::decode(std::span(bytes.data(), cut)));
    }
}

}  // namespace
}  // namespace pathwright::kit
