// SPDX-License-Identifier: GPL-3.0-or-later
// The base map on maps mkgmap built: names in every label form, categories, contours, tiles.
#include "draw/base_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "draw/poi.h"
#include "draw/tile_features.h"
#include "drawing_maps.h"
#include "testkit/temp_folder.h"

namespace pathwright::roads {
namespace {

namespace fs = std::filesystem;
using namespace drawing;

// A failed open is recorded with its error text, but the test goes on and gets null. Callers
// therefore assert on the pointer before they use it.
std::unique_ptr<BaseMap> openMap(const fs::path& path) {
    auto map = BaseMap::open(path);
    EXPECT_TRUE(map) << (map ? "" : map.error().text());
    return map ? std::move(*map) : nullptr;
}

// A step returns how many tiles are read and how many there are, and indexing is done when the two
// are equal. The cap of 1000 steps keeps a map that never gets there from hanging the test; the
// caller then searches an index that is not full.
void indexAll(BaseMap& map) {
    for (int i = 0; i < 1000; ++i) {
        auto [read, total] = map.indexStep(std::nullopt);
        if (read == total) return;
    }
}

// Each case builds a map with the first name on a town and the second on a fuel station. It then
// expects a search for the exact spelling to give that one place back, byte for byte in UTF-8.
TEST(BaseMapLabels, SearchFindsEveryNameAsWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> names;
        LabelEncoding encoding;
        uint16_t codePage;
    };
    // The 6-bit case passes no options and keeps to capitals, digits and a space; it reports code
    // page 0. The latin1 case must come out just as --code-page=1252 does.
    const Case cases[] = {
        {"6-bit", {}, {"NORTHVILLE", "FUEL 24"}, LabelEncoding::sixBit, 0},
        {"1250",
         {"--code-page=1250", "--lower-case"},
         {"Łódź", "Żółć Paliwa"},
         LabelEncoding::eightBit,
         1250},
        {"1251",
         {"--code-page=1251", "--lower-case"},
         {"Москва", "Заправка"},
         LabelEncoding::eightBit,
         1251},
        {"1252",
         {"--code-page=1252", "--lower-case"},
         {"Saint-Étienne", "Straße Süd"},
         LabelEncoding::eightBit,
         1252},
        {"latin1",
         {"--latin1", "--lower-case"},
         {"Ærø", "Café Noël"},
         LabelEncoding::eightBit,
         1252},
        {"unicode",
         {"--unicode", "--lower-case"},
         {"東京", "Αθήνα Ξ"},
         LabelEncoding::multiByte,
         65001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            osmText({town(45.0, 7.0, c.names[0]), fuel(45.01, 7.01, c.names[1])}, {});
        PW_MKGMAP_MAP_OR_SKIP(folder, text, c.options);
        auto map = openMap(folder / "63240001.img");
        ASSERT_TRUE(map);
        // The labels come as a pointer that can be null, so this has to stop the test before the
        // next two lines follow it.
        ASSERT_NE(map->labels(0), nullptr);
        EXPECT_EQ(map->labels(0)->encoding(), c.encoding);
        EXPECT_EQ(map->labels(0)->codePage(), c.codePage);
        // The index is filled before the first search, so a missing name means a label read
        // wrongly and not a tile still unread.
        indexAll(*map);
        for (const std::string& name : c.names) {
            SCOPED_TRACE(name);
            const SearchAnswer answer = map->search(name, std::nullopt, 50);
            ASSERT_EQ(answer.places.size(), 1u);
            EXPECT_EQ(answer.places[0].name, name);
        }
    }
}

// One tile holding a town, a fuel station, three contour lines, a road and a lake.
std::string sceneText() {
    // The third contour is written out by hand because contour() takes whole metres and could not
    // give it the height "high". The lake repeats its first point as its last, which makes osmText
    // close the way. The two stations lie only 0.0005 degrees apart, so a search has to rank them
    // by distance.
    return osmText(
        {town(45.0, 7.0, "Northville"), fuel(45.01, 7.01, "Fuel One"),
         fuel(45.0105, 7.0105, "Fuel Two")},
        {contour({{45.03, 7.0}, {45.031, 7.02}, {45.03, 7.04}}, 305),
         contour({{45.035, 7.0}, {45.036, 7.02}, {45.035, 7.04}}, 610),
         {{{45.04, 7.0}, {45.041, 7.02}}, {{"contour", "elevation"}, {"ele", "high"}}},
         {{{45.02, 7.0}, {45.0205, 7.02}, {45.02, 7.05}},
          {{"highway", "primary"}, {"name", "Long Road"}}},
         {{{45.005, 7.03}, {45.005, 7.04}, {45.012, 7.04}, {45.012, 7.03}, {45.005, 7.03}},
          {{"natural", "water"}, {"name", "Round Lake"}}}});
}

// Kept as a function returning a fresh list, so that the folder test can add --gmapi to its own
// copy.
std::vector<std::string> sceneOptions() { return {"--code-page=1252", "--lower-case"}; }

TEST(BaseMapScene, PlacesGetTheCategoriesOfTheTable) {
    PW_MKGMAP_MAP_OR_SKIP(folder, sceneText(), sceneOptions());
    auto map = openMap(folder / "63240001.img");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->indexStep(std::nullopt), (std::pair<size_t, size_t>{1, 1}));
    // With the single tile already read, another step must change nothing and report the same
    // pair. indexAll relies on that pair to know when to stop.
    EXPECT_EQ(map->indexStep(std::nullopt), (std::pair<size_t, size_t>{1, 1}));
    struct Case {
        const char* query;
        uint8_t category;
        std::optional<std::string> nearTown;
    };
    // The queries are in lower case while the map holds "Northville" and "Fuel One", so these
    // cases also check that case is ignored. A town gets no nearby town of its own.
    const Case cases[] = {{"northville", 0, std::nullopt}, {"fuel one", 2, "Northville"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const SearchAnswer answer = map->search(c.query, LatLon{45.0, 7.0}, 50);
        ASSERT_EQ(answer.places.size(), 1u);
        EXPECT_EQ(answer.places[0].category, c.category);
        // The category stored with the place must agree with the one worked out afresh from its
        // kind.
        EXPECT_EQ(poi::category(answer.places[0].kind), c.category);
        EXPECT_EQ(answer.places[0].nearTown, c.nearTown);
        ASSERT_TRUE(answer.places[0].km);
    }
    // Both stations match "fuel"; the nearer one comes first.
    const SearchAnswer both = map->search("FUEL", LatLon{45.0106, 7.0106}, 50);
    // The search position is 0.0001 degrees from Fuel Two in each direction and 0.0006 from Fuel
    // One, so Fuel Two has to lead although it comes second in the scene.
    ASSERT_EQ(both.places.size(), 2u);
    EXPECT_EQ(both.places[0].name, "Fuel Two");
    EXPECT_EQ(both.tilesRead, 1u);
}

TEST(BaseMapScene, ContoursComeInMetres) {
    PW_MKGMAP_MAP_OR_SKIP(folder, sceneText(), sceneOptions());
    auto map = openMap(folder / "63240001.img");
    ASSERT_TRUE(map);
    // The box is given as south, west, north, east, and it covers all three contour lines of the
    // scene.
    auto contours = map->contoursIn(45.0, 6.99, 45.05, 7.05);
    std::vector<double> heights;
    for (const auto& c : contours) {
        heights.push_back(c.heightM);
        ASSERT_GE(c.points.size(), 2u);
    }
    // The order in which contours come back is not part of what is tested, so the heights are
    // sorted before they are compared.
    std::sort(heights.begin(), heights.end());
    // The label that is no number leaves its line out.
    EXPECT_EQ(heights, (std::vector<double>{305, 610}));
    for (const auto& c : contours) {
        if (c.heightM != 305) continue;
        // Positions are stored in steps of 360 / 2^24 degrees, about 0.0000215, so they cannot
        // equal the OSM values exactly. The tolerance of 0.0001 leaves room for between four and
        // five such steps.
        EXPECT_NEAR(c.points.front().lat, 45.03, 1e-4);
        EXPECT_NEAR(c.points.front().lon, 7.0, 1e-4);
    }
    EXPECT_TRUE(map->contoursIn(46.0, 8.0, 46.1, 8.1).empty());
}

TEST(BaseMapContours, LabelsReadAsFiniteDecimalFeet) {
    struct Case {
        const char* label;
        std::optional<double> feet;
    };
    // Blanks around the number and one sign are accepted, but the whole label must be used up, so
    // "10 m" fails. Hex, nan and infinity are listed because strtod and its kin would take them.
    // "1e999" is beyond the largest double, about 1.8e308.
    const Case cases[] = {
        {"1000", 1000},
        {" 50 ", 50},
        {"+20", 20},
        {"-30", -30},
        {"12.5", 12.5},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"10 m", std::nullopt},
        {"+-5", std::nullopt},
        {"nan", std::nullopt},
        {"NAN", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(contourFeet(c.label), c.feet);
    }
}

// The drawn-tile bytes read back by a reader of their own.
struct ReadTile {
    uint32_t levelBits = 0;
    struct Shape {
        uint32_t kind;
        std::vector<std::pair<float, float>> points;
    };
    // Both groups have the same layout, so one loop in readTileBytes fills them, areas first.
    std::vector<Shape> areas, lines;
    struct Spot {
        uint32_t kind;
        uint8_t category, priority;
        std::string name;
        float x, y;
        double lat, lon;
    };
    std::vector<Spot> places;
};

// Reads the level bits, the areas, the lines and then the places, each list led by a 32-bit count.
// Bytes that end too early or run on past the last place give nullopt, so a layout that differs
// from this one shows up as a failure.
std::optional<ReadTile> readTileBytes(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    auto take = [&](void* out, size_t n) {
        // The offset never passes the size, so the subtraction cannot wrap around. A read that
        // fails leaves the offset where it was.
        if (bytes.size() - at < n) return false;
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return true;
    };
    ReadTile tile;
    if (!take(&tile.levelBits, 4)) return std::nullopt;
    for (auto* group : {&tile.areas, &tile.lines}) {
        uint32_t count = 0;
        if (!take(&count, 4)) return std::nullopt;
        // The count is not used to reserve memory; a count that is too large simply runs until a
        // read fails.
        for (uint32_t i = 0; i < count; ++i) {
            ReadTile::Shape shape{};
            uint32_t points = 0;
            if (!take(&shape.kind, 4) || !take(&points, 4)) return std::nullopt;
            for (uint32_t p = 0; p < points; ++p) {
                float x, y;
                if (!take(&x, 4) || !take(&y, 4)) return std::nullopt;
                shape.points.emplace_back(x, y);
            }
            group->push_back(std::move(shape));
        }
    }
    uint32_t count = 0;
    if (!take(&count, 4)) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        ReadTile::Spot spot{};
        uint16_t length = 0;
        // The fields are read one at a time because the bytes are packed and the struct may have
        // padding. The fixed part takes 4 + 1 + 1 + 2 + 4 + 4 + 8 + 8 = 32 bytes. The length is
        // compared last, once it has been read and the offset stands at the name.
        if (!take(&spot.kind, 4) || !take(&spot.category, 1) || !take(&spot.priority, 1) ||
            !take(&length, 2) || !take(&spot.x, 4) || !take(&spot.y, 4) || !take(&spot.lat, 8) ||
            !take(&spot.lon, 8) || bytes.size() - at < length)
            return std::nullopt;
        spot.name.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
        tile.places.push_back(std::move(spot));
    }
    // Leftover bytes are an error too, which catches a field written that this reader does not
    // expect.
    if (at != bytes.size()) return std::nullopt;
    return tile;
}

// Web Mercator pixels of a position in tile (z, x, y), worked out here on their own.
std::pair<double, double> pixelOf(double lat, double lon, int z, uint32_t x, uint32_t y) {
    const double n = std::pow(2.0, z);
    const double phi = lat * M_PI / 180;
    const double worldY = (1 - std::asinh(std::tan(phi)) / M_PI) / 2 * n;
    // The result may lie outside 0 to 256 when the position belongs to another tile. At zoom 15,
    // longitude 7.0 falls at 17021.16 tiles, so seen from tile column 17022 it is at about -216
    // pixels.
    return {((lon + 180) / 360 * n - x) * 256, (worldY - y) * 256};
}

// Uses the same projection as pixelOf, so a position has pixels from 0 to 256 in the tile named
// here. The cast drops the fraction: longitude 7.02 at zoom 15 gives 17022.98 and so column 17022.
std::pair<uint32_t, uint32_t> tileOf(double lat, double lon, int z) {
    const double n = std::pow(2.0, z);
    const double phi = lat * M_PI / 180;
    return {static_cast<uint32_t>((lon + 180) / 360 * n),
            static_cast<uint32_t>((1 - std::asinh(std::tan(phi)) / M_PI) / 2 * n)};
}

TEST(BaseMapScene, DrawnTilesMatchTheOsmGeometry) {
    PW_MKGMAP_MAP_OR_SKIP(folder, sceneText(), sceneOptions());
    auto map = openMap(folder / "63240001.img");
    ASSERT_TRUE(map);
    const int z = 15;
    const auto [x, y] = tileOf(45.0205, 7.02, z);
    // The features are turned into bytes and read back, so the drawing and the byte layout are
    // tested together.
    auto tile = readTileBytes(tileBytes(map->tileFeatures(z, x, y)));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->levelBits, 24u);
    // The road's middle point lies in this tile; its line is not clipped, so all three points
    // come through, each within half a pixel of the OSM node.
    const std::vector<std::pair<double, double>> road = {
        {45.02, 7.0}, {45.0205, 7.02}, {45.02, 7.05}};
    bool found = false;
    for (const auto& line : tile->lines) {
        // The number of points alone does not pick out the road, since two of the contours also
        // have three. The positions below decide.
        if (line.points.size() != road.size()) continue;
        bool matches = true;
        for (size_t i = 0; i < road.size(); ++i) {
            const auto [px, py] = pixelOf(road[i].first, road[i].second, z, x, y);
            // At zoom 15 the world is 2^23 pixels wide and 2^24 map units wide, so half a pixel
            // across is exactly one map unit.
            if (std::abs(line.points[i].first - px) > 0.5 ||
                std::abs(line.points[i].second - py) > 0.5)
                matches = false;
        }
        found = found || matches;
    }
    EXPECT_TRUE(found);

    // The station's tile holds it as a place with its name, category and priority.
    const auto [fx, fy] = tileOf(45.01, 7.01, z);
    auto stations = readTileBytes(tileBytes(map->tileFeatures(z, fx, fy)));
    ASSERT_TRUE(stations);
    // Without this flag a tile that lacks the station would pass, as the checks in the loop would
    // not run.
    bool station = false;
    for (const auto& place : stations->places) {
        if (place.name != "Fuel One") continue;
        station = true;
        EXPECT_EQ(place.category, 2);
        EXPECT_EQ(place.priority, 32);
        const auto [px, py] = pixelOf(45.01, 7.01, z, fx, fy);
        EXPECT_NEAR(place.x, px, 0.5);
        EXPECT_NEAR(place.y, py, 0.5);
        EXPECT_NEAR(place.lat, 45.01, 1e-4);
    }
    EXPECT_TRUE(station);

    // A tile far away from the map: level bits 0 and three empty lists.
    EXPECT_EQ(tileBytes(map->tileFeatures(z, 0, 0)).size(), 16u);
    EXPECT_EQ(map->tileFeatures(z, 0, 0).levelBits, 0);
}

// Zooms past the finest level draw it at the asked zoom's scale: the station stays where the
// map puts it, in the tile that zoom names.
TEST(BaseMapScene, ZoomsPastTheLevelsDrawTheirOwnTile) {
    PW_MKGMAP_MAP_OR_SKIP(folder, sceneText(), sceneOptions());
    auto map = openMap(folder / "63240001.img");
    ASSERT_TRUE(map);
    // Gives nullopt both when the bytes cannot be read and when the station is not in the tile.
    auto placeIn = [&](int z, uint32_t x, uint32_t y) -> std::optional<ReadTile::Spot> {
        auto tile = readTileBytes(tileBytes(map->tileFeatures(static_cast<uint8_t>(z), x, y)));
        if (!tile) return std::nullopt;
        for (const auto& place : tile->places)
            if (place.name == "Fuel One") return place;
        return std::nullopt;
    };
    const auto [x15, y15] = tileOf(45.01, 7.01, 15);
    // The position read back here, not the OSM node, is the reference for the deeper zooms. One
    // map unit is 64 pixels at zoom 22 and 65536 pixels, or 256 tiles, at zoom 32, so even a tiny
    // rounding of the node could name a different tile.
    const auto near = placeIn(15, x15, y15);
    ASSERT_TRUE(near);
    // At zoom 32 tile numbers reach 2^32 - 1, the most a uint32_t can hold.
    for (const int z : {16, 22, 23, 26, 32}) {
        SCOPED_TRACE(z);
        const auto [x, y] = tileOf(near->lat, near->lon, z);
        const auto place = placeIn(z, x, y);
        ASSERT_TRUE(place);
        const auto [px, py] = pixelOf(near->lat, near->lon, z, x, y);
        // The tolerance can be this small because both sides start from the same stored position,
        // and the pixels count from the tile's corner, where a float is precise enough.
        EXPECT_NEAR(place->x, px, 0.01);
        EXPECT_NEAR(place->y, py, 0.01);
    }
}

// Tiles drawn on several threads at once, sharing the shape cache, the labels and the one open
// file of the container, come out as they do one at a time; the index fills meanwhile.
TEST(BaseMapScene, ThreadsDrawTheSameTilesAsOneThread) {
    PW_MKGMAP_MAP_OR_SKIP(folder, sceneText(), sceneOptions());
    std::vector<std::tuple<uint8_t, uint32_t, uint32_t>> tiles;
    // Eight zooms with four tiles each, the one at the centre and its neighbours to the west and
    // north, make 32 tiles.
    for (int z = 10; z <= 17; ++z) {
        const auto [x, y] = tileOf(45.02, 7.02, z);
        for (uint32_t dx = 0; dx < 2; ++dx)
            for (uint32_t dy = 0; dy < 2; ++dy)
                tiles.emplace_back(static_cast<uint8_t>(z), x - dx, y - dy);
    }
    std::vector<std::vector<uint8_t>> alone;
    {
        // This map is closed at the end of the block, so the threads start on a newly opened one
        // and do not profit from what was decoded here.
        auto map = openMap(folder / "63240001.img");
        ASSERT_TRUE(map);
        for (const auto& [z, x, y] : tiles) alone.push_back(tileBytes(map->tileFeatures(z, x, y)));
    }
    // Most of the tiles hold something, so the threads do share decoded parts.
    EXPECT_GT(
        std::count_if(alone.begin(), alone.end(), [](const auto& b) { return b.size() > 16; }),
        static_cast<std::ptrdiff_t>(tiles.size() / 2));
    auto map = openMap(folder / "63240001.img");
    ASSERT_TRUE(map);
    constexpr size_t threadCount = 4;
    // Sized before the threads start, so each can write to its own element without a lock and
    // nothing is moved under it.
    std::vector<std::vector<std::vector<uint8_t>>> drawn(threadCount);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            drawn[t].resize(tiles.size());
            // Each thread walks the tiles from its own starting point.
            for (size_t k = 0; k < tiles.size(); ++k) {
                // With 32 tiles and four threads the starting points are 0, 8, 16 and 24, and the
                // remainder wraps each walk round to cover all of them.
                const size_t i = (k + t * tiles.size() / threadCount) % tiles.size();
                const auto& [z, x, y] = tiles[i];
                drawn[t][i] = tileBytes(map->tileFeatures(z, x, y));
            }
            // The results of these two calls are not looked at; they are made so that indexing and
            // contour reading overlap with the drawing.
            map->indexStep(LatLon{45.0, 7.0});
            map->contoursIn(45.0, 6.99, 45.05, 7.05);
        });
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < threadCount; ++t)
        for (size_t i = 0; i < tiles.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "thread " << t << ", tile " << i);
            EXPECT_EQ(drawn[t][i], alone[i]);
        }
    // The map has one tile, so the steps taken by the threads are enough to fill the index. A tile
    // indexed twice by racing threads could show up here as more than two stations.
    EXPECT_EQ(map->search("fuel", std::nullopt, 50).places.size(), 2u);
}

// A map folder: tiles are the folders of a product holding a TRE and an RGN in any case of
// their extensions; a folder without an RGN is no tile.
TEST(BaseMapFolder, FindsTilesByTheirSubfilesInAnyCase) {
    PW_MKGMAP_MAP_OR_SKIP(built, sceneText(), [] {
        auto options = sceneOptions();
        options.push_back("--gmapi");
        return options;
    }());
    // The test renames and adds files, so it works on a copy and leaves the built map as other
    // tests expect it.
    const testkit::TempFolder copy("base-map-folder");
    const fs::path gmap = copy.path() / "Scene.gmap";
    fs::copy(built / "OSM map.gmap", gmap, fs::copy_options::recursive);
    const fs::path tile = gmap / "Product1" / "63240001";
    fs::rename(tile / "63240001.TRE", tile / "63240001.tre");
    // This folder gets a TRE and no RGN. It must appear neither among the tiles nor, as checked
    // below, among the unreadable ones.
    fs::create_directories(gmap / "Product1" / "63240009");
    fs::copy_file(tile / "63240001.tre", gmap / "Product1" / "63240009" / "63240009.TRE");

    auto map = openMap(gmap);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->name(), "Scene");
    // mkgmap adds an overview map in a folder of its own, which is the overview tile.
    ASSERT_EQ(map->tiles().size(), 2u);
    EXPECT_EQ(map->tiles()[0]->name, "63240001");
    EXPECT_EQ(map->tiles()[1]->name, "osmmap");
    // The overview is given as an index into tiles(), here the second entry.
    EXPECT_EQ(map->overview(), 1u);
    EXPECT_TRUE(map->unreadable().empty());
    const auto [x, y] = tileOf(45.01, 7.01, 15);
    // Drawing the station proves that the tile with the renamed .tre can be read and not merely
    // listed.
    auto drawn = readTileBytes(tileBytes(map->tileFeatures(15, x, y)));
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(std::any_of(drawn->places.begin(), drawn->places.end(),
                            [](const auto& place) { return place.name == "Fuel One"; }));
}

}  // namespace
}  // namespace pathwright::roads
