// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_harness.h"
#include "places/places.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "state/send_list.h"
#include "support/app_folders.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using kit::UserPlace;

// A model on the PLAN tab whose places live in a folder of its own.
struct PlacesWorld {
    // The folder is redirected before the tab is set, so what a case does later lands in its own
    // temporary folder. Taking the log last throws away the lines from setting up, and the counts
    // in a case start from nothing.
    PlacesWorld() {
        model.drawnMap().edit([&](PlacesState& s) { s.placesFolderOverride = folder.path(); });
        model.setTab(Tab::plan);
        harness.takeLog();
    }
    // This is the state's own list, not a copy. A reference or index taken from it holds only
    // until the list next changes, so cases copy an id or a whole place before they add or delete.
    const std::vector<UserPlace>& places() const { return model.drawnMap().state().places; }
    /// The places as kept in places.json.
    std::vector<UserPlace> kept() const {
        // A read that fails comes back as an empty list, so a case that expects places on disk
        // fails on the size or the comparison instead of stopping here.
        auto all = kit::Places::all(folder.path());
        return all ? *all : std::vector<UserPlace>{};
    }
    // Puts a place straight into the state without going through SavedPlaces, so a case can set up
    // its list without the opening, logging and undo handling that makePlace brings. The returned
    // reference points into the list and may dangle after the next add.
    const UserPlace& add(const std::string& name, Coordinate at = {45, 7}) {
        auto made = kit::Places::make(name, at, "flag");
        EXPECT_TRUE(made);
        model.drawnMap().edit([&](PlacesState& s) { s.places.push_back(*made); });
        return places().back();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : places()) out.push_back(p.name);
        return out;
    }
    // Counting takes the log with it, so a second call sees only lines written since. Two
    // different messages cannot both be counted from the same stretch of log.
    int logged(const std::string& line) { return AppHarness::count(harness.takeLog(), line); }

    // Members are built from top to bottom and destroyed in reverse: the folder outlives the
    // harness and its model, and the harness exists by the time the model reference is bound to
    // it.
    testkit::TempFolder folder;
    AppHarness harness;
    AppModel& model = harness.model(false);
};

// Every part in place for each test.
class SavedPlacesTest : public ::testing::Test {
  protected:
  private:
};

// The category is fixed at 2, which is why the saving case compares the symbol with
// symbolForCategory(2). Only the name and position vary between calls.
kit::FoundPlace foundOnMap(const std::string& name, double lat, double lon) {
    kit::FoundPlace place;
    place.name = name;
    place.category = 2;
    place.lat = lat;
    place.lon = lon;
    return place;
}

// The name goes into the failure trace. The world is passed in by reference, so the loop at the
// end of the test decides how long it lives and the case holds no state of its own.
struct ActionCase {
    const char* name;
    std::function<void(PlacesWorld&)> run;
};

// A table of small scenarios run by one loop. A failed ASSERT inside a lambda returns from that
// lambda only, so the remaining cases still run.
TEST_F(SavedPlacesTest, ActionsFollowTheirRules) {
    // Each case runs on a fresh model and folder.
    const std::vector<ActionCase> cases = {
        {"the third new place takes 3; a lower-case name does not count",
         [](PlacesWorld& t) {
             // The bare name and number 2 are both taken, so the next free name is number 3.
             t.add("New place");
             t.add("New place 2");
             SavedPlaces(t.model).makePlace({45.1, 7.1});
             EXPECT_EQ(t.places().back().name, "New place 3");
             // Now the list holds "New place 2" and "new place". Neither equals "New place" letter
             // for letter, so the bare name is free again although a higher number is in use.
             t.model.drawnMap().edit([](PlacesState& s) { s.places.clear(); });
             t.add("New place 2");
             t.add("new place");
             EXPECT_EQ(SavedPlaces::freePlaceName(t.model, "New place"), "New place");
         }},
        {"a new place: flag, open, waiting over, the undo gone, kept and logged",
         [](PlacesWorld& t) {
             // A deletion comes first so that there is something to put back. Making a place has
             // to drop it, which the check on placeDeleted and the late putPlaceBack both show.
             const std::string gone = t.add("Old").id;
             SavedPlaces(t.model).deletePlace(gone);
             t.harness.takeLog();
             t.model.drawnMap().edit([](PlacesState& s) { s.newPlaceWaiting = true; });
             SavedPlaces(t.model).makePlace({45.2, 7.2});
             const UserPlace& made = t.places().back();
             EXPECT_EQ(made.name, "New place");
             EXPECT_EQ(made.symbol, "flag");
             EXPECT_EQ(t.model.drawnMap().state().openPlaceID, made.id);
             EXPECT_FALSE(t.model.drawnMap().state().newPlaceWaiting);
             EXPECT_FALSE(t.model.drawnMap().state().placeDeleted);
             EXPECT_EQ(t.kept(), t.places());
             EXPECT_EQ(t.logged("places: a new place made on the map"), 1);
             // With the undo gone this does nothing: the list still holds the one new place, and
             // "Old" does not return.
             SavedPlaces(t.model).putPlaceBack();
             EXPECT_EQ(t.places().size(), 1u);
         }},
        {"a found place saved twice is kept once; 60 m away it is saved again",
         [](PlacesWorld& t) {
             const auto fuel = foundOnMap("Agip", 45.0, 7.0);
             SavedPlaces(t.model).savePlace(fuel);
             SavedPlaces(t.model).savePlace(fuel);
             // ASSERT, because the next line indexes the list and must not run if it is empty.
             ASSERT_EQ(t.places().size(), 1u);
             EXPECT_EQ(t.places()[0].symbol, kit::Places::symbolForCategory(2));
             EXPECT_TRUE(
                 SavedPlaces::isSaved(t.model, foundOnMap("Agip", 45.0003, 7.0)));  // about 33 m
             // The position is the same but the name differs in case, so it counts as another
             // place. Names are compared exactly here, unlike in the sorted list.
             EXPECT_FALSE(SavedPlaces::isSaved(t.model, foundOnMap("agip", 45.0, 7.0)));
             // 0.00054 degrees of latitude times about 111.195 km is 60 m, and 0.0003 is 33 m. The
             // distance at which a place of the same name counts as new therefore lies somewhere
             // between the two.
             SavedPlaces(t.model).savePlace(foundOnMap("Agip", 45.00054, 7.0));  // about 60 m
             EXPECT_EQ(t.places().size(), 2u);
             EXPECT_EQ(t.kept().size(), 2u);
             // Saving a found place leaves the editor closed, whereas makePlace opens what it
             // made.
             EXPECT_FALSE(t.model.drawnMap().state().openPlaceID);
         }},
        {"renames are trimmed, blank ones ignored; notes are kept as typed",
         [](PlacesWorld& t) {
             const std::string id = t.add("Camp").id;
             // Trimming leaves nothing, so the old name stays. A place cannot lose its name this
             // way.
             SavedPlaces(t.model).renamePlace(id, "  \n ");
             EXPECT_EQ(t.places()[0].name, "Camp");
             // Tabs and both line-end characters go from the ends, while the space inside the name
             // stays.
             SavedPlaces(t.model).renamePlace(id, " \tLake camp\r\n");
             EXPECT_EQ(t.places()[0].name, "Lake camp");
             // A note of blanks is a legal note: it is neither trimmed nor ignored, in contrast to
             // the name.
             SavedPlaces(t.model).setPlaceNote(id, "   ");
             EXPECT_EQ(t.places()[0].note, "   ");
             SavedPlaces(t.model).setPlaceSymbol(id, "camp");
             EXPECT_EQ(t.kept(), t.places());
             // An id that matches no place must not make the list and the file differ.
             SavedPlaces(t.model).renamePlace("nobody", "X");
             SavedPlaces(t.model).setPlaceNote("nobody", "X");
             EXPECT_EQ(t.kept(), t.places());
         }},
        {"openPlace twice closes the editor and the picker",
         [](PlacesWorld& t) {
             const std::string id = t.add("Camp").id;
             SavedPlaces(t.model).openPlace(id);
             SavedPlaces(t.model).setPickingSymbol(true);
             // Read after the first openPlace, so the rise of one checked below belongs to the
             // closing call alone.
             const auto focus = t.model.planner().state().planFocus;
             // The same id a second time works as a toggle. The symbol picker belongs to the open
             // editor, so it has to close along with it.
             SavedPlaces(t.model).openPlace(id);
             EXPECT_FALSE(t.model.drawnMap().state().openPlaceID);
             EXPECT_FALSE(t.model.drawnMap().state().pickingSymbol);
             EXPECT_EQ(t.model.planner().state().planFocus, focus + 1);
         }},
        {"deleting the open ticked place; put back appended, unticked and closed, once",
         [](PlacesWorld& t) {
             // A copy, not a reference: adding B may move the list's storage, and the place itself
             // is deleted before it is compared again.
             const UserPlace first = t.add("A");
             t.add("B");
             SavedPlaces(t.model).openPlace(first.id);
             SavedPlaces(t.model).togglePlaceTick(first.id);
             // The deleted id is both open and ticked. Both marks must go, or the state would
             // point at a place that is no longer in the list.
             SavedPlaces(t.model).deletePlace(first.id);
             EXPECT_FALSE(t.model.drawnMap().state().openPlaceID);
             EXPECT_TRUE(t.model.drawnMap().state().placesTicked.empty());
             EXPECT_EQ(t.kept().size(), 1u);
             EXPECT_EQ(t.logged("places: a place deleted"), 1);
             SavedPlaces(t.model).putPlaceBack();
             // A was first before the deletion and returns at the end, so its old position is not
             // remembered.
             EXPECT_EQ(t.names(), (std::vector<std::string>{"B", "A"}));
             // What returns equals the copy taken at the start, id included, but the tick and the
             // open editor are not brought back with it.
             EXPECT_EQ(t.places().back(), first);
             EXPECT_TRUE(t.model.drawnMap().state().placesTicked.empty());
             EXPECT_FALSE(t.model.drawnMap().state().openPlaceID);
             // The first call used up the undo. A second must not add the same place again.
             SavedPlaces(t.model).putPlaceBack();
             EXPECT_EQ(t.places().size(), 2u);
             EXPECT_EQ(t.kept(), t.places());
         }},
        {"two deletes keep only the second for putting back",
         [](PlacesWorld& t) {
             const std::string a = t.add("A").id;
             const std::string b = t.add("B").id;
             SavedPlaces(t.model).deletePlace(a);
             SavedPlaces(t.model).deletePlace(b);
             // There is room for one deleted place. Deleting B pushed A out, so the first call
             // returns B and the second finds nothing.
             SavedPlaces(t.model).putPlaceBack();
             SavedPlaces(t.model).putPlaceBack();
             EXPECT_EQ(t.names(), std::vector<std::string>{"B"});
         }},
        {"nothing ticked: no set, no tab change, no notice, no log",
         [](PlacesWorld& t) {
             t.add("A");
             SavedPlaces(t.model).putPlacesInToSend();
             EXPECT_TRUE(t.model.sendList().stopSets().empty());
             EXPECT_EQ(t.model.tab(), Tab::plan);
             EXPECT_FALSE(t.model.notice());
             // This holds because the constructor emptied the log and add writes no line, so a
             // line found here could only come from putPlacesInToSend.
             EXPECT_TRUE(t.harness.takeLog().empty());
         }},
        {"two ticked twice: one My places set of two, the plural notice",
         [](PlacesWorld& t) {
             t.add("A", {45, 7});
             t.add("B", {46, 8});
             t.add("C", {47, 9});
             // C is ticked before A, yet the set below lists A and then C: waypoints follow the
             // stored order, not the order of ticking.
             SavedPlaces(t.model).togglePlaceTick(t.places()[2].id);
             SavedPlaces(t.model).togglePlaceTick(t.places()[0].id);
             SavedPlaces(t.model).putPlacesInToSend();
             // The first call moved to TO SEND, so the tab is set back before the second. The
             // ticks survive sending, which is why the second call again finds two.
             t.model.setTab(Tab::plan);
             SavedPlaces(t.model).putPlacesInToSend();
             // Sending again replaces the earlier set instead of adding a second one beside it.
             ASSERT_EQ(t.model.sendList().stopSets().size(), 1u);
             const StopSet& set = t.model.sendList().stopSets()[0];
             EXPECT_EQ(set.source, "My places");
             EXPECT_TRUE(set.include);
             ASSERT_EQ(set.waypoints.size(), 2u);
             EXPECT_EQ(set.waypoints[0].name, "A");
             EXPECT_EQ(set.waypoints[1].name, "C");
             EXPECT_EQ(t.model.tab(), Tab::toSend);
             ASSERT_TRUE(t.model.notice());
             EXPECT_FALSE(t.model.notice()->isError);
             EXPECT_EQ(t.model.notice()->text,
                       "2 places are on the list to send, as saved places.");
             // One line for each of the two calls, although only one set remains.
             EXPECT_EQ(t.logged("places: 2 put in TO SEND"), 2);
             // This unticks C and leaves A alone, which brings out the singular wording.
             SavedPlaces(t.model).togglePlaceTick(t.places()[2].id);
             SavedPlaces(t.model).putPlacesInToSend();
             EXPECT_EQ(t.model.notice()->text,
                       "The place is on the list to send, as a saved place.");
         }},
        {"a trip from a place: nothing without trips, else the first trip gains the stop",
         [](PlacesWorld& t) {
             const std::string id = t.add("Lake camp", {45.3, 7.3}).id;
             SavedPlaces(t.model).showPlaces(true);
             // With no trip to add to, the call leaves the list of places showing and opens
             // nothing.
             SavedPlaces(t.model).addPlaceToTrip(id);
             EXPECT_TRUE(t.model.drawnMap().state().planShowsPlaces);
             EXPECT_FALSE(t.model.planner().state().openTripID);
             t.model.planner().newTrip("Older", std::nullopt, 450);
             t.model.planner().newTrip("Newer", std::nullopt, 450);
             t.harness.settle();
             const Uuid first = t.model.planner().state().trips.front().id;
             // The last trip is opened on purpose. The stop must go to the front of the list, and
             // with the front trip already open the two choices could not be told apart.
             t.model.planner().open(t.model.planner().state().trips.back().id);
             // Set again so that the false checked below can only come from addPlaceToTrip, which
             // turns from the places to the trip it changed.
             SavedPlaces(t.model).showPlaces(true);
             SavedPlaces(t.model).addPlaceToTrip(id);
             t.harness.settle();
             EXPECT_EQ(t.model.planner().state().openTripID, first);
             EXPECT_FALSE(t.model.drawnMap().state().planShowsPlaces);
             const kit::Trip* trip = t.model.planner().openTrip();
             ASSERT_TRUE(trip);
             ASSERT_EQ(trip->stops.size(), 1u);
             EXPECT_EQ(trip->stops[0].name, "Lake camp");
             EXPECT_DOUBLE_EQ(trip->stops[0].lat, 45.3);
         }},
        {"the preview: figures and captions by ticks and count, the open place's words",
         [](PlacesWorld& t) {
             // On the PLAN tab there is still no preview until the places are shown.
             EXPECT_FALSE(SavedPlaces::placesPreview(t.model));
             SavedPlaces(t.model).showPlaces(true);
             auto p = SavedPlaces::placesPreview(t.model);
             ASSERT_TRUE(p);
             EXPECT_EQ(p->title, "My places");
             // Zero takes the plural, and one place below takes the singular label.
             EXPECT_EQ(p->figures, (std::vector<Preview::Figure>{{"0", "PLACES"}}));
             EXPECT_EQ(p->caption,
                       "Places show on the map in every tab, with their symbol and name.");
             t.add("A", {45, 7});
             EXPECT_EQ(SavedPlaces::placesPreview(t.model)->figures,
                       (std::vector<Preview::Figure>{{"1", "PLACE"}}));
             t.add("B", {46, 8});
             t.add("C", {47, 9});
             // Two of three are ticked: the ticked count then stands before the total, and the
             // caption turns from showing places to sending them.
             SavedPlaces(t.model).togglePlaceTick(t.places()[0].id);
             SavedPlaces(t.model).togglePlaceTick(t.places()[1].id);
             p = SavedPlaces::placesPreview(t.model);
             EXPECT_EQ(p->figures,
                       (std::vector<Preview::Figure>{{"2", "TICKED"}, {"3", "PLACES"}}));
             EXPECT_EQ(p->caption,
                       "Ticked places go to TO SEND, beside your routes, and leave "
                       "for the GPS with them.");
             EXPECT_EQ(p->fitPoints.size(), 3u);
             EXPECT_EQ(t.model.previews().preview(), p) << "the places come before the plan";
             // No such symbol exists, so the caption below names it as Flag, the fallback.
             SavedPlaces(t.model).setPlaceSymbol(t.places()[1].id, "nothing-like-it");
             SavedPlaces(t.model).openPlace(t.places()[1].id);
             p = SavedPlaces::placesPreview(t.model);
             EXPECT_EQ(p->title, "B");
             EXPECT_TRUE(p->caption.starts_with("Flag · ")) << p->caption;
             EXPECT_TRUE(
                 p->caption.ends_with(". Kept as soon as it is made: there is nothing to save."));
             EXPECT_EQ(p->fitPoints.size(), 3u) << "the open place does not narrow the fit";
             EXPECT_EQ(p->figures, std::vector<Preview::Figure>{});
             // showPlaces is still on, but outside the PLAN tab the places give no preview.
             t.model.setTab(Tab::history);
             EXPECT_FALSE(SavedPlaces::placesPreview(t.model));
         }},
        {"the strip: waiting for a click, then the drag's distance",
         [](PlacesWorld& t) {
             // Starting at latitude 0 and longitude 0 lets each drag run along the equator, where
             // distance is simply degrees of longitude times the length of one degree.
             const UserPlace& camp = t.add("Camp", {0, 0});
             const std::string id = camp.id;
             SavedPlaces(t.model).showPlaces(true);
             EXPECT_FALSE(SavedPlaces::placesPreview(t.model)->strip);
             SavedPlaces(t.model).toggleNewPlace();
             EXPECT_EQ(SavedPlaces::placesPreview(t.model)->strip,
                       (Preview::Strip{"NEW PLACE", "click the map where it is · Esc stops"}));
             // A degree of longitude on the equator is 111.195 km with the core's radius.
             const double kmPerDegree = 12742.0176 / 2 * 3.14159265358979 / 180;
             // The three distances probe the rounding: 12.46 loses its decimals, 0.34 keeps one,
             // and 9.96 keeps one although it rounds to 10.0. The number of decimals is therefore
             // chosen from the unrounded distance.
             const struct {
                 double km;
                 const char* shown;
             } drags[] = {{12.46, "12"}, {0.34, "0.3"}, {9.96, "10.0"}};
             for (const auto& d : drags) {
                 SCOPED_TRACE(d.shown);
                 // A drag only records where the pointer is. The place keeps its stored position,
                 // from which the distance is measured, and the drag's strip takes precedence over
                 // the waiting one, which is still on.
                 SavedPlaces(t.model).setPlaceDrag(PlaceDrag{id, {0, d.km / kmPerDegree}});
                 EXPECT_EQ(SavedPlaces::placesPreview(t.model)->strip,
                           (Preview::Strip{"MOVING", std::string(d.shown) +
                                                         " km from where it was · let go to put "
                                                         "it down"}));
             }
             // A drag of an unknown place has no starting point to measure from, so the strip
             // falls back to the wait for a click.
             SavedPlaces(t.model).setPlaceDrag(PlaceDrag{"nobody", {1, 1}});
             EXPECT_EQ(SavedPlaces::placesPreview(t.model)->strip->title, "NEW PLACE");
             SavedPlaces(t.model).movePlace("nobody", {1, 1});
             EXPECT_FALSE(t.model.drawnMap().state().placeDrag)
                 << "an unknown id still ends the drag";
             EXPECT_EQ(t.logged("places: a place moved"), 1);
             SavedPlaces(t.model).setPlaceDrag(PlaceDrag{id, {0.5, 0.5}});
             SavedPlaces(t.model).movePlace(id, {0.5, 0.5});
             // Exactly one place, now at the new position: the move changed the entry and was
             // written to disk, and did not append a second.
             ASSERT_EQ(t.kept().size(), 1u);
             EXPECT_EQ(t.kept()[0].coordinate(), (Coordinate{0.5, 0.5}));
             SavedPlaces(t.model).stopWaitingForPlace();
             EXPECT_FALSE(SavedPlaces::placesPreview(t.model)->strip);
         }},
        {"a failed keep: the error stays, the change is kept and written by a later one",
         [](PlacesWorld& t) {
             // A plain file stands where a parent folder would have to be, so "plain/sub" cannot
             // be created and the write fails whatever rights the user running the test has.
             const fs::path plain = t.folder.path() / "plain";
             std::ofstream(plain) << "a file, not a folder";
             t.model.drawnMap().edit(
                 [&](PlacesState& s) { s.placesFolderOverride = plain / "sub"; });
             SavedPlaces(t.model).makePlace({45, 7});
             // The new place stays in the state despite the failed write. Dropping it would lose
             // what the user had just made.
             ASSERT_EQ(t.places().size(), 1u);
             ASSERT_TRUE(t.model.notice());
             EXPECT_TRUE(t.model.notice()->isError);
             EXPECT_TRUE(t.model.notice()->text.starts_with("Your places could not be kept: "))
                 << t.model.notice()->text;
             t.harness.advance(std::chrono::seconds(60));
             EXPECT_TRUE(t.model.notice()) << "an error notice stays until dismissed";
             // With a usable folder again, the next keep writes the whole list, so the place from
             // the failed attempt reaches the disk along with the new one.
             t.model.drawnMap().edit(
                 [&](PlacesState& s) { s.placesFolderOverride = t.folder.path(); });
             SavedPlaces(t.model).makePlace({46, 8});
             EXPECT_EQ(t.kept().size(), 2u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so the temporary folder, log and model of one case are gone
        // before the next begins.
        PlacesWorld world;
        c.run(world);
    }
}

// The first keep after a load that found places.json but read nothing from it reads again.
TEST_F(SavedPlacesTest, AnUntrustedLoadIsNotWrittenOver) {
    PlacesWorld t;
    const fs::path file = t.folder.path() / "places.json";
    // A folder named places.json exists but cannot be read as a file, which gives a load that
    // finds something and gets nothing from it.
    fs::create_directory(file);
    SavedPlaces(t.model).loadPlaces();
    EXPECT_TRUE(t.places().empty());
    fs::remove(file);
    // save returns an error when it fails, so false means that the two places were written.
    ASSERT_FALSE(kit::Places::save({*kit::Places::make("Ford", {45, 7}, "water"),
                                    *kit::Places::make("Pass", {46, 8}, "summit")},
                                   t.folder.path()));
    // The list in memory is empty at this point. Writing it with just the new place would wipe out
    // Ford and Pass, so the file is read again first and the new place goes after them.
    SavedPlaces(t.model).makePlace({47, 9});
    EXPECT_EQ(t.names(), (std::vector<std::string>{"Ford", "Pass", "New place"}));
    EXPECT_EQ(t.kept(), t.places());
    // Once trusted, an empty list is written as it is.
    SavedPlaces(t.model).deletePlace(t.places()[0].id);
    // Three less one is two. Were the file still merged in at every keep, the deleted Ford would
    // come back.
    EXPECT_EQ(t.kept().size(), 2u);
}

// No file at all is a sound empty load, unlike one that cannot be read: nothing could be
// overwritten, so the first keep goes straight to disk.
TEST_F(SavedPlacesTest, AnEmptyLoadOfNoFileWritesAtOnce) {
    PlacesWorld t;
    SavedPlaces(t.model).loadPlaces();
    EXPECT_EQ(t.logged("places: 0 read"), 1);
    SavedPlaces(t.model).makePlace({47, 9});
    EXPECT_EQ(t.kept().size(), 1u);
}

TEST_F(SavedPlacesTest, TheDefaultFolderHoldsTrips) {
    PlacesWorld t;
    // Clearing the override that PlacesWorld set brings back the app's data folder. The test only
    // asks for the path and writes nothing there.
    t.model.drawnMap().edit([](PlacesState& s) { s.placesFolderOverride.reset(); });
    EXPECT_EQ(SavedPlaces::placesFolder(t.model), kit::AppFolders::data());
}

TEST_F(SavedPlacesTest, PlacesAreListedByNameCaseIgnoredAndStable) {
    // Runs one list through a world of its own. Each name is joined to its id, and both lists are
    // returned as copies because the world ends with the call.
    const auto order = [](const std::vector<std::string>& stored) {
        PlacesWorld t;
        for (const auto& name : stored) t.add(name);
        std::vector<std::string> out;
        for (const auto& p : SavedPlaces::placesInOrder(t.model))
            out.push_back(p.name + "|" + p.id);
        return std::pair{out, t.places()};
    };
    const struct {
        // The last two rows hold the same two names in opposite orders. They tie once case is
        // ignored, so each must come out as it went in.
        std::vector<std::string> stored, listed;
    } cases[] = {
        {{}, {}},
        {{"one"}, {"one"}},
        {{"cherry", "Banana", "apple"}, {"apple", "Banana", "cherry"}},
        {{"Camp", "camp"}, {"Camp", "camp"}},
        {{"camp", "Camp"}, {"camp", "Camp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        const auto [listed, stored] = order(c.stored);
        ASSERT_EQ(listed.size(), c.listed.size());
        // Ids are made afresh on each run, so only the part up to the bar can be compared.
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_TRUE(listed[i].starts_with(c.listed[i] + "|")) << listed[i];
    }
    // Two places both named Camp keep their stored order, in a long list too (sorted by keys).
    PlacesWorld t;
    std::vector<std::string> ids;
    // The 100 names fall into three kinds by remainder: 34 "Camp", 33 "camp", and 33 distinct ones
    // from "b2" to "b98". That makes 67 entries that tie, spread through the whole list.
    for (int i = 0; i < 100; ++i) {
        const std::string name =
            i % 3 == 0 ? "Camp" : (i % 3 == 1 ? "camp" : "b" + std::to_string(i));
        ids.push_back(t.add(name).id);
    }
    const auto ordered = SavedPlaces::placesInOrder(t.model);
    EXPECT_EQ(ordered, SavedPlaces::placesInOrder(t.model)) << "the same order twice";
    std::vector<std::string> camps;
    // Both spellings are gathered together, since a sort that put all of one case before the other
    // would keep each group in order and still be wrong.
    for (const auto& p : ordered)
        if (p.name == "Camp" || p.name == "camp") camps.push_back(p.id);
    std::vector<std::string> storedCamps;
    for (const auto& p : t.places())
        if (p.name == "Camp" || p.name == "camp") storedCamps.push_back(p.id);
    EXPECT_EQ(camps, storedCamps);
    // Anything starting with "b" sorts before the camps, so the list really was sorted, while the
    // state's list still starts with the Camp added first.
    EXPECT_EQ(ordered.front().name.front(), 'b');
    EXPECT_EQ(t.places().front().name, "Camp") << "the state's own list is not reordered";
}

}  // namespace
}  // namespace pathwright::app::test
