// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/day_row.h"

#include <gtest/gtest.h>

#include <QTest>

#include "open_trip_fixture.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

using kit::TripDay;

// Checks the words on a day's row and what a click on the row does to the planner. The text tests
// hand trips and days built by hand straight to DayRow's static functions, so they need no model
// and no event loop. The click test runs on the fixture's list instead: the mouse event changes
// the planner's state, the list settles, and the rows are then read again.
TEST(DayRowTexts, TheNumberHasAtLeastTwoDigits) {
    const std::pair<std::int64_t, const char*> cases[] = {{1, "01"}, {10, "10"}, {100, "100"}};
    for (const auto& [number, text] : cases) EXPECT_EQ(DayRow::numberText(number), text);
}

TEST(DayRowTexts, TheNoteHasTheDateTheTimesAndTheDriving) {
    const auto a = tableStop("Cape Town");
    const auto b = tableStop("Hermanus");
    auto stay = tableStop("Betty's Bay");
    stay.stayMinutes = 20;
    struct Case {
        const char* what;
        std::optional<std::string> firstDay;
        std::optional<std::int64_t> arrive;
        std::optional<double> driving;
        bool complete;
        const char* note;
        bool middleStop = false;
    };
    // Clock times are minutes after midnight and driving is in seconds: leaving at 450 is 07:30,
    // arriving at 515 is 08:35, and 3900 seconds are the 65 minutes between them. Without driving,
    // `complete` picks the words: false means the roads are still being worked out, true that the
    // legs do not follow roads.
    const Case cases[] = {
        {"dated, routed", "2027-03-05", 515, 3900, true,
         "Fri 5 Mar · 07:30–08:35 · 1 h 05 driving"},
        {"undated, routed", std::nullopt, 515, 3900, true, "07:30–08:35 · 1 h 05 driving"},
        {"undated, being routed", std::nullopt, std::nullopt, std::nullopt, false,
         "working out the roads…"},
        {"dated, straight", "2027-03-05", std::nullopt, std::nullopt, true,
         "Fri 5 Mar · no driving time: not along roads"},
        {"no arrive time but driving", std::nullopt, std::nullopt, 600, true, "0 h 10 driving"},
        // Two drives of 19.4 minutes reach each stop at a whole minute, 19 after the last: the
        // driving is what the clocks add up to, less the stay, not 38.8 minutes rounded up.
        {"two drives, a stay between", std::nullopt, 450 + 19 + 20 + 19, 2 * 1164, true,
         "07:30–08:28 · 0 h 38 driving", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::Trip trip;
        trip.firstDay = c.firstDay;
        TripDay day;
        day.number = 1;
        day.visits = {tableVisit(a, std::nullopt, 450), tableVisit(b, c.arrive, std::nullopt)};
        // The stop goes between the two ends, so the first visit's leave and the last one's
        // arrival still bound the day. Its 469 to 489 is the 20 minute stay: 508 - 450 - 20 leaves
        // 38 minutes of driving.
        if (c.middleStop) day.visits.insert(day.visits.begin() + 1, tableVisit(stay, 469, 489));
        day.drivingSeconds = c.driving;
        day.complete = c.complete;
        EXPECT_EQ(DayRow::note(trip, day).toStdString(), c.note);
    }
}

TEST(DayRowTexts, ALaterDayIsDatedFromTheFirst) {
    kit::Trip trip;
    trip.firstDay = "2027-03-05";
    TripDay day;
    // Day 3 is two days after the first: Friday 5 March gives Sunday 7 March.
    day.number = 3;
    day.visits = {tableVisit(tableStop("A"), std::nullopt, std::nullopt),
                  tableVisit(tableStop("B"), std::nullopt, std::nullopt)};
    EXPECT_EQ(DayRow::note(trip, day).toStdString(), "Sun 7 Mar · working out the roads…");
}

TEST_F(OpenTripTest, ClickingTheOpenDayKeepsItClearsTheStopAndFramesItAgain) {
    // The night at stop 1 ends day 1 there and starts day 2 from the same place, so day 2 runs
    // from Place 1 to Place 3 and holds the stop chosen below.
    tripOf(4, {1});
    model.planner().selectDay(2);
    choose(2);
    // Read after the day and the stop are chosen, so that the one step counted below comes from
    // the click alone.
    const auto focus = model.planner().state().planFocus;
    auto rows = list().dayRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[1]->selected());
    QTest::mouseClick(rows[1], Qt::LeftButton);
    settleList();
    EXPECT_EQ(model.planner().state().planDay, 2);
    EXPECT_FALSE(model.planner().state().planStop);
    EXPECT_EQ(model.planner().state().planFocus, focus + 1);
    // Straight legs without a map: the unit says so, the row reads its number and title.
    rows = list().dayRows();
    EXPECT_EQ(rows[1]->unit(), "KM, STRAIGHT");
    EXPECT_EQ(rows[1]->accessibleName().toStdString(),
              "02 Place 1 → Place 3, no driving time: not along roads");
}

}  // namespace
}  // namespace pathwright::app::test
