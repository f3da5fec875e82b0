// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/img_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/temp_folder.h"

using namespace pathwright::core::img_build::reader;
using pathwright::core::img_check::ImgError;
using pathwright::testkit::TempFolder;
using pathwright::testkit::writeFile;

namespace {

// A container of 512-byte blocks: header, one directory entry per (name, type, size, blocks).
std::string readerContainer(
    const std::vector<std::tuple<std::string, uint32_t, std::vector<uint16_t>>>& entries,
    uint8_t e1 = 9, uint8_t e2 = 0) {
    // The second block is scratch: entries are appended from byte 1024 and moved down later.
    std::string bytes(512 * 2, '\0');
    bytes[0x40] = 1;  // the directory at byte 512
    // The block size is 2^(e1 + e2): the defaults 9 and 0 give the 512 that the first test
    // expects.
    bytes[0x61] = static_cast<char>(e1);
    bytes[0x62] = static_cast<char>(e2);
    for (const auto& [key, size, blocks] : entries) {
        // Block slots left unset stay 0xFFFF, which ends the list, so a short list needs no count.
        std::string entry(512, '\xFF');
        entry[0] = 1;
        // The key must be exactly 11 characters, name (8) then extension (3); another length would
        // shift every field after it.
        entry.replace(1, 11, key);
        // Size at byte 12 and block numbers from byte 32 are little-endian; at two bytes each, one
        // entry has room for 240 blocks.
        for (int i = 0; i < 4; ++i) entry[12 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        for (size_t i = 0; i < blocks.size(); ++i) {
            entry[32 + 2 * i] = static_cast<char>(blocks[i] & 0xFF);
            entry[33 + 2 * i] = static_cast<char>(blocks[i] >> 8);
        }
        bytes += entry;
    }
    // Drops the scratch block so the directory starts at byte 512. With no entries, substr(1024)
    // starts exactly at the end and yields an empty string, leaving the header alone.
    bytes.replace(512, bytes.size() - 512, bytes.substr(1024));
    bytes.resize(512 + 512 * entries.size());
    return bytes;
}

TEST(ImgReader, contentsJoinsPartsAndKeepsNamesAsWritten) {
    TempFolder folder("pw-img-read");
    const auto file = folder / "map.img";
    // Header and three entries fill blocks 0 to 3, so the x's are block 4 and the 300 y's a
    // partial block 5. Block 6 lies past the end.
    writeFile(file,
              readerContainer(
                  {{"00000001TRE", 600, {4, 5}}, {"MAPSOURCMPS", 0, {}}, {"00000001TRE", 0, {6}}}) +
                  std::string(512, 'x') + std::string(300, 'y'));
    auto listed = contents(file.string());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value().blockSize, 512u);
    ASSERT_EQ(listed.value().entries.size(), 2u);
    const Entry& tre = listed.value().entries[0];
    // The two TRE parts become one entry although another file stands between them: the size comes
    // from the first, and block 6 is added to its list.
    EXPECT_EQ(tre, (Entry{"00000001", "TRE", 600, {4, 5, 6}}));

    // Size 600 cuts the joined blocks: 512 bytes from block 4, then 88 from block 5.
    auto bytes = extract(tre, file.string(), 512);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()),
              std::string(512, 'x') + std::string(88, 'y'));
    EXPECT_TRUE(extract(listed.value().entries[1], file.string(), 512).value().empty());
    // A list too short for the size gives what its blocks hold; blocks past the end, nothing.
    EXPECT_EQ(extract({"a", "b", 5000, {5, 60000}}, file.string(), 512).value().size(), 300u);
    // A block size this large must give an empty result, not an offset that wraps back into the
    // file.
    EXPECT_TRUE(extract({"a", "b", UINT64_MAX, {1}}, file.string(), UINT64_MAX).value().empty());
    // An unreadable file is an error, unlike the empty results above.
    EXPECT_FALSE(extract(tre, (folder / "missing.img").string(), 512));
}

TEST(ImgReader, contentsRefusesWhatIsNoPlainContainer) {
    TempFolder folder("pw-img-read-bad");
    writeFile(folder / "short.img", std::string(100, '\0'));
    std::string scrambled = readerContainer({});
    scrambled[0] = '\x96';
    writeFile(folder / "xor.img", scrambled);
    // 2^(40 + 30) does not fit in 64 bits; the listing still succeeds but reports block size 0.
    writeFile(folder / "huge.img", readerContainer({}, 40, 30));
    struct Case {
        const char* name;
        // Empty means the container must be accepted.
        std::optional<ImgError::Case> refusal;
    };
    for (const Case& c :
         {Case{"short.img", ImgError::Case::badHeader}, Case{"xor.img", ImgError::Case::badHeader},
          Case{"missing.img", ImgError::Case::io}, Case{"huge.img", {}}}) {
        SCOPED_TRACE(c.name);
        auto listed = contents((folder / c.name).string());
        if (c.refusal) {
            ASSERT_FALSE(listed);
            EXPECT_EQ(listed.error().kind, *c.refusal);
        } else {
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed.value().blockSize, 0u);
        }
    }
}

}  // namespace
