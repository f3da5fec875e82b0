// SPDX-License-Identifier: GPL-3.0-or-later
// --buildmap and --imginfo on a bundle mkgmap made, and --sendmap of what they built.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <regex>

#include "testkit/peers.h"
#include "testkit/town_map.h"
#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// An mkgmap bundle of two tiles with an index, built once per run of the tests.
const fs::path& mkgmapBundle() {
    static const fs::path bundle = [] {
        std::vector<std::string> texts;
        for (int i = 0; i < 2; ++i) {
            const double lat = 46.9 + i;
            texts.push_back(fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="test">
  <node id="1" lat="{}" lon="7.447" version="1"/>
  <node id="2" lat="{}" lon="7.457" version="1"/>
  <way id="10" version="1"><nd ref="1"/><nd ref="2"/><tag k="highway" v="primary"/></way>
</osm>
)",
                                        lat, lat + 0.01));
        }
        return mkgmapBuild(texts, {"--gmapi", "--index", "--family-id=4242", "--product-id=5",
                                   "--series-name=CLI Roads", "--family-name=CLI Family",
                                   "--description=CLI Map", "--mapname=11110001"}) /
               "CLI Family.gmap";
    }();
    return bundle;
}

TEST(BuildMap, packsTheBundleWithProgressAndSaysWhatItWrote) {
    Sandbox sandbox;
    const RunResult run = sandbox.run({"--buildmap", mkgmapBundle().string(), "out.img"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Lines out = lines(run.out);
    ASSERT_EQ(out.size(), 6u) << run.out;
    EXPECT_TRUE(std::regex_match(
        out[0], std::regex("CLI Roads: family 4242, product 5, 2 tiles, [0-9]+ bytes of map data")))
        << out[0];
    EXPECT_TRUE(out[1].starts_with("  11110001  ") && out[1].ends_with("  LBL RGN TRE")) << out[1];
    EXPECT_TRUE(out[2].starts_with("  11110002  ")) << out[2];
    EXPECT_TRUE(std::regex_match(out[3], std::regex("  index: \\S+\\.MDR \\S+\\.SRT  style: none")))
        << out[3];
    EXPECT_TRUE(std::regex_match(out[4], std::regex("(\r(packing [0-9]{1,3}%   ))+")));
    EXPECT_TRUE(out[4].ends_with("\rpacking 100%   "));
    const auto bytes = fs::file_size(sandbox.work() / "out.img");
    EXPECT_TRUE(std::regex_match(out[5], std::regex("wrote out.img: " + std::to_string(bytes) +
                                                    " bytes, \"CLI Roads\", in [0-9]+ s")))
        << out[5];

    const RunResult info = sandbox.run({"--imginfo", "out.img"});
    ASSERT_EQ(info.status, 0) << info.err;
    const Lines listed = lines(info.out);
    ASSERT_EQ(listed.size(), 11u) << info.out;
    EXPECT_EQ(listed[0], "out.img: " + std::to_string(bytes) +
                             " bytes, \"CLI Roads\", block size 8192, 10 entries");
    EXPECT_TRUE(std::regex_match(listed[1], std::regex("          \\.     [ 0-9]{10}[0-9] bytes"
                                                       "      [0-9] blocks from 0")))
        << listed[1];
    EXPECT_TRUE(std::regex_match(listed[10], std::regex("  MAPSOURC.MPS  [ 0-9]{11} bytes      1 "
                                                        "blocks from [0-9]+")))
        << listed[10];
}

TEST(BuildMap, theBuiltMapGoesToAUnitAsItIs) {
    Sandbox sandbox;
    const DriveUnit unit = addDriveUnit(sandbox, DriveKind::automotive);
    ASSERT_EQ(sandbox.run({"--buildmap", mkgmapBundle().string(), "gmapsupp.img"}).status, 0);
    const RunResult sent = sandbox.run({"--sendmap", "gmapsupp.img"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(slurp(unit.maps / "gmapsupp.img"), slurp(sandbox.work() / "gmapsupp.img"));
}

// Some sites hand out a .gmapi as a zip of the bundle folder: it packs like the folder itself.
TEST(BuildMap, aZippedGmapiPacksLikeItsFolder) {
    if (!testkit::onPath("python3")) GTEST_SKIP() << "python3 is not installed";
    Sandbox sandbox;
    const fs::path zip = sandbox.work() / "CLI.gmapi";
    const testkit::PeerRun zipped =
        testkit::runPeer("python3", {"-c", R"(
import os, sys, zipfile
root = sys.argv[1]
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in os.walk(root):
        for f in files:
            path = os.path.join(folder, f)
            z.write(path, os.path.join('CLI.gmapi', os.path.relpath(path, os.path.dirname(root))))
)",
                                     mkgmapBundle().string(), zip.string()});
    ASSERT_TRUE(zipped.ok()) << zipped.output();

    ASSERT_EQ(sandbox.run({"--buildmap", mkgmapBundle().string(), "folder.img"}).status, 0);
    const RunResult run = sandbox.run({"--buildmap", "CLI.gmapi", "zip.img"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(lines(run.out)[0].starts_with("CLI Roads: family 4242, product 5, 2 tiles"))
        << run.out;
    const Lines fromFolder = lines(sandbox.run({"--imginfo", "folder.img"}).out);
    const Lines fromZip = lines(sandbox.run({"--imginfo", "zip.img"}).out);
    ASSERT_EQ(fromFolder.size(), fromZip.size());
    for (size_t i = 1; i < fromFolder.size(); ++i) EXPECT_EQ(fromFolder[i], fromZip[i]);
    // The unpacked copy was only there to be read: nothing of it stays in the cache, nor does
    // the copy a killed run left (no run holds it).
    const fs::path unpacked = sandbox.root() / "home" / "cache" / "pathwright" / "unpacked";
    put(unpacked / "Other-a1b2c3" / "Info.xml", "left by a killed run");
    EXPECT_EQ(sandbox.run({"--buildmap", "CLI.gmapi", "zip.img"}).status, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(unpacked))
        if (entry.path().filename() != ".lock") left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// A killed build leaves its unfinished map beside the output; the next build to that output
// removes such a file that no running build holds, and nothing merely like it.
TEST(BuildMap, anUnfinishedMapOfAKilledBuildGoesAtTheNextBuild) {
    Sandbox sandbox;
    const fs::path out = sandbox.work() / "out";
    const fs::path leftover = put(out / ".map.img.0123456789ab.part", "half a map");
    const fs::path held = put(out / ".map.img.ba9876543210.part", "another build's map");
    const std::vector<fs::path> alike{
        put(out / ".map.img.0123456789AB.part", "alike"),
        put(out / ".map.img.0123456789a.part", "alike"),
        put(out / ".other.img.0123456789ab.part", "alike"),
        put(out / "map.img.0123456789ab.part", "alike"),
    };
    fs::create_directories(out / ".map.img.0123456789cd.part");
    // Another build still writing its own holds it, as the build does.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const RunResult run = sandbox.run({"--buildmap", mkgmapBundle().string(), "out/map.img"});
    ::close(holder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(held));
    for (const fs::path& path : alike) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_directory(out / ".map.img.0123456789cd.part"));
    EXPECT_TRUE(fs::exists(out / "map.img"));
}

// A tile without the parts every map needs is refused by name, and nothing is written.
TEST(BuildMap, aTileWithoutItsTreIsRefusedByName) {
    Sandbox sandbox;
    const fs::path bundle = sandbox.work() / "Spoilt.gmap";
    fs::copy(mkgmapBundle(), bundle, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(bundle))
        if (entry.path().filename() == "11110002.TRE") {
            fs::remove(entry.path());
            fs::create_directory(entry.path());
            break;
        }
    const RunResult run = sandbox.run({"--buildmap", "Spoilt.gmap", "out.img"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "error: The map tile 11110002 has 11110002.TRE, which is not a file; the map bundle "
              "cannot be used.\n");
    EXPECT_FALSE(fs::exists(sandbox.work() / "out.img"));
    for (const auto& entry : fs::directory_iterator(sandbox.work()))
        EXPECT_FALSE(entry.path().extension() == ".part") << entry.path();
}

// The router reads the image we pack as it reads mkgmap's own: the same legs on the same roads.
TEST(BuildMap, theRouterTakesTheBuiltImageLikeMkgmaps) {
    auto town = testkit::town::townMap();
    if (!town) GTEST_SKIP() << "mkgmap is not here to build the town";
    Sandbox sandbox;
    ASSERT_EQ(sandbox.run({"--buildmap", (*town / "OSM map.gmap").string(), "town.img"}).status, 0);
    auto point = [](double row, double column) {
        return fmt::format("{:.6f},{:.6f}", testkit::town::latOf(row),
                           testkit::town::lonOf(column));
    };
    const std::vector<std::string> points{point(20, 3), point(20, 30), point(20, 3.5)};
    auto legs = [&](const std::string& map) {
        std::vector<std::string> arguments{"--route", map};
        arguments.insert(arguments.end(), points.begin(), points.end());
        const RunResult run = sandbox.run(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        Lines out = lines(run.out);
        // The head names the file and the timing line varies; the legs must not.
        if (out.size() != 4) return Lines{run.out};
        return Lines{out[1], out[2], out[3].substr(0, out[3].find(", worked out in"))};
    };
    const Lines ours = legs("town.img");
    EXPECT_EQ(ours, legs((*town / "gmapsupp.img").string()));
    EXPECT_EQ(ours.size(), 3u);
}

// A container of 512-byte blocks with the given directory entries, written byte by byte so that
// its names and sizes can be what no builder writes. Each entry: name (8), type (3), size,
// block numbers.
struct RawEntry {
    std::string name, type;
    std::uint32_t size;
    std::vector<std::uint16_t> blocks;
};
std::string rawContainer(const std::string& description, const std::vector<RawEntry>& entries) {
    // 0x10 "DSKIMG", 0x40 directory sector, 0x41 "GARMIN", 0x49 description (20 bytes),
    // 0x61 and 0x62 block-size exponents; the directory from sector 2, one sector an entry, then
    // an empty sector to end it; block 9 is the last, of data.
    std::string file(2 * 512 + (entries.size() + 1) * 512, '\0');
    file.replace(0x10, 6, "DSKIMG");
    file[0x40] = 2;
    file.replace(0x41, 6, "GARMIN");
    file.replace(0x49, description.size(), description);
    file[0x61] = 9;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 1024 + i * 512;
        const RawEntry& e = entries[i];
        file[at] = 1;
        file.replace(at + 1, 8, (e.name + std::string(8, ' ')).substr(0, 8));
        file.replace(at + 9, 3, (e.type + std::string(3, ' ')).substr(0, 3));
        for (int b = 0; b < 4; ++b) file[at + 12 + b] = static_cast<char>(e.size >> (8 * b));
        std::fill(file.begin() + static_cast<long>(at + 32),
                  file.begin() + static_cast<long>(at + 512), '\xFF');
        for (std::size_t k = 0; k < e.blocks.size(); ++k) {
            file[at + 32 + 2 * k] = static_cast<char>(e.blocks[k] & 0xFF);
            file[at + 33 + 2 * k] = static_cast<char>(e.blocks[k] >> 8);
        }
    }
    file.resize(10 * 512, 'd');
    return file;
}

// Names and sizes in a container are the file's word: a name holding a terminal's control
// sequence is shown escaped, and a size the file cannot hold is marked.
TEST(ImgInfo, namesAreEscapedAndImpossibleSizesMarked) {
    Sandbox sandbox;
    put(sandbox.work() / "odd.img",
        rawContainer("Odd\x1B]0;title\x07", {
                                                {"\x1B[2JAB", "TRE", 100, {9}},
                                                {"BIG", "RGN", 4000000000u, {9}},
                                                {"FAR", "LBL", 100, {60000}},
                                                {"SHORT", "NET", 2000, {9}},
                                                {"EMPTY", "NOD", 0, {}},
                                                {"LAST", "DEM", 512, {9}},
                                            }));
    const RunResult run = sandbox.run({"--imginfo", "odd.img"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines expected = {
        "odd.img: 5120 bytes, \"Odd\\x1B]0;title\\x07\", block size 512, 6 entries",
        "  \\x1B[2JAB  .TRE          100 bytes      1 blocks from 9",
        "  BIG     .RGN   4000000000 bytes      1 blocks from 9  (past the end of the file)",
        "  FAR     .LBL          100 bytes      1 blocks from 60000  (past the end of the file)",
        "  SHORT   .NET         2000 bytes      1 blocks from 9  (more than its blocks hold)",
        "  EMPTY   .NOD            0 bytes      0 blocks from -1",
        "  LAST    .DEM          512 bytes      1 blocks from 9",
    };
    EXPECT_EQ(lines(run.out), expected);
}

TEST(BuildMap, refusalsPrintTheirSentence) {
    Sandbox sandbox;
    fs::create_directories(sandbox.work() / "Maps");
    fs::create_directories(sandbox.work() / "taken.img");
    put(sandbox.work() / "note.txt", "text");
    put(sandbox.work() / "bad.img", std::string(600, 'x'));
    put(sandbox.work() / "old.img", "the old map");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"--buildmap", "Maps", "out.img"},
         "error: Maps is not a Garmin map bundle: no Info.xml describing a map product was found "
         "inside it.\n"},
        {{"--buildmap", mkgmapBundle().string(), "taken.img"},
         "error: Could not create taken.img.\n"},
        {{"--buildmap", mkgmapBundle().string(), "old.bin"},
         "error: A Garmin map is a file ending in .img.\n"},
        {{"--imginfo", "note.txt"}, "error: A Garmin map is a file ending in .img.\n"},
        {{"--imginfo", "missing.img"}, "error: No such file or directory\n"},
        {{"--imginfo", "bad.img"},
         "error: This is not a Garmin map container (no DSKIMG/GARMIN header). The GPS could "
         "stumble on it at start-up, so it was not sent.\n"},
        {{"--buildmap", "Maps"}, usageError()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(fs::exists(sandbox.work() / "old.bin"));
    EXPECT_EQ(slurp(sandbox.work() / "old.img"), "the old map");
}

}  // namespace
}  // namespace pathwright::clitest
