// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "../state/app_harness.h"
#include "line_store_back.h"
#include "scripted/snapshot.h"
#include "state/drawn_map.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"

namespace pathwright::app::test {
namespace {

// Builds the sample plan for one named state after another and checks what the model then holds:
// trips, planning map, places, unit items, history and the unit's maps. preparePlan passes the
// words through Snapshot::read and hands the result to Snapshot::prepare on the same model, after
// which the tests only read the model back. The table tests make a new harness for each row, so no
// state inherits another's changes. In every test the LineStoreBack is declared before the
// harness, so it is destroyed after it; keep that order.
void preparePlan(AppModel& model, const std::vector<std::string>& words) {
    Snapshot::prepare(model, Snapshot::read(words, model));
}

// Finds the open trip by comparing IDs and gives null when none matches, which is how the trips
// list shows up in the test below. The pointer leads into the planner's own list, so use it before
// that list changes.
const kit::Trip* openTrip(const AppModel& model) {
    for (const auto& trip : model.planner().state().trips)
        if (trip.id == model.planner().state().openTripID) return &trip;
    return nullptr;
}

TEST(SamplePlan, EveryStateGetsTheCommonSampleAndItsOwnChange) {
    LineStoreBack linesBack;
    struct Case {
        const char* state;
        const char* openTrip;  // none: the trips list
        std::int64_t day;
        bool mapChosen;
        bool enlarged;
    };
    // The first row is the common sample, and the later rows differ from it only where the state's
    // own change shows: "plan-first" opens Kaokoland on day 1, "plan-nomap" drops just the chosen
    // map. "planner" and "newtrip" expect the same values as "plan", because what sets them apart
    // is not among these columns.
    const Case cases[] = {
        {"plan", "West coast to Ai-Ais", 2, true, false},
        {"planner", "West coast to Ai-Ais", 2, true, false},
        {"plan-trips", nullptr, 1, true, false},
        {"plan-first", "Kaokoland", 1, true, false},
        {"plan-nomap", "West coast to Ai-Ais", 2, false, false},
        {"plan-enlarged", "West coast to Ai-Ais", 2, true, true},
        {"newtrip", "West coast to Ai-Ais", 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        AppHarness world;
        AppModel& model = world.model(false);
        preparePlan(model, {c.state});
        EXPECT_EQ(model.tab(), Tab::plan);
        EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
        std::vector<std::string> names;
        for (const auto& trip : model.planner().state().trips) names.push_back(trip.name);
        // Comparing whole vectors checks the order of the trips as well as their names, and a
        // failure prints both lists.
        EXPECT_EQ(names, (std::vector<std::string>{"West coast to Ai-Ais", "Cederberg weekend",
                                                   "Kaokoland"}));
        const kit::Trip* open = openTrip(model);
        // Both sides turn a null into the word "none", so the trips list state is compared like
        // the others and a missing trip fails the check instead of being dereferenced.
        EXPECT_EQ(open ? open->name : "none", c.openTrip ? c.openTrip : "none");
        EXPECT_EQ(model.planner().state().planDay, c.day);
        EXPECT_EQ(model.planner().state().planMapID.has_value(), c.mapChosen);
        EXPECT_EQ(model.planner().state().planEnlarged, c.enlarged);
        // Its stores and lines lie in the scratch folder, never the user's.
        EXPECT_TRUE(model.planner()
                        .state()
                        .tripStore->folder()
                        .parent_path()
                        .filename()
                        .string()
                        .starts_with("pathwright-snapshot-plan-"));
    }
}

// The sample plans on its own small map, the same on every computer: each state's roads, times
// and missing file are what its name says, whatever this computer has installed.
TEST(SamplePlan, TheSampleMapIsTheProgramsOwnAndTheDaysRunAlongItsRoads) {
    LineStoreBack linesBack;
    struct Case {
        const char* state;
        bool mapThere;  ///< the planning map's file is there (else it lies in Downloads)
        bool timed;     ///< trip 1's legs were worked out along roads
        // Rows that leave this out expect one planning map; only "plan-nomap" overrides it, with
        // 0.
        std::size_t maps = 1;
    };
    for (const Case c :
         {Case{"plan", true, true}, Case{"plan-stop", true, true}, Case{"plan-gone", false, true},
          Case{"keepmap", false, true}, Case{"plan-nomap", false, false, 0}}) {
        SCOPED_TRACE(c.state);
        AppHarness world;
        AppModel& model = world.model(false);
        preparePlan(model, {c.state});
        // Stops the test on a wrong count, because the next line calls front(), which needs a list
        // that is not empty.
        ASSERT_EQ(model.planner().state().planMaps.size(), c.maps);
        // One arm is a temporary, so the whole expression makes a copy, and the const reference
        // keeps that copy alive to the end of the loop body. With no maps, front() is not
        // evaluated and a default PlanningMap stands in.
        const auto& map = c.maps ? model.planner().state().planMaps.front() : kit::PlanningMap();
        EXPECT_EQ(map.name, c.maps ? "DNW Roamveld 260901" : "");
        if (!c.maps) {
            EXPECT_FALSE(model.planner().state().planMapID);
        } else if (c.mapThere) {
            EXPECT_TRUE(std::filesystem::is_regular_file(map.path)) << map.path;
            // Two steps up from the file must be the scratch folder, so the map lies in a
            // subfolder of it and not directly inside.
            EXPECT_TRUE(std::filesystem::path(map.path)
                            .parent_path()
                            .parent_path()
                            .filename()
                            .string()
                            .starts_with("pathwright-snapshot-plan-"))
                << map.path;
        } else {
            // Only the recorded path is compared here. Whether a file exists there depends on the
            // computer running the test, so the disk is not asked.
            EXPECT_EQ(
                map.path,
                (kit::AppFolders::home() / "Downloads/DNW_Mac_Installers/DNW_8020.gmapi").string());
        }
        const kit::Trip& first = model.planner().state().trips.front();
        EXPECT_EQ(first.stops.size(), 7u);
        ASSERT_EQ(first.legs.size(), 6u);
        // Times belong to the legs and not to the map file: "plan-gone" and "keepmap" expect all 6
        // legs timed though the map is not in the scratch folder, while "plan-nomap" expects none
        // timed. The 6 legs join the 7 stops.
        for (const auto& leg : first.legs) EXPECT_EQ(leg.seconds.has_value(), c.timed);
        EXPECT_EQ(first.days().size(), 3u);
    }
}

TEST(SamplePlan, KeepLeavesAnEmptyDownloadedBundleWithItsQuestionOpen) {
    LineStoreBack linesBack;
    AppHarness world;
    AppModel& model = world.model(false);
    preparePlan(model, {"plan-keep"});
    const auto& map = model.planner().state().planMaps.front();
    EXPECT_FALSE(map.keepAnswered);
    // The bundle is a folder, not a single file, so it is checked as a directory, and is_empty
    // then means that it has no entries.
    EXPECT_TRUE(std::filesystem::is_directory(map.path));
    EXPECT_TRUE(std::filesystem::is_empty(map.path));
    EXPECT_EQ(std::filesystem::path(map.path).parent_path().filename(), "Downloads");
}

TEST(SamplePlan, ThePlacesStatesMakeTheSixSamplePlaces) {
    LineStoreBack linesBack;
    struct Case {
        const char* state;
        std::size_t places;
        std::size_t ticked;
        bool waiting;
        bool picking;
    };
    // Each row changes one thing against "plan-places": no places, three ticked, a new place
    // waiting, or the symbol picker open. The last two still expect six places, so a waiting place
    // is not yet counted among them.
    for (const Case c :
         {Case{"plan-places", 6, 0, false, false}, Case{"plan-places-empty", 0, 0, false, false},
          Case{"plan-places-ticked", 6, 3, false, false},
          Case{"plan-places-new", 6, 0, true, false},
          Case{"plan-places-picker", 6, 0, false, true}}) {
        SCOPED_TRACE(c.state);
        AppHarness world;
        AppModel& model = world.model(false);
        preparePlan(model, {c.state});
        const auto& places = model.drawnMap().state();
        EXPECT_EQ(places.places.size(), c.places);
        EXPECT_EQ(places.placesTicked.size(), c.ticked);
        EXPECT_EQ(places.newPlaceWaiting, c.waiting);
        EXPECT_EQ(places.pickingSymbol, c.picking);
        EXPECT_TRUE(places.planShowsPlaces);
        // Index 3 exists only in the rows with six places; the empty state must not reach it.
        if (c.places == 6) {
            EXPECT_EQ(places.places[3].name, "Kamieskroon fuel");
            EXPECT_EQ(places.places[3].note, "Last fuel before Springbok, till 18:00");
        }
        if (c.picking) {
            // The picker works on an open place, here the fourth. The assertion comes first
            // because the next line dereferences the optional.
            ASSERT_TRUE(places.openPlaceID);
            EXPECT_EQ(*places.openPlaceID, places.places[3].id);
        }
    }
}

TEST(SamplePlan, OnTheGPSTheUnitHoldsOneRoutePerDayWithTheFirstSelected) {
    LineStoreBack linesBack;
    AppHarness world;
    AppModel& model = world.model(false);
    preparePlan(model, {"plan-ongps"});
    EXPECT_EQ(model.tab(), Tab::onGPS);
    EXPECT_EQ(model.connection(), (Connection::Ready{"DriveSmart 66", 2750000000}));
    std::vector<std::string> names;
    for (const auto& item : model.items()) {
        // Joining ID and name lets one comparison cover both, along with the order of the days.
        // The IDs share the part before the colon and count from 0 after it, so "41:0" is Day 1
        // and "41:2" is Day 3, which fits the three parts in the file expected of each item.
        names.push_back(item.id + " " + item.name);
        EXPECT_EQ(item.partsInFile, 3);
        EXPECT_GT(item.lengthKm, 0);
        EXPECT_EQ(item.status, DeviceItem::Status::imported);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"41:0 Day 1", "41:1 Day 2", "41:2 Day 3"}));
    // Comparing the whole set also proves that nothing besides the first day is selected.
    EXPECT_EQ(model.selection(), (std::set<Selection>{Selection::item("41:0")}));
}

TEST(SamplePlan, TheTabsStateFillsTheHistoryAndTheUnitsMaps) {
    LineStoreBack linesBack;
    AppHarness world;
    AppModel& model = world.model(false);
    preparePlan(model, {"plan-tabs"});
    EXPECT_EQ(model.maps().size(), 152u);
    // The last name carries the same number as the count above, so a list that was cut short or
    // numbered from 0 would fail here.
    EXPECT_EQ(model.maps().back().name, "Map 152.img");
    EXPECT_EQ(model.historyKeeper().state().history.size(), 39u);
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
}

}  // namespace
}  // namespace pathwright::app::test
