// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/bundle_reader.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bundle_fixture.h"
#include "img_build/index_files.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using namespace pathwright::core::img_build;
using pathwright::core::img_check::BuildError;
using pathwright::testkit::TempFolder;
using pathwright::testkit::writeFile;
namespace fixture = pathwright::core::img_build::fixture;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The three files hold 3, 4 and 1 bytes, so a tile made here adds 8 bytes to a bundle's payload.
// The TRE stands first, and the locked-tile test relies on that place when it swaps in its own
// header.
Files tileFiles(const std::string& digits) {
    return {{digits + ".TRE", "tre"}, {digits + ".RGN", "rgn!"}, {digits + ".LBL", "l"}};
}

// Builds on the fixture's defaults (name Roads, ID 1, folder Product1, no TDB) and keeps the order
// the tiles are given in. With an empty list writeBundle writes no tile file, so the product's
// folder is never made.
fixture::SubProduct roads(std::vector<std::string> tiles) {
    fixture::SubProduct product;
    for (const auto& tile : tiles) product.tiles.push_back({tile, tileFiles(tile)});
    return product;
}

// Keeps the bundle's own order, so comparing the result checks the sorting as well as the choice
// of tiles.
std::vector<std::string> tileNames(const GarminMapBundle& bundle) {
    std::vector<std::string> names;
    for (const Tile& tile : bundle.tiles) names.push_back(tile.name);
    return names;
}

// A failed read is recorded with its text and an empty bundle comes back. ADD_FAILURE is used
// because the fatal ASSERT macros need a function that returns void.
GarminMapBundle inspected(const fs::path& path) {
    auto read = inspect(path.string());
    if (!read) {
        ADD_FAILURE() << read.error().text();
        return {};
    }
    return read.value();
}

TEST(BundleReader, aGmapiIsFoundThroughItsInnerGmap) {
    TempFolder folder("pw-bundle");
    const fs::path gmapi = folder / "Alps.gmapi";
    // The tiles are handed over in falling order so that the names expected below prove the reader
    // sorts them.
    fixture::writeBundle(gmapi / "Alps.gmap", "42", {roads({"00000002", "00000001"})});
    const GarminMapBundle bundle = inspected(gmapi);
    // The root stays the outer .gmapi folder that was given, not the .gmap found inside it.
    EXPECT_EQ(bundle.root, gmapi.string());
    EXPECT_EQ(bundle.familyId, 42);
    EXPECT_EQ(bundle.name, "Roads");
    EXPECT_EQ(bundle.areaName, "Roads");
    EXPECT_EQ(tileNames(bundle), (std::vector<std::string>{"00000001", "00000002"}));
    // Two tiles of 3 + 4 + 1 bytes each; Info.xml is not counted.
    EXPECT_EQ(bundle.payloadBytes, 16u);
    const Tile& tile = bundle.tiles[0];
    // No TDB describes this tile, so its folder name serves as the description.
    EXPECT_EQ(tile.description, "00000001");
    EXPECT_EQ(tile.productId, 1);
    // Files come sorted by name (LBL, RGN, TRE), although the fixture wrote the TRE first.
    ASSERT_EQ(tile.files.size(), 3u);
    EXPECT_EQ(fs::path(tile.files[0]).filename(), "00000001.LBL");
    EXPECT_EQ(fs::path(tile.files[2]).filename(), "00000001.TRE");
    EXPECT_FALSE(bundle.mdr || bundle.srt || bundle.typ);

    const auto json = toJson(bundle);
    // An index the bundle lacks is written as an explicit null, not left out of the object.
    EXPECT_TRUE(json["mdr"].is_null());
    auto back = readBundle(json);
    ASSERT_TRUE(back) << back.reason();
    // The round trip is compared as JSON, which covers each field that toJson writes.
    EXPECT_EQ(toJson(*back), json);
    // A missing required field must be refused by its name, not filled with a default.
    auto missing = json;
    missing.erase("tiles");
    EXPECT_EQ(readBundle(missing).reason(), "missing field `tiles`");
}

// Family and product IDs fail differently. A family ID that is missing or not a number means the
// folder is no bundle, while a number outside 0 to 65535 is a badNumber. A product ID that is
// missing or unreadable falls back to 1, but one that is out of range is still refused.
TEST(BundleReader, productNumbersAreReadStrictly) {
    struct Case {
        std::string family;
        std::string product;
        std::optional<int64_t> familyId;  // none: the failure below
        std::string failure;
        int64_t productId = 1;
    };
    const Case cases[] = {
        {"+42", "1", 42, ""},
        {"  42 ", "7", 42, "", 7},
        {"42a", "1", {}, "notABundle"},
        {"", "1", {}, "notABundle"},
        {"<none>", "1", {}, "notABundle"},
        {"-1", "1", {}, "badNumber"},
        {"70000", "1", {}, "badNumber"},
        {"5", "<none>", 5, "", 1},
        {"5", "x", 5, "", 1},
        {"5", "65536", {}, "badNumber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("family " + c.family + ", product " + c.product);
        TempFolder folder("pw-bundle-ids");
        fixture::SubProduct product = roads({"00000001"});
        product.id = c.product;
        fixture::writeBundle(folder / "Maps.gmap", c.family, {product});
        auto read = inspect((folder / "Maps.gmap").string());
        // A family ID in the case means the read must succeed; without one, the failure's kind is
        // compared instead.
        if (c.familyId) {
            ASSERT_TRUE(read) << read.error().text();
            EXPECT_EQ(read.value().familyId, *c.familyId);
            EXPECT_EQ(read.value().productId, c.productId);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().failureKind(), c.failure);
        }
    }
    TempFolder folder("pw-bundle-ids");
    fixture::writeBundle(folder / "Maps.gmap", "70000", {roads({"00000001"})});
    EXPECT_EQ(inspect((folder / "Maps.gmap").string()).error().text(),
              "The map bundle's family ID is 70000, which a Garmin container cannot hold (0 to "
              "65535). It cannot be packed.");
}

TEST(BundleReader, refusalsNameWhatWasGiven) {
    TempFolder folder("pw-bundle-refuse");
    // The folder has content but no Info.xml, either in it or one level down. The refusal names
    // just the last part of the path, not the whole of it.
    fs::create_directories(folder / "Maps" / "inner");
    EXPECT_EQ(inspect((folder / "Maps").string()).error().text(),
              "Maps is not a Garmin map bundle: no Info.xml describing a map product was found "
              "inside it.");

    // Info.xml is valid here and names Product1, but no such folder exists. That gives the message
    // about missing tiles, not the one about a folder that is no bundle.
    fixture::writeBundle(folder / "Empty.gmap", "1", {roads({})});
    EXPECT_EQ(inspect((folder / "Empty.gmap").string()).error().text(),
              "The map bundle has no map tiles in it.");

    // The MapProduct element is never closed. What follows the colon is the XML parser's own
    // wording, so the check covers just the start of the text.
    writeFile(folder / "Bad.gmap" / "Info.xml", "<MapProduct><ID>1</ID>");
    EXPECT_EQ(inspect((folder / "Bad.gmap").string())
                  .error()
                  .text()
                  .rfind("Info.xml could not be read: ", 0),
              0u);

    // A document type could declare entities; a map's Info.xml never needs one.
    writeFile(folder / "Dtd.gmap" / "Info.xml",
              "<!DOCTYPE MapProduct [<!ENTITY a \"aaaa\">]><MapProduct><ID>1</ID></MapProduct>");
    EXPECT_EQ(inspect((folder / "Dtd.gmap").string()).error().kind, BuildError::Case::infoXml);
}

// One locked tile among plain ones makes the whole bundle useless on a unit.
TEST(BundleReader, aLockedTileRefusesTheBundleByItsName) {
    TempFolder folder("pw-bundle-locked");
    // A TRE header of 0x20 bytes: its length in byte 0, the signature from byte 2, and the lock
    // flag in byte 0x0D still zero.
    std::string treHead(0x20, '\0');
    treHead[0] = 0x20;
    treHead.replace(2, 10, "GARMIN TRE");
    fixture::SubProduct product = roads({"00000001", "00000002"});
    // Index 1 is tile 00000002 and its file 0 is the TRE. The first tile keeps its plain bytes, so
    // the lock is not in the first tile of the bundle.
    product.tiles[1].second[0].second = treHead;
    fixture::writeBundle(folder / "Plain.gmap", "3", {product});
    // The same header without the flag must pass. This shows that the refusal below comes from the
    // flag and not from the header itself.
    EXPECT_TRUE(inspect((folder / "Plain.gmap").string()));

    treHead[0x0D] = static_cast<char>(0x80);
    product.tiles[1].second[0].second = treHead;
    fixture::writeBundle(folder / "Locked.gmap", "3", {product});
    const auto read = inspect((folder / "Locked.gmap").string());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, BuildError::Case::imageCheck);
    // The refusal carries the map's name, Roads, rather than the number of the locked tile.
    EXPECT_EQ(read.error().text(), pathwright::core::img_check::ImgError::locked("Roads").text());
}

// Which tiles are taken depends on three things: the folder's name and files, the TDB of its
// sub-product, and an index that covers the whole bundle. The test starts with the first two, then
// removes the TDB, then adds the index.
TEST(BundleReader, tilesAreTakenByTheirFoldersTdbAndIndex) {
    TempFolder folder("pw-bundle-tiles");
    const fs::path gmap = folder / "Roads.gmap";
    // The TDB written below lists tiles 1 and 2 alone, so 00000003 is left out although its folder
    // is complete.
    fixture::SubProduct first = roads({"00000001", "00000002", "00000003"});
    first.tdb = "roads.tdb";
    // Tile 00000002 is in both sub-products. It must appear once, and the earlier sub-product
    // wins.
    fixture::SubProduct second = roads({"00000002", "00000004"});
    second.name = "Second";
    second.id = "2";
    second.directory = "Product2";
    // Seven digits are too few for a tile folder, and the next name has eight characters but ends
    // in a letter. Neither folder may show up in the result.
    second.tiles.push_back({"1234567", tileFiles("1234567")});
    second.tiles.push_back({"1234567A", tileFiles("1234567A")});
    // Neither file makes this a tile: the TRE carries another tile's number, and the .DEMO file
    // has the right number but is no map part.
    second.tiles.push_back({"00000005", {{"00000006.TRE", "x"}, {"00000005.DEMO", "x"}}});
    // Lower-case extensions count like upper-case ones, so this folder is a tile.
    second.tiles.push_back({"00000007", {{"00000007.tre", "x"}, {"00000007.rgn", "x"}}});
    // The TDB goes in after this call because writeBundle writes just Info.xml and the tiles'
    // files. The second sub-product names no TDB, so all its valid tile folders count.
    fixture::writeBundle(gmap, "1", {first, second});
    writeFile(gmap / "Product1" / "roads.tdb", fixture::tdbRecord('B', 0, "Overview area") +
                                                   fixture::tdbRecord('L', 1, "One") +
                                                   fixture::tdbRecord('L', 2, "Two \x81"));

    GarminMapBundle bundle = inspected(gmap);
    EXPECT_EQ(tileNames(bundle),
              (std::vector<std::string>{"00000001", "00000002", "00000004", "00000007"}));
    // The area name comes from the TDB's 'B' record; without one it would be the map's name, as in
    // the first test.
    EXPECT_EQ(bundle.areaName, "Overview area");
    EXPECT_EQ(bundle.tiles[0].description, "One");
    EXPECT_EQ(bundle.tiles[1].description, "");  // 0x81 stands for nothing in Windows-1252
    EXPECT_EQ(bundle.tiles[1].series, "Roads");  // the first sub-product keeps 00000002
    EXPECT_EQ(bundle.tiles[2].series, "Second");
    EXPECT_EQ(bundle.tiles[2].productId, 2);
    // The files are sorted with their names as found on disk, so .rgn is at 0 and .tre at 1.
    EXPECT_EQ(fs::path(bundle.tiles[3].files[1]).filename(), "00000007.tre");

    // Without its TDB the first folder gives every tile, named by number.
    fs::remove(gmap / "Product1" / "roads.tdb");
    bundle = inspected(gmap);
    // With the TDB gone nothing hides 00000003, which moves into third place ahead of 00000004.
    EXPECT_EQ(bundle.tiles[2].name, "00000003");
    EXPECT_EQ(bundle.tiles[2].description, "00000003");

    // An index listing tile 4 alone narrows every folder to it.
    std::string mdx = "Midx" + std::string("\x64\x00\x0C\x00\x00\x00\x01\x00\x00\x00", 10);
    // One 12-byte record: six zero bytes, family 1 in two bytes, then tile 4 in four bytes, low
    // byte first. The header before it gives a record size of 12 and a count of 1. Both literals
    // need their explicit length because they contain zero bytes.
    mdx += std::string("\0\0\0\0\0\0\x01\x00\x04\x00\x00\x00", 12);
    writeFile(gmap / "roads.mdx", mdx);
    fixture::writeBundle(gmap, "1", {first, second}, " <IDX>roads.mdx</IDX>\n");
    fs::remove(gmap / "Product1" / "roads.tdb");
    // Tile 4 belongs to the second sub-product, so the first one loses all its tiles to the index.
    EXPECT_EQ(tileNames(inspected(gmap)), (std::vector<std::string>{"00000004"}));
}

TEST(BundleReader, indexAndStyleFilesAreFoundWhereInfoXmlSays) {
    TempFolder folder("pw-bundle-extras");
    const fs::path gmap = folder / "Roads.gmap";
    // The MDR element names a folder that is searched for the index file, while TYP gives the path
    // of the file itself, here inside a subfolder.
    fixture::writeBundle(gmap, "9", {roads({"00000001"})},
                         " <MDR>mdr</MDR>\n <TYP>style/custom.typ</TYP>\n");
    writeFile(gmap / "mdr" / "00X.MDR", "mdr!");
    writeFile(gmap / "style" / "custom.typ", "typ");
    GarminMapBundle bundle = inspected(gmap);
    ASSERT_TRUE(bundle.mdr);
    EXPECT_EQ(fs::path(*bundle.mdr).filename(), "00X.MDR");
    // The mdr folder holds no sort file, and that absence is not an error.
    EXPECT_FALSE(bundle.srt);
    ASSERT_TRUE(bundle.typ);
    EXPECT_EQ(*bundle.typ, (gmap / "style/custom.typ").string());
    // The tile's files make 8 bytes, the index adds 4 and the style file 3; index and style count
    // as payload too.
    EXPECT_EQ(bundle.payloadBytes, 8u + 4 + 3);
}

// Info.xml and the tile folders come from a download: nothing they name may lead outside.
TEST(BundleReader, pathsLeavingTheBundleCountAsAbsent) {
    TempFolder folder("pw-bundle-escape");
    const fs::path gmap = folder / "Roads.gmap";
    // writeBundle follows the "../" too, so tile 00000009 really exists beside the bundle and
    // would be found if the reader went there.
    fixture::SubProduct outside = roads({"00000009"});
    outside.directory = "../Elsewhere";
    // No tiles are given, so writeBundle makes no folder called Linked and the symbolic link below
    // can take that name.
    fixture::SubProduct linked = roads({});
    linked.name = "Linked";
    linked.directory = "Linked";
    fixture::SubProduct inside = roads({"00000001"});
    inside.name = "Inside";
    inside.directory = "Inside";
    // Seen from the Inside folder, two steps up lead to the secret.tdb written next to the bundle.
    inside.tdb = "../../secret.tdb";
    fixture::writeBundle(gmap, "3", {outside, linked, inside},
                         " <TYP>/../../secret.typ</TYP>\n <MDR>../</MDR>\n");
    fixture::writeBundle(folder / "Elsewhere", "3", {roads({"00000008"})});
    // The link makes Elsewhere itself the sub-product's folder, so the bait tile must lie directly
    // in it and not under its Product1.
    fs::create_directories(folder / "Elsewhere" / "00000008");
    writeFile(folder / "Elsewhere" / "00000008" / "00000008.TRE", "x");
    fs::create_directory_symlink(folder / "Elsewhere", gmap / "Linked");
    // This TDB lists tile 5 alone. If it were read, tile 00000001 would be dropped from the
    // sub-product that is inside the bundle.
    writeFile(folder / "secret.tdb", fixture::tdbRecord('L', 5, "Secret"));
    writeFile(folder / "secret.typ", "secret");
    writeFile(folder / "00X.MDR", "secret");

    const GarminMapBundle bundle = inspected(gmap);
    // The first sub-product still names the bundle, although its folder leads outside and gives no
    // tiles.
    EXPECT_EQ(bundle.name, "Roads");
    EXPECT_EQ(tileNames(bundle), (std::vector<std::string>{"00000001"}));
    // The number as description shows that the outside TDB counted as absent, not as a reason to
    // fail.
    EXPECT_EQ(bundle.tiles[0].description, "00000001");
    EXPECT_EQ(bundle.tiles[0].files.size(), 3u);
    EXPECT_FALSE(bundle.typ || bundle.mdr);
}

// A FIFO would block a plain read forever, and a huge file would be read whole into memory.
TEST(BundleReader, aFifoOrAHugeDescriptionFileFailsWithoutWaiting) {
    TempFolder folder("pw-bundle-fifo");
    const fs::path fifo = folder / "Fifo";
    fs::create_directories(fifo);
    // Opening a pipe for reading normally waits until a writer comes, and none does here. If the
    // file type were not checked, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((fifo / "Info.xml").c_str(), 0600), 0);
    EXPECT_FALSE(isMapFolder(fifo.string()));
    EXPECT_EQ(inspect(fifo.string()).error().text(),
              "Info.xml could not be read: it is not a regular file");

    const fs::path huge = folder / "Huge.gmap";
    fixture::writeBundle(huge, "1", {roads({"00000001"})});
    // One byte over 64 MB, so the limit itself is tested. The file is grown by its size alone; no
    // such amount of data is written by the test.
    fs::resize_file(huge / "Info.xml", (size_t{64} << 20) + 1);
    EXPECT_EQ(inspect(huge.string()).error().text(),
              "Info.xml could not be read: it is larger than 64 MB");

    // A TDB that cannot be read leaves every tile of its folder, named by number.
    const fs::path gmap = folder / "Roads.gmap";
    fixture::SubProduct product = roads({"00000001", "00000002"});
    product.tdb = "roads.tdb";
    fixture::writeBundle(gmap, "1", {product});
    // Product1 must exist before the pipe can be made in it, so this follows writeBundle.
    ASSERT_EQ(::mkfifo((gmap / "Product1" / "roads.tdb").c_str(), 0600), 0);
    const GarminMapBundle bundle = inspected(gmap);
    EXPECT_EQ(tileNames(bundle), (std::vector<std::string>{"00000001", "00000002"}));
    EXPECT_EQ(bundle.tiles[0].description, "00000001");
}

// A tile packed without its TRE or RGN is no map on the unit: the bundle is refused by the tile.
TEST(BundleReader, aTileWithoutItsTreOrRgnRefusesTheBundleByItsName) {
    TempFolder folder("pw-bundle-tile");
    const std::string tile = "00000001";
    // A regular file next to the bundles, so a link to it can be refused for where it leads and
    // not for what it is.
    writeFile(folder / "outside.lbl", "outside");
    struct Case {
        const char* name;
        // A std::function is needed because the lambdas below capture the tile's name and the
        // temporary folder.
        std::function<void(const fs::path&)> spoil;  // given the tile's folder
        std::string refusal;
    };
    const std::string cannot = "; the map bundle cannot be used.";
    // A missing file and an empty one get the same message. A folder, a pipe and a device share
    // another, which gives the file's name as it stands in the tile's folder.
    const Case cases[] = {
        {"no TRE", [&](const fs::path& at) { fs::remove(at / (tile + ".TRE")); },
         "The map tile 00000001 has no TRE file with anything in it" + cannot},
        {"no RGN", [&](const fs::path& at) { fs::remove(at / (tile + ".RGN")); },
         "The map tile 00000001 has no RGN file with anything in it" + cannot},
        {"empty TRE", [&](const fs::path& at) { fs::resize_file(at / (tile + ".TRE"), 0); },
         "The map tile 00000001 has no TRE file with anything in it" + cannot},
        {"TRE a folder",
         [&](const fs::path& at) {
             // The real TRE has to go first, since a folder cannot be made under a name already in
             // use.
             fs::remove(at / (tile + ".TRE"));
             fs::create_directory(at / (tile + ".TRE"));
         },
         "The map tile 00000001 has 00000001.TRE, which is not a file" + cannot},
        {"TRE a FIFO",
         [&](const fs::path& at) {
             fs::remove(at / (tile + ".TRE"));
             ASSERT_EQ(::mkfifo((at / (tile + ".TRE")).c_str(), 0600), 0);
         },
         "The map tile 00000001 has 00000001.TRE, which is not a file" + cannot},
        {"TRE a device",
         [&](const fs::path& at) {
             fs::remove(at / (tile + ".TRE"));
             // This link also leads outside the bundle, but the message expected is the one for
             // something that is not a file.
             fs::create_symlink("/dev/zero", at / (tile + ".TRE"));
         },
         "The map tile 00000001 has 00000001.TRE, which is not a file" + cannot},
        {"LBL elsewhere",
         [&](const fs::path& at) {
             fs::remove(at / (tile + ".LBL"));
             // The link's extension is in lower case, and the refusal must repeat it that way.
             fs::create_symlink(folder / "outside.lbl", at / (tile + ".lbl"));
         },
         "The map tile 00000001 has 00000001.lbl, which leads outside the map bundle" + cannot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path gmap = folder / c.name;
        // Tile 00000002 stays whole in each case, so one spoiled tile is enough to refuse the
        // bundle. These folders have no .gmap ending and are recognised by their Info.xml.
        fixture::writeBundle(gmap, "1", {roads({tile, "00000002"})});
        c.spoil(gmap / "Product1" / tile);
        auto read = inspect(gmap.string());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text(), c.refusal);
    }
}

// Runs the work on a thread with a small stack, as a window's worker may have.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 512 KiB is far less than the usual 8 MB of a main thread, so a reader that called itself
    // once per XML level would run out of stack here.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, size_t{512} << 10), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the work itself travels through the void pointer.
    auto run = [](void* given) -> void* {
        (*static_cast<const std::function<void()>*>(given))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    // The thread borrows the work and all it refers to, so it must end before this function
    // returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Info.xml comes with a download; however deep it nests, it is read, not a crash.
TEST(BundleReader, deeplyNestedInfoXmlIsReadOnASmallStack) {
    TempFolder folder("pw-bundle-deep");
    const fs::path gmap = folder / "Deep.gmap";
    // This writes the tile's files; its Info.xml is overwritten below by the nested one.
    fixture::writeBundle(gmap, "7", {roads({"00000001"})});
    constexpr int levels = 100'000;
    // These 22 characters are what substr(22) cuts off again for the flat variant, so the two must
    // change together.
    std::string xml = "<MapProduct><ID>7</ID>";
    for (int i = 0; i < levels; ++i) xml += "<a>";
    // The sub-product sits below all 100,000 levels and must still be found, since its name is the
    // one expected.
    xml += "<SubProduct><Name>Deep</Name><Directory>Product1</Directory></SubProduct>";
    for (int i = 0; i < levels; ++i) xml += "</a>";
    writeFile(gmap / "Info.xml", xml + "<TYP>none.typ</TYP></MapProduct>");
    const fs::path flat = folder / "Flat.gmap";
    // Cutting 22 characters drops the opening tag and the family ID. The deep nesting stays, but a
    // product without an ID is no bundle, so the refusal path runs on the small stack too.
    writeFile(flat / "Info.xml", "<MapProduct>" + xml.substr(22) + "</MapProduct>");
    // Filled on the thread and compared after the join, when nothing else touches them.
    std::string name, refusal;
    onSmallStack([&] {
        auto read = inspect(gmap.string());
        name = read ? read.value().name : read.error().text();
        refusal = inspect(flat.string()).error().text();
        EXPECT_TRUE(isMapFolder(gmap.string()));
    });
    EXPECT_EQ(name, "Deep");
    EXPECT_EQ(refusal,
              "Flat.gmap is not a Garmin map bundle: no Info.xml describing a map product was "
              "found inside it.");
}

TEST(BundleReader, isMapFolderTellsBundlesFromOtherFolders) {
    TempFolder folder("pw-bundle-is");
    // An empty folder counts by its ending alone, in upper case too, while Plain below has no such
    // ending and counts by its Info.xml.
    fs::create_directory(folder / "Roads.GMAP");
    writeFile(folder / "File.gmap", "not a folder");
    fixture::writeBundle(folder / "Plain", "1", {roads({"00000001"})});
    // Another root element comes first, and the text MapProduct follows after 4096 blanks. Neither
    // makes this folder a map.
    writeFile(folder / "Late" / "Info.xml", "<Other>" + std::string(4096, ' ') + "<MapProduct/>");
    struct Case {
        const char* name;
        bool expected;
    };
    for (const Case& c : {Case{"Roads.GMAP", true}, Case{"File.gmap", false}, Case{"Plain", true},
                          Case{"Late", false}, Case{"Missing", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isMapFolder((folder / c.name).string()), c.expected);
    }
}

TEST(IndexFiles, tdbRecordsGiveDescriptions) {
    // Tile 7 is described twice and the later record wins. The 'T' record between them is skipped
    // although it has the same number.
    std::string bytes = fixture::tdbRecord('L', 7, "First") + fixture::tdbRecord('T', 7, "No") +
                        fixture::tdbRecord('L', 7, "Second \xE9") +
                        fixture::tdbRecord('B', 0, "Overview");
    bytes += std::string("L\x05\x00\x01\x02", 5);  // too short to describe anything
    bytes += "L\xFF\xFF";                          // cut short by the end
    const auto read =
        readTdb(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(read.overview, "Overview");
    ASSERT_EQ(read.tiles.size(), 1u);
    // Byte 0xE9 is é in Windows-1252 and becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(read.tiles.at(7), "Second \xC3\xA9");
}

TEST(IndexFiles, mdxListsTheTilesOfOneFamily) {
    // Family in bytes 6 and 7, tile number in bytes 8 to 11, both low byte first; the first six
    // bytes stay zero.
    auto record = [](uint16_t family, uint32_t tile) {
        std::string r(12, '\0');
        r[6] = static_cast<char>(family & 0xFF);
        r[7] = static_cast<char>(family >> 8);
        for (int i = 0; i < 4; ++i) r[8 + i] = static_cast<char>((tile >> (8 * i)) & 0xFF);
        return r;
    };
    // The record size and count are written as given, whatever the records really hold, so the
    // cases below can make the header disagree with its data.
    auto index = [&](uint32_t recordSize, uint32_t count, const std::string& records) {
        std::string head("Midx\x64\x00", 6);
        for (uint32_t v : {recordSize, count})
            for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return head + records;
    };
    auto read = [](const std::string& bytes, uint32_t family) {
        return readMdx(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                       family);
    };
    const std::string records = record(7, 30) + record(8, 1) + record(7, 20);
    EXPECT_EQ(read(index(12, 3, records), 7), (std::set<uint32_t>{20, 30}));
    // A count of 2 ends the reading before the third record, so tile 20 is missed.
    EXPECT_EQ(read(index(12, 2, records), 7), (std::set<uint32_t>{30}));
    // A count beyond the data is harmless: reading ends with the bytes, after the three records
    // that exist.
    EXPECT_EQ(read(index(12, 1000000, records), 8), (std::set<uint32_t>{1}));
    // A family without records gives no set at all rather than an empty one.
    EXPECT_EQ(read(index(12, 3, records), 9), std::nullopt);
    // Eleven bytes cannot hold the tile number, which ends at byte 12, so the index is refused as
    // a whole.
    EXPECT_EQ(read(index(11, 3, records), 7), std::nullopt);
    EXPECT_EQ(read("Midx", 7), std::nullopt);
    EXPECT_EQ(read("Mid?" + index(12, 3, records).substr(4), 7), std::nullopt);
    // The first record's twelve bytes are there and count. The huge step to the next record then
    // lands past the end and stops the reading.
    EXPECT_EQ(read(index(0xFFFFFFF0u, 3, records), 7), (std::set<uint32_t>{30}));
}

}  // namespace
