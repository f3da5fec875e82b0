// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/trip_editing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "planner_fixture.h"
#include "state/planner/planner.h"
#include "state/planner/trip_saving.h"
#include "support/app_folders.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using kit::Trip;
using kit::TripStop;

// Hands back a reference into the trip, so writing through it changes the stop itself. The first
// match wins when two stops share a name, and a name that is not there throws, so a mistaken case
// fails instead of editing nothing. Inserting or erasing stops may leave the reference dangling,
// so take it afresh for each edit.
TripStop& named(Trip& trip, const std::string& name) {
    for (auto& stop : trip.stops)
        if (stop.name == name) return stop;
    throw std::runtime_error("no stop " + name);
}

// Keeps the order of the stops, so comparing the result checks where each stop stands as well as
// what it is called.
std::vector<std::string> stopNames(const Trip& trip) {
    std::vector<std::string> names;
    for (const auto& stop : trip.stops) names.push_back(stop.name);
    return names;
}

using TripEditingTest = PlannerTest;

TEST_F(TripEditingTest, EachChangeIsLoggedInItsWordsAndSaved) {
    // The first spot becomes Start and the later ones Place 1, Place 2 and so on; the assert pins
    // those names because the cases below look stops up by them.
    tripThrough({spot(0), spot(1), spot(2)});
    ASSERT_EQ(stopNames(trip()), (std::vector<std::string>{"Start", "Place 1", "Place 2"}));
    // Reading the planning lines also uses them up, so this call drops what setting up the trip
    // has logged and the first case sees only its own line.
    planningLines();
    struct Case {
        const char* what;
        std::function<void(Trip&)> edit;
        // The words expected after "planning: "; none means that the edit must log no note at all.
        std::optional<std::string> words;
    };
    // The cases share one trip and run in this order, each starting from what the last one left:
    // Farm must be added before it can be removed, and Bay exists only once Place 1 is renamed. A
    // case put in between can therefore break those after it. Times are minutes from midnight, so
    // 480 is logged as 08:00 and 600 as 10:00.
    const std::vector<Case> cases = {
        {"rename", [](Trip& t) { t.name = "Karoo"; }, "Karoo: renamed from Cape"},
        {"first day set", [](Trip& t) { t.firstDay = "2027-03-05"; },
         "Karoo: first day 2027-03-05"},
        {"first day cleared", [](Trip& t) { t.firstDay.reset(); }, "Karoo: first day none"},
        {"leave time", [](Trip& t) { t.leaveAt = 480; }, "Karoo: leaves at 08:00"},
        {"shortest", [](Trip& t) { t.setShorter(true); }, "Karoo: the shortest way"},
        {"fastest", [](Trip& t) { t.route = kit::RouteChoice::faster; }, "Karoo: the fastest way"},
        {"faster to absent", [](Trip& t) { t.route.reset(); }, std::nullopt},
        {"added",
         [](Trip& t) {
             // Index 1 is logged as place 2, because the words count places from one.
             t.stops.insert(t.stops.begin() + 1, TripStop(Uuid::random(), "Farm", spot(5)));
         },
         "Karoo: added Farm at place 2"},
        {"removed", [](Trip& t) { t.stops.erase(t.stops.begin() + 1); }, "Karoo: removed Farm"},
        {"new order", [](Trip& t) { std::swap(t.stops[1], t.stops[2]); },
         "Karoo: places in a new order"},
        {"stop renamed", [](Trip& t) { named(t, "Place 1").name = "Bay"; },
         "Karoo: Place 1 renamed Bay"},
        {"night", [](Trip& t) { named(t, "Bay").night = true; }, "Karoo: a night at Bay"},
        {"through for night",
         [](Trip& t) {
             // Two flags change within one edit, which must still give a single line, its two
             // phrases joined by a semicolon.
             named(t, "Bay").night = false;
             named(t, "Bay").through = true;
         },
         "Karoo: no night at Bay; Bay a silent pin"},
        {"announced", [](Trip& t) { named(t, "Bay").through = false; }, "Karoo: Bay announced"},
        {"stay", [](Trip& t) { named(t, "Place 2").stayMinutes = 45; }, "Karoo: 45 min at Place 2"},
        {"leave", [](Trip& t) { named(t, "Bay").leaveAt = 600; }, "Karoo: leaves Bay at 10:00"},
        {"leave cleared", [](Trip& t) { named(t, "Bay").leaveAt.reset(); },
         "Karoo: leaves Bay at the trip's time"},
        {"nothing", [](Trip&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.planner().changeTrip(c.edit);
        // The trip is saved off the main thread and its legs are worked out in the background;
        // both have to end before the log and the stored file are compared.
        harness.settle();
        const auto lines = planningLines();
        std::vector<std::string> notes;
        // A change of stops can also start work on the legs, which logs lines of its own. Those
        // are left out, so that the count below is of the notes about the edit alone.
        for (const auto& line : lines)
            if (line.find("working out") == std::string::npos &&
                line.find("worked out") == std::string::npos)
                notes.push_back(line);
        if (c.words) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0], "planning: " + *c.words);
        } else {
            // The message after the check is evaluated only when the check fails, which is when
            // there is a first note to show, so front() is never called on an empty list.
            EXPECT_TRUE(notes.empty()) << notes.front();
        }
        // Names and order are compared after each case, to tie a lost save to the edit that caused
        // it; the whole stops, with their flags and times, are compared once at the end.
        EXPECT_EQ(stored().name, trip().name);
        EXPECT_EQ(stopNames(stored()), stopNames(trip()));
    }
    EXPECT_EQ(stored().stops, trip().stops);
}

TEST_F(TripEditingTest, AClickExtendsTheOpenDayUnlessItIsTheLast) {
    tripThrough({spot(0), spot(1), spot(2), spot(3)});
    // Each night at an inner stop ends a day. With nights at Place 1 and Place 2 the four stops
    // make three days: Start to Place 1, Place 1 to Place 2, and Place 2 to Place 3.
    model.planner().changeTrip([](Trip& t) {
        t.stops[1].night = true;
        t.stops[2].night = true;
    });
    harness.settle();
    ASSERT_EQ(trip().days().size(), 3u);
    planningLines();

    // Day 1 ends at Place 1, so the new stop goes in just before it, at index 1. Place 1 keeps its
    // night and still closes the day, and the later days are left as they were.
    model.planner().selectDay(1);
    model.planner().addStop(spot(7));
    harness.settle();
    EXPECT_EQ(stopNames(trip()),
              (std::vector<std::string>{"Start", "Place 4", "Place 1", "Place 2", "Place 3"}));
    // The day stays open and the new stop becomes the selected one, so further clicks go on
    // extending the same day.
    EXPECT_EQ(model.planner().state().planDay, 1);
    EXPECT_EQ(model.planner().state().planStop, trip().stops[1].id);
    EXPECT_EQ(containing(planningLines(), "planning: Cape: added Place 4 at place 2"), 1);

    // The last day has no night to stay in front of, so here the stop is put at the very end of
    // the trip and becomes its new destination.
    model.planner().selectDay(3);
    model.planner().addStop(spot(8));
    harness.settle();
    EXPECT_EQ(trip().stops.back().name, "Place 5");
    EXPECT_EQ(model.planner().state().planDay, 3);
    EXPECT_EQ(model.planner().state().planStop, trip().stops.back().id);
}

TEST_F(TripEditingTest, AOneStopTripGrowsAtItsEndAndKeepsItsDay) {
    tripThrough({spot(0)});
    // A day needs two ends, so a trip of one stop has none, and there is no open day to ask for.
    EXPECT_TRUE(trip().days().empty());
    EXPECT_FALSE(model.planner().openDay());
    // Day 4 does not exist. The number must not survive the next change of the trip: once the
    // second stop makes a first day, the open day is brought back to 1.
    model.planner().selectDay(4);
    model.planner().addStop(spot(1));
    harness.settle();
    EXPECT_EQ(stopNames(trip()), (std::vector<std::string>{"Start", "Place 1"}));
    // The new stop ends day 1, and the open day is held within the days.
    EXPECT_EQ(model.planner().state().planDay, 1);
    // Asserted, because the next line reads the number out of the optional.
    ASSERT_TRUE(model.planner().openDay());
    EXPECT_EQ(model.planner().openDay()->number, 1);
}

TEST_F(TripEditingTest, ANewStopTakesTheFirstFreePlaceName) {
    tripThrough({spot(0)});
    // The space around the new name is trimmed, so this stop is really called Place 2 and takes
    // that name out of the free ones. The first added stop then gets Place 1, and the second skips
    // 2 and gets Place 3.
    model.planner().renameStop(trip().stops[0].id, "  Place 2\n");
    model.planner().addStop(spot(1));
    model.planner().addStop(spot(2));
    harness.settle();
    EXPECT_EQ(stopNames(trip()), (std::vector<std::string>{"Place 2", "Place 1", "Place 3"}));
}

TEST_F(TripEditingTest, ClicksAwayFromThePlanTabOrWithoutATripAddNothing) {
    // Without an open trip a click is dropped; it does not start a trip of its own.
    model.planner().addStop(spot(0));
    EXPECT_TRUE(model.planner().state().trips.empty());
    tripThrough({spot(0)});
    model.setTab(Tab::history);
    model.planner().addStop(spot(1));
    EXPECT_EQ(trip().stops.size(), 1u);
    model.setTab(Tab::plan);
    // Closing leaves the trip in the list but no longer open, so its stops are counted through the
    // list here.
    model.planner().closeTrip();
    model.planner().addStop(spot(1));
    EXPECT_EQ(model.planner().state().trips.front().stops.size(), 1u);
}

TEST_F(TripEditingTest, StaysAndLeaveTimesAreHeldWithinTheDay) {
    tripThrough({spot(0), spot(1), spot(2)});
    const Uuid middle = trip().stops[1].id;
    // The flag chooses the setter: a stay is a length in minutes, a leave time is counted in
    // minutes from midnight.
    struct Case {
        bool stay;
        std::int64_t given;
        std::int64_t kept;
    };
    // A stay is held between 0 and 720 minutes, so 735 becomes 720. A leave time is held between 0
    // and 1425, which is 23:45: 1440 would already be midnight of the next day. Values inside the
    // range are kept as given.
    for (const auto& c : std::vector<Case>{{true, 735, 720},
                                           {true, -15, 0},
                                           {true, 30, 30},
                                           {false, 1440, 1425},
                                           {false, -15, 0},
                                           {false, 600, 600}}) {
        SCOPED_TRACE(std::to_string(c.given));
        if (c.stay) {
            model.planner().setStay(c.given, middle);
            EXPECT_EQ(trip().stops[1].stayMinutes, c.kept);
        } else {
            model.planner().setLeave(c.given, middle);
            EXPECT_EQ(trip().stops[1].leaveAt, c.kept);
        }
    }
    harness.settle();
    // The six edits were made without waiting in between, so this also checks that the file ends
    // up with the last of them.
    EXPECT_EQ(stored().stops[1], trip().stops[1]);
}

TEST_F(TripEditingTest, TheEndsTakeNoFlagsAndLoseThemWhenMoved) {
    tripThrough({spot(0), spot(1), spot(2)});
    // A copy, not a reference, since the trip is edited below and these are the stops and ids it
    // is compared with.
    const Trip before = trip();
    // A night or a silent pin makes sense only between two stops, so toggling either flag on the
    // first or last stop changes nothing.
    for (const auto& end : {before.stops.front().id, before.stops.back().id}) {
        model.planner().toggleNight(end);
        model.planner().toggleThrough(end);
    }
    EXPECT_EQ(trip().stops, before.stops);

    const Uuid middle = before.stops[1].id;
    // The order matters: the stop is first made a silent pin, so that turning the night on has a
    // flag to clear. The two are never set together.
    model.planner().toggleThrough(middle);
    model.planner().toggleNight(middle);
    EXPECT_TRUE(trip().stops[1].night);
    EXPECT_FALSE(trip().stops[1].through) << "a night is never driven through";

    const auto focus = model.planner().state().planFocus;
    // The first stop cannot go further up nor the last further down. Both calls leave the order
    // alone, yet each one raises the focus count by one, hence the two added below.
    model.planner().moveStop(before.stops.front().id, -1);
    model.planner().moveStop(before.stops.back().id, 1);
    EXPECT_EQ(trip().stops[1].id, middle);
    EXPECT_EQ(model.planner().state().planFocus, focus + 2)
        << "the map refocuses even when nothing moved";

    // Moving the middle stop down makes it the end of the trip, where a night is not allowed, so
    // the move has to clear the flag it was given above.
    model.planner().moveStop(middle, 1);
    EXPECT_EQ(trip().stops.back().id, middle);
    EXPECT_FALSE(trip().stops.back().night);
    harness.settle();
}

TEST_F(TripEditingTest, RemovingAndBlankNames) {
    tripThrough({spot(0), spot(1)});
    const Uuid second = trip().stops[1].id;
    planningLines();
    // Only white space is left of nothing once trimmed, so the old name stays and no line is
    // logged.
    model.planner().renameStop(second, " \n\t ");
    EXPECT_EQ(trip().stops[1].name, "Place 1");
    EXPECT_TRUE(planningLines().empty());

    // The stop is still the selected one, which gives the removal a selection to clear; otherwise
    // the plan would point at a stop that is gone.
    EXPECT_EQ(model.planner().state().planStop, second);
    model.planner().removeStop(second);
    EXPECT_FALSE(model.planner().state().planStop);
    EXPECT_EQ(trip().stops.size(), 1u);
    EXPECT_TRUE(trip().days().empty());
    harness.settle();
}

TEST_F(TripEditingTest, NewTripNamesAreTrimmed) {
    struct Case {
        const char* given;
        const char* name;
    };
    for (const auto& c :
         std::vector<Case>{{"  Karoo \n", "Karoo"}, {"", "New trip"}, {" \t\n", "New trip"}}) {
        SCOPED_TRACE(c.given);
        // The minutes are 7 times 60 plus 30, logged below as 07:30. A name that is empty after
        // trimming falls back to New trip.
        model.planner().newTrip(c.given, QDate(2027, 3, 5), 450);
        EXPECT_EQ(trip().name, c.name);
        EXPECT_EQ(stored().name, c.name);
        EXPECT_EQ(stored().firstDay, "2027-03-05");
        EXPECT_EQ(model.planner().state().trips.front().id, trip().id) << "a new trip is put first";
    }
    EXPECT_EQ(containing(planningLines(),
                         "planning: new trip Karoo, first day 2027-03-05, leaving at 07:30"),
              1);
}

// A write that waits for the views: made of the trip as it stands once the loop turns, or at
// finish; none when the trip is gone by then; left out when a save of the trip comes first.
TEST_F(TripEditingTest, AWriteThatWaitsForTheViewsTakesTheTripAsItThenStands) {
    const testkit::TempFolder folder;
    const auto store = std::make_shared<const kit::TripStore>(folder.path() / "Trips");
    TripSaving saving;
    // Plays the part of the model's own trip: changed in place to stand for later edits, and
    // emptied to stand for a deleted trip.
    std::optional<Trip> standing =
        Trip(Uuid::random(), "Cape", std::nullopt, 450, {}, {}, std::chrono::system_clock::now());
    const Uuid id = standing->id;
    int copies = 0;
    // Counts how often the trip is really copied, and gives null once the trip is gone, which
    // tells the saving to write nothing.
    const auto copy = [&]() -> std::shared_ptr<const Trip> {
        ++copies;
        return standing ? std::make_shared<const Trip>(*standing) : nullptr;
    };
    // Finishes what is waiting before it reads the folder. A second call finds nothing waiting, so
    // it reads again without another copy being made.
    const auto kept = [&] {
        saving.finish();
        const auto all = store->all();
        return all && !all->empty() ? std::optional<Trip>(all->front()) : std::nullopt;
    };
    const auto failed = [](const std::string&, const kit::CoreFailure& failure) {
        ADD_FAILURE() << failure.sentence();
    };

    saving.saveSoon(&model, store, id, copy, failed);
    EXPECT_EQ(copies, 0) << "nothing is copied before the loop turns";
    standing->name = "Cape Point";
    // One turn of the loop makes the waiting copy, after the name has changed, so the later name
    // is the one written.
    QCoreApplication::processEvents();
    EXPECT_EQ(copies, 1);
    ASSERT_TRUE(kept());
    EXPECT_EQ(kept()->name, "Cape Point");

    saving.saveSoon(&model, store, id, copy, failed);
    // The loop is not turned this time: the copy is made inside finish, and it too must hold the
    // name as it now stands.
    standing->name = "At finish";
    EXPECT_EQ(kept()->name, "At finish");
    EXPECT_EQ(copies, 2);

    saving.saveSoon(&model, store, id, copy, failed);
    standing->name = "Saved first";
    // The direct save brings its own trip and replaces the waiting one, so the callback is not
    // asked again and the count stays at 2.
    saving.save(&model, store, std::make_shared<const Trip>(*standing), failed);
    EXPECT_EQ(kept()->name, "Saved first");
    EXPECT_EQ(copies, 2) << "the save asked first holds the trip as it stands";

    saving.saveSoon(&model, store, id, copy, failed);
    // Both the trip and its file go while a write is still waiting. The callback then gives null,
    // and no file may reappear.
    standing.reset();
    ASSERT_TRUE(store->remove(id));
    EXPECT_FALSE(kept()) << "a deleted trip is not written back";
    testkit::settle();
}

TEST_F(TripEditingTest, DeletingTheOpenTripStopsItsLegWork) {
    tripThrough({spot(0)});
    const Uuid id = trip().id;
    // There is no settling after this click, so the leg to the new stop is still being worked out
    // when the trip is deleted.
    model.planner().addStop(spot(1));
    EXPECT_TRUE(model.planner().state().planWorking);
    planningLines();
    model.planner().deleteTrip(id);
    harness.settle();
    EXPECT_FALSE(model.planner().state().planWorking);
    EXPECT_FALSE(model.planner().openTrip());
    EXPECT_TRUE(model.planner().state().trips.empty());
    const auto lines = planningLines();
    // The leg never got its result, so the line tells of two places but 0 km, and no later line
    // may report the leg as worked out.
    EXPECT_EQ(containing(lines, "planning: deleted Cape (2 places, 0 nights, 0 km worked out)"), 1);
    EXPECT_EQ(containing(lines, "worked out 1"), 0);
    EXPECT_TRUE(fs::is_empty(kit::AppFolders::trips()));
}

TEST_F(TripEditingTest, AFailedDeleteOrSaveIsShown) {
    tripThrough({spot(0)});
    const Uuid id = trip().id;
    // A folder where the trip's file should be: it cannot be removed as a file.
    std::string lower = id.text();
    // The file is named after the id in lower case. The cast matters because tolower is undefined
    // for a negative char.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const fs::path file = kit::AppFolders::trips() / (lower + ".json");
    fs::remove(file);
    // The inner folder is needed: an empty folder could be removed like a file, but one with
    // something in it cannot.
    fs::create_directories(file / "inside");
    model.planner().deleteTrip(id);
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    // Finding the text at position 0 checks only how the notice begins; the rest depends on the
    // failure reported.
    EXPECT_EQ(model.notice()->text.rfind("The trip could not be deleted: ", 0), 0u)
        << model.notice()->text;
    fs::remove_all(kit::AppFolders::trips());

    // A plain file now stands where the folder of trips should be, so no trip file can be created
    // below it.
    testkit::FixtureTree::write(kit::AppFolders::trips(), "not a folder");
    model.planner().newTrip("Karoo", std::nullopt, 450);
    harness.settle();  // the new trip is saved off the main thread
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text.rfind("The trip could not be saved: ", 0), 0u)
        << model.notice()->text;
    EXPECT_EQ(trip().name, "Karoo") << "the trip stays in memory";
}

TEST_F(TripEditingTest, EditsAreWrittenAfterTheyAreShownInOrderAndBeforeADelete) {
    tripThrough({spot(0), spot(1), spot(2)});
    const Uuid middle = trip().stops[1].id;
    // Quick presses: the views have each state at once, the file the last one once written.
    for (int minutes = 15; minutes <= 300; minutes += 15) {
        model.planner().setStay(minutes, middle);
        EXPECT_EQ(trip().stops[1].stayMinutes, minutes);
    }
    harness.settle();
    EXPECT_EQ(stored().stops, trip().stops);
    EXPECT_EQ(stored().stops[1].stayMinutes, 300);

    // A save still on its way never puts a deleted trip's file back.
    const Uuid id = trip().id;
    // The toggle leaves a save under way and the delete follows at once. The folder must still end
    // up empty, whichever of the two would have reached the disk first.
    model.planner().toggleNight(middle);
    model.planner().deleteTrip(id);
    harness.settle();
    EXPECT_TRUE(fs::is_empty(kit::AppFolders::trips()));
}

TEST_F(TripEditingTest, AnEditWhoseFileCannotBeWrittenIsShownOnceTheWriteFails) {
    tripThrough({spot(0), spot(1)});
    fs::remove_all(kit::AppFolders::trips());
    testkit::FixtureTree::write(kit::AppFolders::trips(), "not a folder");
    model.planner().renameStop(trip().stops[1].id, "Bay");
    EXPECT_EQ(trip().stops[1].name, "Bay") << "the edit is shown before its file is written";
    harness.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text.rfind("The trip could not be saved: ", 0), 0u)
        << model.notice()->text;
    // The failure is logged under the trip's name as well as shown, and only once for the one
    // edit.
    EXPECT_EQ(containing(planningLines(), "planning: could not save the trip Cape: "), 1);
}

}  // namespace
}  // namespace pathwright::app::test
