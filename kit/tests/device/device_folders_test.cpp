// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace pathwright::kit {
namespace {

// A small folder tree: each folder id maps to the folders inside it; 0 is the top.
struct Tree {
    // An id without an entry counts as an empty folder, so a case only spells out the folders that
    // hold something.
    std::map<std::uint32_t, std::vector<DeviceFolders::Entry>> inside;
    // The ids the lister was asked for, in order and with repeats, which shows how many listings a
    // search cost.
    std::vector<std::uint32_t> listed{};

    // The returned function holds a pointer to this tree, so it must not outlive it. A copy of the
    // tree needs a lister of its own, or the ids would be recorded in the first one.
    DeviceFolders::Inside lister() {
        return [this](std::uint32_t id) -> Result<std::vector<DeviceFolders::Entry>> {
            listed.push_back(id);
            auto found = inside.find(id);
            // An unknown id gives an empty list and not an error; failed listings have their own
            // test.
            if (found == inside.end()) return std::vector<DeviceFolders::Entry>{};
            return found->second;
        };
    }
};

// find() takes the listing of the top folder, a function that lists a folder by id, and optionally
// a layout. Without a layout it recognises one from the folders; with one it looks for that layout
// alone, as the rows about a card do.
TEST(DeviceFolders, FindsEachLayout) {
    struct Case {
        std::string what;
        Tree tree;
        // With nullopt find() works the layout out itself. A value can change the answer for the
        // same tree: GPX and Map at the top are a car GPS when nothing is asked for, but nothing
        // at all when a handheld is.
        std::optional<DeviceLayout> look;
        // A row names only the fields it expects to be filled. The others keep their defaults, so
        // an id or path that is set without being expected fails the row.
        DeviceFolders found;
    };
    // GPX or Map at the top decides for a car GPS, even if Garmin holds a GPX folder too. Next,
    // GPX inside Garmin makes a handheld, even beside NewFiles. Activity without GPX makes a
    // watch, but Courses alone does not: that is a handheld with no gpx. A handheld's map folder
    // is the Garmin folder itself, so map and garmin are both 3. Names match whole and in any
    // case, while the paths keep the unit's spelling. The garmin id may be set although no layout
    // was found.
    const std::vector<Case> cases{
        {"car GPS: GPX and Map at the top, Garmin never listed",
         {{{0, {{1, "GPX"}, {2, "Map"}, {3, "Garmin"}}}, {3, {{4, "GPX"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::automotive,
          .gpx = 1,
          .map = 2,
          .garmin = 3,
          .gpxPath = "GPX",
          .mapPath = "Map"}},
        {"handheld with Current and Archive",
         {{{0, {{3, "Garmin"}}}, {3, {{4, "GPX"}}}, {4, {{5, "Current"}, {6, "Archive"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::handheld,
          .gpx = 4,
          .map = 3,
          .current = 5,
          .archive = 6,
          .garmin = 3,
          .gpxPath = "Garmin/GPX",
          .mapPath = "Garmin"}},
        {"handheld keeps the unit's spelling",
         {{{0, {{3, "GARMIN"}}}, {3, {{4, "gpx"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::handheld,
          .gpx = 4,
          .map = 3,
          .garmin = 3,
          .gpxPath = "GARMIN/gpx",
          .mapPath = "GARMIN"}},
        {"watch",
         {{{0, {{3, "Garmin"}}}, {3, {{7, "NewFiles"}, {8, "Courses"}, {9, "Activity"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::watch,
          .gpx = 7,
          .archive = 9,
          .courses = 8,
          .garmin = 3,
          .gpxPath = "Garmin/NewFiles"}},
        {"watch with only Activity",
         {{{0, {{3, "Garmin"}}}, {3, {{9, "Activity"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::watch, .archive = 9, .garmin = 3}},
        {"only Courses: a handheld without a GPX folder",
         {{{0, {{3, "Garmin"}}}, {3, {{8, "Courses"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::handheld, .map = 3, .garmin = 3, .mapPath = "Garmin"}},
        {"GPX inside Garmin wins over NewFiles",
         {{{0, {{3, "Garmin"}}}, {3, {{7, "NewFiles"}, {4, "GPX"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::handheld,
          .gpx = 4,
          .map = 3,
          .garmin = 3,
          .gpxPath = "Garmin/GPX",
          .mapPath = "Garmin"}},
        {"only Map at the top",
         {{{0, {{2, "Map"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::automotive, .map = 2, .mapPath = "Map"}},
        {"the first of two matches wins",
         {{{0, {{1, "gpx"}, {11, "GPX"}}}}},
         std::nullopt,
         {.layout = DeviceLayout::automotive, .gpx = 1, .gpxPath = "gpx"}},
        {"names must match whole",
         {{{0, {{1, "GPX "}, {2, "Maps"}, {3, "Garmin2"}}}}},
         std::nullopt,
         {}},
        {"handheld looked for without a Garmin folder",
         {{{0, {{1, "GPX"}, {2, "Map"}}}}},
         DeviceLayout::handheld,
         {}},
        {"automotive looked for with only a Garmin folder",
         {{{0, {{3, "Garmin"}}}, {3, {{4, "GPX"}}}}},
         DeviceLayout::automotive,
         {.garmin = 3}},
        {"a card of a handheld counts only through its Garmin folder",
         {{{0, {{1, "GPX"}, {3, "Garmin"}}}, {3, {{4, "GPX"}}}}},
         DeviceLayout::handheld,
         {.layout = DeviceLayout::handheld,
          .gpx = 4,
          .map = 3,
          .garmin = 3,
          .gpxPath = "Garmin/GPX",
          .mapPath = "Garmin"}},
        {"a card of a watch",
         {{{0, {{3, "Garmin"}}}, {3, {{4, "GPX"}, {9, "Activity"}}}}},
         DeviceLayout::watch,
         {.layout = DeviceLayout::watch, .archive = 9, .garmin = 3}},
        {"a card of a car GPS with only Map",
         {{{0, {{2, "MAP"}}}}},
         DeviceLayout::automotive,
         {.layout = DeviceLayout::automotive, .map = 2, .mapPath = "MAP"}},
    };
    // Each case is copied because inside[0] needs a map that may change, and the lister writes the
    // ids it is asked for into the tree.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = DeviceFolders::find(c.tree.inside[0], c.tree.lister(), c.look);
        ASSERT_TRUE(found);
        // The fields are compared one at a time so that a failure names the field that differs.
        EXPECT_EQ(found->layout, c.found.layout);
        EXPECT_EQ(found->gpx, c.found.gpx);
        EXPECT_EQ(found->map, c.found.map);
        EXPECT_EQ(found->current, c.found.current);
        EXPECT_EQ(found->archive, c.found.archive);
        EXPECT_EQ(found->courses, c.found.courses);
        EXPECT_EQ(found->garmin, c.found.garmin);
        EXPECT_EQ(found->gpxPath, c.found.gpxPath);
        EXPECT_EQ(found->mapPath, c.found.mapPath);
        // The whole value comes last, so that a field which counts for equality but has no line
        // above is covered too.
        EXPECT_EQ(*found, c.found);
    }
}

// Recognising the layout needs the contents of Garmin, and so does filling in the handheld's
// folders, so the first listing has to be reused. The ids asked for are 3 and then 4: Garmin once,
// then its GPX folder to look for Current and Archive. The top folder does not appear, because the
// caller passes its listing in.
TEST(DeviceFolders, ListsTheGarminFolderOnceWhenRecognising) {
    Tree tree{{{0, {{3, "Garmin"}}}, {3, {{4, "GPX"}}}, {4, {{5, "Current"}}}}};
    const auto found = DeviceFolders::find(tree.inside[0], tree.lister(), std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_EQ(tree.listed, (std::vector<std::uint32_t>{3, 4}));
}

// The caller must get the lister's own error, whether or not it asked for a layout. Folder 3 fails
// while Garmin is read. Folder 4 fails later, when the GPX folder is already known and only its
// subfolders are open, and even then no partial result comes back.
TEST(DeviceFolders, AFailedListingIsPassedOnUnchanged) {
    const std::vector<DeviceFolders::Entry> top{{3, "Garmin"}};
    for (std::uint32_t failing : {3u, 4u}) {
        SCOPED_TRACE(failing);
        const auto error = DeviceError::failed("The GPS did not list its files.");
        // When 4 is the failing id, the listing of 3 succeeds and names a GPX folder with id 4,
        // which leads the search on to the failure.
        DeviceFolders::Inside inside =
            [&](std::uint32_t id) -> Result<std::vector<DeviceFolders::Entry>> {
            if (id == failing) return error;
            return std::vector<DeviceFolders::Entry>{{4, "GPX"}};
        };
        for (auto look : {std::optional<DeviceLayout>{}, std::optional{DeviceLayout::handheld}}) {
            const auto found = DeviceFolders::find(top, inside, look);
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error(), error);
        }
    }
}

// Only a watch uses .fit. A device whose layout was not recognised gets .gpx, the same as a
// handheld or a car GPS.
TEST(DeviceFolders, FileSuffixFollowsTheLayout) {
    struct Case {
        std::optional<DeviceLayout> layout;
        std::string_view suffix;
    };
    for (const Case& c : {Case{DeviceLayout::watch, ".fit"}, Case{DeviceLayout::handheld, ".gpx"},
                          Case{DeviceLayout::automotive, ".gpx"}, Case{std::nullopt, ".gpx"}}) {
        DeviceFolders folders;
        folders.layout = c.layout;
        EXPECT_EQ(folders.fileSuffix(), c.suffix);
    }
}

// Each answer gives a place and a name, and a handheld and a watch differ only in the name of the
// folder inside Garmin: GPX or NewFiles. The map side returns a result that can fail, since a
// watch has no map folder to make.
TEST(DeviceFolders, FoldersToMake) {
    using Place = DeviceFolders::Place;
    EXPECT_EQ(DeviceFolders::gpxFolderToMake(DeviceLayout::automotive),
              (DeviceFolders::ToMake{Place::top, "GPX"}));
    EXPECT_EQ(DeviceFolders::gpxFolderToMake(DeviceLayout::handheld),
              (DeviceFolders::ToMake{Place::insideGarmin, "GPX"}));
    EXPECT_EQ(DeviceFolders::gpxFolderToMake(DeviceLayout::watch),
              (DeviceFolders::ToMake{Place::insideGarmin, "NewFiles"}));
    EXPECT_EQ(*DeviceFolders::mapFolderToMake(DeviceLayout::automotive),
              (DeviceFolders::ToMake{Place::top, "Map"}));
    // Maps of a handheld lie directly in Garmin, so the folder to make is Garmin itself and not
    // one inside it.
    EXPECT_EQ(*DeviceFolders::mapFolderToMake(DeviceLayout::handheld),
              (DeviceFolders::ToMake{Place::garminItself, "Garmin"}));
    const auto watch = DeviceFolders::mapFolderToMake(DeviceLayout::watch);
    // This has to stop the test on failure, because the next line reads the error, which exists
    // only when there is no value.
    ASSERT_FALSE(watch);
    EXPECT_EQ(watch.error().errorDescription(),
              "This watch takes no maps from Pathwright. Courses go to it; maps do not.");
}

}  // namespace
}  // namespace pathwright::kit
