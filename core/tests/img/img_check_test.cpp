// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/img_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/mkgmap_map.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using namespace pathwright::core::img_check;

namespace {

// The first bytes of a container header with both signatures and a description in two parts.
std::string header(const std::string& first20, const std::string& next30, size_t size = 512) {
    std::string bytes(size, '\0');
    bytes.replace(0x10, 6, "DSKIMG");
    bytes.replace(0x41, 6, "GARMIN");
    bytes.replace(0x49, std::min<size_t>(first20.size(), 20), first20.substr(0, 20));
    if (size > 0x65) bytes.replace(0x65, std::min<size_t>(next30.size(), 31), next30.substr(0, 31));
    return bytes;
}

GarminImage image(const CheckResult& result) {
    if (!std::holds_alternative<GarminImage>(result)) {
        ADD_FAILURE() << "refused: " << std::get<ImgError>(result).text();
        return {};
    }
    return std::get<GarminImage>(result);
}

ImgError refusal(const CheckResult& result) {
    EXPECT_TRUE(std::holds_alternative<ImgError>(result));
    return std::holds_alternative<ImgError>(result) ? std::get<ImgError>(result) : ImgError{};
}

TEST(MapFileKind, ByName) {
    struct Case {
        const char* name;
        MapFileKind kind;
    };
    for (Case c : {Case{"Folder/Topo.GMAPI", MapFileKind::vector},
                   {"gmapsupp.img", MapFileKind::vector},
                   {"x.gmap/", MapFileKind::vector},
                   {"sheet.JNX", MapFileKind::raster},
                   {"a.ozfx3", MapFileKind::raster},
                   {"archive.tar.gz", MapFileKind::unknown},
                   {"nodot", MapFileKind::unknown},
                   {".img", MapFileKind::unknown},
                   {"name.", MapFileKind::unknown},
                   {"", MapFileKind::unknown}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(byName(c.name), c.kind);
    }
}

TEST(CheckHeader, DescriptionFromBothParts) {
    auto result = checkHeader(header("  Alps West", "ern Part\n"), "MAP.IMG", 4096);
    GarminImage got = image(result);
    EXPECT_EQ(got.fileName, "MAP.IMG");
    EXPECT_EQ(got.bytes, 4096u);
    // NULs between the parts go; the line break at the end stays.
    EXPECT_EQ(got.description, "Alps Western Part\n");
}

TEST(CheckHeader, ReadsThirtyBytesOfTheSecondPartNotThirtyOne) {
    std::string second(30, 'b');
    second += 'Z';
    EXPECT_EQ(image(checkHeader(header("a", second), "m.img", 1)).description,
              "a" + std::string(30, 'b'));
}

TEST(CheckHeader, Refusals) {
    std::string noSignature = header("x", "");
    noSignature.replace(0x41, 6, "GARMIX");
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        ImgError expected;
    };
    std::string raster3 = noSignature;
    raster3.replace(0, 4, std::string("\x03\x00\x00\x00", 4));
    std::string raster4 = noSignature;
    raster4.replace(0, 4, std::string("\x04\x00\x00\x00", 4));
    std::string rasterFF = noSignature;
    rasterFF.replace(0, 4, "\xFF\xD5\x23\x14");
    for (const Case& c :
         {Case{"not .img, even with a good header", header("x", ""), "map.txt", ImgError::notImg()},
          Case{"143 bytes", header("x", "", 143), "m.img", ImgError::badHeader()},
          Case{"no GARMIN", noSignature, "m.img", ImgError::badHeader()},
          Case{"raster 3", raster3, "r.img", ImgError::raster("r.img")},
          Case{"raster 4", raster4, "r.img", ImgError::raster("r.img")},
          Case{"raster FF D5 23 14", rasterFF, "r.img", ImgError::raster("r.img")}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(checkHeader(c.bytes, c.name, 0)), c.expected);
    }
    EXPECT_EQ(image(checkHeader(header("ok", "", 144), "m.img", 144)).description, "ok");
}

TEST(CheckHeader, XorMaskedHeaderGivesThePlainRecord) {
    std::string plain = header("Masked", "Map");
    std::string masked = plain;
    for (char& c : masked) c = static_cast<char>(c ^ 0x5A);
    EXPECT_EQ(image(checkHeader(masked, "m.img", 9)).description,
              image(checkHeader(plain, "m.img", 9)).description);
}

TEST(CheckHeader, BlankDescriptionFallsBackToTheNameInTheTitle) {
    std::string blanks = header(std::string("\0 \t\0", 4), std::string("\xC2\xA0 \0", 4));
    EXPECT_EQ(image(checkHeader(blanks, "Alps.img", 1)).title(), "Alps");
    EXPECT_EQ(image(checkHeader(blanks, ".img", 1)).title(), "");
    EXPECT_EQ(image(checkHeader(header("Named", ""), "a.img", 1)).title(), "Named");
}

TEST(CheckHeader, Windows1252DescriptionDecodesAsUtf8WithReplacement) {
    EXPECT_EQ(image(checkHeader(header("Z\xFCrich", ""), "m.img", 1)).description,
              "Z\xEF\xBF\xBDrich");
}

TEST(ImgErrorText, KindsAndSentences) {
    EXPECT_EQ(ImgError::notImg().failureKind(), "notImg");
    EXPECT_EQ(ImgError::io("No such file or directory").failureKind(), "other");
    EXPECT_EQ(ImgError::io("No such file or directory").text(), "No such file or directory");
    EXPECT_EQ(ImgError::locked("").text().substr(0, 18), " is a locked map: ");
    EXPECT_EQ(ImgError::raster("map.jnx").text().substr(0, 33),
              "map.jnx is a picture map (scanned");
}

class CheckPath : public testing::Test {
  protected:
    pathwright::testkit::TempFolder temp_{"pw-img-check"};
    const fs::path dir_ = temp_.path();
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
};

TEST_F(CheckPath, NamesAndFiles) {
    EXPECT_EQ(refusal(checkPath(dir_ / "map.jnx")), ImgError::raster("map.jnx"));
    EXPECT_EQ(refusal(checkPath(dir_ / "map.txt")), ImgError::io("No such file or directory"));
    write("map.txt", header("x", ""));
    EXPECT_EQ(refusal(checkPath(dir_ / "map.txt")), ImgError::notImg());
    // A FIFO or a folder under a map's name is refused at once, never waited on.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.img").c_str(), 0600), 0);
    EXPECT_EQ(refusal(checkPath(dir_ / "fifo.img")), ImgError::io("not a regular file"));
    fs::create_directory(dir_ / "folder.img");
    EXPECT_EQ(refusal(checkPath(dir_ / "folder.img")), ImgError::io("not a regular file"));
}

// A container of 512-byte blocks holding one sub-file of that type: header, directory at block
// 1, the sub-file at block 2 with a common header whose byte 0x0D is `flags`; every byte XOR-ed
// with `mask`.
std::string oneSubfileContainer(const std::string& type, uint8_t flags, uint8_t mask = 0) {
    std::string bytes = header("Locked Test", "");
    bytes[0x40] = 1;
    bytes[0x61] = 9;
    std::string entry(512, '\xFF');
    entry[0] = 1;
    entry.replace(1, 11, "00000001" + type);
    entry.replace(12, 4, std::string("\x00\x02\x00\x00", 4));
    entry.replace(32, 2, std::string("\x02\x00", 2));
    std::string sub(512, '\0');
    sub[0] = static_cast<char>(0xBC);
    sub.replace(2, 10, "GARMIN " + type);
    sub[0x0D] = static_cast<char>(flags);
    bytes += entry + sub;
    bytes[0] = 0;
    for (char& c : bytes) c = static_cast<char>(c ^ mask);
    return bytes;
}

// Garmin's own maps carry their lock in the common header of their sub-files; a unit cannot
// open such a copy, so the check refuses it by its title.
TEST_F(CheckPath, ALockedMapIsRefusedWithItsTitle) {
    struct Case {
        const char* what;
        std::string bytes;
        bool locked;
    };
    const Case cases[] = {
        {"a plain tile", oneSubfileContainer("TRE", 0x00), false},
        {"other flags only", oneSubfileContainer("TRE", 0x7F), false},
        {"a locked tile", oneSubfileContainer("TRE", 0x80), true},
        {"a locked NT tile", oneSubfileContainer("GMP", 0x80), true},
        {"a locked tile behind an XOR byte", oneSubfileContainer("TRE", 0x80, 0x5A), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckResult checked = checkPath(write("Alps.img", c.bytes));
        if (c.locked)
            EXPECT_EQ(refusal(checked), ImgError::locked("Locked Test"));
        else
            EXPECT_EQ(image(checked).description, "Locked Test");
    }
}

TEST_F(CheckPath, AWholeContainerPassesWithItsSizeAndName) {
    const std::string body = oneSubfileContainer("TRE", 0) + std::string(10000, '\x01');
    GarminImage got = image(checkPath(write("Big.IMG", body)));
    EXPECT_EQ(got.fileName, "Big.IMG");
    EXPECT_EQ(got.bytes, body.size());
    EXPECT_EQ(got.description, "Locked Test");
}

// A unit reads the whole directory at start-up: a container whose header is fine but whose
// directory is not is refused like a broken header.
TEST_F(CheckPath, ABrokenDirectoryIsRefusedWithWhatIsWrong) {
    const std::string whole = oneSubfileContainer("TRE", 0);
    const std::string entry = whole.substr(512, 512);
    auto patched = [&](size_t at, std::string bytes, std::string from) {
        from.replace(at, bytes.size(), bytes);
        return from;
    };
    // Header, two directory entries (TRE and RGN) from sector 1, data from sector 3.
    auto twoEntries = [&](char treBlock, char rgnBlock) {
        std::string tre = patched(32, std::string(1, treBlock), entry);
        std::string rgn = patched(9, "RGN", patched(32, std::string(1, rgnBlock), entry));
        return whole.substr(0, 512) + tre + rgn + whole.substr(1024) + std::string(512, '\0');
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string wrong;  // empty: it passes
    };
    const Case cases[] = {
        {"whole", whole, ""},
        {"two subfiles", twoEntries(3, 4), ""},
        {"cut to its directory", whole.substr(0, 1024),
         "00000001.TRE reaches past the end of the file"},
        {"a subfile of 4 GB", patched(512 + 12, "\xFF\xFF\xFF\xFF", whole),
         "00000001.TRE needs more blocks than it lists"},
        {"a block-size exponent of 255", patched(0x61, "\xFF", whole),
         "it gives a block size no container can have"},
        {"no entry", patched(512, std::string(1, '\0'), whole), "it lists no subfile"},
        {"a subfile in the directory", patched(512 + 32, std::string(1, '\x01'), whole),
         "00000001.TRE lies inside the directory"},
        {"a subfile over the header", patched(512 + 32, std::string(1, '\0'), whole),
         "00000001.TRE lies inside the directory"},
        {"a block used twice",
         patched(512 + 12, std::string("\x00\x04", 2),
                 patched(512 + 34, std::string("\x02\x00", 2), whole)) +
             std::string(512, '\0'),
         "00000001.TRE uses one block twice"},
        {"two subfiles in one block", twoEntries(3, 3),
         "00000001.RGN and 00000001.TRE share a block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckResult checked = checkPath(write("Broken.img", c.bytes));
        if (c.wrong.empty()) {
            EXPECT_EQ(image(checked).description, "Locked Test");
        } else {
            EXPECT_EQ(refusal(checked), ImgError::badDirectory(c.wrong));
            EXPECT_EQ(refusal(checked).failureKind(), "other");
        }
    }
    EXPECT_EQ(ImgError::badDirectory("it lists no subfile").text(),
              "This Garmin map container's directory is broken: it lists no subfile. The GPS "
              "could stumble on it at start-up, so it was not sent.");
}

TEST_F(CheckPath, MkgmapImagePassesWithItsDescription) {
    PW_MKGMAP_MAP_OR_SKIP(built, R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="test">
  <node id="1" lat="47.0" lon="8.0" version="1"/>
  <node id="2" lat="47.01" lon="8.01" version="1"/>
  <way id="10" version="1"><nd ref="1"/><nd ref="2"/><tag k="highway" v="primary"/></way>
</osm>
)",
                          {"--gmapsupp", "--description=Check Map", "--mapname=12345678"});
    GarminImage got = image(checkPath(built / "gmapsupp.img"));
    EXPECT_EQ(got.fileName, "gmapsupp.img");
    EXPECT_EQ(got.bytes, fs::file_size(built / "gmapsupp.img"));
    EXPECT_NE(got.description.find("Check Map"), std::string::npos) << got.description;
}

}  // namespace
