// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/img_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/mkgmap_map.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using pathwright::core::img::ImgFile;

namespace {

struct Part {
    std::string name;  // written as given, padded with blanks
    std::string type;
    std::vector<uint8_t> data;
};

// Lays out a container the way a Garmin builder does: header area of 2 blocks, then each
// subfile from block 2 on, more than 240 blocks spread over several directory entries.
std::vector<uint8_t> container(const std::vector<Part>& parts, unsigned exponent = 9,
                               uint8_t mask = 0, bool terminate = true) {
    const size_t block = size_t{1} << exponent;
    const size_t headerBlocks = (4096 + 512 * 64 + block - 1) / block;
    std::vector<uint8_t> file(headerBlocks * block, 0);
    std::memcpy(&file[0x10], "DSKIMG", 6);
    std::memcpy(&file[0x41], "GARMIN", 6);
    file[0x40] = 8;
    file[0x61] = 9;
    file[0x62] = static_cast<uint8_t>(exponent - 9);
    size_t entry = 4096;
    size_t next = headerBlocks;
    for (const Part& part : parts) {
        const size_t blocks = (part.data.size() + block - 1) / block;
        for (size_t first = 0, k = 0; first < blocks || (blocks == 0 && k == 0);
             first += 240, ++k) {
            uint8_t* e = &file[entry];
            std::memset(e, 0, 512);
            e[0] = 1;
            std::string name = (part.name + "        ").substr(0, 8);
            std::string type = (part.type + "   ").substr(0, 3);
            std::memcpy(e + 1, name.data(), 8);
            std::memcpy(e + 9, type.data(), 3);
            const uint32_t size = k == 0 ? static_cast<uint32_t>(part.data.size()) : 0;
            for (int b = 0; b < 4; ++b) e[0x0C + b] = static_cast<uint8_t>(size >> (8 * b));
            e[0x11] = static_cast<uint8_t>(k);
            std::memset(e + 0x20, 0xFF, 480);
            for (size_t i = first; i < std::min(blocks, first + 240); ++i) {
                const size_t number = next + i;
                e[0x20 + (i - first) * 2] = static_cast<uint8_t>(number);
                e[0x21 + (i - first) * 2] = static_cast<uint8_t>(number >> 8);
            }
            entry += 512;
            if (blocks == 0) break;
        }
        file.resize((next + blocks) * block, 0);
        std::copy(part.data.begin(), part.data.end(),
                  file.begin() + static_cast<long>(next * block));
        next += blocks;
    }
    if (!terminate) file.resize(entry);
    if (mask)
        for (uint8_t& byte : file) byte ^= mask;
    return file;
}

std::vector<uint8_t> pattern(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

class ImgFileTest : public testing::Test {
  protected:
    pathwright::testkit::TempFolder temp_{"pw-img-file"};
    const fs::path dir_ = temp_.path();

    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(ImgFileTest, ReadsSubfilesByKeyIgnoringCase) {
    auto tre = pattern(700, 1);
    auto rgn = pattern(100, 2);
    auto path = write("a.img", container({{"12345678", "TRE", tre}, {"12345678", "rgn", rgn}}));
    auto img = ImgFile::open(path);
    ASSERT_TRUE(img) << img.error().text();
    EXPECT_EQ(img->blockSize(), 512u);
    auto got = img->read("12345678", "tre");
    ASSERT_TRUE(got);
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(**got, tre);
    EXPECT_EQ(*img->read("12345678", "RGN").value(), rgn);
    EXPECT_FALSE(img->read("12345678", "NET").value().has_value());
    EXPECT_EQ(img->namesOfType("tre"), std::vector<std::string>{"12345678"});
}

TEST_F(ImgFileTest, LowerCaseDirectoryNamesAreFoundUnderUpperCaseKeys) {
    auto path = write("a.img", container({{"abcdefgh", "lbl", pattern(10, 3)}}));
    auto img = ImgFile::open(path);
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->read("ABCDEFGH", "LBL").value().has_value());
    EXPECT_EQ(img->directory().count("ABCDEFGH.LBL"), 1u);
}

TEST_F(ImgFileTest, DirectoryNamesThatAreNotUtf8ReadWithOneReplacementPerBadSequence) {
    auto path = write("a.img", container({{"\xC3\xA9T", "TRE", pattern(10, 1)},
                                          {"AB\xE2\x82", "TRE", pattern(10, 2)},
                                          {"\xFF\xFEZ", "TRE", pattern(10, 3)}}));
    auto img = ImgFile::open(path);
    ASSERT_TRUE(img) << img.error().text();
    auto names = img->namesOfType("TRE");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AB\xEF\xBF\xBD", "\xC3\xA9T",
                                               "\xEF\xBF\xBD\xEF\xBF\xBDZ"}));
}

TEST_F(ImgFileTest, XorMaskedFileReadsLikeItsPlainTwin) {
    std::vector<Part> parts{{"00000001", "TRE", pattern(1500, 9)}};
    auto plainPath = write("plain.img", container(parts));
    auto maskedPath = write("masked.img", container(parts, 9, 0x96));
    auto plain = ImgFile::open(plainPath);
    auto masked = ImgFile::open(maskedPath);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(masked) << masked.error().text();
    EXPECT_EQ(masked->xorByte(), 0x96);
    EXPECT_EQ(*masked->read("00000001", "TRE").value(), *plain->read("00000001", "TRE").value());
    const auto unzeroed = masked->readUnzeroed("00000001", "TRE").value().value();
    EXPECT_EQ(std::vector<uint8_t>(unzeroed.begin(), unzeroed.end()),
              *plain->read("00000001", "TRE").value());
}

TEST_F(ImgFileTest, SubfileOverSeveralEntriesReadsWhole) {
    auto big = pattern(300 * 512 - 17, 5);
    auto path = write("big.img", container({{"00000002", "RGN", big}}));
    auto img = ImgFile::open(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->directory().at("00000002.RGN").blocks.size(), 300u);
    EXPECT_EQ(*img->read("00000002", "RGN").value(), big);
    const auto unzeroed = img->readUnzeroed("00000002", "RGN").value().value();
    EXPECT_EQ(std::vector<uint8_t>(unzeroed.begin(), unzeroed.end()), big);
}

TEST_F(ImgFileTest, BlockSizeExponentLimits) {
    struct Case {
        unsigned first, second;
        bool ok;
    };
    for (Case c : {Case{8, 0, false}, Case{9, 0, true}, Case{9, 15, true}, Case{9, 16, false}}) {
        SCOPED_TRACE(c.first + c.second);
        auto bytes = container({});
        bytes[0x61] = static_cast<uint8_t>(c.first);
        bytes[0x62] = static_cast<uint8_t>(c.second);
        auto path = write("e.img", bytes);
        auto img = ImgFile::open(path);
        EXPECT_EQ(static_cast<bool>(img), c.ok);
        if (!c.ok) {
            EXPECT_EQ(img.error().text(),
                      path.string() + ": a Garmin .img with a block size it cannot have");
        }
    }
}

TEST_F(ImgFileTest, RefusesWhatIsNoContainer) {
    auto noSignature = container({});
    std::memcpy(&noSignature[0x10], "DSKIMX", 6);
    auto path = write("x.img", noSignature);
    auto img = ImgFile::open(path);
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().text(), path.string() + ": not a Garmin .img map");

    auto shortPath = write("short.img", std::vector<uint8_t>(100, 0));
    auto tooShort = ImgFile::open(shortPath);
    ASSERT_FALSE(tooShort);
    EXPECT_EQ(tooShort.error().text().rfind(shortPath.string() + ": ", 0), 0u);

    auto missing = ImgFile::open(dir_ / "none.img");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), (dir_ / "none.img").string() + ": No such file or directory");
}

TEST_F(ImgFileTest, DirectoryRunningToTheEndOfTheFileEndsThere) {
    auto bytes = container({{"00000003", "TRE", {}}}, 9, 0, false);
    auto img = ImgFile::open(write("open.img", bytes));
    ASSERT_TRUE(img) << img.error().text();
    EXPECT_EQ(img->read("00000003", "TRE").value().value(), std::vector<uint8_t>());
}

TEST_F(ImgFileTest, ShortBlockListIsCutShortForWholeAndRangeReads) {
    auto bytes = container({{"00000004", "NOD", pattern(1024, 1)}});
    // Claim a size of three blocks while listing two.
    bytes[4096 + 0x0C] = 0x00;
    bytes[4096 + 0x0D] = 0x06;
    auto path = write("cut.img", bytes);
    auto img = ImgFile::open(path);
    ASSERT_TRUE(img);
    auto whole = img->read("00000004", "NOD");
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().text(), path.string() + ": 00000004.NOD is cut short");
    auto unzeroed = img->readUnzeroed("00000004", "NOD");
    ASSERT_FALSE(unzeroed);
    EXPECT_EQ(unzeroed.error().text(), whole.error().text());

    int fd = ::open(path.c_str(), O_RDONLY);
    auto inside = img->readRange(fd, "00000004", "NOD", 10, 100);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->size(), 100u);
    auto beyond = img->readRange(fd, "00000004", "NOD", 1000, 500);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().text(), path.string() + ": 00000004.NOD is cut short");
    ::close(fd);
}

TEST_F(ImgFileTest, RangeReads) {
    auto data = pattern(2000, 4);
    auto path = write("r.img", container({{"00000005", "RGN", data}}));
    auto img = ImgFile::open(path);
    ASSERT_TRUE(img);
    int fd = ::open(path.c_str(), O_RDONLY);
    struct Case {
        uint64_t start, length, expected;
    };
    for (Case c : {Case{0, 10, 10}, Case{500, 100, 100}, Case{1990, 100, 10}, Case{2000, 5, 0},
                   Case{5000, 5, 0}, Case{3, UINT64_MAX, 1997}}) {
        SCOPED_TRACE(c.start);
        auto got = img->readRange(fd, "00000005", "rgn", c.start, c.length);
        ASSERT_TRUE(got) << got.error().text();
        ASSERT_EQ(got->size(), c.expected);
        if (c.expected) {
            EXPECT_EQ((*got)[0], data[c.start]);
        }
    }
    auto missing = img->readRange(fd, "00000005", "LBL", 0, 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), path.string() + ": no 00000005.LBL in it");
    ::close(fd);
}

// A part of a subfile, read without a descriptor of the caller's, comes with where it starts and
// the subfile's size, cut at the end as a range is.
TEST_F(ImgFileTest, PartReadsKnowTheirStartAndTheSubfilesSize) {
    auto data = pattern(2000, 4);
    auto path = write("p.img", container({{"00000005", "RGN", data}}));
    auto img = ImgFile::open(path);
    ASSERT_TRUE(img);
    struct Case {
        uint64_t start, length, expectedStart, expected;
    };
    for (Case c : {Case{0, 29, 0, 29}, Case{500, 100, 500, 100}, Case{1990, 100, 1990, 10},
                   Case{700, UINT64_MAX, 700, 1300}, Case{2000, 5, 2000, 0},
                   Case{5000, UINT64_MAX, 2000, 0}}) {
        SCOPED_TRACE(c.start);
        auto got = img->readPart("00000005", "rgn", c.start, c.length);
        ASSERT_TRUE(got) << got.error().text();
        ASSERT_TRUE(got->has_value());
        const pathwright::core::img::SubfilePart& part = **got;
        EXPECT_EQ(part.size, 2000u);
        EXPECT_EQ(part.start, c.expectedStart);
        ASSERT_EQ(part.bytes.size(), c.expected);
        EXPECT_TRUE(std::equal(part.bytes.begin(), part.bytes.end(),
                               data.begin() + static_cast<long>(part.start)));
    }
    auto missing = img->readPart("00000005", "LBL", 0, 1);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST_F(ImgFileTest, IsImg) {
    EXPECT_TRUE(pathwright::core::img::isImg(write("a.img", container({}, 9, 0x33))));
    EXPECT_FALSE(pathwright::core::img::isImg(write("short", std::vector<uint8_t>(21, 0))));
    std::string logged;
    static std::string* sink;
    sink = &logged;
    EXPECT_FALSE(
        pathwright::core::img::isImg(dir_ / "none", [](const std::string& line) { *sink = line; }));
    EXPECT_EQ(logged,
              "maps: could not open " + (dir_ / "none").string() + ": No such file or directory");
}

// A map built by mkgmap opens and hands out the subfiles of its tile.
TEST_F(ImgFileTest, ReadsAMapBuiltByMkgmap) {
    PW_MKGMAP_MAP_OR_SKIP(built, R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="test">
  <node id="1" lat="47.0" lon="8.0" version="1"/>
  <node id="2" lat="47.01" lon="8.01" version="1"/>
  <node id="3" lat="47.02" lon="8.0" version="1"/>
  <way id="10" version="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/>
    <tag k="highway" v="primary"/><tag k="name" v="Test Road"/></way>
</osm>
)",
                          {"--gmapsupp", "--mapname=12345678"});
    for (const char* file : {"12345678.img", "gmapsupp.img"}) {
        SCOPED_TRACE(file);
        auto img = ImgFile::open(built / file);
        ASSERT_TRUE(img) << img.error().text();
        auto tiles = img->namesOfType("TRE");
        ASSERT_FALSE(tiles.empty());
        EXPECT_NE(std::find(tiles.begin(), tiles.end(), "12345678"), tiles.end());
        for (const char* type : {"TRE", "RGN", "LBL", "NET", "NOD"}) {
            auto bytes = img->read("12345678", type);
            ASSERT_TRUE(bytes) << bytes.error().text();
            ASSERT_TRUE(bytes->has_value()) << type;
            // Every subfile starts with its common header naming its type.
            ASSERT_GE((*bytes)->size(), 12u);
            EXPECT_EQ(std::string((*bytes)->begin() + 2, (*bytes)->begin() + 12),
                      std::string("GARMIN ") + type);
        }
    }
}

}  // namespace
