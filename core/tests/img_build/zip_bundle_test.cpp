// SPDX-License-Identifier: GPL-3.0-or-later
// Zipped .gmapi downloads: unpacked with libarchive into the cache, and refused whole when an
// entry would land outside, a link leads away, or the disk is too full.
#include "img_build/zip_bundle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/stored_file.h"
#include "bundle_fixture.h"
#include "img_build/bundle_reader.h"
#include "img_build/image_writer.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace fs = std::filesystem;
using namespace pathwright::core::img_build;
using pathwright::testkit::readFile;
using pathwright::testkit::TempFolder;
using pathwright::testkit::XdgHome;
namespace fixture = pathwright::core::img_build::fixture;

namespace {

// Writes each archive of {"path": entries}. Entries: {"name", "data"} for a file, a name ending
// in "/" for a folder, {"name", "link"} for a symbolic link. Written by Python's zipfile, the way
// most zips of maps are made, in one run: each start of Python costs a second on a busy machine.
void writeZips(const nlohmann::json& archives) {
    static const char* script = R"(
import json, sys, zipfile
for path, entries in json.load(sys.stdin).items():
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for e in entries:
            if 'link' in e:
                info = zipfile.ZipInfo(e['name'])
                info.create_system = 3
                info.external_attr = 0o120777 << 16
                z.writestr(info, e['link'])
            elif e['name'].endswith('/'):
                z.writestr(zipfile.ZipInfo(e['name']), '')
            else:
                z.writestr(e['name'], e['data'])
)";
    const auto run = pathwright::testkit::runPeer("python3", {"-c", script}, archives.dump());
    ASSERT_TRUE(run.ok()) << run.output();
}

void writeZip(const fs::path& path, const nlohmann::json& entries) {
    writeZips({{path.string(), entries}});
}

// The entries of a zipped Roads.gmapi holding one gmap of two tiles.
nlohmann::json roadsGmapi() {
    fixture::SubProduct product;
    nlohmann::json entries = nlohmann::json::array();
    entries.push_back(
        {{"name", "Roads.gmapi/Roads.gmap/Info.xml"}, {"data", fixture::infoXml("5", {product})}});
    for (const std::string tile : {"00000001", "00000002"})
        for (const std::string type : {"TRE", "RGN", "LBL"})
            entries.push_back(
                {{"name", "Roads.gmapi/Roads.gmap/Product1/" + tile + "/" + tile + "." + type},
                 {"data", tile + type}});
    return entries;
}

std::vector<fs::path> unpackings() {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(unpackRoot(), ignored))
        if (entry.path().filename().string().front() != '.') found.push_back(entry.path());
    return found;
}

class ZipBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!pathwright::testkit::onPath("python3")) GTEST_SKIP() << "python3 is not installed";
        home_.put("XDG_CACHE_HOME", home_ / "cache");
    }
    XdgHome home_;
    TempFolder folder_{"pw-zip-bundle"};
};

TEST_F(ZipBundle, aZippedGmapiIsReadFromItsUnpackedCopyAndPacks) {
    const fs::path zip = folder_ / "Roads.gmapi";
    writeZip(zip, roadsGmapi());
    ASSERT_TRUE(isZipArchive(zip.string()));

    auto read = inspect(zip.string());
    ASSERT_TRUE(read) << read.error().text();
    const GarminMapBundle& bundle = read.value();
    EXPECT_EQ(bundle.root, zip.string());
    EXPECT_EQ(bundle.familyId, 5);
    ASSERT_EQ(bundle.tiles.size(), 2u);
    EXPECT_EQ(bundle.tiles[1].name, "00000002");
    const std::string tre = bundle.tiles[1].files[2];
    EXPECT_EQ(tre.rfind(unpackRoot() + "/Roads-", 0), 0u) << tre;
    EXPECT_EQ(readFile(tre), "00000002TRE");
    ASSERT_EQ(unpackings().size(), 1u);

    auto built = build(bundle, (folder_ / "gmapsupp.img").string(), nullptr, nullptr);
    ASSERT_TRUE(built) << built.error().text();

    // A second look at the same download replaces the first copy instead of adding one.
    auto again = inspect(zip.string());
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(unpackings().size(), 1u);
    EXPECT_FALSE(fs::exists(tre));

    // Names are UTF-8 whatever the locale says (tests run in the C locale).
    nlohmann::json accented = roadsGmapi();
    for (auto& entry : accented) {
        std::string name = entry["name"];
        entry["name"] = "\u00d6sterreich" + name.substr(std::string("Roads").size());
    }
    const fs::path other = folder_ / "\u00d6st.gmapi";
    writeZip(other, accented);
    auto read2 = inspect(other.string());
    ASSERT_TRUE(read2) << read2.error().text();
    EXPECT_NE(read2.value().tiles[0].files[0].find("/\u00d6sterreich.gmapi/"), std::string::npos);
}

// Text that deflate packs only about twice: the size of real map data in an archive.
std::string looseBytes(size_t count, unsigned seed) {
    std::string bytes(count, '0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = "0123456789abcdef"[(seed >> 16) & 15];
    }
    return bytes;
}

// The files below the folder, relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// A download's manual, installer and notes are never written: only Info.xml, what it names and
// the tile folders' files are, and the progress rises to 1 over what is written.
TEST_F(ZipBundle, onlyTheEntriesAMapReaderReadsAreUnpackedWithProgress) {
    fixture::SubProduct product;
    product.tdb = "Roads.tdb";
    const std::string extra = " <IDX>Roads.mdx</IDX><MDR>index</MDR><TYP>style.typ</TYP>\n";
    const std::string gmap = "Roads.gmapi/Roads.gmap/";
    const std::set<std::string> used = {
        gmap + "Info.xml",
        gmap + "Roads.mdx",
        gmap + "style.typ",
        gmap + "Product1/Roads.tdb",
        gmap + "index/Roads_mdr.MDR",
        gmap + "index/Roads.SRT",
        gmap + "Product1/00000001/00000001.TRE",
        gmap + "Product1/00000001/00000001.RGN",
        // A product folder Info.xml does not name still holds tiles for the road map reader.
        gmap + "Other/00000009/00000009.NOD",
    };
    const std::set<std::string> unused = {
        "Roads.gmapi/Setup.exe",           gmap + "Manual/guide.pdf", gmap + "Product1/notes.txt",
        gmap + "Product1/00000001/README", gmap + "index/other.bin",
    };
    nlohmann::json entries = nlohmann::json::array();
    entries.push_back(
        {{"name", gmap + "Info.xml"}, {"data", fixture::infoXml("5", {product}, extra)}});
    unsigned seed = 1;
    for (const std::string& name : used)
        if (name != gmap + "Info.xml")
            entries.push_back(
                {{"name", name},
                 {"data", looseBytes(name.ends_with(".TRE") ? 512 << 10 : 100, ++seed)}});
    for (const std::string& name : unused)
        entries.push_back(
            {{"name", name},
             {"data", looseBytes(name.ends_with(".exe") ? 2 << 20 : 1 << 10, ++seed)}});
    const fs::path zip = folder_ / "Roads.gmapi";
    nlohmann::json linked = entries;
    linked.push_back({{"name", gmap + "Product1/same"}, {"link", "00000001"}});
    const fs::path linkedZip = folder_ / "Linked.gmapi";
    const fs::path imgZip = folder_ / "Img.zip";
    writeZips({{zip.string(), entries},
               {linkedZip.string(), linked},
               {imgZip.string(), {{{"name", "gmapsupp.img"}, {"data", "IMG"}}}}});

    std::vector<double> steps;
    auto unpacked = unpackZip(zip.string(), (folder_ / "into").string(),
                              [&](double fraction) { steps.push_back(fraction); });
    ASSERT_TRUE(unpacked) << unpacked.error().text();
    EXPECT_EQ(filesBelow(unpacked.value()), used);
    ASSERT_GT(steps.size(), 2u);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_GT(steps.front(), 0.0);
    EXPECT_EQ(steps.back(), 1.0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1.0), 1);
    releaseUnpacking(unpacked.value());

    // An archive with a link is unpacked whole: a link can make any name lead anywhere.
    auto whole = unpackZip(linkedZip.string(), (folder_ / "whole").string());
    ASSERT_TRUE(whole) << whole.error().text();
    EXPECT_TRUE(fs::exists(fs::path(whole.value()) / "Roads.gmapi/Setup.exe"));
    releaseUnpacking(whole.value());
    // So is one that holds no map folder: a zipped .img is a map too.
    auto img = unpackZip(imgZip.string(), (folder_ / "img").string());
    ASSERT_TRUE(img) << img.error().text();
    EXPECT_EQ(filesBelow(img.value()), std::set<std::string>{"gmapsupp.img"});
    releaseUnpacking(img.value());
}

// A cache folder reached through a link (~/.cache on another disk) holds the copy just made.
TEST_F(ZipBundle, aLinkedCacheFolderKeepsTheCopyJustMade) {
    fs::create_directories(folder_ / "elsewhere");
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "linked");
    home_.put("XDG_CACHE_HOME", folder_ / "linked");
    const fs::path zip = folder_ / "Roads.gmapi";
    writeZip(zip, roadsGmapi());
    for (int look = 0; look < 2; ++look) {
        auto read = inspect(zip.string());
        ASSERT_TRUE(read) << read.error().text();
        const std::string tre = read.value().tiles[1].files[2];
        EXPECT_EQ(readFile(tre), "00000002TRE") << tre;
        EXPECT_EQ(unpackings().size(), 1u);
    }
}

// Another run still reading its copy of the same download (a build under way) keeps it; the
// copy goes once that run has let it go.
TEST_F(ZipBundle, anotherRunsCopyIsLeftWhileItReadsIt) {
    const fs::path zip = folder_ / "Roads.gmapi";
    writeZip(zip, roadsGmapi());
    auto first = inspect(zip.string());
    ASSERT_TRUE(first) << first.error().text();
    const fs::path theirs = fs::path(first.value().tiles[0].files[0]).parent_path();
    ASSERT_EQ(unpackings().size(), 1u);
    const fs::path copy = unpackings().front();

    // The other run's hold, as its own open of the folder.
    const int held = ::open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    releaseUnpacking(copy.string());
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    auto second = inspect(zip.string());
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_EQ(unpackings().size(), 2u);

    ::close(held);
    auto third = inspect(zip.string());
    ASSERT_TRUE(third) << third.error().text();
    EXPECT_FALSE(fs::exists(theirs));
    EXPECT_EQ(unpackings().size(), 1u);
}

TEST_F(ZipBundle, hostileEntriesRefuseTheWholeArchive) {
    const std::string outside = (folder_ / "outside").string();
    struct Case {
        const char* what;
        nlohmann::json extra;
        std::string says;
    };
    const Case cases[] = {
        {"an absolute path", {{{"name", outside + "/evil"}, {"data", "x"}}}, "land outside it"},
        {"a climb", {{{"name", "Roads.gmapi/../../outside/evil"}, {"data", "x"}}}, "land outside"},
        {"a climb with backslashes",
         {{{"name", "Roads.gmapi\\..\\..\\outside\\evil"}, {"data", "x"}}},
         "land outside"},
        {"a link to an absolute place",
         {{{"name", "Roads.gmapi/etc"}, {"link", "/etc"}}},
         "a link that leads outside it"},
        {"a link that climbs out",
         {{{"name", "Roads.gmapi/up"}, {"link", "../../outside"}}},
         "a link that leads outside it"},
        // Climbing within the folder is refused too: through another link it could land above.
        {"a link that climbs at all",
         {{{"name", "Roads.gmapi/here"}, {"link", "Roads.gmap"}},
          {{"name", "Roads.gmapi/up"}, {"link", "here/.."}}},
         "a link that leads outside it"},
        // Deep names cost every check a walk of the whole path; no map needs one.
        {"a very long name",
         {{{"name", "Roads.gmapi/" +
                        [] {
                            std::string deep;
                            for (int i = 0; i < 600; ++i) deep += "a/";
                            return deep;
                        }() +
                        "f"},
           {"data", "x"}}},
         "a name too long"},
        // Which copy would be read is anyone's guess: unzip keeps the last, the library the first.
        {"a file twice",
         {{{"name", "Roads.gmapi/Roads.gmap/Product1/00000001/00000001.TRE"}, {"data", "other"}}},
         "an entry named twice"},
        {"an empty file twice",
         {{{"name", "Roads.gmapi/extra.txt"}, {"data", ""}},
          {{"name", "Roads.gmapi/extra.txt"}, {"data", ""}}},
         "an entry named twice"},
        {"a file and a folder of one name",
         {{{"name", "Roads.gmapi/extra"}, {"data", "x"}}, {{"name", "Roads.gmapi/extra/"}}},
         "an entry named twice"},
        {"a file written through a link",
         {{{"name", "Roads.gmapi/here"}, {"link", "Roads.gmap"}},
          {{"name", "Roads.gmapi/here/evil"}, {"data", "x"}}},
         "an entry inside a link"},
    };
    // Each case's archive, named Roads.gmapi in a folder of its own.
    nlohmann::json archives = nlohmann::json::object();
    for (size_t i = 0; i < std::size(cases); ++i) {
        nlohmann::json entries = roadsGmapi();
        for (const auto& e : cases[i].extra) entries.push_back(e);
        fs::create_directories(folder_ / std::to_string(i));
        archives[(folder_ / std::to_string(i) / "Roads.gmapi").string()] = entries;
    }
    writeZips(archives);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path zip = folder_ / std::to_string(i) / "Roads.gmapi";
        auto read = inspect(zip.string());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, BuildError::Case::io);
        EXPECT_NE(read.error().text().find(c.says), std::string::npos) << read.error().text();
        EXPECT_NE(read.error().text().find("Roads.gmapi"), std::string::npos);
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_TRUE(unpackings().empty());
    }

    // A link that stays inside is kept.
    nlohmann::json entries = roadsGmapi();
    entries.push_back({{"name", "Roads.gmapi/Roads.gmap/Product1/same"}, {"link", "00000001"}});
    const fs::path zip = folder_ / "Linked.gmapi";
    writeZip(zip, entries);
    auto read = inspect(zip.string());
    ASSERT_TRUE(read) << read.error().text();
}

// A zip bomb is refused from its directory alone, before a byte is unpacked: an entry larger than
// any map file, or one packed far tighter than map data are. (Entries sharing one packed copy
// are read once: the library keeps one entry per place in the archive.)
TEST_F(ZipBundle, zipBombsAreRefusedBeforeAnythingIsUnpacked) {
    // Each script writes the archive named by its argument.
    const char* const zeros = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('Bomb.gmapi/zeros.bin', b'\0' * (8 << 20))
)";
    const char* const random = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('Bomb.gmapi/random.bin', os.urandom(2 << 20))
)";
    // A zip64 entry that says it holds 5 GB.
    const char* const huge = R"(
import struct, sys, zlib
name = b'Bomb.gmapi/huge.bin'; data = b'x'; crc = zlib.crc32(data); size = 5 << 30
extra = struct.pack('<HHQQ', 1, 16, size, len(data))
out = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                  len(name), len(extra)) + name + extra + data
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF,
                      0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
start = len(out); out += central
out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), start, 0)
open(sys.argv[1], 'wb').write(out)
)";
    struct Case {
        const char* what;
        const char* script;
        std::string refusal;  // how it begins; empty: it unpacks
    };
    const Case cases[] = {
        {"8 MB of zeros", zeros,
         "The archive Bomb.gmapi holds an entry packed far tighter than map data ever are "
         "(Bomb.gmapi/zeros.bin, 8 MB from at most "},
        {"an entry said to hold 5 GB", huge,
         "The archive Bomb.gmapi holds an entry larger than any map file (Bomb.gmapi/huge.bin, "
         "5120 MB); it is not unpacked."},
        {"2 MB that do not pack", random, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path zip = folder_ / "Bomb.gmapi";
        fs::remove(zip);
        const auto made = pathwright::testkit::runPeer("python3", {"-c", c.script, zip.string()});
        ASSERT_TRUE(made.ok()) << made.output();
        auto read = inspect(zip.string());
        ASSERT_FALSE(read);
        if (c.refusal.empty()) {
            // Unpacked, then found to hold no map: the copy goes again.
            EXPECT_EQ(read.error().kind, BuildError::Case::notABundle) << read.error().text();
        } else {
            EXPECT_EQ(read.error().text().substr(0, c.refusal.size()), c.refusal);
        }
        EXPECT_TRUE(unpackings().empty());
    }
}

// An unpacking this process made goes when asked (the end of a command-line run, a window's
// quit); one a killed run left, which no process holds, goes at the next unpacking.
TEST_F(ZipBundle, unpackingsGoAtTheEndOfTheRunAndLeftoversAtTheNext) {
    const fs::path zip = folder_ / "Roads.gmapi";
    writeZip(zip, roadsGmapi());
    auto read = inspect(zip.string());
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(unpackings().size(), 1u);
    removeOwnUnpackings();
    EXPECT_TRUE(unpackings().empty());

    pathwright::testkit::writeFile(fs::path(unpackRoot()) / "Killed-a1B2c3" / "Info.xml", "x");
    pathwright::testkit::writeFile(fs::path(unpackRoot()) / "notes.txt", "not ours");
    read = inspect(zip.string());
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(unpackings().size(), 2u);  // the new copy and the file that is not ours
    EXPECT_FALSE(fs::exists(fs::path(unpackRoot()) / "Killed-a1B2c3"));
    removeOwnUnpackings();
}

TEST_F(ZipBundle, brokenArchivesAndAFullDiskLeaveNothingBehind) {
    const fs::path broken = folder_ / "Broken.gmapi";
    pathwright::testkit::writeFile(broken, std::string("PK\x03\x04", 4) + std::string(200, 'z'));
    auto read = inspect(broken.string());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text().rfind("The archive Broken.gmapi could not be read: ", 0), 0u)
        << read.error().text();

    struct NearlyFull : pathwright::base::SystemCalls {
        int statvfs(const char* path, struct statvfs* out) override {
            const int result = ::statvfs(path, out);
            out->f_bavail = 1;
            out->f_frsize = 4096;
            return result;
        }
    } nearlyFull;
    const fs::path zip = folder_ / "Roads.gmapi";
    writeZip(zip, roadsGmapi());
    {
        pathwright::base::UseSystemCalls use(nearlyFull);
        read = inspect(zip.string());
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(),
              "The archive Roads.gmapi needs 16 MB to unpack, and the disk has only 0 MB free.");
    EXPECT_TRUE(unpackings().empty());

    // A tile file that says it holds 10 bytes and inflates to a megabyte: the size it said is all
    // that is written, and the archive is refused.
    const fs::path liar = folder_ / "Liar.gmapi";
    const auto made = pathwright::testkit::runPeer("python3", {"-c", R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('Liar.gmapi/P/00000001/00000001.TRE', b'\0' * 1000000)
    z.writestr('Liar.gmapi/Info.xml', '<MapProduct><ID>1</ID><SubProduct><Name>Liar</Name>'
               '<Directory>P</Directory></SubProduct></MapProduct>')
data = bytearray(open(sys.argv[1], 'rb').read())
data[22:26] = struct.pack('<I', 10)
central = data.find(b'PK\x01\x02')
data[central + 24:central + 28] = struct.pack('<I', 10)
open(sys.argv[1], 'wb').write(data)
)",
                                                               liar.string()});
    ASSERT_TRUE(made.ok()) << made.output();
    read = inspect(liar.string());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text().rfind("The archive Liar.gmapi could not be ", 0), 0u)
        << read.error().text();
    EXPECT_TRUE(unpackings().empty());

    // Sizes faked through zip64 (two of 2^63 - 1 and one of 2) that a plain sum wraps round to
    // nothing: the archive asks for more room than any disk has, and nothing is unpacked.
    const fs::path huge = folder_ / "Huge.gmapi";
    const auto faked = pathwright::testkit::runPeer("python3", {"-c", R"(
import struct, sys, zlib
out = bytearray(); central = bytearray()
said = [2**63 - 1, 2**63 - 1, 2]
for i, size in enumerate(said):
    name = ('Huge.gmapi/%d.bin' % i).encode(); data = b'x'; crc = zlib.crc32(data)
    offset = len(out); extra = struct.pack('<HHQQ', 1, 16, size, len(data))
    out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                       len(name), len(extra)) + name + extra + data
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF,
                           0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, offset) + name + extra
start = len(out); out += central
out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(said), len(said), len(central), start, 0)
open(sys.argv[1], 'wb').write(out)
)",
                                                                huge.string()});
    ASSERT_TRUE(faked.ok()) << faked.output();
    read = inspect(huge.string());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(),
              "The archive Huge.gmapi holds an entry larger than any map file (Huge.gmapi/0.bin, "
              "8796093022207 MB); it is not unpacked.");
    EXPECT_TRUE(unpackings().empty());

    // Not a zip at all: read as the folder or file it is.
    pathwright::testkit::writeFile(folder_ / "Plain.gmapi", "not a zip");
    EXPECT_EQ(inspect((folder_ / "Plain.gmapi").string()).error().kind,
              BuildError::Case::notABundle);
}

}  // namespace
