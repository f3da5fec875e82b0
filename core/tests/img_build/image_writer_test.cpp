// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/image_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/stored_file.h"
#include "img_build/img_reader.h"
#include "img_build/map_set_table.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using namespace pathwright::core::img_build;
using pathwright::core::img_check::BuildError;
using pathwright::testkit::readFile;
using pathwright::testkit::TempFolder;
using pathwright::testkit::writeFile;

namespace {

// Reads two bytes, low byte first. Each goes through uint8_t because char may be signed, and a
// byte such as 0xF6 would otherwise turn negative and spoil the upper half. The caller must keep
// both bytes inside the string.
uint16_t u16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The upper half is widened before the shift so that its top bit cannot land in a signed int.
uint32_t u32(const std::string& bytes, size_t at) {
    return u16(bytes, at) | static_cast<uint32_t>(u16(bytes, at + 2)) << 16;
}

// A bundle of one tile 00000001 whose files are written into the folder.
GarminMapBundle oneTile(const TempFolder& folder, const std::string& name = "Roads") {
    GarminMapBundle bundle;
    bundle.root = folder.string();
    bundle.name = name;
    bundle.familyId = 7000;
    bundle.productId = 1;
    bundle.areaName = name;
    Tile tile;
    tile.number = 1;
    tile.name = "00000001";
    tile.description = "One";
    tile.series = "Roads 2024";
    // The order matters to later tests: files[1] is the RGN and files[2] the LBL. The sizes add up
    // to a payload of 8100 bytes, and each file takes a single 8 KiB block.
    for (const auto& [type, size] :
         {std::pair{"TRE", 3000}, std::pair{"RGN", 5000}, std::pair{"LBL", 100}}) {
        const fs::path file = folder / "Product1" / "00000001" / (std::string("00000001.") + type);
        // Each file is filled with the first letter of its type, so data read back from the wrong
        // block would be noticed.
        writeFile(file, std::string(static_cast<size_t>(size), type[0]));
        tile.files.push_back(file.string());
        bundle.payloadBytes += static_cast<uint64_t>(size);
    }
    bundle.tiles.push_back(tile);
    return bundle;
}

// Each file starts on a new block, and the header area comes in front. The block size is two to
// the exponent and grows from 8 KiB until the block numbers fit into 16 bits.
TEST(ImageWriter, layoutTakesTheSmallestBlockSizeThatFits) {
    struct Case {
        const char* what;
        std::vector<uint64_t> sizes;
        unsigned exponent;
        uint64_t headerBlocks;
        uint64_t totalBlocks;
    };
    // Four small files take a block each, plus one for the header: 5. 70000 blocks of 8 KiB are
    // too many, so 16 KiB is used with 35000 data blocks. Listing those at 240 per entry takes 146
    // entries of 512 bytes, which is 74752 bytes and more than four blocks hold, hence 5 header
    // blocks and 35005 in all. Empty files take no block.
    const Case cases[] = {
        {"a few small files", {3000, 5000, 100, 200}, 13, 1, 5},
        {"an exact multiple of the block", {8192 * 3}, 13, 1, 4},
        {"241 blocks take two entries", {8192 * 241}, 13, 1, 242},
        {"too many 8 KiB blocks", {8192ull * 70000}, 14, 5, 35005},
        {"empty files", {0, 0}, 13, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto placed = layout(c.sizes);
        ASSERT_TRUE(placed) << placed.error().text();
        EXPECT_EQ(placed.value().exponent, c.exponent);
        EXPECT_EQ(placed.value().headerBlocks, c.headerBlocks);
        EXPECT_EQ(placed.value().totalBlocks, c.totalBlocks);
    }
}

TEST(ImageWriter, layoutRefusesWhatNoContainerHolds) {
    // Even blocks of 1 MiB would need 65535 for the data, before any header is added. This gives
    // its own kind of failure, not the one for 4 GB.
    auto tooBig = layout({(uint64_t{1} << 20) * 65535});
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(tooBig.error().kind, BuildError::Case::tooBig);

    // 2^32 bytes exactly: 32767 data blocks and one header block of 128 KiB.
    auto over = layout({uint64_t{32767} << 17});
    // Blocks of 64 KiB do not serve here: 65534 of them hold the data, but the directory needs
    // three more, which passes the 16-bit range. That is why 128 KiB is chosen.
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, BuildError::Case::over4GB);
    // The size reported includes the header: 32768 blocks of 131072 bytes. Exactly 4 GiB is
    // already too much, because the largest size four bytes can hold is one less.
    EXPECT_EQ(over.error().bytes, uint64_t{1} << 32);
    EXPECT_EQ(over.error().text(),
              "The map would make a 4.3 GB file, and a Garmin map file must stay under 4 GB. "
              "Choose a smaller area of the map.");
}

// Cutting counts what a reader sees as one character, while filling counts UTF-16 units. The two
// agree for plain ASCII and differ in the last two cases.
TEST(ImageWriter, padCountsGraphemesAndUtf16Units) {
    EXPECT_EQ(pad("TRE", 3), "TRE");
    EXPECT_EQ(pad("ab", 3), "ab ");
    EXPECT_EQ(pad("CUSTOM-STYLE", 8), "CUSTOM-S");
    EXPECT_EQ(pad("", 3), "   ");
    EXPECT_EQ(pad("e\xCC\x81x", 3), "e\xCC\x81x");  // e + combining acute: 2 clusters, 3 units
    EXPECT_EQ(pad("\xF0\x9F\x97\xBA", 3), "\xF0\x9F\x97\xBA ");  // one map symbol: 2 units
}

TEST(ImageWriter, tableEntryLaysOutItsFields) {
    std::vector<uint64_t> blocks;
    // One number more than an entry has room for, starting at 7 so that a number cannot be
    // mistaken for its index.
    for (uint64_t b = 0; b < 241; ++b) blocks.push_back(b + 7);
    const auto first = tableEntry("00000001", "TRE", 123456, 0, 0, blocks);
    const std::string e(first.begin(), first.end());
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(e.substr(1, 11), "00000001TRE");
    EXPECT_EQ(u32(e, 12), 123456u);
    // The bytes between the part number and the block list are filled with 0xFF, not zero.
    EXPECT_EQ(e.substr(18, 14), std::string(14, '\xFF'));
    EXPECT_EQ(u16(e, 32), 7);
    // Slot 239 is the last one and ends the entry at byte 512. It holds 239 + 7 = 246, and the
    // 241st number is dropped, so the caller has to put it into another part.
    EXPECT_EQ(u16(e, 32 + 2 * 239), 246);  // only 240 numbers fit

    // A later part with a short name, a short type and no blocks. The fourth and fifth arguments
    // land in bytes 16 and 17.
    const auto later = tableEntry("AB", "T", 99, 3, 1, {});
    const std::string l(later.begin(), later.end());
    EXPECT_EQ(l.substr(1, 11), "AB      T  ");
    // The size of 99 is not written, because just the first part of a file carries its size.
    EXPECT_EQ(u32(l, 12), 0u);
    EXPECT_EQ(l[16], 3);
    EXPECT_EQ(l[17], 1);
    // A block slot without a number holds 0xFFFF.
    EXPECT_EQ(u16(l, 32), 0xFFFF);
}

TEST(ImageWriter, headerCarriesTheFieldsAUnitReads) {
    GarminMapBundle bundle;
    // 60 characters are more than the 20 + 31 bytes the header has for a name, so both the split
    // and the cut are tested.
    bundle.name = std::string(60, 'n');
    std::tm time{};
    // std::tm counts years from 1900 and months from zero, so month 11 has to come out as 12 in
    // the header.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 15;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    const auto bytes = header(bundle, 14, 1000, time);
    const std::string h(bytes.begin(), bytes.end());
    EXPECT_EQ(h[0], 0);
    EXPECT_EQ(h[0x0A], 12);
    // The year is stored twice: here as years since 1900 in one byte, and at 0x39 in full as two
    // bytes.
    EXPECT_EQ(h[0x0B], 126);
    EXPECT_EQ(h.substr(0x10, 6), "DSKIMG");
    EXPECT_EQ(h.substr(0x41, 6), "GARMIN");
    EXPECT_EQ(u16(h, 0x39), 2026);
    // Month 12, day 15, hour 14, minute 5 and second 9, one byte each.
    EXPECT_EQ(h.substr(0x3B, 5), std::string("\x0C\x0F\x0E\x05\x09", 5));
    EXPECT_EQ(h[0x40], 8);
    // The exponent is split over two bytes that are added up to get the block size, so the test
    // checks their sum and not how it is divided.
    EXPECT_EQ(h[0x61] + h[0x62], 14);
    EXPECT_EQ(u16(h, 0x63), 1000);
    EXPECT_EQ(h.substr(0x49, 20), std::string(20, 'n'));
    EXPECT_EQ(h.substr(0x65, 31), std::string(31, 'n'));  // 51 bytes of 60 kept
    // A zero follows the second part of the name directly, at 0x65 + 31.
    EXPECT_EQ(h[0x84], 0);
    // The image's length in 512-byte sectors: 1000 blocks of 16 KiB make 32000.
    EXPECT_EQ(u32(h, 0x1CA), 1000u * 16384 / 512);
    EXPECT_EQ(h.substr(0x1FE, 2), "\x55\xAA");

    // The literal is split after \x9F because the letter e would otherwise be read as another hex
    // digit.
    bundle.name =
        "Stra\xC3\x9F"
        "e \xE2\x98\x83";  // a snowman has no Windows-1252 byte
    const auto none = header(bundle, 13, 1, time);
    // A single character without a Windows-1252 byte empties the whole field; the letters that
    // could be written are not kept.
    EXPECT_EQ(std::string(none.begin() + 0x49, none.begin() + 0x49 + 20), std::string(20, '\0'));
}

TEST(ImageWriter, buildListsTheDirectorySortedAndTheDataInBundleOrder) {
    TempFolder folder("pw-img-write");
    GarminMapBundle bundle = oneTile(folder);
    // The long lower-case name shows that the directory entry is put in upper case and cut to
    // eight characters.
    writeFile(folder / "custom-style.typ", "typ");
    bundle.typ = (folder / "custom-style.typ").string();
    // The payload is the sum of the source sizes, so the added file's three bytes have to be
    // counted by hand.
    bundle.payloadBytes += 3;
    const fs::path output = folder / "out.img";
    auto built = build(bundle, output.string(), nullptr, nullptr);
    ASSERT_TRUE(built) << built.error().text();

    auto listed = reader::contents(output.string());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value().blockSize, 8192u);
    std::vector<std::string> keys;
    for (const auto& entry : listed.value().entries) keys.push_back(entry.name + "." + entry.ext);
    // The first entry has a blank name and stands for the header area. The others follow by name
    // and then type, which is not the order of their data.
    EXPECT_EQ(keys, (std::vector<std::string>{"        .   ", "00000001.LBL", "00000001.RGN",
                                              "00000001.TRE", "CUSTOM-S.TYP", "MAPSOURC.MPS"}));
    const auto& entries = listed.value().entries;
    // The header area lists itself as block 0, so the first data block is 1.
    EXPECT_EQ(entries[0].blocks, std::vector<uint64_t>{0});
    // Data follow the bundle's order: TRE, RGN, LBL, the table, then the TYP file.
    EXPECT_EQ(entries[3].blocks, std::vector<uint64_t>{1});
    EXPECT_EQ(entries[2].blocks, std::vector<uint64_t>{2});
    EXPECT_EQ(entries[1].blocks, std::vector<uint64_t>{3});
    EXPECT_EQ(entries[5].blocks, std::vector<uint64_t>{4});
    EXPECT_EQ(entries[4].blocks, std::vector<uint64_t>{5});
    // One header block and five files of one block each; the last block is filled up to its full
    // length.
    EXPECT_EQ(fs::file_size(output), 6u * 8192);

    // The 5000 bytes come back without the rest of their 8192-byte block, because the size in the
    // directory ends the reading.
    auto rgn = reader::extract(entries[2], output.string(), 8192);
    ASSERT_TRUE(rgn);
    EXPECT_EQ(std::string(rgn.value().begin(), rgn.value().end()), std::string(5000, 'R'));
    auto table = reader::extract(entries[5], output.string(), 8192);
    ASSERT_TRUE(table);
    // The table in the image is the same that mapSetTable gives for the bundle, byte for byte.
    EXPECT_EQ(table.value(), mapSetTable(bundle));
}

// A sub-file past 240 blocks needs a second directory entry; both must list the right
// blocks, and the bytes read back must be the file's, no block more or less.
TEST(ImageWriter, aSubfileOverOneEntryIsListedWholeAndReadsBackExactly) {
    TempFolder folder("pw-img-write-parts");
    GarminMapBundle bundle = oneTile(folder);
    // 1966081 bytes fill 240 blocks and put one byte into the 241st, the smallest size that needs
    // a second entry.
    std::string rgn(8192 * 240 + 1, 'R');
    // The first byte of each block is set to the block's index. The 241 indexes differ within a
    // byte, so blocks that are swapped or repeated change the result.
    for (size_t at = 0; at < rgn.size(); at += 8192) rgn[at] = static_cast<char>(at / 8192);
    writeFile(bundle.tiles[0].files[1], rgn);
    // The new RGN takes the place of the 5000 bytes already counted in oneTile.
    bundle.payloadBytes += rgn.size() - 5000;
    const fs::path output = folder / "out.img";
    auto built = build(bundle, output.string(), nullptr, nullptr);
    ASSERT_TRUE(built) << built.error().text();

    const std::string image = readFile(output);
    // Directory: the header's own entry, LBL, RGN part 0, RGN part 1, TRE, the table.
    const size_t part0 = 4096 + 2 * 512;
    const size_t part1 = part0 + 512;
    EXPECT_EQ(image.substr(part0 + 1, 11), "00000001RGN");
    EXPECT_EQ(image.substr(part1 + 1, 11), "00000001RGN");
    // Part 0 carries the size of the whole file, and part 1 has a zero in that place.
    EXPECT_EQ(u32(image, part0 + 12), rgn.size());
    EXPECT_EQ(u32(image, part1 + 12), 0u);
    EXPECT_EQ(static_cast<uint8_t>(image[part1 + 17]), 1u);
    // The header has block 0 and the TRE block 1, so the RGN starts at 2. Part 0 lists blocks 2 to
    // 241, which leaves block 242 for part 1.
    EXPECT_EQ(u16(image, part1 + 32), 2u + 240u);
    EXPECT_EQ(u16(image, part1 + 34), 0xFFFF);
    EXPECT_EQ(static_cast<uint8_t>(image[part1 + 512]), 1u);
    EXPECT_EQ(image.substr(part1 + 512 + 1, 11), "00000001TRE");

    auto listed = reader::contents(output.string());
    ASSERT_TRUE(listed);
    const auto& entries = listed.value().entries;
    // The image has six directory entries, but the reader joins the two RGN parts into one with
    // 241 blocks.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2].name + entries[2].ext, "00000001RGN");
    ASSERT_EQ(entries[2].blocks.size(), 241u);
    auto back = reader::extract(entries[2], output.string(), 8192);
    ASSERT_TRUE(back);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two megabytes of data.
    EXPECT_TRUE(std::string(back.value().begin(), back.value().end()) == rgn);
    // In the order of the data: header, TRE, 241 blocks of RGN, LBL and the table, 245 blocks in
    // all.
    EXPECT_EQ(fs::file_size(output), (1u + 1u + 241u + 1u + 1u) * 8192u);
}

// Collects the progress reports. build takes a plain function pointer and a context, so record is
// static and gets its object back from the void pointer.
struct Fractions {
    std::vector<double> seen;
    static void record(void* context, double fraction) {
        static_cast<Fractions*>(context)->seen.push_back(fraction);
    }
};

TEST(ImageWriter, progressGrowsByWholePercentsAndEndsAtOne) {
    TempFolder folder("pw-img-progress");
    GarminMapBundle bundle = oneTile(folder);
    Fractions fractions;
    ASSERT_TRUE(build(bundle, (folder / "out.img").string(), &Fractions::record, &fractions));
    ASSERT_GE(fractions.seen.size(), 2u);
    EXPECT_EQ(fractions.seen.back(), 1.0);
    // Each report must be greater than the one before, so a repeated value fails as well as a
    // falling one.
    for (size_t i = 1; i < fractions.seen.size(); ++i)
        EXPECT_LT(fractions.seen[i - 1], fractions.seen[i]);
}

// What stands at the output before a build, and what must stand there after it.
TEST(ImageWriter, theOutputIsReplacedOnlyByAWholeCheckedImage) {
    TempFolder folder("pw-img-replace");
    GarminMapBundle bundle = oneTile(folder);

    // The finished image must replace the link itself. Writing through the link would destroy the
    // file it points to.
    const fs::path link = folder / "link.img";
    writeFile(folder / "target.txt", "keep me");
    fs::create_symlink(folder / "target.txt", link);
    ASSERT_TRUE(build(bundle, link.string(), nullptr, nullptr));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readFile(folder / "target.txt"), "keep me");

    // A folder cannot be replaced by a file, so the build fails with the path in its message.
    fs::create_directory(folder / "folder.img");
    auto onFolder = build(bundle, (folder / "folder.img").string(), nullptr, nullptr);
    ASSERT_FALSE(onFolder);
    EXPECT_EQ(onFolder.error().text(),
              "Could not create " + (folder / "folder.img").string() + ".");

    auto notImg = build(bundle, (folder / "map.bin").string(), nullptr, nullptr);
    ASSERT_FALSE(notImg);
    EXPECT_EQ(notImg.error().failureKind(), "notImg");
    // The name is refused before anything is created under it.
    EXPECT_FALSE(fs::exists(folder / "map.bin"));

    // After one success and two failures no temporary .part file may be left in the folder.
    const auto names = pathwright::testkit::namesIn(folder.path());
    for (const auto& name : names) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// The header area goes in; the first sub-file finds the disk full.
struct DiskFull : pathwright::base::SystemCalls {
    // Counts just the bytes that really went out, so failed and partial writes do not bring the
    // limit nearer than they should.
    size_t written = 0;
    ssize_t write(int fd, const void* bytes, size_t count) override {
        // 8192 bytes are the header area of this small image. The first write after them fails the
        // way the system reports it, with -1 and errno set.
        if (written >= 8192) {
            errno = ENOSPC;
            return -1;
        }
        // The qualified name calls the real write; without it this override would call itself.
        const ssize_t n = SystemCalls::write(fd, bytes, count);
        if (n > 0) written += static_cast<size_t>(n);
        return n;
    }
};

TEST(ImageWriter, aFullDiskLeavesTheOldMapAndNoTemporaryFile) {
    TempFolder folder("pw-img-full");
    GarminMapBundle bundle = oneTile(folder);
    const fs::path output = folder / "gmapsupp.img";
    writeFile(output, "the old map");
    DiskFull full;
    auto built = [&] {
        // The replacement calls last for this scope alone, so the checks below already run with
        // the real ones.
        pathwright::base::UseSystemCalls seam(full);
        return build(bundle, output.string(), nullptr, nullptr);
    }();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, BuildError::Case::io);
    EXPECT_EQ(built.error().text(), std::generic_category().message(ENOSPC));
    EXPECT_EQ(readFile(output), "the old map");
    // Just the source folder and the old map are left, so the unfinished temporary file was
    // removed.
    EXPECT_EQ(pathwright::testkit::namesIn(folder.path()),
              (std::vector<std::string>{"Product1", "gmapsupp.img"}));
}

TEST(ImageWriter, aSourceThatChangedOrIsNoFileFailsTheBuild) {
    TempFolder folder("pw-img-hostile");
    const fs::path output = folder / "gmapsupp.img";
    writeFile(output, "the old map");

    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing and find the file
        // through the bundle.
        void (*change)(const GarminMapBundle&);
        std::string expected;  // the start of the failure's text
    };
    // The bundle still records the sizes from oneTile. The RGN had 5000 bytes then and has 10 or
    // 9000 at build time, and both must fail. The link to /dev/zero would never come to an end if
    // it were read as a file.
    const Case cases[] = {
        {"a file shorter than when it was read",
         [](const GarminMapBundle& b) { fs::resize_file(b.tiles[0].files[1], 10); },
         "The map bundle "},
        {"a file longer than when it was read",
         [](const GarminMapBundle& b) { fs::resize_file(b.tiles[0].files[1], 9000); },
         "The map bundle "},
        {"a file that is now a link to /dev/zero",
         [](const GarminMapBundle& b) {
             fs::remove(b.tiles[0].files[1]);
             fs::create_symlink("/dev/zero", b.tiles[0].files[1]);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its sources again into the same folder. The link case comes last, as
        // its link stays behind in that folder.
        GarminMapBundle bundle = oneTile(folder);
        c.change(bundle);
        auto built = build(bundle, output.string(), nullptr, nullptr);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().kind, BuildError::Case::io);
        EXPECT_EQ(built.error().text().rfind(c.expected, 0), 0u) << built.error().text();
        EXPECT_EQ(readFile(output), "the old map");
    }
}

TEST(ImageWriter, aFileGrowingWhileThePackRunsFailsTheBuild) {
    TempFolder folder("pw-img-grow");
    GarminMapBundle bundle = oneTile(folder);
    // Uses the progress callback as a way into the running build: the first call appends four
    // bytes to a source file whose size was already taken.
    struct Grow {
        std::string path;
        static void step(void* context, double) {
            auto* grow = static_cast<Grow*>(context);
            // An empty path marks the work as done, so the file grows once however many reports
            // follow.
            if (grow->path.empty()) return;
            const int fd = ::open(grow->path.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "more", 4), 4);
            ::close(fd);
            grow->path.clear();
        }
    } grow{bundle.tiles[0].files[2]};
    // files[2] is the LBL, the last of the tile's files to be packed.
    const fs::path output = folder / "gmapsupp.img";
    auto built = build(bundle, output.string(), &Grow::step, &grow);
    ASSERT_FALSE(built);
    // The message starts with the path of the file that changed, which tells the user where to
    // look.
    EXPECT_EQ(built.error().text().rfind("The map file " + bundle.tiles[0].files[2], 0), 0u)
        << built.error().text();
    EXPECT_FALSE(fs::exists(output));
}

TEST(MapSetTable, listsMapsProductsNameAndFamilies) {
    GarminMapBundle bundle;
    bundle.name = "Roads";
    bundle.familyId = 7000;
    // Product 9 belongs to no tile and must not appear below: the product records are made from
    // the tiles' own numbers, 1 and 2.
    bundle.productId = 9;
    bundle.areaName = "Area";
    // The third tile differs in its product and has no series name, which tests the fallback to
    // the bundle's name.
    bundle.tiles = {{1, "00000001", "One", {}, 1, "Roads 2024"},
                    {2, "00000002", "Two \xE2\x98\x83", {}, 1, "Roads 2024"},
                    {3, "00000003", "Three", {}, 2, ""}};
    const auto table = mapSetTable(bundle);
    const std::string t(table.begin(), table.end());
    std::vector<char> types;
    std::vector<std::string> payloads;
    // A record is one type byte, two bytes of length and then the payload, so the next one starts
    // 3 + length further on.
    for (size_t at = 0; at + 3 <= t.size();) {
        const size_t length = u16(t, at + 1);
        types.push_back(t[at]);
        payloads.push_back(t.substr(at + 3, length));
        at += 3 + length;
    }
    // One 'L' for each tile, one 'P' for each product, a single 'V', then one 'F' for each product
    // again.
    EXPECT_EQ(types, (std::vector<char>{'L', 'L', 'L', 'P', 'P', 'V', 'F', 'F'}));
    // Product 1, family 7000 (58 1B with the low byte first) and tile number 1 come first. Then
    // follow series, description and area, each ended by a zero, and the tile number again with
    // four zero bytes.
    EXPECT_EQ(payloads[0], std::string("\x01\x00\x58\x1B\x01\x00\x00\x00", 8) +
                               std::string("Roads 2024\0One\0Area\0", 20) +
                               std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
    // A description without Windows-1252 bytes is written empty; the rest stays.
    EXPECT_EQ(payloads[1].substr(8), std::string("Roads 2024\0\0Area\0", 17) +
                                         std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8));
    // Without a series the tile is listed under the bundle's name, Roads.
    EXPECT_EQ(payloads[2].substr(8, 14), std::string("Roads\0Three\0", 12) + "Ar");
    EXPECT_EQ(payloads[3], std::string("\x01\x00\x58\x1B\x00\x00\x01\x00\x00\x00", 10));
    EXPECT_EQ(payloads[4], std::string("\x02\x00\x58\x1B\x00\x00\x01\x00\x00\x00", 10));
    EXPECT_EQ(payloads[5], std::string("Roads\0\x01", 7));
    EXPECT_EQ(payloads[6], std::string("\x01\x00\x58\x1BRoads 2024\0", 15));
    // Product 2 has no series name either, so its family record falls back to the bundle's name
    // too.
    EXPECT_EQ(payloads[7], std::string("\x02\x00\x58\x1BRoads\0", 10));
}

// Each record's length has two bytes: names too long for that are cut so that every record
// still ends where its length says and the unit reads the records after it.
TEST(MapSetTable, overlongNamesStillGiveRecordsThatEndWhereTheySay) {
    GarminMapBundle bundle;
    bundle.name = std::string(70000, 'N');
    bundle.familyId = 7000;
    bundle.productId = 1;
    bundle.areaName = std::string(70000, 'A');
    // All three texts in this tile's record are 70000 bytes long, since the empty series is
    // replaced by the bundle's name. Each one alone is already more than the 65535 a length can
    // state.
    bundle.tiles = {{1, "00000001", std::string(70000, 'D'), {}, 1, ""}};
    const auto table = mapSetTable(bundle);
    const std::string t(table.begin(), table.end());
    std::vector<char> types;
    std::vector<std::string> payloads;
    size_t at = 0;
    while (at + 3 <= t.size()) {
        const size_t length = u16(t, at + 1);
        types.push_back(t[at]);
        payloads.push_back(t.substr(at + 3, length));
        at += 3 + length;
    }
    // The walk must end exactly at the table's last byte. A length that had wrapped around would
    // make it stop in the middle of a name.
    EXPECT_EQ(at, t.size());
    EXPECT_EQ(types, (std::vector<char>{'L', 'P', 'V', 'F'}));
    ASSERT_EQ(payloads.size(), 4u);
    // The tile's record keeps its three texts, each ended by its zero, and its numbers.
    const std::string& tile = payloads[0];
    // Cuts away the 8 bytes of numbers on each side and leaves the three texts with their closing
    // zeros.
    const std::string texts = tile.substr(8, tile.size() - 16);
    const size_t first = texts.find('\0');
    const size_t second = texts.find('\0', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(texts.substr(0, first), std::string(first, 'N'));
    EXPECT_EQ(texts.substr(first + 1, second - first - 1), std::string(second - first - 1, 'D'));
    // After the second zero come the area's letters and the closing zero, so the letters are two
    // fewer than the bytes from that second zero to the end.
    EXPECT_EQ(texts.substr(second + 1), std::string(texts.size() - second - 2, 'A') + '\0');
    // The cut must still leave a usable piece of the name, not shrink it to nothing.
    EXPECT_GT(first, 1000u);
    EXPECT_EQ(tile.substr(tile.size() - 8), std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
    // The 'V' record keeps the byte after its name and the 'F' record its closing zero, so the cut
    // shortens the name and not the end of the record.
    EXPECT_EQ(payloads[2].back(), '\x01');
    EXPECT_EQ(payloads[3].back(), '\0');
}

}  // namespace
