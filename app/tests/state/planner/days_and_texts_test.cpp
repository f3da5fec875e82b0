// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "lines/line_store.h"
#include "planner_fixture.h"
#include "route/route_builder.h"
#include "state/planner/plan_texts.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "support/app_folders.h"
#include "testkit/town_map.h"
#include "trip/trip_words.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;
using kit::Trip;
using kit::TripWords;

// Builds trips of a known number of days on top of PlannerTest. The trip's name doubles as the
// source of the stages made from it, which is how stagesOf finds them again.
class DaysTest : public PlannerTest {
  protected:
    // Stops at `count` points with nights at every stop but the ends: count - 1 days.
    void daysOf(int count, const std::string& name = "Cape") {
        std::vector<Coordinate> points;
        for (int i = 0; i < count; ++i) points.push_back(spot(i));
        tripThrough(points, name);
        // A night ends a day, so four stops get nights at indexes 1 and 2 and make three days.
        // Writing the bound as i + 1 < size also copes with an empty list, where size - 1 would
        // wrap round.
        model.planner().changeTrip([](Trip& t) {
            for (std::size_t i = 1; i + 1 < t.stops.size(); ++i) t.stops[i].night = true;
        });
        harness.settle();
    }
    // Returns copies, so the stages from a first sending can still be compared after a second has
    // replaced them in the list.
    std::vector<Stage> stagesOf(const std::string& source) {
        std::vector<Stage> out;
        for (const auto& s : model.sendList().stages())
            if (s.source == source) out.push_back(s);
        return out;
    }
};

TEST_F(DaysTest, EachDayBecomesOneStageAndAgainReplacesThem) {
    daysOf(4);
    ASSERT_EQ(trip().days().size(), 3u);
    // Called for its effect: it takes the planning lines so far, and the count further down sees
    // only what the sending logs.
    planningLines();
    model.planner().putDaysInToSend();
    const auto first = stagesOf("Cape");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(model.tab(), Tab::toSend);
    // Of the three new stages only the first day is selected.
    EXPECT_EQ(model.selection(), std::set<Selection>{Selection::stage(first[0].id)});
    ASSERT_TRUE(model.notice());
    EXPECT_FALSE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text, "3 days are on the list to send, each as a route of its own.");
    EXPECT_EQ(containing(planningLines(), "planning: 3 days of Cape put on the list to send"), 1);
    // Every day must stand alone as a route: included, made from a track, with a via point at both
    // ends, and with its full line in the LineStore under the base part of its name.
    for (const auto& stage : first) {
        SCOPED_TRACE(stage.name);
        EXPECT_TRUE(stage.include);
        EXPECT_TRUE(stage.fromTrack());
        ASSERT_GE(stage.route.points.size(), 2u);
        EXPECT_EQ(stage.route.points.front().kind, kit::RoutePointKind::via);
        EXPECT_EQ(stage.route.points.back().kind, kit::RoutePointKind::via);
        EXPECT_TRUE(kit::LineStore::track(kit::RouteNames::split(stage.name).base));
    }

    model.setTab(Tab::plan);
    model.planner().putDaysInToSend();
    const auto again = stagesOf("Cape");
    ASSERT_EQ(again.size(), 3u) << "the days replace their earlier stages";
    // The names come out the same the second time, so the earlier stages do not push the new ones
    // to other names.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(again[i].name, first[i].name);
}

// Covers the two smallest trips. One stop makes no day and gives an error with the tab unchanged;
// a second stop makes one day and the singular notice.
TEST_F(DaysTest, OneDayIsOneRouteAndOneStopIsNothingToSend) {
    tripThrough({spot(0)});
    model.planner().putDaysInToSend();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text,
              "There is nothing to send yet: a day needs a place to start and a place to end.");
    EXPECT_EQ(model.tab(), Tab::plan);
    EXPECT_TRUE(model.sendList().stages().empty());

    model.planner().addStop(spot(1));
    harness.settle();
    planningLines();
    model.planner().putDaysInToSend();
    EXPECT_EQ(stagesOf("Cape").size(), 1u);
    EXPECT_EQ(model.notice()->text, "The day is on the list to send, as a route.");
    // The log line keeps the plural for a single day, while the notice above has a wording of its
    // own.
    EXPECT_EQ(containing(planningLines(), "planning: 1 days of Cape put on the list to send"), 1);
}

TEST_F(DaysTest, SplittingLogsItsLimitAndOpensDayOne) {
    const auto focus = model.planner().state().planFocus;
    // The limit is given in hours and logged from seconds: 4.5 times 3600 is the 16200 below.
    model.planner().splitIntoDays(4.5);
    EXPECT_EQ(containing(planningLines(), "planning: working out the days of the trip, at most " +
                                              TripWords::hours(16200) + " of driving a day"),
              1);
    EXPECT_EQ(model.planner().state().planDay, 1);
    EXPECT_EQ(model.planner().state().planFocus, focus + 1);
}

using PlanTextsTest = DaysTest;

TEST_F(PlanTextsTest, DayTextsAreFourDigitYears) {
    struct Case {
        QDate date;
        const char* text;
    };
    // The year 987 is padded to four digits, and an invalid date, such as a default QDate, gives
    // 2000-01-01 instead of an empty text.
    for (const auto& c : std::vector<Case>{{QDate(2027, 3, 5), "2027-03-05"},
                                           {QDate(987, 6, 1), "0987-06-01"},
                                           {QDate(), "2000-01-01"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dayText(c.date), c.text);
    }
}

// Grows one trip step by step, from nothing to three days, and checks the preview at each stage.
// The order matters, as each step builds on the stops before it.
TEST_F(PlanTextsTest, ThePreviewFollowsTheTripAndTheOpenDay) {
    EXPECT_FALSE(model.planner().planPreview()) << "no trip open";
    model.planner().newTrip("Cape", QDate(2027, 3, 5), 450);
    EXPECT_FALSE(model.planner().planPreview()) << "no stops";
    model.planner().addStop(spot(0));
    auto one = model.planner().planPreview();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, "Cape");
    ASSERT_EQ(one->pins.size(), 1u);
    EXPECT_EQ(one->pins[0].name, "Start");
    EXPECT_EQ(one->caption, "The trip starts at Start. Click the map where it goes next.");
    EXPECT_FALSE(one->quiet);

    model.planner().addStop(spot(1));
    // Taken before the event loop has turned, so the leg is still being worked out and the caption
    // says so. The same preview after settling has its final words.
    const auto working = model.planner().planPreview();
    ASSERT_TRUE(working);
    EXPECT_EQ(working->caption, "Start → Place 1. Working out the roads…");
    harness.settle();
    const auto day = model.planner().planPreview();
    ASSERT_TRUE(day);
    // A trip of a single day is titled by the trip's name; once there are several, as below, the
    // title gives the day's number.
    EXPECT_EQ(day->title, "Cape · " + TripWords::day(*trip().date(1)));
    EXPECT_EQ(day->caption,
              "Start → Place 1. Straight lines: there is no map to route on, so the distance is "
              "rough and there are no times. The GPS finds the roads.");
    EXPECT_FALSE(day->driving);
    EXPECT_TRUE(day->members.empty());

    model.planner().addStop(spot(2));
    model.planner().addStop(spot(3));
    // Nights at the two middle stops of four cut the trip into three days, so day 2 runs from stop
    // 1 to stop 2.
    model.planner().changeTrip([](Trip& t) {
        t.stops[1].night = true;
        t.stops[2].night = true;
        t.stops[2].through = false;
    });
    harness.settle();
    model.planner().selectDay(2);
    const auto middle = model.planner().planPreview();
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->title, "Day 2 · " + TripWords::day(*trip().date(2)));
    // The open day is the main line, so the members are the other two days only, drawn faintly.
    // The two pins are likewise just the ends of day 2.
    ASSERT_EQ(middle->members.size(), 2u);
    EXPECT_EQ(middle->members[0].name, "DAY 1");
    EXPECT_EQ(middle->members[0].id, "day-1");
    EXPECT_EQ(middle->members[1].name, "DAY 3");
    EXPECT_TRUE(middle->quiet);
    EXPECT_TRUE(middle->faintMembers);
    ASSERT_EQ(middle->pins.size(), 2u);
    EXPECT_EQ(middle->pins[0].name, "Place 1");
    EXPECT_NEAR(middle->lengthKm, kit::Geo::lengthKm(middle->line), 0.5);
}

TEST_F(PlanTextsTest, ADayOnRoadsTellsItsTimesStaysAndMap) {
    PW_TOWN_MAP_OR_SKIP(town);
    model.planner().addPlanMap(town);
    const std::string map = model.planner().planMap()->name;
    tripThrough({townAt(2, 2), townAt(12, 12), townAt(20, 5), townAt(28, 25)});
    // Both middle stops get a stay, but the second is then switched to a through stop. Its 45 must
    // not turn up in the caption, while the 30 of the first must.
    model.planner().setStay(30, trip().stops[1].id);
    model.planner().setStay(45, trip().stops[2].id);
    model.planner().toggleThrough(trip().stops[2].id);
    harness.settle();
    const auto preview = model.planner().planPreview();
    ASSERT_TRUE(preview);
    const auto day = *model.planner().openDay();
    ASSERT_TRUE(day.drivingSeconds);
    // Put together from the open day's own figures, so it pins down the wording and which visit
    // each time comes from, not the times the router finds.
    const std::string expected =
        "Start → Place 3. Leave " + TripWords::clock(*day.visits.front().leave) + ", " +
        TripWords::stay(30) + " in Place 1, arrive " + TripWords::clock(*day.visits.back().arrive) +
        ": " + TripWords::hours(*day.drivingSeconds) + " of driving, worked out on " + map + ".";
    EXPECT_EQ(preview->caption, expected) << "a through stop's stay is not named";
    ASSERT_TRUE(preview->driving);
    EXPECT_EQ(preview->driving->find(" h "), std::string::npos);
    // The through stop still has a pin, but as a shaping point.
    EXPECT_EQ(preview->pins[2].kind, kit::RoutePointKind::shaping);
    // rfind with position 0 only matches at the start, so this tests the beginning of the summary
    // and leaves the distance open.
    EXPECT_EQ(summary(trip()).rfind("Cape (4 places, 0 nights, ", 0), 0u);
}

TEST_F(PlanTextsTest, AStraightStretchOnAMapAndAMapWhoseFileHasGone) {
    PW_TOWN_MAP_OR_SKIP(town);
    // The map file is moved away later in the test, so it works on a copy and leaves the shared
    // town map where it is.
    const fs::path copy = kit::AppFolders::home() / "Town.img";
    fs::copy_file(town, copy);
    model.planner().addPlanMap(copy);
    // The second stop lies on an island that no road reaches, so the leg falls back to a straight
    // line although there is a map.
    const auto [lat, lon] = testkit::town::islandAt(5, 5);
    tripThrough({townAt(2, 2), {lat, lon}});
    const std::string ends = "Start → Place 1.";
    EXPECT_EQ(model.planner().planPreview()->caption,
              ends +
                  " Part of it is a straight line: the map has no road there, so there are no "
                  "times.");
    fs::rename(copy, kit::AppFolders::home() / "Elsewhere.img");
    // Noticed when the files are looked at again, as the plan tab or the map menu opens.
    model.planner().refreshMapFiles();
    harness.settle();
    EXPECT_EQ(model.planner().planPreview()->caption,
              ends +
                  " Straight lines where the map's file has gone: the distance is rough and "
                  "there are no times.");
}

TEST_F(PlanTextsTest, ASummaryCountsPlacesNightsAndEveryLeg) {
    daysOf(3);
    const auto& t = trip();
    double metres = 0;
    // Metres are added up over the legs and turned into kilometres once at the end, so the total
    // is rounded a single time. Three stops with a night at the middle one give the "1 nights" of
    // the fixed wording.
    for (const auto& leg : t.legs) metres += leg.metres;
    EXPECT_EQ(summary(t),
              fmt::format("Cape (3 places, 1 nights, {:.0f} km worked out)", metres / 1000));
}

}  // namespace
}  // namespace pathwright::app::test
