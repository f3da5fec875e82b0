// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders on maps mkgmap built from OSM text: what comes out matches what went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "fixture_maps.h"
#include "img/img_file.h"
#include "testkit/temp_folder.h"
#include "tile/tile_roads.h"

namespace pathwright::roads {
namespace {

namespace fs = std::filesystem;
using core::img::ImgFile;

// Garmin map units: the full circle is 2^24 units, so 45 degrees gives 2097152 and -90 gives
// -4194304. The pair holds latitude first. Rounding to the nearest unit, not truncating, keeps
// negative and positive coordinates equally close.
MapPoint mapUnits(std::pair<double, double> latLon) {
    const double perDegree = double(1 << 24) / 360.0;
    return {static_cast<int32_t>(std::lround(latLon.first * perDegree)),
            static_cast<int32_t>(std::lround(latLon.second * perDegree))};
}

// Two units on each axis still count as equal, three do not. The expected position is itself
// rounded by mapUnits, so an exact comparison could fail on a point that is right.
bool near(MapPoint a, MapPoint b) {
    return std::abs(a.lat - b.lat) <= 2 && std::abs(a.lon - b.lon) <= 2;
}

// The letter must stand in the drawing, since the result of the search is dereferenced without a
// check.
MapPoint letter(const char* drawing, char name) {
    return mapUnits(*testkit::gridPosition(drawing, name));
}

// A failure to open the image comes back as this function's own error, so a caller has one result
// to check for both opening and decoding.
RoadResult<TileRoads> containerTile(const fs::path& path, const std::string& name) {
    auto img = ImgFile::open(path);
    if (!img) return img.error();
    return readTileFrom(
        TileSource::container(name, std::make_shared<const ImgFile>(std::move(*img))));
}

// Shared by the tests that read the grid from different images. It returns void because the ASSERT
// macros need that; a failed one leaves this function, not the test that called it.
void checkGrid(const TileRoads& tile) {
    const auto ways = fixtures::gridWays();
    ASSERT_EQ(tile.roads.size(), ways.size());
    PolylineIndex index;
    // The index points into tile.polylines, so it is good for as long as the tile lives and that
    // list is left unchanged.
    for (const Polyline& line : tile.polylines) index[{line.subdivision, line.index}] = &line;
    ASSERT_TRUE(tile.network);
    const NodNetwork& network = *tile.network;
    EXPECT_EQ(network.unreadable, 0u);

    // Each way is one road from its first letter to its last, one-way as tagged.
    std::map<std::string, uint32_t> roadOfWay;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.tags.at("name"));
        const MapPoint from = letter(fixtures::kGrid, way.nodes.front());
        const MapPoint to = letter(fixtures::kGrid, way.nodes.back());
        int found = 0;
        for (const auto& [offset, road] : tile.roads) {
            auto [points, kind] = roadPoints(road, index);
            ASSERT_GE(points.size(), 2u);
            // Both ends must match in the order drawn, so a road stored from its last letter to
            // its first is not counted.
            if (!near(points.front(), from) || !near(points.back(), to)) continue;
            ++found;
            // Keyed by the highway tag for the ranking below, which needs each ranked tag to
            // belong to one way; a second way with the same tag would replace the first.
            roadOfWay[way.tags.at("highway")] = offset;
            // The presence of the oneway tag is what counts here, not its value.
            EXPECT_EQ(road.oneWay(), way.tags.count("oneway") == 1);
            EXPECT_TRUE(road.hasRoutingData);
            // Checked first because at() throws std::out_of_range for a road without a class,
            // which would end the test with less to go on.
            ASSERT_EQ(network.classes.count(offset), 1u);
            EXPECT_EQ(network.classes.at(offset).oneWay, road.oneWay());
        }
        // Zero means the way is missing, reversed or joined to another; two means it was decoded
        // twice.
        EXPECT_EQ(found, 1);
    }
    // Classes rank as the highway tags do.
    const char* ranked[] = {"residential", "tertiary", "secondary", "primary", "trunk"};
    // Compares neighbours in the list, and strictly: two tags sharing one class fail as well as
    // two in the wrong order.
    for (size_t i = 1; i < std::size(ranked); ++i) {
        SCOPED_TRACE(ranked[i]);
        EXPECT_LT(network.classes.at(roadOfWay[ranked[i - 1]]).roadClass,
                  network.classes.at(roadOfWay[ranked[i]]).roadClass);
    }

    // One node per junction and end, joined along every way between neighbouring letters.
    ASSERT_EQ(network.nodes.size(), 9u);
    // Gives the index of the first node near the letter, or -1. Callers must rule out -1 before
    // the cast to uint32_t, which would turn it into 4294967295.
    auto nodeAt = [&](char name) -> int {
        for (size_t i = 0; i < network.nodes.size(); ++i)
            if (near({network.nodes[i].lat, network.nodes[i].lon}, letter(fixtures::kGrid, name)))
                return static_cast<int>(i);
        return -1;
    };
    // A way "abc" gives the pairs ab and bc. Writing the bound as i + 1 < size avoids the wrap
    // that size - 1 would have on an empty way.
    for (const auto& way : ways)
        for (size_t i = 0; i + 1 < way.nodes.size(); ++i) {
            SCOPED_TRACE(way.nodes.substr(i, 2));
            const int a = nodeAt(way.nodes[i]), b = nodeAt(way.nodes[i + 1]);
            ASSERT_GE(a, 0);
            ASSERT_GE(b, 0);
            // An edge in either direction is enough, so this proves connection and says nothing
            // about the way one may drive.
            bool joined = false;
            for (const NodEdge& edge : network.edges)
                joined |= (edge.from == uint32_t(a) && edge.to == uint32_t(b)) ||
                          (edge.from == uint32_t(b) && edge.to == uint32_t(a));
            EXPECT_TRUE(joined);
        }
}

TEST(GridMap, BuiltByMkgmap) {
    PW_MKGMAP_MAP_OR_SKIP(map, fixtures::gridOsmText());
    auto tile = containerTile(map / "63240001.img", "63240001");
    ASSERT_TRUE(tile) << tile.error().text();
    checkGrid(*tile);
}

// Needs no mkgmap run, so the decoders are checked against the grid even where no map can be
// built.
TEST(GridMap, KeptInTheTree) {
    auto tile = containerTile(fixtures::committed("grid.img"), "63240001");
    ASSERT_TRUE(tile) << tile.error().text();
    EXPECT_EQ(tile->tileName, "63240001");
    checkGrid(*tile);
}

TEST(TurnMap, TheRestrictionLiesOnTheJunctionBetweenItsTwoRoads) {
    PW_MKGMAP_MAP_OR_SKIP(map, fixtures::turnOsmText());
    auto tile = containerTile(map / "63240001.img", "63240001");
    ASSERT_TRUE(tile) << tile.error().text();
    ASSERT_TRUE(tile->network);
    const NodNetwork& network = *tile->network;
    ASSERT_EQ(network.restrictions.size(), 1u);
    const NodRestriction& ban = network.restrictions.front();
    // A restriction over n roads names n + 1 nodes: here from b along the first road to e, then
    // along the second to f. The sizes are asserted because the fixed indexes below rely on them.
    ASSERT_EQ(ban.nodes.size(), 3u);
    ASSERT_EQ(ban.roads.size(), 2u);
    // The restriction's nodes are indexes into network.nodes, not offsets in the file; at() throws
    // on one out of range.
    auto at = [&](uint32_t node) {
        return MapPoint{network.nodes.at(node).lat, network.nodes.at(node).lon};
    };
    EXPECT_TRUE(near(at(ban.nodes[0]), letter(fixtures::kTurn, 'b')));
    EXPECT_TRUE(near(at(ban.nodes[1]), letter(fixtures::kTurn, 'e')));
    EXPECT_TRUE(near(at(ban.nodes[2]), letter(fixtures::kTurn, 'f')));

    // The roads are the ones from b and to f, whatever mkgmap merged.
    PolylineIndex index;
    for (const Polyline& line : tile->polylines) index[{line.subdivision, line.index}] = &line;
    // Looks at all points of the road, not just its ends, so a road that runs on beyond the letter
    // still passes.
    auto passes = [&](uint32_t road, char name) {
        auto [points, kind] = roadPoints(tile->roads.at(road), index);
        for (const MapPoint& p : points)
            if (near(p, letter(fixtures::kTurn, name))) return true;
        return false;
    };
    ASSERT_EQ(tile->roads.count(ban.roads[0]), 1u);
    ASSERT_EQ(tile->roads.count(ban.roads[1]), 1u);
    EXPECT_TRUE(passes(ban.roads[0], 'b'));
    EXPECT_TRUE(passes(ban.roads[1], 'f'));
    // Tests the lowest bit alone: a value of 6 would pass, 1 would not.
    EXPECT_EQ(ban.exceptions.vehicles & 1, 0);
}

void checkTwoTiles(const TileSource& west, const TileSource& east) {
    auto a = readTileFrom(west);
    auto b = readTileFrom(east);
    ASSERT_TRUE(a) << a.error().text();
    ASSERT_TRUE(b) << b.error().text();
    // Exact, unlike the node positions: the tiles must share their edge with neither gap nor
    // overlap.
    EXPECT_EQ(a->tre.bounds.east, b->tre.bounds.west);
    ASSERT_TRUE(a->network && b->network);
    // Both tiles hold the node where the road crosses, and the west tile marks it a boundary.
    const MapPoint at = letter(fixtures::kTwoTiles, 'b');
    // Three answers: no value when no node lies at b, otherwise the flag of the first that does.
    // This keeps a missing node apart from one not marked.
    auto boundaryAt = [&](const NodNetwork& network) -> std::optional<bool> {
        for (const NodNode& node : network.nodes)
            if (near({node.lat, node.lon}, at)) return node.boundary;
        return std::nullopt;
    };
    ASSERT_TRUE(boundaryAt(*a->network).has_value());
    ASSERT_TRUE(boundaryAt(*b->network).has_value());
    EXPECT_TRUE(*boundaryAt(*a->network));
    EXPECT_EQ(a->network->edges.size(), 2u);
    EXPECT_EQ(b->network->edges.size(), 2u);
}

// The gmapi option makes mkgmap write each tile as a folder of loose subfiles, the form
// TileSource::folder reads.
TEST(TwoTileMap, FolderTilesBuiltByMkgmap) {
    PW_MKGMAP_MAP_OR_SKIP(map, fixtures::twoTileOsmTexts(), {"--gmapi"});
    const fs::path product = map / "OSM map.gmap" / "Product1";
    checkTwoTiles(TileSource::folder(product / "63240001"),
                  TileSource::folder(product / "63240002"));
}

TEST(TwoTileMap, FolderTilesKeptInTheTree) {
    checkTwoTiles(TileSource::folder(fixtures::committed("two_tiles/63240001")),
                  TileSource::folder(fixtures::committed("two_tiles/63240002")));
}

// GoogleTest builds a new fixture object for each test, so each has its own temporary folder and
// damages copies, not the committed maps.
class BrokenMaps : public testing::Test {
  protected:
    // Usable once per tile name in a test: fs::copy reports an error when a file to be written
    // already exists.
    fs::path copyOfTile(const std::string& tile) {
        const fs::path to = dir_ / tile;
        fs::copy(fixtures::committed("two_tiles/" + tile), to);
        return to;
    }
    // Must stay above dir_, as members are initialised in the order declared and dir_ takes its
    // path from this one.
    pathwright::testkit::TempFolder temp_{"pw-roads-broken"};
    const fs::path dir_ = temp_.path();
};

TEST_F(BrokenMaps, XorScrambledContainerReadsLikeItsPlainTwin) {
    std::ifstream in(fixtures::committed("grid.img"), std::ios::binary);
    // The extra parentheses stop the line from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // With a first byte of 0, the scrambled file begins with the key itself: 0 ^ 0x96 is 0x96.
    ASSERT_EQ(bytes[0], 0);
    for (char& c : bytes) c = static_cast<char>(c ^ 0x96);
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is opened below.
    std::ofstream(dir_ / "x.img", std::ios::binary).write(bytes.data(), bytes.size());
    auto plain = containerTile(fixtures::committed("grid.img"), "63240001");
    auto scrambled = containerTile(dir_ / "x.img", "63240001");
    ASSERT_TRUE(scrambled) << scrambled.error().text();
    EXPECT_EQ(scrambled->polylines.size(), plain->polylines.size());
    EXPECT_EQ(scrambled->network->edges.size(), plain->network->edges.size());
    checkGrid(*scrambled);
}

TEST_F(BrokenMaps, FolderTilesRefusedWithTheirTexts) {
    // A tile that reads when it should not shows up as "read" in the failure message, and error()
    // is not asked of a success.
    auto text = [](const RoadResult<TileRoads>& got) {
        return got ? std::string("read") : got.error().text();
    };
    const fs::path noTre = copyOfTile("63240001");
    fs::remove(noTre / "63240001.TRE");
    EXPECT_EQ(text(readTileFrom(TileSource::folder(noTre))), noTre.string() + ": no .TRE file");

    // A second folder name, because the first copy has already lost its TRE file.
    const fs::path badTre = dir_ / "bad";
    fs::copy(fixtures::committed("two_tiles/63240001"), badTre);
    {
        // Opening for both input and output keeps the contents, so just bytes 2 to 11 change. The
        // block closes the stream before the tile is read.
        std::fstream f(badTre / "63240001.TRE", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2);
        f.write("GARMIN RGN", 10);
    }
    EXPECT_EQ(text(readTileFrom(TileSource::folder(badTre))), "TRE: not a GARMIN TRE file");

    const fs::path cut = copyOfTile("63240002");
    // Leaves bytes 0 to 0x17, three of them from 0x15 on, too few for the value that starts there.
    fs::resize_file(cut / "63240002.RGN", 0x18);
    EXPECT_EQ(text(readTileFrom(TileSource::folder(cut))), "RGN: read past the end at 0x15");
}

// A part of a loose subfile reads as the same part of the whole file, cut at its end, and
// knows the file's size.
TEST_F(BrokenMaps, FolderTilesReadPartsOfTheirFiles) {
    const fs::path tile = copyOfTile("63240001");
    const TileSource source = TileSource::folder(tile);
    auto whole = source.read("RGN");
    ASSERT_TRUE(whole) << whole.error().text();
    const uint64_t size = whole->size();
    // Keeps the cases below sound: 40 + 30 must lie inside the file, and size - 5 must not wrap.
    ASSERT_GT(size, 100u);
    struct Case {
        uint64_t start, length, expectedStart, expected;
    };
    // In turn: the head, a middle part, a length cut from 100 to 5, a length whose sum with the
    // start would wrap (7 + UINT64_MAX is 6), and a start past the end, which is pulled back to
    // the size and gives no bytes.
    for (Case c : {Case{0, 0x1D, 0, 0x1D}, Case{40, 30, 40, 30}, Case{size - 5, 100, size - 5, 5},
                   Case{7, UINT64_MAX, 7, size - 7}, Case{size + 9, UINT64_MAX, size, 0}}) {
        SCOPED_TRACE(c.start);
        auto part = source.readPart("RGN", c.start, c.length);
        ASSERT_TRUE(part) << part.error().text();
        EXPECT_EQ(part->size, size);
        EXPECT_EQ(part->start, c.expectedStart);
        // Fatal on a mismatch, since the comparison below walks the whole file's bytes for as long
        // as the part runs.
        ASSERT_EQ(part->bytes.size(), c.expected);
        EXPECT_TRUE(std::equal(part->bytes.begin(), part->bytes.end(),
                               whole->begin() + static_cast<long>(part->start)));
    }
    // The same source has read this file already, so the error shows that a later read goes back
    // to the disk.
    fs::remove(tile / "63240001.RGN");
    auto missing = source.readPart("RGN", 0, 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), tile.string() + ": no .RGN file");
}

TEST_F(BrokenMaps, MissingOrEmptyNodMeansNoNetworkAndNoLine) {
    const fs::path tile = copyOfTile("63240001");
    // The extension's case does not matter.
    fs::rename(tile / "63240001.NOD", tile / "63240001.nod");
    auto lower = readTileFrom(TileSource::folder(tile));
    ASSERT_TRUE(lower) << lower.error().text();
    EXPECT_TRUE(lower->network);

    fs::resize_file(tile / "63240001.nod", 0);
    auto empty = readTileFrom(TileSource::folder(tile));
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_FALSE(empty->network);
    EXPECT_EQ(empty->roads.size(), 1u);
    // The road itself is still listed; what it loses with an empty NOD is its routing flag.
    EXPECT_FALSE(empty->roads.begin()->second.hasRoutingData);

    fs::remove(tile / "63240001.nod");
    auto none = readTileFrom(TileSource::folder(tile));
    ASSERT_TRUE(none) << none.error().text();
    EXPECT_FALSE(none->network);
}

TEST_F(BrokenMaps, ContainerWithoutTheTilesSubfile) {
    auto img = ImgFile::open(fixtures::committed("grid.img"));
    ASSERT_TRUE(img);
    // Naming a tile the image lacks is no error yet; it appears when a subfile is read.
    const TileSource other =
        TileSource::container("12345678", std::make_shared<const ImgFile>(std::move(*img)));
    EXPECT_EQ(other.describe(), fixtures::committed("grid.img").string() + " (12345678)");
    auto got = other.read("TRE");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(),
              fixtures::committed("grid.img").string() + ": no 12345678.TRE in it");
}

TEST(RoadsLevel, ChoosesTheLevelOrIgnoresWhatIsNoNumber) {
    struct Case {
        const char* value;
        std::optional<size_t> level;
    };
    // With five levels the default is the last, 4. Unset, negative, empty and non-numeric values
    // fall back to it, "+0" counts as 0, and "5", a number but one past the last level, gives no
    // level at all.
    const Case cases[] = {{nullptr, 4}, {"+0", 0}, {"2", 2},           {"-1", 4},
                          {"abc", 4},   {"", 4},   {"5", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            ::setenv("ROADS_LEVEL", c.value, 1);
        else
            ::unsetenv("ROADS_LEVEL");
        EXPECT_EQ(chosenLevel(5), c.level);
    }
    ::setenv("ROADS_LEVEL", "0", 1);
    // The variable has to be set while the tile is read. It is cleared before the assertion, which
    // would otherwise leave the test early and pass level 0 on to later ones.
    auto top = containerTile(fixtures::committed("grid.img"), "63240001");
    ::unsetenv("ROADS_LEVEL");
    ASSERT_TRUE(top) << top.error().text();
    // The first level holds only the first subdivision, so no line comes from another.
    for (const Polyline& line : top->polylines) EXPECT_EQ(line.subdivision, 1);
}

}  // namespace
}  // namespace pathwright::roads
