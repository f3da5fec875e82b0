// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/garmin_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "bridge/bridge.h"
#include "testkit/refused_maps.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

// Checks which files are accepted as Garmin maps, how each refusal is worded, and how failure
// records from the core become typed errors. Most tests go through the real core, using headers
// made here in memory or small files in a temporary folder. The last test swaps the core's entry
// points for failing ones to see what is left without it, and has to put the old ones back.
std::vector<std::uint8_t> imageHeader(const std::string& description) {
    std::vector<std::uint8_t> bytes(512, 0);
    std::memcpy(&bytes[0x10], "DSKIMG", 6);
    std::memcpy(&bytes[0x41], "GARMIN", 6);
    // Copied without an end mark: the zeros behind it end the text. It must fit in the 439 bytes
    // from 0x49 to the end of the block.
    std::memcpy(&bytes[0x49], description.data(), description.size());
    return bytes;
}

TEST(GarminImageCheck, PassesThroughTheCore) {
    auto bytes = imageHeader("Alps");
    // The size is the caller's word: 4096 comes back although only 512 bytes are passed.
    EXPECT_EQ(GarminImage::check(bytes, "a.img", 4096).value(),
              (GarminImage{"a.img", 4096, "Alps"}));
    const testkit::TempFolder temp("pw-kit-img");
    const auto path = temp / "map.img";
    // The header over a directory of one empty subfile, as the check of a file on disk needs.
    bytes[0x40] = 1;
    bytes[0x61] = 9;
    std::string entry(512, '\xFF');
    // The literal is split after \x01 because a hex escape would swallow the digits that follow.
    // Its 12 bytes and the 20 zeros fill the 32 that are replaced; the rest of the entry stays
    // 0xFF.
    entry.replace(0, 32,
                  std::string("\x01"
                              "00000001TRE",
                              12) +
                      std::string(20, '\0'));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the check reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), 512)
        .write(entry.data(), 512);
    EXPECT_EQ(GarminImage::check(path)->title(), "Alps");
}

TEST(GarminImageCheck, AnswersEachRefusalWithItsCaseAndSentence) {
    using Case = GarminImageError::Case;
    const testkit::TempFolder temp("pw-kit-img-refused");
    const auto good = imageHeader("Alps");
    const auto locked = testkit::lockedImg(temp.path());
    const auto sheet = temp / "sheet.jnx";
    // The content is plain text, so only the name can mark this file as a picture map.
    std::ofstream(sheet, std::ios::binary) << "not a vector map";
    const auto bare = temp / "bare.img";
    // The .img ending passes the check of the name, so the refusal comes from the missing
    // signatures.
    std::ofstream(bare, std::ios::binary) << std::string(1024, 'x');
    // The checks run while this table is filled, so the files above must be written before it.
    // "a.txt" comes with a good header, which leaves its name as the only reason to refuse it.
    const struct {
        std::string name;
        base::Result<GarminImage, GarminImageError> check;
        Case kind;
        std::string sentence;  // a part of it
    } cases[] = {
        {"not an .img", GarminImage::check(good, "a.txt", 1), Case::notImg,
         "A Garmin map is a file ending in .img."},
        {"a picture map", GarminImage::check(sheet), Case::raster, "sheet.jnx is "},
        {"a locked map", GarminImage::check(locked), Case::locked, " is a locked map: "},
        {"no container", GarminImage::check(bare), Case::badHeader,
         "This is not a Garmin map container (no DSKIMG/GARMIN header)."},
        {"no file", GarminImage::check("/nonexistent/x.img"), Case::other,
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.check);
        EXPECT_EQ(c.check.error().kind(), c.kind);
        EXPECT_NE(c.check.error().description().find(c.sentence), std::string::npos)
            << c.check.error().description();
    }
}

TEST(GarminImageCheck, Titles) {
    // The description is the title; when it is empty, the file name without .img takes its place,
    // which for ".img" leaves nothing.
    EXPECT_EQ((GarminImage{"a.img", 1, ""}).title(), "a");
    EXPECT_EQ((GarminImage{"a.img", 1, "Named"}).title(), "Named");
    EXPECT_EQ((GarminImage{".img", 1, ""}).title(), "");
}

TEST(MapFileKinds, ByName) {
    // None of these files exists: the name alone decides.
    EXPECT_EQ(MapFileKinds::byName("Topo.gmapi"), MapFileKind::vector);
    EXPECT_EQ(MapFileKinds::byName("sheet.jnx"), MapFileKind::raster);
    EXPECT_EQ(MapFileKinds::byName("notes.txt"), MapFileKind::unknown);
}

TEST(MapFailures, RecordsBecomeErrors) {
    // A known word becomes its own case, with an absent subject read as empty text. An unknown
    // word such as "odd" becomes `other` and is kept as the text.
    EXPECT_EQ((MapFailure{"locked", std::nullopt, {}, {}, {}}).imageError(),
              GarminImageError(GarminImageError::Case::locked, ""));
    EXPECT_EQ((MapFailure{"odd", {}, {}, {}, std::nullopt}).imageError(),
              GarminImageError(GarminImageError::Case::other, "odd"));
    // A failure that concerns a single image is wrapped when a build reports it, and the inner
    // error stays reachable.
    const auto raster = MapFailure{"raster", "r.jnx", {}, {}, {}}.buildError();
    EXPECT_EQ(raster.kind(), GarminImageBuilderError::Case::image);
    EXPECT_EQ(raster.imageError(), GarminImageError(GarminImageError::Case::raster, "r.jnx"));
    const auto bad = MapFailure{"badNumber", "product ID", 70000, {}, {}}.buildError();
    EXPECT_EQ(bad.value(), 70000);
    // Finding the text at position 0 means that the description starts with it.
    EXPECT_EQ(bad.description().rfind("The map bundle's product ID is 70000,", 0), 0u)
        << bad.description();
    EXPECT_EQ(GarminImageError(GarminImageError::Case::locked, "")
                  .description()
                  .rfind(" is a locked map", 0),
              0u);
}

// Entries that always fail stand for a core that cannot be reached.
char* failing(const char*, const char*, char** error) {
    *error = nullptr;
    // Null for both the answer and the error: the caller learns neither a result nor a reason.
    return nullptr;
}
char* failingBytes(const char*, const char*, const std::uint8_t*, std::size_t, char** error) {
    *error = nullptr;
    return nullptr;
}
// Nothing to release, as the two failing entries allocate nothing.
void freeNothing(char*) {}

TEST(MapFailures, DescriptionsFallBackToTheKindWord) {
    // The swap holds for the later tests of this process too, so the old entries are kept and
    // restored at the end. The checks between are EXPECT, not ASSERT, so that a failure cannot
    // skip the restoring.
    CoreEntries saved = Bridge::useEntries({failing, failingBytes, freeNothing});
    EXPECT_EQ(GarminImageError(GarminImageError::Case::badHeader).description(), "badHeader");
    EXPECT_EQ(GarminImageBuilderError(GarminImageBuilderError::Case::tooBig).description(),
              "tooBig");
    EXPECT_EQ(MapFileKinds::byName("a.img"), MapFileKind::unknown);
    Bridge::useEntries(saved);
}

}  // namespace
}  // namespace pathwright::kit
