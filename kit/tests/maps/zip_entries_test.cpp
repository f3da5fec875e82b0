// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/zip_entries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "testkit/temp_folder.h"
#include "testkit/zip_writer.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using ZipEntries::Failure;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, not as an error.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ZipEntries, ListsNamesInArchiveOrderWithSizes) {
    const testkit::TempFolder temp("pw-zip");
    // The name that ends in a slash is the folder entry. The size listed for a file is that of its
    // unpacked content, here 5 bytes for "12345".
    testkit::writeZip(temp / "a.zip", {{"maps/", ""}, {"maps/one.img", "12345"}, {"b.txt", "x"}});
    auto listed = ZipEntries::list(temp / "a.zip");
    ASSERT_TRUE(listed) << listed.error().detail;
    ASSERT_EQ(listed->size(), 3U);
    EXPECT_TRUE((*listed)[0].folder);
    EXPECT_EQ((*listed)[1].name, "maps/one.img");
    EXPECT_EQ((*listed)[1].size, 5U);
    EXPECT_EQ((*listed)[2].name, "b.txt");
}

TEST(ZipEntries, ExtractsTheExactNameUnderItsLastComponent) {
    const testkit::TempFolder temp("pw-zip");
    // Names unzip would take as patterns: each must match only itself.
    testkit::writeZip(temp / "a.zip", {{"deep/er/map[1].img", "first"},
                                       {"deep/map1.img", "second"},
                                       {"x/*.img", "star"},
                                       {"x/a.img", "plain"}});
    fs::create_directories(temp / "out");
    // Read as a pattern, map[1].img would match map1.img, and *.img would match a.img as well.
    // Each entry has its own bytes, so a mix-up shows in the content even where the file name
    // looks right.
    const struct {
        std::string name, file, bytes;
    } cases[] = {{"deep/er/map[1].img", "map[1].img", "first"},
                 {"x/*.img", "*.img", "star"},
                 {"x/a.img", "a.img", "plain"}};
    for (const auto& c : cases) {
        auto written = ZipEntries::extract(temp / "a.zip", c.name, temp / "out");
        ASSERT_TRUE(written) << c.name << ": " << written.error().detail;
        EXPECT_EQ(*written, temp / "out" / c.file);
        EXPECT_EQ(readAll(*written), c.bytes) << c.name;
    }
    // map1.img would be here had the brackets been taken as a pattern, and `deep` had the folders
    // in the entry's name been created.
    EXPECT_FALSE(fs::exists(temp / "out" / "map1.img"));
    EXPECT_FALSE(fs::exists(temp / "out" / "deep"));
}

TEST(ZipEntries, RefusesWhatItCannotWriteSafely) {
    const testkit::TempFolder temp("pw-zip");
    testkit::writeZip(temp / "a.zip", {{"a/../..", "x"}, {"big.img", std::string(4096, 'b')}});
    fs::create_directories(temp / "out");
    // The first four names end in nothing, in two dots, in one dot and in nothing again, so no
    // file name is left to write to. None of them is in the archive either, yet the answer is
    // `badName` and not `noSuchEntry`: the name is judged before it is looked up.
    const struct {
        std::string name;
        std::uint64_t most;
        Failure::Kind kind;
    } cases[] = {{"", UINT64_MAX, Failure::Kind::badName},
                 {"a/..", UINT64_MAX, Failure::Kind::badName},
                 {"a/.", UINT64_MAX, Failure::Kind::badName},
                 {"dir/", UINT64_MAX, Failure::Kind::badName},
                 {"missing.img", UINT64_MAX, Failure::Kind::noSuchEntry},
                 {"big.img", 4095, Failure::Kind::tooBig}};
    for (const auto& c : cases) {
        auto written = ZipEntries::extract(temp / "a.zip", c.name, temp / "out", c.most);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().kind, c.kind) << c.name;
    }
    // A refusal leaves nothing behind, not even the first part of the entry that was too big.
    EXPECT_TRUE(fs::is_empty(temp / "out"));
    // The limit itself is still allowed: 4096 bytes pass with a limit of 4096 and were refused
    // with 4095.
    EXPECT_TRUE(ZipEntries::extract(temp / "a.zip", "big.img", temp / "out", 4096));
}

TEST(ZipEntries, NotAZipIsUnreadable) {
    const testkit::TempFolder temp("pw-zip");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is listed.
    std::ofstream(temp / "no.zip") << "<gpx/>";
    auto listed = ZipEntries::list(temp / "no.zip");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, Failure::Kind::unreadable);
    EXPECT_FALSE(listed.error().detail.empty());
    EXPECT_FALSE(ZipEntries::list(temp / "missing.zip"));
}

}  // namespace
}  // namespace pathwright::kit
