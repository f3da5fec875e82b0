// SPDX-License-Identifier: GPL-3.0-or-later
// Bundles made by mkgmap, packed by us, compared with mkgmap's own gmapsupp.img.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "img/img_file.h"
#include "img_build/bundle_reader.h"
#include "img_build/image_writer.h"
#include "img_build/img_reader.h"
#include "testkit/mkgmap_map.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using namespace pathwright::core::img_build;
using pathwright::testkit::GridPlace;
using pathwright::testkit::GridWay;

namespace {

// The ways in twoTiles name their ends by these letters.
const char* const kGrid =
    "A---B\n"
    "|   |\n"
    "C---D\n";

// Two inputs with the same roads, the second placed at 46 north, 8 west, so that mkgmap makes two
// separate tiles from them.
std::vector<std::string> twoTiles() {
    const std::vector<GridWay> ways = {{"AB", {{"highway", "primary"}, {"name", "North"}}},
                                       {"CD", {{"highway", "residential"}, {"name", "South"}}},
                                       {"AC", {{"highway", "tertiary"}}}};
    GridPlace second;
    second.north = 46.0;
    second.west = 8.0;
    return {pathwright::testkit::gridOsm(kGrid, ways),
            pathwright::testkit::gridOsm(kGrid, ways, {}, second)};
}

// One run must give both forms of the map: the .gmap folder that is inspected and packed here, and
// the gmapsupp.img it is compared with. The ids and names come back in the checks below, so change
// them together.
const std::vector<std::string> kOptions = {"--gmapi",
                                           "--gmapsupp",
                                           "--family-id=7000",
                                           "--product-id=3",
                                           "--series-name=Test Roads",
                                           "--family-name=Test Family",
                                           "--description=Test Map"};

// Each tile sub-file of a container by "NAME.EXT", with its bytes.
std::map<std::string, std::vector<uint8_t>> subFiles(const fs::path& image) {
    // Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value. A container that cannot be listed gives an empty map, and an entry that cannot be
    // extracted is left out.
    std::map<std::string, std::vector<uint8_t>> files;
    auto listed = reader::contents(image.string());
    EXPECT_TRUE(listed) << image;
    if (!listed) return files;
    for (const reader::Entry& entry : listed.value().entries) {
        auto bytes = reader::extract(entry, image.string(), listed.value().blockSize);
        EXPECT_TRUE(bytes) << entry.name;
        if (bytes) files[entry.name + "." + entry.ext] = bytes.value();
    }
    return files;
}

// Takes one mkgmap run through the whole path: inspect reads the folder into a bundle, build packs
// it, and the result is checked against mkgmap's image and then opened with ImgFile.
TEST(MkgmapBundle, inspectListsMkgmapsTilesAndBuildHoldsThemByteForByte) {
    PW_MKGMAP_MAP_OR_SKIP(out, twoTiles(), kOptions);
    // The folder is named after the family name, while the bundle's name checked below is the
    // series name.
    const fs::path gmap = out / "Test Family.gmap";
    ASSERT_TRUE(isMapFolder(gmap.string()));

    auto inspected = inspect(gmap.string());
    ASSERT_TRUE(inspected) << inspected.error().text();
    const GarminMapBundle& bundle = inspected.value();
    EXPECT_EQ(bundle.root, gmap.string());
    EXPECT_EQ(bundle.familyId, 7000);
    EXPECT_EQ(bundle.productId, 3);
    EXPECT_EQ(bundle.name, "Test Roads");
    // Fatal, since the next lines index the tiles.
    ASSERT_EQ(bundle.tiles.size(), 2u);
    EXPECT_EQ(bundle.tiles[0].name, "63240001");
    EXPECT_EQ(bundle.tiles[1].name, "63240002");
    for (const Tile& tile : bundle.tiles) {
        SCOPED_TRACE(tile.name);
        EXPECT_EQ(tile.productId, 3);
        EXPECT_EQ(tile.series, "Test Roads");
        EXPECT_FALSE(tile.description.empty());
        std::vector<std::string> extensions;
        // The extension keeps its dot, and the comparison also fixes the order of the files.
        for (const auto& file : tile.files) extensions.push_back(fs::path(file).extension());
        EXPECT_EQ(extensions, (std::vector<std::string>{".LBL", ".NET", ".NOD", ".RGN", ".TRE"}));
    }
    EXPECT_TRUE(bundle.mdr.has_value());
    EXPECT_TRUE(bundle.srt.has_value());
    // No style file was given to mkgmap, so this one stays empty.
    EXPECT_FALSE(bundle.typ.has_value());

    pathwright::testkit::TempFolder folder("pw-img-build");
    const fs::path ours = folder / "gmapsupp.img";
    std::vector<double> fractions;
    // The callback captures nothing; the vector reaches it through the context pointer, which must
    // stay valid while build runs.
    auto built = build(
        bundle, ours.string(),
        [](void* context, double fraction) {
            static_cast<std::vector<double>*>(context)->push_back(fraction);
        },
        &fractions);
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_EQ(built.value().fileName, "gmapsupp.img");
    EXPECT_EQ(built.value().description, "Test Roads");
    EXPECT_EQ(built.value().bytes, fs::file_size(ours));
    // Must come before back(), which is undefined on an empty vector.
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    // Equal neighbours pass: progress may pause but not fall.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

    const auto theirs = subFiles(out / "gmapsupp.img");
    const auto mine = subFiles(ours);
    int compared = 0;
    for (const auto& [key, bytes] : theirs) {
        // Skips an eight-character name and the dot: "63240001.TRE" gives "TRE".
        const std::string type = key.substr(9);
        // Only the tiles' own files must match byte for byte. The prefix covers 63240001 and
        // 63240002 and leaves out container-wide files such as MAPSOURC.MPS.
        if (key.rfind("6324000", 0) != 0 || type == "MDR" || type == "SRT") continue;
        SCOPED_TRACE(key);
        // Guards the at() below, which throws on a missing key.
        ASSERT_EQ(mine.count(key), 1u);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the byte vectors.
        EXPECT_TRUE(mine.at(key) == bytes) << "differs from mkgmap's";
        ++compared;
    }
    // Two tiles with five files each; without this count, a loop that matched nothing would pass.
    EXPECT_EQ(compared, 10);
    EXPECT_EQ(mine.count("MAPSOURC.MPS"), 1u);
    // The index is named by the family id, padded to eight digits: 7000 becomes 00007000.
    EXPECT_EQ(mine.count("00007000.MDR"), 1u);

    // The map reader's own container opens what we wrote and finds both tiles.
    auto opened = pathwright::core::img::ImgFile::open(ours);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(opened->namesOfType("TRE"), (std::vector<std::string>{"63240001", "63240002"}));
}

}  // namespace
