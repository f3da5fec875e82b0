// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_list.h"

#include <gtest/gtest.h>

#include "../roadbook/slot_guard.h"
#include "open_trip_fixture.h"
#include "panels/plan/add_stop_hint.h"
#include "panels/plan/day_row.h"
#include "panels/plan/stop_editor.h"
#include "panels/plan/stop_row.h"
#include "panels/plan/trip_head.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

// The object names of what the list shows, top to bottom; rows by their kind.
std::vector<std::string> planLayout(const PlanList& list) {
    std::vector<std::string> names;
    for (const QWidget* widget : list.shown()) {
        if (qobject_cast<const DayRow*>(widget))
            names.push_back(
                "day " +
                DayRow::numberText(static_cast<const DayRow*>(widget)->number()).toStdString());
        else if (qobject_cast<const StopRow*>(widget))
            names.push_back("stop " + static_cast<const StopRow*>(widget)->name().toStdString());
        else
            names.push_back(widget->objectName().toStdString());
    }
    return names;
}

class PlanListLayout : public OpenTripTest {
  protected:
    PlanListLayout() {
        ViewSlots& views = ViewSlots::table();
        views.planSwitchStrip = SlotGuard::named("planSwitchStrip");
        views.placesList = SlotGuard::named("placesList");
        views.tripsList = SlotGuard::named("tripsList");
        views.planMapNotice = SlotGuard::named("planMapNotice");
        views.placeSearch = SlotGuard::named("placeSearch");
        list_->rebuild();
    }
    // As a member it is made before the constructor's body runs, thus before any slot is replaced.
    SlotGuard guard;
};

using Names = std::vector<std::string>;

TEST_F(PlanListLayout, WithNoTripOpenItListsTheTripsOrThePlaces) {
    EXPECT_EQ(planLayout(list()), (Names{"planSwitchStrip", "tripsList", "planMapNotice"}));
    model.drawnMap().edit([](PlacesState& s) { s.planShowsPlaces = true; });
    settleList();
    EXPECT_EQ(planLayout(list()), (Names{"planSwitchStrip", "placesList"}));
    // An open trip wins over the places.
    tripOf(0);
    EXPECT_EQ(planLayout(list()), (Names{"tripHead", "planMapNotice", "firstPlaces"}));
}

TEST_F(PlanListLayout, TheOpenDayAloneShowsItsStopsAndTheEditorOfItsChosenStop) {
    tripOf(1);
    EXPECT_EQ(planLayout(list()), (Names{"tripHead", "planMapNotice", "firstPlaces"}))
        << "one stop makes no day";
    model.planner().addStop(spot(1));
    settleList();
    EXPECT_EQ(planLayout(list()), (Names{"tripHead", "planMapNotice", "day 01", "stop Start",
                                         "stop Place 1", "stopEditor", "addStopHint"}))
        << "the stop a click adds is chosen";
    EXPECT_EQ(list().hint()->hintText(), "click the map: it goes at the end of the trip");

    // Nights at stops 1 and 2 cut the four stops into the days 0-1, 1-2 and 2-3. A stop with a
    // night belongs to two days, so day 2 lists Place 1 although day 1 ends there.
    tripOf(4, {1, 2});
    model.planner().selectDay(2);
    settleList();
    EXPECT_EQ(planLayout(list()), (Names{"tripHead", "planMapNotice", "day 01", "day 02",
                                         "stop Place 1", "stop Place 2", "addStopHint", "day 03"}));
    EXPECT_EQ(list().hint()->hintText(), "click the map: it goes before this day's night");

    // A chosen stop of another day has no editor here; one of this day has it under its row.
    choose(3);
    EXPECT_FALSE(list().editor());
    choose(2);
    EXPECT_EQ(planLayout(list()),
              (Names{"tripHead", "planMapNotice", "day 01", "day 02", "stop Place 1",
                     "stop Place 2", "stopEditor", "addStopHint", "day 03"}));
}

TEST_F(PlanListLayout, ManyChangesInOneTurnBuildOnceAndKeepTheRows) {
    tripOf(4, {1});
    // Pointers to the row widgets, compared again after the changes: equal vectors mean the same
    // widgets in the same order, not just rows that look alike.
    const auto rows = list().dayRows();
    const auto builds = list().builds();
    // Nothing settles between these three changes, so the list has them all waiting when it
    // builds. The stay falls on a stop of day 2, and day 1 is open at the end.
    model.planner().selectDay(2);
    model.planner().setStay(30, trip().stops[2].id);
    model.planner().selectDay(1);
    settleList();
    EXPECT_EQ(list().builds(), builds + 1);
    EXPECT_EQ(list().dayRows(), rows) << "the days are the same days, kept by id";
}

TEST_F(PlanListLayout, ThePlaceSearchShowsWhileTheMapCanBeSearched) {
    tripOf(2);
    // The head and the map notice take the places 0 and 1, so index 2 is where the search comes in
    // ahead of the days.
    EXPECT_EQ(planLayout(list())[2], "day 01");
    // Tiles of no map at all stand for the map drawn in the window.
    model.drawnMap().edit([](PlacesState& s) {
        s.garminMap = DrawnGarminMap{nullptr, "", "none"};
    });
    settleList();
    EXPECT_EQ(planLayout(list())[2], "placeSearch");
    EXPECT_EQ(list().hint()->hintText(),
              "click the map or find one: it goes at the end of the trip");
    model.drawnMap().edit([](PlacesState& s) { s.garminMap.reset(); });
}

}  // namespace
}  // namespace pathwright::app::test
