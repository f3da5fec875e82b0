// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/plan_maps.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <functional>

#include "../../platform/fake_file_dialogs.h"
#include "bridge/bridge.h"
#include "maps/planning_maps.h"
#include "panels/plan/plan_map_menu.h"
#include "pathwright.h"
#include "planner_fixture.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"
#include "testkit/mkgmap_map.h"
#include "testkit/refused_maps.h"
#include "testkit/town_map.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using kit::PlanningMaps;

// A copy of the map under the home folder, so the log writes it with "~".
fs::path copyToHome(const fs::path& map, const std::string& folder, const std::string& name) {
    // The parent folders are made first because copy_file creates none. An older file of that name
    // is replaced instead of making the copy throw.
    const fs::path to = kit::AppFolders::home() / folder / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(map, to, fs::copy_options::overwrite_existing);
    return to;
}

using PlanMapsTest = PlannerTest;

// The bundle is placed before any plan is loaded, so it is loadPlan that lists it, puts it in use
// and marks the keep question as answered, although the map lies outside the app's own folder.
TEST_F(PlanMapsTest, AMapInstalledForGarminJoinsWithoutTheKeepQuestion) {
    PW_TOWN_MAP_OR_SKIP(town);
    // mkgmap's --gmapi bundle, as Garmin's software keeps it.
    const fs::path bundle = town.parent_path() / "OSM map.gmap";
    const fs::path installed = PlanningMaps::defaultGarminFolder() / "Town.gmap";
    fs::create_directories(installed.parent_path());
    // A .gmap bundle is a folder, so the copy has to be recursive to bring its contents along.
    fs::copy(bundle, installed, fs::copy_options::recursive);
    EXPECT_EQ(model.planner().garminMapsNotListed(), std::vector<fs::path>{installed});

    model.planner().loadPlan();
    ASSERT_EQ(model.planner().state().planMaps.size(), 1u);
    const auto& map = model.planner().state().planMaps[0];
    EXPECT_EQ(model.planner().state().planMapID, map.id);
    EXPECT_TRUE(map.keepAnswered);
    EXPECT_FALSE(map.inAppFolder);
    EXPECT_FALSE(model.planner().state().keepingMap);
    EXPECT_TRUE(model.planner().garminMapsNotListed().empty());
    EXPECT_EQ(containing(planningLines(),
                         "planning: found the map " + map.name + " in Garmin's Maps folder"),
              1);
    // The choice has to reach the settings file as well as the state, since a later start can only
    // pick the map up from there.
    EXPECT_EQ(harness.settingsFile()["planMap"], map.id.text());
    // Known now: a second start adds it no more.
    model.planner().loadPlan();
    EXPECT_EQ(model.planner().state().planMaps.size(), 1u);
}

// Covers the choice loadPlan makes between the remembered map and the others: a map whose file is
// gone gives way to the first usable one, while a present map keeps its place even if it cannot be
// planned on.
TEST_F(PlanMapsTest, AtStartAPresentUsableMapTakesThePlaceOfOneThatIsNot) {
    PW_TOWN_MAP_OR_SKIP(town);
    const fs::path first = copyToHome(town, "maps", "First.img");
    const fs::path gone = copyToHome(town, "maps", "Gone.img");
    const fs::path nt = copyToHome(town, "maps", "Newer.img");
    for (const auto& path : {first, gone, nt}) model.planner().addPlanMap(path);
    ASSERT_EQ(model.planner().state().planMaps.size(), 3u);
    // The ids are copied out in the order of adding: ids[0] is First.img, ids[1] is Gone.img and
    // ids[2] is Newer.img. Copies stay valid when loadPlan changes the list later.
    const auto ids = [&] {
        std::vector<Uuid> out;
        for (const auto& m : model.planner().state().planMaps) out.push_back(m.id);
        return out;
    }();
    // The third becomes a map in Garmin's newer format, the second loses its file.
    fs::copy_file(testkit::ntFormatImg(harness.settings().file().parent_path()), nt,
                  fs::copy_options::overwrite_existing);
    fs::remove(gone);

    // Puts the map without a file in use on purpose, so that loadPlan has a remembered choice to
    // replace.
    model.planner().use(ids[1]);
    model.planner().loadPlan();
    EXPECT_EQ(model.planner().state().planMapID, ids[0]) << "the remembered map's file is gone";
    EXPECT_FALSE(model.planner().planMapMissing());

    model.planner().use(ids[2]);
    // Called only to empty the log. Lines from the earlier load would otherwise be counted below,
    // where exactly one is expected from the next load.
    planningLines();
    model.planner().loadPlan();
    EXPECT_EQ(model.planner().state().planMapID, ids[2]) << "present, so it stays in use";
    EXPECT_EQ(containing(planningLines(),
                         "is in Garmin's newer NT format: it cannot be planned "
                         "on, drawn or searched"),
              1);
    ASSERT_TRUE(model.planner().firstUsableMap());
    EXPECT_EQ(model.planner().firstUsableMap()->id, ids[0]);

    // Now none of the three is left: First.img and Gone.img have no file, and Newer.img is present
    // but in the format that cannot be used.
    fs::remove(first);
    EXPECT_FALSE(model.planner().firstUsableMap()) << "neither a missing nor an NT map is usable";
}

// The counterpart of the test above: with no other map to fall back on, the remembered one is
// kept, so the missing file can be reported against its id instead of the choice being lost.
TEST_F(PlanMapsTest, WithOnlyAMissingMapItStaysInUseAndIsMissing) {
    PW_TOWN_MAP_OR_SKIP(town);
    const fs::path only = copyToHome(town, "maps", "Only.img");
    model.planner().addPlanMap(only);
    // Adding a map also puts it in use, which is why the optional holds a value here. The id is
    // copied before the file goes, for comparison after the load.
    const Uuid id = *model.planner().state().planMapID;
    fs::remove(only);
    model.planner().loadPlan();
    EXPECT_EQ(model.planner().state().planMapID, id);
    ASSERT_TRUE(model.planner().planMapMissing());
    EXPECT_EQ(model.planner().planMapMissing()->id, id);
    EXPECT_FALSE(model.planner().openedRoadMap());
}

// The core calls that look at map files, counted by the thread they are made on.
struct MapFileCalls {
    // The entries that call() forwards to. They have to be filled in before call() is installed,
    // because every command passes through them.
    static inline kit::CoreEntries real{};
    // Both counters are atomic since the bridge may be called from the main thread and from others
    // at the same time.
    static inline std::atomic<int> onMain{0};
    static inline std::atomic<int> offMain{0};
    // Stands in for the core's call entry. It counts just the three commands compared below, by
    // calling thread, and passes every command on unchanged, so the planner behaves as it does
    // without the counting.
    static char* call(const char* command, const char* arguments, char** error) {
        const std::string_view name(command);
        if (name == "maps.present" || name == "maps.installed" || name == "maps.unusable")
            ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? onMain
                                                                                  : offMain);
        return real.call(command, arguments, error);
    }
};

TEST_F(PlanMapsTest, PaintsAndTheMapMenuAskTheCoreNothingAboutMapFilesOnTheMainThread) {
    PW_TOWN_MAP_OR_SKIP(town);
    for (const char* name : {"One.img", "Two.img", "Three.img"})
        model.planner().addPlanMap(copyToHome(town, "maps", name));
    // One listed map loses its file, so the paints below also go through the answers for a missing
    // map and not just for present ones.
    fs::remove(model.planner().state().planMaps.front().path);
    const fs::path installed = PlanningMaps::defaultGarminFolder() / "Town.gmap";
    fs::create_directories(installed.parent_path());
    fs::copy(town.parent_path() / "OSM map.gmap", installed, fs::copy_options::recursive);
    model.planner().loadPlan();
    // Lets the looks at files started by adding and loading finish. Any still running would be
    // counted as if the paints or the menu had caused them.
    harness.settle();

    MapFileCalls::real = {&pw_call, &pw_call_bytes, &rd_string_free};
    // useEntries hands back the entries that were in force, which Restore needs to undo the swap.
    // Only the call entry is replaced; the other two stay the core's own.
    const kit::CoreEntries before =
        kit::Bridge::useEntries({&MapFileCalls::call, &pw_call_bytes, &rd_string_free});
    struct Restore {
        kit::CoreEntries entries;
        // The entries are shared by the whole process, so they are put back in a destructor. That
        // also happens if the test is left early by an exception, and later tests do not run
        // through the counter.
        ~Restore() { kit::Bridge::useEntries(entries); }
    } restore{before};
    // The counters are static and outlive a single run of the test, so they start from zero here,
    // after all the setup.
    MapFileCalls::onMain = 0;
    MapFileCalls::offMain = 0;
    // Asks everything a paint would, for each listed map, and builds the menu's items too.
    // Repeating it shows that no round reads files, not merely that the first answer was
    // remembered.
    for (int paint = 0; paint < 3; ++paint) {
        (void)model.planner().planMapPresent();
        (void)model.planner().planMapMissing();
        for (const auto& map : model.planner().state().planMaps)
            (void)model.planner().unusable(map);
        (void)PlanMapMenu::items(model);
    }
    PlanMapMenu menu(model, QStringLiteral("Map"), false);
    menu.click();
    // The click only starts the look at the files; settling waits for the other threads, so their
    // calls are counted before the checks.
    harness.settle();
    if (QMenu* shown = menu.shownMenu()) shown->close();
    EXPECT_EQ(MapFileCalls::onMain, 0);
    // This is a lower bound, so additional looks off the main thread are fine, whereas a single
    // one on the main thread fails the check before it.
    EXPECT_GE(MapFileCalls::offMain, 4) << "the opening read every file and the folder again";
}

// Files changed behind the model's back are noticed when the files are looked at again, off the
// main thread, on the events that show them; until then the last known answers stand, so a paint
// reads no file.
TEST_F(PlanMapsTest, MapFilesChangedSinceAreNoticedAtTheNextLookNotAtAPaint) {
    PW_TOWN_MAP_OR_SKIP(town);
    // One event that should trigger a new look, with a name for the failure trace. Each event is
    // handed the map whose file was changed to the newer format, though only choosing a map needs
    // it.
    struct Case {
        const char* event;
        std::function<void(const kit::PlanningMap& other)> happen;
    };
    const std::vector<Case> cases{
        {"the plan tab opens",
         [&](const kit::PlanningMap&) {
             // The fixture already stands on the plan tab, so the model has to leave it first for
             // the second call to be a real change of tab.
             model.setTab(Tab::history);
             model.setTab(Tab::plan);
         }},
        {"the map menu opens",
         [&](const kit::PlanningMap&) {
             PlanMapMenu menu(model, QStringLiteral("Map"), false);
             menu.click();
             if (QMenu* shown = menu.shownMenu()) shown->close();
         }},
        {"a map is chosen", [&](const kit::PlanningMap& other) { model.planner().use(other.id); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The same model serves all the cases, so each round has its own file names, such as
        // Gone1.img, Turned1.img and Late1.gmap in the first. No answer remembered from an earlier
        // round can then pass for a new one.
        const std::string tag = std::to_string(++round);
        const fs::path gone = copyToHome(town, "maps", "Gone" + tag + ".img");
        const fs::path turned = copyToHome(town, "maps", "Turned" + tag + ".img");
        // The order matters: the map added last is the one in use, so planMapPresent below speaks
        // of the file that is about to be removed.
        model.planner().addPlanMap(turned);
        model.planner().addPlanMap(gone);
        harness.settle();
        // Matching the file name alone is enough because the round's number makes it unique. The
        // map is returned as a copy, which keeps its path and id usable while the list changes. If
        // nothing matches, the failure is recorded and an empty map returned, as ASSERT cannot be
        // used in a lambda that returns a value.
        const auto byPath = [&](const fs::path& path) {
            for (const auto& m : model.planner().state().planMaps)
                if (fs::path(m.path).filename() == path.filename()) return m;
            ADD_FAILURE() << "no map at " << path;
            return kit::PlanningMap{};
        };
        const auto goneMap = byPath(gone);
        const auto turnedMap = byPath(turned);
        ASSERT_TRUE(model.planner().planMapPresent());
        ASSERT_FALSE(model.planner().unusable(turnedMap));

        fs::remove(goneMap.path);
        fs::copy_file(testkit::ntFormatImg(harness.settings().file().parent_path()), turnedMap.path,
                      fs::copy_options::overwrite_existing);
        const fs::path bundle = PlanningMaps::defaultGarminFolder() / ("Late" + tag + ".gmap");
        fs::create_directories(bundle.parent_path());
        fs::copy(town.parent_path() / "OSM map.gmap", bundle, fs::copy_options::recursive);
        // Three changes are now on disk: a file gone, a file in another format and a new bundle.
        // None may show yet, since no event has asked for a new look.
        EXPECT_TRUE(model.planner().mapPresent(goneMap)) << "the last known answer, no file read";
        EXPECT_FALSE(model.planner().unusable(turnedMap));
        EXPECT_TRUE(model.planner().garminMapsNotListed().empty());

        c.happen(turnedMap);
        harness.settle();
        EXPECT_FALSE(model.planner().mapPresent(goneMap));
        EXPECT_EQ(model.planner().unusable(turnedMap), PlanningMaps::Unusable::newerFormat);
        // Exactly this round's bundle is expected, which relies on the previous round having
        // removed its own and had that noticed.
        EXPECT_EQ(model.planner().garminMapsNotListed(), std::vector<fs::path>{bundle});

        // Back again: the next look finds it.
        model.planner().use(goneMap.id);
        harness.settle();
        // A plain copy without the overwrite option works because the file was removed earlier in
        // this round.
        fs::copy_file(town, goneMap.path);
        EXPECT_TRUE(model.planner().planMapMissing()) << "still the last known answer";
        c.happen(turnedMap);
        harness.settle();
        // Asks about the map itself and not about the one in use, because the event that chooses a
        // map has just put the other one in use.
        EXPECT_TRUE(model.planner().mapPresent(goneMap));
        // The next round finds only its own bundle.
        fs::remove_all(bundle);
        // One more event after the removal, so the remembered list of bundles is empty again.
        // Without it the next round would still find this bundle in the list when it expects none.
        c.happen(turnedMap);
        harness.settle();
    }
}

// A refused file must leave the map in use alone. A good map is added first, so there is a choice
// that could be lost.
TEST_F(PlanMapsTest, AFileThatIsNoMapChangesNothing) {
    PW_TOWN_MAP_OR_SKIP(town);
    model.planner().addPlanMap(town);
    const auto inUse = model.planner().state().planMapID;
    const fs::path junk = kit::AppFolders::home() / "Junk.img";
    testkit::FixtureTree::write(junk, "not a map at all");
    planningLines();
    model.planner().addPlanMap(junk);
    EXPECT_EQ(model.planner().state().planMapID, inUse);
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // text begins with the file's name.
    EXPECT_EQ(model.notice()->text.rfind("Junk.img: ", 0), 0u) << model.notice()->text;
    EXPECT_EQ(containing(planningLines(), "planning: Junk.img was not taken as a map: "), 1);
}

TEST_F(PlanMapsTest, TheKeepQuestionIsAskedOnceAndTheMoveLeavesNothingBehind) {
    PW_TOWN_MAP_OR_SKIP(town);
    const fs::path from = copyToHome(town, "Downloads", "Town.img");
    model.planner().addPlanMap(from);
    ASSERT_TRUE(model.planner().state().keepingMap);
    // Copied out of the optional, since starting the move clears keepingMap while the map is still
    // needed as the argument.
    const auto map = *model.planner().state().keepingMap;
    EXPECT_EQ(containing(planningLines(), "planning: " + map.name +
                                              " at ~/Downloads/Town.img is the map to plan on"),
              1);
    ASSERT_TRUE(model.planner().openedRoadMap());

    model.planner().moveMapIntoAppFolder(map);
    EXPECT_FALSE(model.planner().state().keepingMap);
    // The move goes on after the call returns: the question disappears and the working text
    // appears at once, but the new path can be checked only after settling.
    EXPECT_EQ(model.working(), "Moving the map");
    harness.settle();
    EXPECT_FALSE(model.working());
    ASSERT_EQ(model.planner().state().planMaps.size(), 1u);
    const auto moved = model.planner().state().planMaps[0];
    EXPECT_TRUE(moved.inAppFolder);
    EXPECT_TRUE(moved.keepAnswered);
    EXPECT_EQ(fs::path(moved.path).parent_path(), kit::AppFolders::maps());
    EXPECT_TRUE(fs::exists(moved.path));
    EXPECT_FALSE(fs::exists(from)) << "a move leaves nothing at the old path";
    EXPECT_FALSE(model.planner().state().roadMap) << "opened anew on the next calculation";
    ASSERT_TRUE(model.notice());
    EXPECT_FALSE(model.notice()->isError);
    EXPECT_EQ(
        model.notice()->text,
        moved.name + " now lives in the app's Maps folder, where it will not be tidied away.");
    EXPECT_EQ(model.notice()->copyPath, moved.path);
    EXPECT_EQ(containing(planningLines(), "planning: moved " + moved.name + " to " + moved.path),
              1);

    // Answered: adding it again asks nothing.
    model.planner().addPlanMap(moved.path);
    EXPECT_FALSE(model.planner().state().keepingMap);
}

// The map's file is renamed away between the question and the answer, so the move fails at its
// source. The entry must keep its old path and stay outside the app folder, and the working text
// must clear as it does after a success.
TEST_F(PlanMapsTest, AFailedMoveIsShownAndTheMapStaysListedWhereItWas) {
    PW_TOWN_MAP_OR_SKIP(town);
    const fs::path from = copyToHome(town, "Downloads", "Town.img");
    model.planner().addPlanMap(from);
    ASSERT_TRUE(model.planner().state().keepingMap);
    const auto map = *model.planner().state().keepingMap;
    // Gone before the move: there is nothing to move.
    fs::rename(from, from.parent_path() / "Elsewhere.img");
    planningLines();
    model.planner().moveMapIntoAppFolder(map);
    harness.settle();
    EXPECT_FALSE(model.working());
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    const std::string& text = model.notice()->text;
    EXPECT_EQ(text.rfind("The map could not be moved: ", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(" It stays where it is.")) << text;
    EXPECT_EQ(containing(planningLines(), "planning: could not move " + map.name + ": "), 1);
    ASSERT_EQ(model.planner().state().planMaps.size(), 1u);
    EXPECT_EQ(model.planner().state().planMaps[0].path, map.path);
    EXPECT_FALSE(model.planner().state().planMaps[0].inAppFolder);
    // Compares the start of the stem and not the whole name, so a copy that arrived under a varied
    // name such as "Town 2.img" would be caught too.
    for (const auto& entry : fs::directory_iterator(kit::AppFolders::maps()))
        EXPECT_EQ(entry.path().stem().string().rfind("Town", 0), std::string::npos)
            << "no map arrived: " << entry.path();
}

// Runs the same removal twice, first with the map in Downloads and then after moving it into the
// app's folder. Only the second may touch the file, and each notice has to say where the file is
// now.
TEST_F(PlanMapsTest, RemovingAMapTrashesOnlyTheAppsOwnCopy) {
    PW_TOWN_MAP_OR_SKIP(town);
    const fs::path outside = copyToHome(town, "Downloads", "Town.img");
    model.planner().addPlanMap(outside);
    // The name is copied before the removal, because afterwards there is no map in use to ask for
    // it.
    const std::string name = model.planner().planMap()->name;
    model.planner().removePlanMap();
    EXPECT_FALSE(model.planner().state().planMapID);
    EXPECT_TRUE(model.planner().state().planMaps.empty());
    EXPECT_TRUE(fs::exists(outside));
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text,
              name + " is no longer the map to plan on. Its file is still in ~/Downloads.");
    EXPECT_EQ(containing(planningLines(),
                         "planning: no longer plans on " + name + " (~/Downloads/Town.img)"),
              1);

    // The removal also forgot the map's entry, so adding the same file raises the keep question
    // again, which the move needs.
    model.planner().addPlanMap(outside);
    ASSERT_TRUE(model.planner().state().keepingMap);
    model.planner().moveMapIntoAppFolder(*model.planner().state().keepingMap);
    harness.settle();
    ASSERT_TRUE(model.notice());
    ASSERT_FALSE(model.notice()->isError) << model.notice()->text;
    // Kept as a copy, since the path is needed after the entry is gone, both to see that the file
    // left and to find it in the trash listing.
    const std::string inside = model.planner().planMap()->path;
    model.planner().removePlanMap();
    EXPECT_FALSE(fs::exists(inside));
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text,
              name +
                  " is no longer the map to plan on. Its file was in the app's Maps folder "
                  "and is now in the Trash, if you want it back.");
    // Only the look into the trash needs this tool. It comes last so that everything above is
    // checked even where the test ends as skipped.
    if (QStandardPaths::findExecutable("trash-list").isEmpty()) GTEST_SKIP() << "no trash-list";
    QProcess list;
    list.start("trash-list", {});
    ASSERT_TRUE(list.waitForFinished(10000));
    EXPECT_NE(list.readAllStandardOutput().toStdString().find(inside), std::string::npos);
}

// The starting folder is tested in three steps: neither folder exists, then only Downloads, then
// Garmin's folder as well, which goes first when both are there.
TEST_F(PlanMapsTest, TheChooserAsksForOneMapAndAddsIt) {
    PW_TOWN_MAP_OR_SKIP(town);
    FakeFileDialogs dialogs;
    // No answer is queued, so the fake dialog records the request and acts as if it was cancelled.
    model.planner().choosePlanMap();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const FileRequest& asked = dialogs.asked[0];
    EXPECT_EQ(asked.kind, FileRequest::Kind::fileOrFolder);
    EXPECT_EQ(asked.acceptLabel, "Plan on This Map");
    EXPECT_EQ(asked.message.toStdString(),
              "Choose the map you downloaded: a .gmapi or .gmap (Duneway's Mac download, "
              "Freizeitkarte, OpenMTBMap), the folder its Windows installer filled, or its .img");
    EXPECT_TRUE(asked.nameFilters.isEmpty());
    EXPECT_TRUE(asked.directory.isEmpty()) << "neither folder is there";
    EXPECT_FALSE(model.planner().state().planMapID) << "a cancel does nothing";

    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    fs::create_directories(downloads.toStdString());
    model.planner().choosePlanMap();
    EXPECT_EQ(dialogs.asked.back().directory, downloads);

    fs::create_directories(PlanningMaps::defaultGarminFolder());
    dialogs.answers.push_back({QString::fromStdString(town.string())});
    model.planner().choosePlanMap();
    EXPECT_EQ(dialogs.asked.back().directory.toStdString(),
              PlanningMaps::defaultGarminFolder().string());
    ASSERT_TRUE(model.planner().planMap());
    // Both sides go through standardPath, so a different spelling of the same path does not count
    // as a difference.
    EXPECT_EQ(standardPath(model.planner().planMap()->path), standardPath(town.string()));
    EXPECT_TRUE(model.planner().state().keepingMap);

    // A file picked inside a bundle stands for the whole bundle.
    const fs::path bundle = town.parent_path() / "OSM map.gmap";
    // Ends up as the last regular file the walk visits. Which one that is does not matter, since
    // any file within the bundle should lead to the bundle itself.
    fs::path inside;
    for (const auto& entry : fs::recursive_directory_iterator(bundle))
        if (entry.is_regular_file()) inside = entry.path();
    ASSERT_FALSE(inside.empty());
    dialogs.answers.push_back({QString::fromStdString(inside.string())});
    model.planner().choosePlanMap();
    ASSERT_TRUE(model.planner().planMap());
    EXPECT_EQ(standardPath(model.planner().planMap()->path), standardPath(bundle.string()));
}

TEST_F(PlanMapsTest, PathsCompareCleanedButLinksStay) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // The paths need not exist, as only their text differs: "maps/../maps", a doubled slash, "./"
    // and a trailing slash all reduce to the same path, while "maps" and "Maps" stay different.
    const std::string home = kit::AppFolders::home().string();
    for (const auto& c :
         std::vector<Case>{{home + "/maps/../maps/A.img", home + "/maps/A.img", true},
                           {home + "//maps/./A.img/", home + "/maps/A.img", true},
                           {home + "/maps/A.img", home + "/Maps/A.img", false}}) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(standardPath(c.a) == standardPath(c.b), c.same);
    }
}

}  // namespace
}  // namespace pathwright::app::test

namespace pathwright::app::test {
namespace {

// Built on a harness of its own and not on the fixture, because it needs two models one after the
// other over the same stored files. The test never calls loadPlan, so the trip can only be there
// if the second model loaded it.
TEST(PlannerStart, AMonitoringModelLoadsThePlanAtStart) {
    AppHarness harness;
    {
        // The inner block ends the life of this reference along with the model it refers to, so
        // nothing below can use it after dropModel.
        auto& first = harness.model(false);
        first.setTab(Tab::plan);
        first.planner().newTrip("Karoo", std::nullopt, 450);
        harness.dropModel();
    }
    auto& model = harness.model(true);
    ASSERT_EQ(model.planner().state().trips.size(), 1u);
    EXPECT_EQ(model.planner().state().trips[0].name, "Karoo");
    // Loading lists the stored trips but opens none of them.
    EXPECT_FALSE(model.planner().openTrip());
}

}  // namespace
}  // namespace pathwright::app::test
