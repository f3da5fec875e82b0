// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/send_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../platform/fake_file_dialogs.h"
#include "app_harness.h"
#include "lines/line_store.h"
#include "open_and_settle.h"
#include "route/route_builder.h"
#include "testkit/temp_folder.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;

// Exercises the app model's list of things to send: how GPX files turn into stages and stop sets,
// how the list is edited, when routes are rebuilt and when cached facts are renewed. Tests build a
// SendListWorld, write small files into its temporary folder, open them, and compare the list,
// notice, tab and selection with what is expected. Files are read off the main thread, so a result
// may be relied on only after the harness has settled. openAndSettle is used where the state in
// between does not matter; tests that look at that state call open themselves and settle later.
fs::path writeListFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Names come back in list order, so comparing the result with a vector checks the order of the
// stages as well as their names.
std::vector<std::string> stageNames(const AppModel& model) {
    std::vector<std::string> found;
    for (const auto& s : model.sendList().stages()) found.push_back(s.name);
    return found;
}

// Runs parallel to stageNames: the tick at an index belongs to the name at the same index.
std::vector<bool> stageTicks(const AppModel& model) {
    std::vector<bool> found;
    for (const auto& s : model.sendList().stages()) found.push_back(s.include);
    return found;
}

// notice() goes through model() again, so the harness has to hand back the same model on repeated
// calls. Members are destroyed in reverse order, so files goes before world and the model it
// holds.
struct SendListWorld {
    AppHarness world;
    testkit::TempFolder files{"pw-send-list"};
    AppModel& model() { return world.model(false); }
    // The file name matters as well as the parts: a stage's source is taken from it, and opening
    // the same file again replaces what it brought before.
    fs::path gpxFile(const std::string& name, const std::vector<std::string>& parts) {
        return writeListFile(files / name, gpxDocument("Test", parts));
    }
    std::optional<Notice> notice() { return model().notice(); }
};

TEST(SendListOpen, FilesBecomeStagesAndStopSets) {
    struct Case {
        std::string what;
        std::vector<std::string> onList;  // stages already there, from another file
        std::vector<std::string> parts;
        // The whole list after the second opening, so names already there from onList are repeated
        // here.
        std::vector<std::string> names;
        std::vector<bool> ticks;
        std::size_t stopSets;
        // Left empty, the notice is not looked at; such a case does not claim that none was shown.
        std::optional<std::string> notice;
    };
    // In the first case Cape is taken, so the file's two routes of that name become Cape 2 and
    // Cape 3. The one-point route makes no stage, which leaves its file with nothing in it and
    // gives the error notice.
    const std::vector<Case> cases = {
        {"two routes named like a stage already there",
         {gpx::route("Cape", 3)},
         {gpx::route("Cape", 3), gpx::route("Cape", 4)},
         {"Cape", "Cape 2", "Cape 3"},
         {true, true, true},
         0,
         {}},
        {"routes and tracks: only the routes ticked",
         {},
         {gpx::route("Road", 3), gpx::track("Walk", 5)},
         {"Road", "Walk"},
         {true, false},
         0,
         {}},
        {"tracks only: all ticked",
         {},
         {gpx::track("A", 5), gpx::track("B", 5)},
         {"A", "B"},
         {true, true},
         0,
         {}},
        {"a one-point route and nothing else",
         {},
         {gpx::route("Dot", 1)},
         {},
         {},
         0,
         "One.gpx has no tracks, routes or stops in it."},
        {"waypoints only", {}, {gpx::waypoint("Inn"), gpx::waypoint("Pass")}, {}, {}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendListWorld w;
        AppModel& model = w.model();
        // A different file name from One.gpx keeps these stages on the list; under the same name
        // the second opening would replace them.
        if (!c.onList.empty()) openAndSettle(model, {w.gpxFile("Before.gpx", c.onList)});
        // Taken after the first opening, which may itself have changed the selection.
        const auto selectionBefore = model.selection();
        // Moves away from the list's own tab, so that a switch back to it can only come from the
        // opening that follows.
        model.setTab(Tab::history);
        openAndSettle(model, {w.gpxFile("One.gpx", c.parts)});
        std::vector<std::string> expected = c.names;
        EXPECT_EQ(stageNames(model), expected);
        EXPECT_EQ(stageTicks(model), c.ticks);
        EXPECT_EQ(model.sendList().stopSets().size(), c.stopSets);
        if (c.notice) {
            ASSERT_TRUE(w.notice());
            EXPECT_EQ(w.notice()->text, *c.notice);
            EXPECT_TRUE(w.notice()->isError);
        }
        // Growth is enough to tell, because this opening replaces nothing: 3 > 1 in the first
        // case, 0 > 0 with waypoints only. A file that adds no stage must leave both tab and
        // selection alone.
        const bool madeStages = model.sendList().stages().size() > c.onList.size();
        EXPECT_EQ(model.tab(), madeStages ? Tab::toSend : Tab::history);
        if (!madeStages) {
            EXPECT_EQ(model.selection(), selectionBefore);
        }
        // A stage must be a line that can be followed, hence at least two points and some length.
        for (const auto& s : model.sendList().stages()) {
            EXPECT_GE(s.route.points.size(), 2u) << s.name;
            EXPECT_GT(s.lengthKm, 0) << s.name;
        }
    }
}

// Real roads (Andorra), one end unnamed beside a stop: each track opens into the route and the
// remembered line its points sent to the core would make, though the core's own copy of what it
// read stands in for them.
TEST(SendListOpen, TracksOpenIntoTheRouteAndLineTheirPointsWouldMake) {
    SendListWorld w;
    std::string text = testkit::readFile(
        fs::path(PW_SOURCE_DIR) / "kit/tests/mtp/fixtures/car-route-planner/planned-lines.gpx");
    const auto named = text.find("<name>Canillo</name>");
    // erase throws if given npos, so a fixture without this name has to stop the test here.
    ASSERT_NE(named, std::string::npos);
    // Takes out the whole name element, leaving that end with no name of its own; the stop added
    // below is then the one source for Canillo church.
    text.erase(named, std::string("<name>Canillo</name>").size());
    const auto tracks = text.find("<trk>");
    // GPX puts waypoints before tracks, so the stop is inserted ahead of the first track.
    text.insert(tracks, "<wpt lat=\"42.5676\" lon=\"1.5979\"><name>Canillo church</name></wpt>\n");
    const fs::path file = writeListFile(w.files / "Andorra.gpx", text);
    openAndSettle(w.model(), {file});
    ASSERT_EQ(stageNames(w.model()),
              (std::vector<std::string>{"Andorra la Vella to Ordino", "Escaldes to Canillo"}));
    // Read before the override below, so this path keeps pointing at the folder the app itself
    // wrote to.
    const fs::path lines = kit::LineStore::directory();
    const auto remembered = testkit::namesIn(lines);
    ASSERT_EQ(remembered.size(), 2u);
    EXPECT_NE(testkit::readFile(lines / remembered[1]).find("Canillo church"), std::string::npos);

    testkit::TempFolder sent{"pw-send-list-sent"};
    // Lines remembered from here on land in a folder of their own. Without this they would
    // overwrite the very files they are compared with.
    kit::LineStore::setDirectoryOverride(sent.path());
    for (const Stage& stage : w.model().sendList().stages()) {
        SCOPED_TRACE(stage.name);
        // std::get throws when a stage did not come from a track, so this line also proves the
        // kind of origin.
        const auto& t = std::get<Stage::FromTrack>(stage.origin);
        // Builds the route afresh from the points, stops and options kept with the stage. Equality
        // shows that opening took no shortcut that changed the result.
        EXPECT_EQ(stage.route, kit::RouteBuilder::route(t.track, stage.name, t.stops,
                                                        w.model().sendList().routeOptions(), {}));
        kit::LineStore::remember(kit::RouteNames::split(stage.name).base, t.track, t.stops);
    }
    // The override is shared by the whole process and sent is a temporary folder, so it is undone
    // before the test ends.
    kit::LineStore::setDirectoryOverride(std::nullopt);
    // The file names must agree first; the loop below then compares the contents byte for byte.
    EXPECT_EQ(testkit::namesIn(sent.path()), remembered);
    for (const auto& name : remembered)
        EXPECT_EQ(testkit::readFile(sent.path() / name), testkit::readFile(lines / name)) << name;
}

TEST(SendListOpen, ReopeningReplacesTheFilesStagesAndStopSet) {
    SendListWorld w;
    AppModel& model = w.model();
    const auto file =
        w.gpxFile("Trip.gpx", {gpx::route("Cape", 3), gpx::track("Walk", 5), gpx::waypoint("Inn")});
    openAndSettle(model, {file});
    // Copied before the second opening, since the stage it belongs to is about to be replaced.
    const auto firstID = model.sendList().stages().front().id;
    // The same file by another spelling of its path.
    openAndSettle(model, {w.files / "." / "Trip.gpx"});
    // If the other spelling counted as another file, the names would clash and gain numbers, as in
    // Cape 2, and there would be two stop sets.
    EXPECT_EQ(stageNames(model), (std::vector<std::string>{"Cape", "Walk"}));
    // Replaced stages get new ids, so an id kept from before a reopening no longer finds anything.
    EXPECT_NE(model.sendList().stages().front().id, firstID);
    EXPECT_EQ(model.sendList().stopSets().size(), 1u);
    // The selection has to move to the new first stage; the old id would point at nothing.
    EXPECT_EQ(model.selection(),
              (std::set{Selection::stage(model.sendList().stages().front().id)}));
    EXPECT_EQ(model.sendList().stages().front().source, "Trip");
}

TEST(SendListOpen, WhatIsNotGPXGivesANoticeAndKeepsTheList) {
    SendListWorld w;
    AppModel& model = w.model();
    const auto good = w.gpxFile("Good.gpx", {gpx::route("Cape", 3)});
    // Something must be on the list first, or keeping it would prove nothing.
    openAndSettle(model, {good});
    fs::create_directories(w.files / "Folder");
    writeListFile(w.files / "Folder" / "a.txt", "x");
    const auto notGPX = writeListFile(w.files / "Notes.txt", "hello");
    const auto picture = writeListFile(w.files / "Sheet.jnx", "x");
    // Only one error notice shows at a time: open one by one and read each.
    const struct {
        fs::path url;
        // Matched as a prefix, so the reason that follows the file name may change without
        // breaking the test.
        std::string starts;
    } cases[] = {{w.files / "Folder", "Could not read Folder. "},
                 {notGPX, "Could not read Notes.txt. "},
                 {picture, "Sheet.jnx is a picture map"}};
    for (const auto& c : cases) {
        model.sendList().open({c.url});
        w.world.settle();
        ASSERT_TRUE(w.notice()) << c.url;
        // A notice left by the case before would pass the check above. Each prefix names its own
        // file, so this line is what tells them apart.
        EXPECT_TRUE(w.notice()->text.starts_with(c.starts)) << w.notice()->text;
        EXPECT_TRUE(w.notice()->isError);
    }
    EXPECT_EQ(stageNames(model), std::vector<std::string>{"Cape"});
    // A failed opening has to clear the busy text too, or the app would look occupied for good.
    EXPECT_EQ(model.working(), std::nullopt);
}

TEST(SendListOpen, FilesAreReadOffTheMainThreadAndComeInTheOrderGiven) {
    SendListWorld w;
    AppModel& model = w.model();
    model.setTab(Tab::history);
    // The long one is read last; a file that fails in the middle loses nothing around it.
    const auto files = std::vector<fs::path>{
        w.gpxFile("Long.gpx", {gpx::track("Long", 20000)}),
        writeListFile(w.files / "Notes.txt", "hello"),
        w.gpxFile("Small.gpx", {gpx::route("Walk", 3)}),
        w.gpxFile("Also.gpx", {gpx::track("Walk", 5)}),
    };
    model.sendList().open(files);
    // Nothing has arrived when open returns, and all four files count as opening, the unreadable
    // one included.
    EXPECT_TRUE(model.sendList().stages().empty());
    EXPECT_EQ(model.sendList().filesOpening(), 4u);
    w.world.settle();
    EXPECT_EQ(model.sendList().filesOpening(), 0u);
    // Order follows the argument, not the time each file takes to read: the 20000 points of Long
    // still come first. Walk comes from two files, so the later one becomes Walk 2.
    EXPECT_EQ(stageNames(model), (std::vector<std::string>{"Long", "Walk", "Walk 2"}));
    // Named again once the list was known: the route carries the name it is sent under.
    EXPECT_EQ(model.sendList().stages()[2].route.name, "Walk 2");
    ASSERT_TRUE(w.notice());
    EXPECT_TRUE(w.notice()->text.starts_with("Could not read Notes.txt. ")) << w.notice()->text;
    // The first stage of the batch is selected, even though a file in the middle failed.
    EXPECT_EQ(model.selection(),
              std::set<Selection>{Selection::stage(model.sendList().stages()[0].id)});
    EXPECT_EQ(model.tab(), Tab::toSend);
}

TEST(SendListOpen, AListEmptiedWhileItsFilesAreReadStaysEmpty) {
    SendListWorld w;
    AppModel& model = w.model();
    model.sendList().open({w.gpxFile("A.gpx", {gpx::route("Cape", 3)})});
    // Clears the list while A.gpx is still on its way. Its result arrives during settle and must
    // be dropped, with the count of opening files back at 0.
    model.sendList().clearOutbox();
    w.world.settle();
    EXPECT_TRUE(model.sendList().stages().empty());
    EXPECT_EQ(model.sendList().filesOpening(), 0u);
    // And the next file opens as usual.
    openAndSettle(model, {w.gpxFile("B.gpx", {gpx::route("Hill", 3)})});
    EXPECT_EQ(stageNames(model), std::vector<std::string>{"Hill"});
}

TEST(SendListOpen, UpperCaseZipGoesTheMapRoad) {
    SendListWorld w;
    AppModel& model = w.model();
    const auto zip = writeListFile(w.files / "ROUTES.ZIP", "not really a zip");
    model.sendList().open({zip});
    // The busy text is set before open returns, and the capital letters in the extension make no
    // difference to the choice of path.
    EXPECT_EQ(model.working(), "Unpacking the map");
    w.world.settle();
    EXPECT_EQ(model.working(), std::nullopt);
    ASSERT_TRUE(w.notice());
    EXPECT_EQ(w.notice()->text, "ROUTES.ZIP: Could not unpack ROUTES.ZIP.");
    EXPECT_TRUE(model.sendList().stages().empty());
}

TEST(SendListOpen, ChooseFilesOpensWhatWasPickedAndCancelDoesNothing) {
    SendListWorld w;
    AppModel& model = w.model();
    FakeFileDialogs dialogs;
    // One answer for two calls: the first dialog picks the file and the second, finding none left,
    // stands for Cancel.
    dialogs.answers.push_back(
        {QString::fromStdString(w.gpxFile("Picked.gpx", {gpx::route("Cape", 3)}).string())});
    model.sendList().chooseFiles();
    model.sendList().chooseFiles();
    w.world.settle();
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].kind, FileRequest::Kind::filesAndFolders);
    EXPECT_EQ(stageNames(model), std::vector<std::string>{"Cape"});
}

TEST(SendListEdit, TicksRenamesAndRemovalsByID) {
    SendListWorld w;
    AppModel& model = w.model();
    openAndSettle(
        model,
        {w.gpxFile("A.gpx", {gpx::route("Cape", 3), gpx::route("Hill", 3), gpx::waypoint("Inn")})});
    const auto cape = model.sendList().stages()[0].id;
    model.sendList().setStageIncluded(cape, false);
    EXPECT_EQ(stageTicks(model), (std::vector<bool>{false, true}));
    model.sendList().setStopSetIncluded(model.sendList().stopSets()[0].id, false);
    EXPECT_FALSE(model.sendList().stopSets()[0].include);
    // Unknown ids change nothing.
    model.sendList().setStageIncluded(Uuid::random(), false);
    model.sendList().remove(Uuid::random());
    EXPECT_EQ(model.sendList().stages().size(), 2u);

    // A name of nothing but white space is refused and the old one stays; otherwise white space is
    // trimmed from both ends, and the route takes the new name along with the stage.
    model.sendList().rename(cape, "  \n ");
    EXPECT_EQ(model.sendList().stages()[0].name, "Cape");
    model.sendList().rename(cape, "  Coast \n");
    EXPECT_EQ(model.sendList().stages()[0].name, "Coast");
    EXPECT_EQ(model.sendList().stages()[0].route.name, "Coast");

    // Selected first, so that removing the stage has a selection to clear.
    model.select(Selection::stage(cape));
    model.sendList().remove(cape);
    EXPECT_EQ(stageNames(model), std::vector<std::string>{"Hill"});
    EXPECT_TRUE(model.selection().empty());
    model.sendList().clearOutbox();
    EXPECT_TRUE(model.sendList().stages().empty());
    EXPECT_TRUE(model.sendList().stopSets().empty());
}

TEST(SendListOptions, ChangesCoalesceIntoOneRebuildWithTheLastValue) {
    SendListWorld w;
    AppModel& model = w.model();
    openAndSettle(model, {w.gpxFile("A.gpx", {gpx::track("Walk", 40)})});
    // The counter has already moved while opening, so the tests compare differences and not
    // totals.
    const auto before = model.sendList().rebuilds();
    auto options = model.sendList().options();
    // Three different values arrive before the event loop runs. One rebuild must serve them all
    // and use 0.5, the last.
    for (double km : {1.0, 2.0, 0.5}) {
        options.spacingKm = km;
        model.sendList().setOptions(options);
    }
    model.sendList().setOptions(options);  // the same value: no rebuild, no write
    w.world.settle();
    EXPECT_EQ(model.sendList().rebuilds(), before + 1);
    EXPECT_EQ(w.world.settingsFile()["spacingKm"], 0.5);
    // Builds the expected route separately from the same origin with the options now in force, so
    // the comparison shows that 0.5 reached the stage.
    const auto built = model.sendList().build(model.sendList().stages()[0].origin, "Walk", {});
    ASSERT_TRUE(built);
    EXPECT_EQ(model.sendList().stages()[0].route, built->route);
}

TEST(SendListOptions, ARebuildNowDropsThePostedOne) {
    SendListWorld w;
    AppModel& model = w.model();
    openAndSettle(model, {w.gpxFile("A.gpx", {gpx::track("Walk", 40)})});
    auto options = model.sendList().options();
    options.spacingKm = 0.3;
    model.sendList().setOptions(options);
    // setOptions has just posted a rebuild for later. This one runs at once, so the new route can
    // be read before settling and the posted rebuild has nothing left to do.
    model.sendList().rebuildStages();
    const auto built = model.sendList().build(model.sendList().stages()[0].origin, "Walk", {});
    EXPECT_EQ(model.sendList().stages()[0].route, built->route);
    // Counted after the immediate rebuild; any rise during settle would be the posted one running
    // after all.
    const auto rebuilds = model.sendList().rebuilds();
    w.world.settle();
    EXPECT_EQ(model.sendList().rebuilds(), rebuilds);  // the posted one was dropped
}

TEST(SendListCache, StageFactsFollowTheRouteAndTheRules) {
    SendListWorld w;
    AppModel& model = w.model();
    openAndSettle(model, {w.gpxFile("A.gpx", {gpx::route("Long", 80)})});
    const auto id = model.sendList().stages()[0].id;
    const auto* facts = model.sendList().stageFacts(id);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->parts.size(), 1u);  // a car takes the route whole...
    EXPECT_TRUE(facts->pinWarning);      // ...and is warned of its 80 points
    // The same pointer, not just equal facts: asking twice must return the cached entry without
    // working it out again.
    EXPECT_EQ(model.sendList().stageFacts(id), facts);
    model.sendList().rename(id, "Longer");
    // Renaming makes the cached facts out of date, so they are fetched again and the earlier
    // pointer is no longer used.
    facts = model.sendList().stageFacts(id);
    EXPECT_EQ(facts->name, "Longer");
    EXPECT_EQ(model.sendList().stageFacts(Uuid::random()), nullptr);
}

// A unit that reads its GPX folder as it is follows the track itself: after stages were built
// for a car with a remembered stray held, one rebuild drops the held point.
TEST(SendListRules, HandheldDriveAfterCarRebuildsOnceWithoutStrays) {
    SendListWorld w;
    // The stray sits three steps along, at 46.9507, 7.4482. It is stored before the file opens
    // because building the stage looks up strays by the name Walk.
    kit::LineStore::store().rememberStrays("Walk", {{46.948 + 0.0009 * 3, 7.447 + 0.0004 * 3}});
    // Asked of the harness directly, since the model() of SendListWorld passes false.
    AppModel& model = w.world.model(true);
    w.world.settle();
    openAndSettle(model, {w.gpxFile("A.gpx", {gpx::track("Walk", 10)})});
    ASSERT_EQ(model.sendList().stages().size(), 1u);
    EXPECT_EQ(model.sendList().stages()[0].held, 1);
    const auto before = model.sendList().rebuilds();
    // Adding the unit to the tree is not enough: the model is told to look at the drives, and the
    // clock then moves on three seconds before the connection is expected to be ready.
    testkit::addDriveUnit(w.world.tree(), testkit::DriveKind::handheld);
    model.noticeDrives();
    w.world.settle();
    w.world.advance(std::chrono::seconds(3));
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ASSERT_TRUE(model.readsGPXFolderAsIs());
    // Exactly one more: connecting changes the rules for the stage, but must not rebuild it
    // several times on the way.
    EXPECT_EQ(model.sendList().rebuilds(), before + 1);
    EXPECT_EQ(model.sendList().stages()[0].held, 0);
}

}  // namespace
}  // namespace pathwright::app::test
