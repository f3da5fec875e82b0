// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle reader and packer of the kit: what each refusal answers.
#include "maps/garmin_image_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;

// Provokes three failures, two from inspecting a folder and one from building an image, and checks
// the kind and sentence of each. The folders are prepared first, because the calls run while the
// table of cases is being filled; the loop then only compares the stored results.
TEST(GarminImageBuilderFailures, EachRefusalHasItsCaseAndSentence) {
    using Case = GarminImageBuilderError::Case;
    const testkit::TempFolder temp("pw-kit-bundle");
    // A folder that holds only another folder, so the search for an Info.xml inside it ends with
    // nothing.
    fs::create_directories(temp / "Maps" / "inner");
    // A product of one sub-product whose folder holds no tile.
    testkit::writeFile(
        temp / "Empty.gmap" / "Info.xml",
        "<MapProduct><Name>Empty</Name><ID>7</ID><SubProduct><Name>Empty</Name><ID>1</ID>"
        "<Directory>Product1</Directory></SubProduct></MapProduct>");
    // The folder named in Info.xml does exist, so the refusal is about the missing tiles and not
    // about a missing folder.
    fs::create_directories(temp / "Empty.gmap" / "Product1");

    GarminMapBundle gone;
    gone.root = temp / "Gone.gmap";
    gone.name = "Gone";
    gone.familyID = 7;
    gone.productID = 1;
    // The tile names a file that was never written, so the bundle looks complete until the build
    // tries to use it.
    gone.tiles.push_back({1, "00000001", "Tile", {temp / "Gone.gmap" / "00000001.TRE"}, 1, "G"});

    const struct {
        std::string name;
        // Inspecting succeeds with another type than building, so the first two cases pass on just
        // the error and the third its whole result.
        base::Result<GarminImage, GarminImageBuilderError> result;
        Case kind;
        std::string sentence;  // a part of it
    } cases[] = {
        {"no bundle", GarminImageBuilder::inspect(temp / "Maps").error(), Case::notABundle,
         "Maps is not a Garmin map bundle: no Info.xml describing a map product was found inside "
         "it."},
        {"a bundle with no tiles", GarminImageBuilder::inspect(temp / "Empty.gmap").error(),
         Case::noTiles, "The map bundle has no map tiles in it."},
        {"tiles gone before the build", GarminImageBuilder::build(gone, temp / "out.img"),
         Case::other, ""},  // the core's own reason
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result);
        EXPECT_EQ(c.result.error().kind(), c.kind);
        // An empty sentence is found in any text, so the third case checks the kind alone.
        EXPECT_NE(c.result.error().description().find(c.sentence), std::string::npos)
            << c.result.error().description();
    }
    // A failed build must not leave an output file behind.
    EXPECT_FALSE(fs::exists(temp / "out.img"));
}

}  // namespace
}  // namespace pathwright::kit
