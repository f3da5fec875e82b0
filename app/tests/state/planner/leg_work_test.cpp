// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "async/background.h"
#include "bridge/shared_code_log.h"
#include "log/device_log_app.h"
#include "planner_fixture.h"
#include "state/planner/planner.h"
#include "testkit/mkgmap_map.h"
#include "testkit/town_map.h"

namespace pathwright::app::test {
namespace {

using kit::Trip;
using kit::TripLeg;

// Every leg joins two neighbouring stops as they stand.
bool legsFitStops(const Trip& trip) {
    // A trip of n stops needs n - 1 legs. Adding one on the left avoids the unsigned wrap that
    // stops.size() - 1 would give for a trip with no stops; such a trip returns false here, while
    // one stop with no legs passes.
    if (trip.legs.size() + 1 != trip.stops.size()) return false;
    for (std::size_t i = 0; i + 1 < trip.stops.size(); ++i) {
        // The position of a leg in the list does not matter. With the counts already equal and the
        // stops' ids distinct, finding each pair also means that no leg of another pair is left
        // over.
        const bool found = std::any_of(trip.legs.begin(), trip.legs.end(), [&](const TripLeg& l) {
            return l.from == trip.stops[i].id && l.to == trip.stops[i + 1].id;
        });
        if (!found) return false;
    }
    return true;
}

// planningLines() hands over the lines gathered since it was last called. That is why tests call
// it and drop the result just before the step they measure: a count taken afterwards then covers
// that step alone.
class LegWorkTest : public PlannerTest {
  protected:
    // The town map as the map in use, its keep question answered.
    std::string useTown(const std::filesystem::path& map) {
        model.planner().addPlanMap(map);
        EXPECT_TRUE(model.planner().planMap());
        // The question is open only while keepingMap is set, so it is answered behind this check.
        if (model.planner().state().keepingMap)
            model.planner().leaveMapInPlace(*model.planner().state().keepingMap);
        // The EXPECT above does not end the test, so the name is read behind a null check of its
        // own.
        return model.planner().planMap() ? model.planner().planMap()->name : std::string();
    }
};

// Each stop after the first is added on its own and leaves one stretch to work out. Three stops
// therefore give two jobs of one stretch each, not one job of two, and both use the map opened by
// the first.
TEST_F(LegWorkTest, LegsOnTheMapHaveRoadsAndTimes) {
    PW_TOWN_MAP_OR_SKIP(town);
    const std::string name = useTown(town);
    planningLines();
    tripThrough({townAt(2, 2), townAt(20, 25), townAt(28, 5)});
    // No settle() is needed here: the work is already over when tripThrough returns.
    EXPECT_FALSE(model.planner().state().planWorking);
    ASSERT_TRUE(legsFitStops(trip()));
    for (const auto& leg : trip().legs) {
        EXPECT_TRUE(leg.seconds);
        // More than the two ends, so the line has points in between, as a road does.
        EXPECT_GT(leg.line.size(), 2u);
        EXPECT_EQ(leg.map, name);
    }
    EXPECT_EQ(stored().legs, trip().legs);
    const auto lines = planningLines();
    EXPECT_EQ(containing(lines, "planning: opened the map " + name + " ("), 1)
        << "the road map is opened once and kept";
    EXPECT_EQ(containing(lines, "planning: working out 1 stretch of Cape on " + name), 2);
    EXPECT_EQ(containing(lines, " driving"), 2);
    EXPECT_FALSE(model.notice());
}

TEST_F(LegWorkTest, AStopWithNoRoadToItIsJoinedByAStraightLeg) {
    PW_TOWN_MAP_OR_SKIP(town);
    const std::string name = useTown(town);
    // A place in the town map that no road reaches, so the router is asked and finds nothing.
    const auto [lat, lon] = testkit::town::islandAt(5, 5);
    tripThrough({townAt(2, 2), {lat, lon}});
    ASSERT_EQ(trip().legs.size(), 1u);
    // A leg without seconds is what marks a stretch as straight.
    EXPECT_FALSE(trip().legs[0].seconds);
    const auto lines = planningLines();
    EXPECT_EQ(containing(lines, ", 1 with no road on " + name + " (straight lines)"), 1);
    // ASSERT, because the next lines dereference the notice.
    ASSERT_TRUE(model.notice());
    EXPECT_FALSE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text,
              "One stretch has no road on " + name +
                  ": it is drawn as a straight line, with no driving time. Is a place off the "
                  "map, or far from a road?");
    planningLines();
    // A straight stretch is never asked for again.
    model.planner().changeTrip([](Trip& t) { t.name = "Island"; });
    // Waits for whatever the rename may have started; without it a count of zero would prove
    // nothing.
    harness.settle();
    EXPECT_EQ(containing(planningLines(), "working out"), 0);
}

TEST_F(LegWorkTest, OnlyTheNewestEditsLegsArrive) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    // One stop has no neighbour, so the test starts with no legs and no work.
    tripThrough({townAt(2, 2)});
    planningLines();
    const auto map = model.planner().openedRoadMap();
    ASSERT_TRUE(map);
    {
        // The calculation needs this lock, so holding it keeps the first job from finishing before
        // the second edit replaces it. Without it the first leg might arrive in between, and the
        // second job would then have one stretch instead of two.
        const std::lock_guard hold(map->lock());
        model.planner().addStop(townAt(10, 10));
        model.planner().addStop(townAt(20, 20));
        EXPECT_TRUE(model.planner().state().planWorking);
    }
    // Comes after the block has released the lock, since the work being waited for cannot go on
    // while it is held.
    harness.settle();
    const auto lines = planningLines();
    EXPECT_EQ(containing(lines, "planning: working out 1 stretch of Cape"), 1);
    EXPECT_EQ(containing(lines, "planning: working out 2 stretches of Cape"), 1);
    // Two starts but one end: the answer of the replaced job is dropped, and the newer job covers
    // both stretches.
    EXPECT_EQ(containing(lines, "planning: worked out"), 1);
    EXPECT_EQ(containing(lines, "planning: worked out 2 stretches of Cape"), 1);
    EXPECT_TRUE(legsFitStops(trip()));
    EXPECT_FALSE(model.planner().state().planWorking);
}

TEST_F(LegWorkTest, AStopMovedWhileItsLegsAreWorkedOutGetsTheLegsOfTheNewOrder) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    tripThrough({townAt(2, 2), townAt(10, 10)});
    const auto map = model.planner().openedRoadMap();
    ASSERT_TRUE(map);
    {
        const std::lock_guard hold(map->lock());
        model.planner().addStop(townAt(20, 20));
        // The new stop goes from the last place to the middle one. Stops A, B, C become A, C, B,
        // so the legs wanted are A to C and C to B, while the job started by the addition was sent
        // to find B to C.
        model.planner().moveStop(trip().stops[2].id, -1);
    }
    harness.settle();
    EXPECT_TRUE(legsFitStops(trip()));
    EXPECT_EQ(stored().legs.size(), 2u);
}

// Changed beside the edit path while the legs are worked out, so the work is not started again:
// the legs arrive into the trip as it then stands, and its days are those of the trip, not of
// the trip as sent.
TEST_F(LegWorkTest, LegsArriveIntoTheTripAsItStandsWithItsOwnDays) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    tripThrough({townAt(2, 2)});
    const auto map = model.planner().openedRoadMap();
    ASSERT_TRUE(map);
    {
        const std::lock_guard hold(map->lock());
        model.planner().addStop(townAt(20, 20));
        // edit() changes the state directly, unlike changeTrip(), so the job already under way
        // stays the current one.
        model.planner().edit([](PlanState& s) {
            s.trips.front().name = "Renamed";
            s.trips.front().leaveAt = 600;
        });
    }
    harness.settle();
    EXPECT_EQ(trip().name, "Renamed");
    EXPECT_EQ(trip().leaveAt, 600);
    ASSERT_TRUE(legsFitStops(trip()));
    EXPECT_TRUE(trip().legs.front().seconds);
    const auto days = *trip().sharedDays();
    Trip fresh = trip();
    // The copy may bring the kept days with it. touch() comes before days() so that the comparison
    // is with days worked out afresh.
    fresh.touch();
    EXPECT_EQ(days, fresh.days()) << "the memo's days are the trip's own";
    ASSERT_EQ(days.size(), 1u);
    // Driving time can be there only if the days were worked out after the leg arrived, and the
    // leave time of 600 below only if they use the edited trip.
    EXPECT_TRUE(days.front().drivingSeconds);
    EXPECT_EQ(days.front().visits.front().leave, 600);
    EXPECT_EQ(stored().name, "Renamed");
}

TEST_F(LegWorkTest, DroppingTheMapInUseNeverClosesItUnderACalculation) {
    PW_TOWN_MAP_OR_SKIP(town);
    useTown(town);
    tripThrough({townAt(2, 2)});
    // Held weakly, so that the test itself does not keep the map open and expired() can tell when
    // the last real holder is gone.
    std::weak_ptr<kit::RoadMap> held = model.planner().openedRoadMap();
    {
        const auto map = held.lock();
        ASSERT_TRUE(map);
        // Declared after the shared pointer, so it is destroyed first: the lock is released while
        // the map is still certain to exist.
        const std::lock_guard hold(map->lock());
        model.planner().addStop(townAt(10, 10));
        // A random id matches no known map, which leaves the planner with none in use while the
        // calculation still waits for the lock.
        model.planner().use(Uuid::random());
        EXPECT_FALSE(model.planner().state().roadMap);
    }
    harness.settle();
    // A worker may still hold its reference after the model has settled, so the pool must be idle
    // before expired() is checked.
    Background::pool().waitForDone();
    EXPECT_TRUE(held.expired()) << "the map closes with its last holder";
    // No map in use: the stretch is a straight line.
    ASSERT_EQ(trip().legs.size(), 1u);
    EXPECT_FALSE(trip().legs[0].seconds);
}

TEST_F(LegWorkTest, WithoutAMapEveryLegIsStraight) {
    tripThrough({{45.0, 7.0}, {45.1, 7.1}});
    ASSERT_EQ(trip().legs.size(), 1u);
    EXPECT_FALSE(trip().legs[0].seconds);
    const auto lines = planningLines();
    EXPECT_EQ(containing(lines,
                         "planning: working out 1 stretch of Cape as straight lines (no "
                         "map to plan on)"),
              1);
    EXPECT_EQ(containing(lines, "km, no driving time"), 1);
    // Straight legs bring a notice when a map was searched in vain, as with the island, but not
    // when there was no map to search.
    EXPECT_FALSE(model.notice());
    // A trip whose legs are all there starts no work when opened.
    const Uuid id = trip().id;
    model.planner().closeTrip();
    model.planner().open(id);
    // Checked straight after open(), with no settle(), because a job that had started would still
    // show here.
    EXPECT_FALSE(model.planner().state().planWorking);
}

// Opening a trip whose stretches are missing: when no leg names any pair of neighbours every
// stretch is missing; when some pair is unnamed the task finds the stretches itself; else the main
// thread asks for them. The log says the same.
TEST_F(LegWorkTest, OpeningATripWorksOutWhatIsMissing) {
    // The change is a plain function pointer, which the lambdas convert to because they capture
    // nothing.
    struct Case {
        const char* what;
        void (*change)(Trip&);
        const char* working;
    } cases[] = {
        {"no legs at all", [](Trip& t) { t.legs.clear(); },
         "planning: working out 2 stretches of Cape as straight lines"},
        {"one leg gone", [](Trip& t) { t.legs.erase(t.legs.begin()); },
         "planning: working out 1 stretch of Cape as straight lines"},
        {"every pair named, a stop moved since", [](Trip& t) { t.stops[2].lat += 0.05; },
         "planning: working out 1 stretch of Cape as straight lines"},
        {"legs only between stops that are no longer neighbours",
         [](Trip& t) { std::reverse(t.stops.begin(), t.stops.end()); },
         "planning: working out 2 stretches of Cape as straight lines"},
    };
    // Each case starts from three stops and two legs. Moving the last stop keeps its id, so both
    // pairs are still named but one leg no longer ends where its stop is: one stretch. Reversing
    // the stops turns 0, 1, 2 into 2, 1, 0, and the legs 0 to 1 and 1 to 2 match neither new pair:
    // two stretches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tripThrough({spot(0), spot(1), spot(2)});
        Trip changed = trip();
        c.change(changed);
        const Uuid id = changed.id;
        model.planner().closeTrip();
        // The damaged trip is put in place while it is closed, so that open() is the step that
        // finds what is missing.
        model.planner().edit([&](PlanState& s) { s.trips = {changed}; });
        planningLines();
        model.planner().open(id);
        EXPECT_TRUE(model.planner().state().planWorking);
        harness.settle();
        EXPECT_FALSE(model.planner().state().planWorking);
        EXPECT_TRUE(legsFitStops(trip()));
        const auto lines = planningLines();
        EXPECT_EQ(containing(lines, c.working), 1);
        const auto started = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("planning: working out") != std::string::npos;
        });
        const auto ended = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("planning: worked out") != std::string::npos;
        });
        const auto opened = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("planning: opened Cape") != std::string::npos;
        });
        // A missing end line would give end(), which lies after every line and would let the last
        // comparison pass. A missing opened or started line needs no such check, as end() on the
        // left makes its comparison fail.
        ASSERT_NE(ended, lines.end());
        EXPECT_LT(opened, started) << "the trip is opened before its work starts";
        EXPECT_LT(started, ended) << "the start is logged before the answer";
        EXPECT_EQ(stored().legs, trip().legs);
    }
}

// The start's line comes before what the calculation itself logs, here its stretch with no road,
// whoever finds the stretches.
TEST_F(LegWorkTest, OpeningATripLogsItsStartBeforeTheCalculationsNote) {
    PW_TOWN_MAP_OR_SKIP(town);
    // The core's lines into the app's log, as the program's start-up has them.
    kit::SharedCodeLog::start(kit::appDeviceLog());
    // A destructor turns the shared log off again on every way out, including the early return of
    // a failed ASSERT, so later tests do not inherit it.
    const struct Silenced {
        ~Silenced() { kit::SharedCodeLog::start(kit::DeviceLog::silent()); }
    } silenced;
    const std::string name = useTown(town);
    const auto [lat, lon] = testkit::town::islandAt(5, 5);
    tripThrough({townAt(2, 2), townAt(20, 25), {lat, lon}});
    const Trip worked = trip();
    struct Case {
        const char* what;
        std::size_t kept;
        const char* working;
    } cases[] = {
        {"no legs", 0, "planning: working out 2 stretches of Cape on "},
        {"the leg to the island gone", 1, "planning: working out 1 stretch of Cape on "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip changed = worked;
        // The legs follow the order of the stops, so keeping none loses both, and keeping one
        // loses the leg to the island. Either way the island's stretch is worked out again and
        // logs its note.
        changed.legs.resize(c.kept);
        model.planner().closeTrip();
        model.planner().edit([&](PlanState& s) { s.trips = {changed}; });
        planningLines();
        model.planner().open(changed.id);
        harness.settle();
        ASSERT_TRUE(legsFitStops(trip()));
        const auto lines = planningLines();
        const auto at = [&](const std::string& part) {
            return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(part) != std::string::npos;
            });
        };
        const auto started = at(c.working + name);
        const auto noRoad = at("planning: 1 legs on " + name + " found no road");
        const auto ended = at("planning: worked out");
        // All three lines must exist before their positions are compared, since end() would stand
        // for a missing one.
        ASSERT_NE(started, lines.end());
        ASSERT_NE(noRoad, lines.end());
        ASSERT_NE(ended, lines.end());
        EXPECT_LT(started, noRoad);
        EXPECT_LT(noRoad, ended);
    }
}

TEST_F(LegWorkTest, AnotherMapRoutesTheStraightStretchesAgain) {
    PW_TOWN_MAP_OR_SKIP(town);
    tripThrough({townAt(2, 2), townAt(20, 25)});
    ASSERT_EQ(trip().legs.size(), 1u);
    // Makes sure the leg starts out straight, or the last check would show nothing about the new
    // map.
    ASSERT_FALSE(trip().legs[0].seconds);
    useTown(town);
    // No edit of the trip is made: taking a map into use is enough to start the routing.
    harness.settle();
    ASSERT_EQ(trip().legs.size(), 1u);
    EXPECT_TRUE(trip().legs[0].seconds);
}

}  // namespace
}  // namespace pathwright::app::test
