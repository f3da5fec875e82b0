// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "../map/garmin_fixture.h"
#include "app_harness.h"
#include "look/motion.h"
#include "map/garmin/drawn_tiles.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"
#include "state/planner/trip_editing.h"
#include "testkit/mkgmap_map.h"
#include "testkit/refused_maps.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {
namespace fs = std::filesystem;

// Checks how the app model keeps its drawn map in step with the planner: which planning map is
// opened for the window, which kinds of place are hidden, what a place search finds, and how a
// place becomes a named stop. Tests that need a real map build one with mkgmap, register it with
// the planner, choose it by id and let the harness settle before they read the state. Much of the
// proof lies in the log. Taking it starts a new count, so where a test takes the log decides which
// lines its checks see.
std::string drawnNote(const std::string& name, const std::string& rest = "") {
    return "map: drawing " + name + " as the window's map (" + rest + ")";
}

// The model with every part, the Garmin map's among them.
class GarminMapState : public ::testing::Test {
  protected:
    AppModel& model() { return world_.model(false); }
    /// A planning map of the map at `path`, known to the planner.
    kit::PlanningMap know(const std::string& name, const fs::path& path) {
        // The caller gets a copy of what the planner holds. A later movePlanningMap changes only
        // the planner's entry, so the copy still carries the first path, and the tests use it to
        // go back there.
        kit::PlanningMap map;
        map.id = Uuid::random();
        map.name = name;
        map.path = path.string();
        model().planner().edit([&](PlanState& s) { s.planMaps.push_back(map); });
        return map;
    }
    // Changes the path in place and keeps the id, so the choice of map stays the same while its
    // file differs. An unknown id changes nothing.
    void movePlanningMap(const Uuid& id, const fs::path& to) {
        model().planner().edit([&](PlanState& s) {
            for (auto& m : s.planMaps)
                if (m.id == id) m.path = to.string();
        });
    }
    // Gives one built image several names, so that maps with the same content differ only in name
    // and path. An earlier copy of the same name is overwritten.
    fs::path copyOf(const fs::path& img, const std::string& name) {
        const fs::path to = maps_ / (name + ".img");
        fs::copy_file(img, to, fs::copy_options::overwrite_existing);
        return to;
    }
    // Finds a tile image and passes over gmapsupp.img, the combined file mkgmap can write beside
    // the tiles. The result is an empty path when the folder has no other image, so check it
    // before copying.
    static fs::path imgIn(const fs::path& folder) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".img" && entry.path().filename() != "gmapsupp.img")
                return entry.path();
        return {};
    }
    std::vector<std::string> log() { return world_.takeLog(); }

    AppHarness world_;
    testkit::TempFolder maps_{"pw-garmin-maps"};
};

TEST_F(GarminMapState, TheDrawnMapFollowsThePlanningMap) {
    PW_MKGMAP_MAP_OR_SKIP(built, map::test::lakeAndMotorwayOsm(), map::test::garminMapOptions());
    const fs::path img = imgIn(built);
    ASSERT_FALSE(img.empty());
    const auto a = know("Map A", copyOf(img, "a"));
    const auto b = know("Map B", copyOf(img, "b"));
    // Drops the lines logged while the maps were set up, so the checks below see only what
    // choosing a map writes.
    log();

    // B chosen before A has opened: only B is drawn.
    model().planner().setPlanMapID(a.id);
    model().planner().setPlanMapID(b.id);
    world_.settle();
    ASSERT_TRUE(model().drawnMap().state().garminMap);
    EXPECT_EQ(model().drawnMap().state().garminMap->planMapId, b.id.text());
    auto lines = log();
    EXPECT_EQ(AppHarness::count(lines, drawnNote("Map A", "2 tiles")), 0);
    // rfind with position 0 can match only at the start of the line, so this is a test for a
    // prefix. The text in the brackets depends on the built map and is left open.
    const auto drawnB = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("map: drawing Map B as the window's map (", 0) == 0;
    });
    ASSERT_NE(drawnB, lines.end());
    EXPECT_EQ(drawnB->find("left out"), std::string::npos) << *drawnB;
    // Kept for comparison: the same value later means the open map was reused, another value that
    // it was opened again.
    const auto first = model().drawnMap().state().garminMap->map;

    // The same map again: nothing is opened.
    model().drawnMap().garminMapChanged();
    world_.settle();
    EXPECT_EQ(model().drawnMap().state().garminMap->map, first);

    // The file moved under the same id: closed and opened again from the new path. A slow open
    // of the old path, asked for first, never lands after the new one.
    const fs::path moved = maps_ / "moved-b.img";
    // Copied, not moved, so both paths hold a good map for now. A late open of the old path would
    // therefore succeed and show up, not fail unnoticed.
    fs::copy_file(b.path, moved);
    movePlanningMap(b.id, moved);
    model().drawnMap().garminMapChanged();
    EXPECT_FALSE(model().drawnMap().state().garminMap)
        << "the old map stays drawn while the new opens";
    // The path goes back to the old file and then to the new one, with each change reported and no
    // settling in between. Three requests thus overlap, and only the last, for the moved file, may
    // count.
    movePlanningMap(b.id, b.path);
    model().drawnMap().garminMapChanged();
    movePlanningMap(b.id, moved);
    model().drawnMap().garminMapChanged();
    world_.settle();
    ASSERT_TRUE(model().drawnMap().state().garminMap);
    EXPECT_NE(model().drawnMap().state().garminMap->map, first);
    // The moved file has the same content, so its note is word for word the first one, and one
    // copy of it means that the overtaken requests logged no drawing. The iterator still points
    // into `lines`, so this must come before `lines` is assigned again.
    EXPECT_EQ(AppHarness::count(log(), *drawnB), 1);
    // With the old file gone, a map still tied to that path could not survive the next change.
    // That the same map stays drawn shows it belongs to the moved file.
    fs::remove(b.path);
    const auto second = model().drawnMap().state().garminMap->map;
    model().drawnMap().garminMapChanged();
    world_.settle();
    EXPECT_EQ(model().drawnMap().state().garminMap->map, second) << "drawn from the old path";

    // The file vanished: one note, then silence.
    fs::remove(moved);
    model().drawnMap().garminMapChanged();
    model().drawnMap().garminMapChanged();
    world_.settle();
    EXPECT_FALSE(model().drawnMap().state().garminMap);
    lines = log();
    int notes = 0;
    for (const auto& line : lines)
        if (line.rfind("map: no longer drawing ", 0) == 0) {
            ++notes;
            EXPECT_NE(line.find(": the planner has no map whose file is there"), std::string::npos);
        }
    EXPECT_EQ(notes, 1);

    // A file that is no map: the error, nothing drawn.
    testkit::writeFile(maps_ / "junk.img", std::string(4096, 'x'));
    // The file exists, so the planner's map is not turned down as missing, as the one above was.
    // It fails only when its 4096 bytes are opened as a map.
    const auto junk = know("Junk", maps_ / "junk.img");
    model().planner().setPlanMapID(junk.id);
    world_.settle();
    EXPECT_FALSE(model().drawnMap().state().garminMap);
    lines = log();
    const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("map: Junk cannot be drawn as the window's map: ", 0) == 0;
    });
    ASSERT_NE(failed, lines.end());
    // The reason for the failure stands between the fixed start and this fixed end, so the two are
    // compared separately and the reason itself is left open.
    const std::string tail = "; the window keeps the web map, and offline the outline map";
    EXPECT_EQ(failed->substr(failed->size() - tail.size()), tail);
}

TEST_F(GarminMapState, AMapFolderWithALockedTileSaysHowManyAreLeftOut) {
    PW_MKGMAP_MAP_OR_SKIP(built, map::test::lakeAndMotorwayOsm(), [] {
        // The options are extended in a lambda called on the spot, since the macro takes them as
        // one expression. With --gmapi mkgmap also writes the map as a .gmap folder, which is
        // copied below.
        auto options = map::test::garminMapOptions();
        options.push_back("--gmapi");
        return options;
    }());
    const fs::path gmap = maps_ / "Lake.gmap";
    // The test adds a tile to the map, so it works on a copy and leaves the built folder as it
    // was.
    fs::copy(built / "OSM map.gmap", gmap, fs::copy_options::recursive);
    const fs::path sealed = testkit::lockedFolder(maps_.path(), "Sealed");
    // Walks product folders and the tile folders inside them, skipping plain files at both levels.
    // The locked tile goes into the lake map's own product under a separate folder name, so it
    // joins the readable tiles and replaces none.
    for (const auto& product : fs::directory_iterator(sealed))
        if (product.is_directory())
            for (const auto& tile : fs::directory_iterator(product.path()))
                if (tile.is_directory())
                    fs::copy(tile.path(), gmap / "Product1" / "63240099",
                             fs::copy_options::recursive);
    const auto lake = know("Lake", gmap);
    model().planner().setPlanMapID(lake.id);
    world_.settle();
    ASSERT_TRUE(model().drawnMap().state().garminMap);
    const auto lines = log();
    const auto drawn = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("map: drawing Lake as the window's map (", 0) == 0;
    });
    ASSERT_NE(drawn, lines.end());
    // The semicolon and the bracket pin the number down: a note ending in \"; 11 left out)\" would
    // not match. One locked tile is counted while the rest of the map is still drawn.
    EXPECT_NE(drawn->find("; 1 left out)"), std::string::npos) << *drawn;
}

TEST_F(GarminMapState, CategoryChoicesStartFromTheMapsDefaults) {
    // No map drawn, no categories: hiding every kind still stores a choice and says so.
    model().drawnMap().showAllCategories(false);
    // An empty set is a stored choice and differs from nullopt, which stands for no choice yet.
    // With no categories known there is no id to put in the set, but the choice is still made.
    EXPECT_EQ(model().drawnMap().state().hiddenPlaceCategories, std::set<std::uint8_t>{});
    EXPECT_EQ(AppHarness::count(log(), "map: hides every kind of place"), 1);

    // Back to no choice, so that the defaults of the categories filled in below apply.
    model().drawnMap().setHiddenPlaceCategories(std::nullopt);
    model().drawnMap().edit([](PlacesState& s) {
        // The last value of each entry says whether the map shows that kind by default, so 9 and
        // 12 start hidden. The state is filled by hand and the map pointer stays null, since only
        // ids and names matter here.
        s.placeCategories = {
            {1, "Towns", true}, {4, "Fuel", true}, {9, "Camps", false}, {12, "Shops", false}};
        s.garminMap = DrawnGarminMap{nullptr, "plan", "Lake"};
    });
    EXPECT_EQ(model().drawnMap().hiddenCategories(), (std::set<std::uint8_t>{9, 12}));
    // The first choice starts from the defaults and not from an empty set: {9, 12} without 9
    // leaves {12}. That whole set is stored and written to the settings file.
    model().drawnMap().setCategory(9, true);
    EXPECT_EQ(model().drawnMap().state().hiddenPlaceCategories, std::set<std::uint8_t>{12});
    EXPECT_EQ(world_.settingsFile()["hiddenPlaceCategories"], nlohmann::json({12}));
    model().drawnMap().setCategory(4, false);
    // An id the map does not list can be hidden as well. The set grows from {12} to {4, 12, 200},
    // the tiles get the same set, and the log gives the bare number because there is no name for
    // it.
    model().drawnMap().setCategory(200, false);
    EXPECT_EQ(model().drawnMap().hiddenCategories(), (std::set<std::uint8_t>{4, 12, 200}));
    EXPECT_EQ(map::DrawnTiles::of(model()).tiles()->hidden(), (std::set<std::uint8_t>{4, 12, 200}));
    const auto lines = log();
    EXPECT_EQ(AppHarness::count(lines, "map: shows Camps"), 1);
    EXPECT_EQ(AppHarness::count(lines, "map: hides Fuel"), 1);
    EXPECT_EQ(AppHarness::count(lines, "map: hides 200"), 1);
    model().drawnMap().showAllCategories(true);
    EXPECT_EQ(model().drawnMap().hiddenCategories(), std::set<std::uint8_t>{});
    // Hiding everything takes the ids from the map's own list, so 200, hidden before, is not in
    // the new set.
    model().drawnMap().showAllCategories(false);
    EXPECT_EQ(model().drawnMap().hiddenCategories(), (std::set<std::uint8_t>{1, 4, 9, 12}));
}

TEST_F(GarminMapState, ThePlacesAreIndexedAndSearchedByName) {
    PW_MKGMAP_MAP_OR_SKIP(built, map::test::lakeAndMotorwayOsm(), map::test::garminMapOptions());
    const auto lake = know("Lake", copyOf(imgIn(built), "lake"));

    // Typed before the map is drawn: no search yet, then one after each index step, unwaited.
    model().drawnMap().setPlaceQuery("lake");
    EXPECT_TRUE(model().drawnMap().state().placeResults.empty());
    model().planner().setPlanMapID(lake.id);
    world_.settle();
    // A reference to the live state: the checks further down read through it after each change
    // without fetching it again.
    const PlacesState& places = model().drawnMap().state();
    ASSERT_TRUE(places.garminMap);
    EXPECT_GT(places.placeTilesTotal, 0);
    EXPECT_EQ(places.placeTilesRead, places.placeTilesTotal);
    std::vector<std::string> names;
    for (const auto& place : places.placeResults) names.push_back(place.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Lakeside"), names.end());
    const auto lines = log();
    const std::string indexed = "map: the places of ";
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) {
                               // The number of tiles must equal the total in the state. What
                               // follows \"tiles in \" is left unchecked.
                               return line.rfind(indexed, 0) == 0 &&
                                      line.find(" are read for the search: " +
                                                std::to_string(places.placeTilesTotal) +
                                                " tiles in ") != std::string::npos;
                           }),
              lines.end());

    // Typing waits a moment, and only the last text's results arrive.
    model().drawnMap().setPlaceQuery("fuel");
    // Replaces \"fuel\" before its pause is over. The blanks around the text are dropped, case
    // does not matter and a word may be unfinished, so \"lake fu\" finds \"Lake Fuel\".
    model().drawnMap().setPlaceQuery("  \tlake fu ");
    world_.settle();
    // Settling does not move the harness clock past the pause, so the results are still those of
    // \"lake\". Only the advance below lets the new search run.
    EXPECT_EQ(places.placeResults.size(), names.size()) << "searched before the pause";
    world_.advance(std::chrono::milliseconds(150));
    ASSERT_FALSE(places.placeResults.empty());
    EXPECT_EQ(places.placeResults.front().name, "Lake Fuel");

    // Blanks only: cleared at once, nothing started.
    model().drawnMap().setPlaceQuery(" \t ");
    EXPECT_TRUE(places.placeResults.empty());
    // Twice the wait that was enough above, so a search still pending from the earlier text would
    // have delivered its results by now.
    world_.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(places.placeResults.empty());

    kit::FoundPlace found;
    found.name = "Lakeside";
    model().drawnMap().focus(found);
    EXPECT_EQ(places.placeFocus, found);
    // Closing forgets what was read from the map, not the choices.
    model().planner().setPlanMapID(std::nullopt);
    EXPECT_FALSE(places.garminMap);
    EXPECT_FALSE(places.placeFocus);
    EXPECT_EQ(places.placeTilesTotal, 0);
    EXPECT_FALSE(places.placeCategories.empty());
}

TEST_F(GarminMapState, AStopNamedAfterAPlaceTakesItsTrimmedName) {
    kit::Trip trip;
    trip.id = Uuid::random();
    trip.stops.emplace_back(Uuid::random(), "Start", Coordinate{45, 7});
    model().planner().edit([&](PlanState& s) {
        s.trips = {trip};
        s.openTripID = trip.id;
    });
    // Each round adds one visible character made of three code points: man, joiner, woman. That is
    // 4 + 3 + 4 = 11 bytes, so 100 of them take 1100 bytes and the 80 expected ones 880. A limit
    // counted in bytes or code points would cut elsewhere, perhaps inside a character.
    std::string emoji;
    for (int i = 0; i < 100; ++i)
        emoji += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // 👨‍👩
    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
    // A refused stop: the planner adds none without an open trip.
    struct Case {
        std::string name;
        Tab tab;
        std::optional<std::string> named;
        bool refused;
        int adds;
        // The name expected on the new stop, or nullopt when the stop keeps the free name the
        // planner gives it or when no stop is added.
        std::optional<std::string> renamed;
    };
    const std::vector<Case> cases{
        {"blanks and a line break", Tab::plan, "  Lakeside\n ", false, 1, "Lakeside"},
        {"a no-break space and a tab", Tab::plan, "\xC2\xA0\tLake Fuel\xC2\xA0", false, 1,
         "Lake Fuel"},
        {"spaces only", Tab::plan, "   ", false, 1, std::nullopt},
        {"no name", Tab::plan, std::nullopt, false, 1, std::nullopt},
        {"100 characters", Tab::plan, std::string(100, 'x'), false, 1, std::string(80, 'x')},
        {"100 emoji", Tab::plan, emoji, false, 1, eighty},
        {"a stop the planner refused", Tab::plan, "Lakeside", true, 0, std::nullopt},
        {"the HISTORY tab", Tab::history, "Lakeside", false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the open trip anew, because a refused case closes it. The stops of
        // earlier cases stay in the trip, so the additions are counted against `before`.
        model().planner().edit([&](PlanState& s) {
            s.openTripID = c.refused ? std::nullopt : std::optional(trip.id);
            s.planStop.reset();
        });
        const auto& stops = model().planner().state().trips.front().stops;
        const std::size_t before = stops.size();
        // Worked out before the stop is added, since the free name comes from the trip as it
        // stands at that moment.
        const std::string plain = freeStopName(model().planner().state().trips.front());
        model().setTab(c.tab);
        model().drawnMap().addStop(Coordinate{44.98, 7.0}, c.named);
        const int adds = static_cast<int>(stops.size() - before);
        EXPECT_EQ(adds, c.adds);
        std::optional<std::string> renamed;
        // A stop that bears just the free name counts as not renamed, which is what names of
        // blanks only and missing names must lead to.
        if (adds == 1 && stops.back().name != plain) renamed = stops.back().name;
        EXPECT_EQ(renamed, c.renamed);
    }
}

// The drawn map's click on a town, handed to the app state as the window hands it on.
TEST_F(GarminMapState, AClickOnADrawnTownAddsAStopOfItsName) {
    PW_MKGMAP_MAP_OR_SKIP(built, map::test::lakeAndMotorwayOsm(), map::test::garminMapOptions());
    const auto lake = know("Lake", copyOf(imgIn(built), "lake"));
    kit::Trip trip;
    trip.id = Uuid::random();
    trip.stops.emplace_back(Uuid::random(), "Start", Coordinate{45.05, 6.95});
    model().planner().edit([&](PlanState& s) {
        s.trips = {trip};
        s.openTripID = trip.id;
    });
    model().setTab(Tab::plan);
    model().planner().setPlanMapID(lake.id);
    world_.settle();
    const auto tiles = map::DrawnTiles::of(model()).tiles();
    ASSERT_TRUE(tiles);
    EXPECT_TRUE(model().drawnMap().showsGarminMap(true));

    look::Motion::setEnabled(false);
    // Declared before the view that is built on it, so it is destroyed after the view. The tiles,
    // declared earlier still, outlive both.
    map::OfflineCamera camera;
    map::MapView view(camera);
    view.resize(900, 600);
    view.setSynchronousLayers(true);
    view.setTiles(tiles.get());
    view.setInputState(map::InputView{map::MapTab::plan, true, false, std::nullopt});
    // Passes on the two calls that add a stop and ignores other kinds. A click that misses the
    // town can at best arrive as the plain call without a name, and the check for \"Lakeside\"
    // then fails.
    view.setCallHandler([&](const map::MapCall& call) {
        if (const auto* named = std::get_if<map::AddStopNamed>(&call))
            model().drawnMap().addStop({named->at.lat, named->at.lon}, named->name.toStdString());
        else if (const auto* plain = std::get_if<map::AddStop>(&call))
            model().drawnMap().addStop({plain->at.lat, plain->at.lon}, std::nullopt);
    });
    camera.setView(map::projection::project({45.0, 7.0}), map::projection::scaleOfZoom(12));
    // Grabbing the view makes it paint on each round of the wait. A loading count of zero could
    // also mean that nothing has been asked for yet, so places must be shown too before the click
    // is sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            (void)view.grab();
            return tiles->loadingCount() == 0 && !tiles->placesShown().empty();
        },
        5000));
    // The camera is centred on 45.0, 7.0, so the town at 44.98 lies straight below the middle of
    // the view. The click uses the nearest whole pixel.
    const QPoint town = camera.place({44.98, 7.0}).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, town);
    const auto& stops = model().planner().state().trips.front().stops;
    ASSERT_EQ(stops.size(), 2u);
    ASSERT_EQ(stops.back().name, "Lakeside");
    EXPECT_NEAR(stops.back().lat, 44.98, 1e-4);
    EXPECT_NEAR(stops.back().lon, 7.0, 1e-4);
    // The view holds only a plain pointer to the tiles, so it lets go of them before the locals
    // are destroyed.
    view.setTiles(nullptr);
}

}  // namespace
}  // namespace pathwright::app::test
