// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/stop_row.h"

#include <gtest/gtest.h>

#include <QTest>

#include "open_trip_fixture.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

using kit::TripDay;

// Checks the texts of a stop's row and the choice made by clicking it. The first test passes days
// built by hand to the static functions for mark, action and time, once for each kind of visit.
// The second clicks real rows in the open trip's list and reads the result from the planner's
// planStop, the row and the editor.
TEST(StopRowTexts, MarkWhatAndTimeOfEachKindOfVisit) {
    const auto start = tableStop("Start");
    const auto through = tableStop("Pass", true);
    const auto quick = tableStop("Quick");
    const auto lunch = tableStop("Lunch", false, 45);
    const auto inn = tableStop("Inn", false, 0, true);
    TripDay day;
    day.number = 1;
    day.visits = {tableVisit(start, std::nullopt, 450), tableVisit(through, 480, 480),
                  tableVisit(quick, 500, 500), tableVisit(lunch, std::nullopt, std::nullopt),
                  tableVisit(inn, std::nullopt, std::nullopt)};
    // A copy that differs only in the last stop's night flag: the same visit then reads "arrive"
    // and not "night", with the same mark.
    TripDay end = day;
    end.visits.back().stop.night = false;
    struct Case {
        const char* what;
        const TripDay& day;
        std::size_t position;
        const char* mark;
        const char* doing;
        const char* time;
    };
    // Times are minutes after midnight: 500 is 8 × 60 + 20, so "08:20". A visit without times
    // shows a dash, whatever its kind.
    const Case cases[] = {
        {"first", day, 0, "■", "leave", "07:30"},
        {"through", day, 1, "○", "passes through", "08:00"},
        {"no stay", day, 2, "●", "stop", "08:20"},
        {"45 min after a missing stretch", day, 3, "●", "stay 45 min", "–"},
        {"last with night", day, 4, "■", "night", "–"},
        {"last without night", end, 4, "■", "arrive", "–"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StopRow::mark(c.day, c.position).toStdString(), c.mark);
        EXPECT_EQ(StopRow::what(c.day, c.position).toStdString(), c.doing);
        EXPECT_EQ(StopRow::time(c.day, c.position).toStdString(), c.time);
    }
}

TEST_F(OpenTripTest, AClickSelectsTheStopAndASecondDeselectsIt) {
    tripOf(3);
    auto rows = list().stopRows();
    ASSERT_EQ(rows.size(), 3u);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    settleList();
    EXPECT_EQ(model.planner().state().planStop, trip().stops[1].id);
    ASSERT_TRUE(list().editor());
    EXPECT_TRUE(list().stopRows()[1]->selected());
    // With one stop chosen, a click on another moves the choice there directly. Only a click on
    // the row already chosen clears it and closes the editor. The rows are asked for again after
    // each settle.
    QTest::mouseClick(list().stopRows()[2], Qt::LeftButton);
    settleList();
    EXPECT_EQ(model.planner().state().planStop, trip().stops[2].id);
    QTest::mouseClick(list().stopRows()[2], Qt::LeftButton);
    settleList();
    EXPECT_FALSE(model.planner().state().planStop);
    EXPECT_FALSE(list().editor());
    // Straight legs have no driving time, so no stop after the first has a time.
    EXPECT_EQ(list().stopRows()[1]->accessibleName().toStdString(), "– ● Place 1, stop");
}

}  // namespace
}  // namespace pathwright::app::test
