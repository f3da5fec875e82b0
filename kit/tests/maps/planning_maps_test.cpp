// SPDX-License-Identifier: GPL-3.0-or-later
// The kit's planning maps over the real core, on a temporary XDG home.
#include "maps/planning_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "bridge/bridge.h"
#include "maps/road_map.h"
#include "pathwright.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/town_map.h"
#include "testkit/xdg_home.h"

namespace pathwright::kit {
namespace {
namespace fs = std::filesystem;

// The real core, unless a command has a canned answer (or "" for a failure).
struct CannedCore {
    // Static for the sake of the plain function pointers given to Bridge, so answers set by one
    // test would reach the next if SetUp did not clear them.
    static inline std::map<std::string, std::string> answers;
    static char* call(const char* command, const char* arguments, char** error) {
        const auto canned = answers.find(command);
        if (canned == answers.end()) return pw_call(command, arguments, error);
        if (canned->second.empty()) return pw_call("no.such.command", "{}", error);
        // The receiver of an answer releases it through the free function in the same entries, so
        // it must get a heap copy of its own and never a pointer into `answers`.
        return ::strdup(canned->second.c_str());
    }
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t* bytes,
                           std::size_t count, char** error) {
        return pw_call_bytes(command, arguments, bytes, count, error);
    }
};

class KitPlanningMaps : public ::testing::Test {
  protected:
    void SetUp() override {
        CannedCore::answers.clear();
        saved_ = Bridge::useEntries({&CannedCore::call, &CannedCore::callBytes, &rd_string_free});
    }
    void TearDown() override { Bridge::useEntries(saved_); }

    // Declared before `store_`, whose folder is built from it: members are made in this order and
    // destroyed in reverse, so the home outlasts the store.
    testkit::XdgHome home_;
    PlanningMaps store_{home_ / "data/Pathwright/Maps"};
    CoreEntries saved_{};
};

TEST_F(KitPlanningMaps, AddMoveLeaveAndRemoveAMap) {
    auto built = testkit::town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    const fs::path mine = home_ / "home/Town.gmap";
    // The test moves the map and then deletes it, so it works on a copy and leaves the built town
    // as it was.
    fs::copy(*built / "OSM map.gmap", mine, fs::copy_options::recursive);

    EXPECT_TRUE(store_.all()->empty());
    // Adding a map folder lists it where it lies: the path stays the caller's own, nothing is
    // copied, and `inAppFolder` is false.
    const PlanningMap added = store_.add(mine).value();
    EXPECT_EQ(added.path, mine.string());
    EXPECT_EQ(added.fileName(), "Town.gmap");
    EXPECT_EQ(added.url(), mine);
    EXPECT_EQ(std::optional(added.bytes), PlanningMaps::size(mine));
    EXPECT_FALSE(added.inAppFolder);
    EXPECT_EQ(store_.all().value(), std::vector<PlanningMap>{added});
    EXPECT_TRUE(store_.isPresent(added));
    EXPECT_EQ(PlanningMaps::unusable(mine), std::nullopt);

    const PlanningMap left = store_.leaveInPlace(added).value();
    EXPECT_TRUE(left.keepAnswered);
    // `added` was taken before leaveInPlace and still has the old state. A map that was once left
    // in place can still be moved, even when asked for with that older value.
    const PlanningMap moved = store_.moveIntoFolder(added).value();
    EXPECT_EQ(moved.url(), store_.folder / "Town.gmap");
    EXPECT_TRUE(moved.inAppFolder);
    EXPECT_FALSE(fs::exists(mine));
    // The map now lies in the library folder, so removing it deletes its files and not just its
    // entry in the list.
    EXPECT_TRUE(store_.remove(moved).value());
    EXPECT_FALSE(fs::exists(moved.url()));
    EXPECT_TRUE(store_.all()->empty());
}

// A zipped download is unpacked into the library with progress a window can show, then listed.
TEST_F(KitPlanningMaps, AZippedBundleIsAddedWithProgress) {
    auto built = testkit::town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    const fs::path zip = home_ / "home/Town.zip";
    // Python's ZipFile creates the archive but not the folders above it.
    fs::create_directories(zip.parent_path());
    // Both paths travel as arguments of the script rather than inside its text, so no character in
    // them needs quoting. Each file is stored below Town.gmap/, and folders get no entries of
    // their own.
    const auto made =
        testkit::runPeer("python3", {"-c", R"(
import os, sys, zipfile
folder, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            z.write(path, 'Town.gmap/' + os.path.relpath(path, folder))
)",
                                     (*built / "OSM map.gmap").string(), zip.string()});
    ASSERT_TRUE(made.ok()) << made.output();

    std::vector<double> steps;
    const auto added = store_.add(zip, [&](double fraction) { steps.push_back(fraction); });
    ASSERT_TRUE(added) << added.error().description();
    // The library's folder ends in .gmapi, although the folder inside the archive is called
    // Town.gmap.
    EXPECT_EQ(added->url(), store_.folder / "Town.gmapi");
    EXPECT_TRUE(added->inAppFolder);
    // Calling back() on an empty vector is undefined, so this has to stop the test first. The
    // order check allows equal neighbours: progress may stand still but must not go back, and it
    // has to end at exactly 1.
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 1.0);
    EXPECT_EQ(store_.all().value(), std::vector<PlanningMap>{*added});
}

TEST_F(KitPlanningMaps, AFileThatIsNoMapCannotBeUsedForPlanning) {
    const fs::path notes = home_ / "home/notes.txt";
    testkit::writeFile(notes, "no map");
    const auto added = store_.add(notes);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().kind(), RoadMapError::Case::cannotOpen);
    EXPECT_EQ(added.error().description(),
              "The map cannot be used for planning: " + notes.string() +
                  ": not a Garmin map (neither a map folder nor an .img)");
    // A refused file leaves no entry behind in the list.
    EXPECT_TRUE(store_.all()->empty());
}

TEST_F(KitPlanningMaps, AnswersAreReadStrictlyAndAListThatDoesNotReadIsAFailure) {
    const std::string map =
        R"({"bytes":5,"id":"0F1E2D3C-4B5A-4968-8776-655443322110","inAppFolder":false,)"
        R"("keepAnswered":true,"name":"Alps","path":"/m/Alps.img"})";
    // `present` is false here, and the map is still listed: a map whose files are away for now is
    // not dropped from the answer.
    CannedCore::answers["maps.all"] = "[{\"map\":" + map + ",\"present\":false}]";
    const auto all = store_.all().value();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Alps");
    EXPECT_EQ(all[0].id.text(), "0F1E2D3C-4B5A-4968-8776-655443322110");

    // In turn: an entry without its map, a map without `keepAnswered`, an id that is not one, and
    // a failed call. One bad entry fails the whole list, so a caller never takes a shortened list
    // for the full one.
    const char* broken[] = {
        R"([{"present":true}])",
        R"([{"map":{"bytes":5,"id":"0F1E2D3C-4B5A-4968-8776-655443322110","inAppFolder":false,"name":"A","path":"/a"}}])",
        R"([{"map":{"bytes":5,"id":"not an id","inAppFolder":false,"keepAnswered":true,"name":"A","path":"/a"}}])",
        "",
    };
    for (const char* answer : broken) {
        SCOPED_TRACE(answer);
        CannedCore::answers["maps.all"] = answer;
        const auto listed = store_.all();
        ASSERT_FALSE(listed);
        // The error names the command, also where the call worked and just its answer could not be
        // read.
        EXPECT_EQ(listed.error().command, "maps.all");
    }

    struct Case {
        std::string answer;
        std::optional<PlanningMaps::Unusable> unusable;
    };
    // `locked` is looked at first. An object that reads but is not locked means a newer format,
    // even with `nt` false. A missing key or a failed call gives no reason at all, the same as
    // null, so a failure here does not mark a map as unusable.
    const Case cases[] = {
        {"null", std::nullopt},
        {R"({"locked":true,"nt":false})", PlanningMaps::Unusable::locked},
        {R"({"locked":false,"nt":true})", PlanningMaps::Unusable::newerFormat},
        {R"({"locked":false,"nt":false})", PlanningMaps::Unusable::newerFormat},
        {R"({"locked":true})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CannedCore::answers["maps.unusable"] = c.answer;
        EXPECT_EQ(PlanningMaps::unusable("/m/Alps.img"), c.unusable);
    }

    // These questions return no error to the caller. A failure becomes the answer that promises
    // least: no size, not present, nothing installed.
    CannedCore::answers["maps.size"] = "";
    EXPECT_EQ(PlanningMaps::size("/m"), std::nullopt);
    CannedCore::answers["maps.present"] = "";
    EXPECT_FALSE(store_.isPresent(all[0]));
    CannedCore::answers["maps.installed"] = "";
    EXPECT_TRUE(PlanningMaps::installedByGarmin(home_ / "data/Garmin/Maps").empty());
}

TEST_F(KitPlanningMaps, InstalledMapsComeFromTheGarminFolder) {
    EXPECT_EQ(PlanningMaps::defaultGarminFolder(), home_ / "data/Garmin/Maps");
    // Nothing has been written to the folder yet, and that is an empty list rather than a failure.
    EXPECT_TRUE(PlanningMaps::installedByGarmin(PlanningMaps::defaultGarminFolder()).empty());
    // A .gmap folder with an Info.xml in it counts as an installed map. The loose .img beside it
    // does not, which is why the expected list holds one path.
    testkit::writeFile(home_ / "data/Garmin/Maps/Roads.gmap/Info.xml", "<MapProduct/>");
    testkit::writeFile(home_ / "data/Garmin/Maps/tile.img", "x");
    EXPECT_EQ(PlanningMaps::installedByGarmin(PlanningMaps::defaultGarminFolder()),
              std::vector<fs::path>{home_ / "data/Garmin/Maps/Roads.gmap"});
}

}  // namespace
}  // namespace pathwright::kit
