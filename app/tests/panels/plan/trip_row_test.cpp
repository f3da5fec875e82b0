// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/trip_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "../../state/planner/planner_fixture.h"
#include "look/controls.h"
#include "panels/plan/dashed_card.h"
#include "panels/plan/plan_map_section.h"
#include "panels/plan/trips_list.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

// A day of the core's shape: two visits, its metres and, unless straight, its driving time.
kit::TripDay rowDay(std::int64_t number, double metres, std::optional<double> seconds) {
    kit::TripDay day;
    day.number = number;
    // Two empty visits are enough here, as the note and figure are checked only against metres,
    // driving time and the number of days and stops.
    day.visits.resize(2);
    day.metres = metres;
    day.drivingSeconds = seconds;
    return day;
}

TEST(TripRowNote, SaysDaysDrivingAndFirstDayInThatOrder) {
    const auto may3 = kit::Trip::noon("2025-05-03");
    const auto jan5 = kit::Trip::noon("2026-01-05");
    // 32700 seconds. Two days of 3 hours and a third of the remaining 11100 s add up to the "9 h
    // 05" expected, which checks that days are summed and minutes padded to two digits.
    const double nineOhFive = 9 * 3600 + 5 * 60;
    // The number of stops is spoken of only while there are no days. One day without a driving
    // time, first or last, drops the driving part altogether and leaves no dash or partial sum.
    // The date is added last whenever there is one, even for a single place.
    struct Case {
        const char* what;
        std::vector<kit::TripDay> days;
        std::size_t stops;
        std::optional<kit::SystemTime> first;
        QString note;
    } cases[] = {
        {"no stops", {}, 0, std::nullopt, "no places yet"},
        {"one stop", {}, 1, std::nullopt, "1 place"},
        {"one stop, dated", {}, 1, jan5, "1 place \u00B7 from Mon 5 Jan"},
        {"one day", {rowDay(1, 5000, 1800)}, 2, std::nullopt, "1 day \u00B7 0 h 30 driving"},
        {"three days, dated",
         {rowDay(1, 1, 3 * 3600), rowDay(2, 1, 3 * 3600), rowDay(3, 1, nineOhFive - 6 * 3600)},
         6,
         jan5,
         "3 days \u00B7 9 h 05 driving \u00B7 from Mon 5 Jan"},
        {"a straight leg, dated",
         {rowDay(1, 1, 3600), rowDay(2, 1, std::nullopt)},
         3,
         may3,
         "2 days \u00B7 from Sat 3 May"},
        {"a straight leg, undated",
         {rowDay(1, 1, std::nullopt), rowDay(2, 1, 3600)},
         3,
         std::nullopt,
         "2 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TripRow::note(c.days, c.stops, c.first), c.note);
    }
}

TEST(TripRowFigure, FollowsTheRoadbookKilometres) {
    // One decimal is shown below 10 km and none from there on, chosen before rounding: 5000 + 4960
    // m is 9.96 km, still below ten, and so becomes "10.0". 123.6 km becomes "124". No days give a
    // dash, not a zero.
    struct Case {
        std::vector<double> metres;
        QString figure;
    } cases[] = {
        {{9400}, "9.4"},
        {{5000, 4960}, "10.0"},
        {{100000, 23600}, "124"},
        {{}, "\u2013"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure.toStdString());
        std::vector<kit::TripDay> days;
        for (double m : c.metres) days.push_back(rowDay(1, m, 60));
        EXPECT_EQ(TripRow::figure(days), c.figure);
    }
}

class TripsListTest : public PlannerTest {
  protected:
    // A stored trip with stops spread east of the first spot.
    kit::Trip listTrip(const std::string& name, int stops) {
        // addStop() works on the open trip, so the trip is made and left open while its stops are
        // added.
        model.planner().newTrip(name, std::nullopt, 450);
        for (int i = 0; i < stops; ++i) model.planner().addStop(spot(i));
        harness.settle();
        // Copied before closeTrip(), because trip() reads the open trip.
        const kit::Trip made = trip();
        model.planner().closeTrip();
        harness.settle();
        return made;
    }
    void hover(QWidget* row) {
        // The event is sent by hand, so the test does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(row, &enter);
    }
    void settleList() {
        harness.settle();
        QApplication::processEvents();
    }
};

TEST_F(TripsListTest, WithoutTripsTheCardInvitesAndNewTripAsksForTheSheet) {
    TripsList list(model);
    ASSERT_TRUE(list.invitation());
    EXPECT_TRUE(list.rows().empty());
    EXPECT_FALSE(list.section()) << "no map to plan on";
    // The button is found by its object name, so renaming it in the card breaks this lookup and
    // not the compilation. The click only sets showNewTrip; no trip is made yet.
    auto* button = list.invitation()->findChild<look::InkButton*>("newTrip");
    ASSERT_TRUE(button);
    button->click();
    EXPECT_TRUE(model.planner().state().showNewTrip);
}

TEST_F(TripsListTest, RowsFollowTheTripsAndANewTripStandsFirst) {
    // Made in this order so that the newer trip has to come first in the list, against the order
    // of making.
    listTrip("Older", 0);
    listTrip("Newer", 1);
    TripsList list(model);
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_FALSE(list.invitation());
    EXPECT_EQ(list.rows()[0]->shownFacts().name, "Newer");
    EXPECT_EQ(list.rows()[0]->shownFacts().note, "1 place");
    EXPECT_EQ(list.rows()[0]->shownFacts().km, "\u2013");
    EXPECT_EQ(list.rows()[1]->shownFacts().note, "no places yet");
}

TEST_F(TripsListTest, ARowsDaysAreAskedAgainOnlyWhenItsTripChanged) {
    listTrip("A", 2);
    listTrip("B", 2);
    TripsList list(model);
    EXPECT_EQ(list.daysAsked(), 2);
    // A change of something else in the plan builds again without asking.
    model.planner().edit([](PlanState& s) { ++s.planFocus; });
    settleList();
    EXPECT_EQ(list.daysAsked(), 2);
    // New trips stand first, so index 0 is B, the one made last.
    const Uuid b = model.planner().state().trips[0].id;
    const QString before = list.rows()[0]->shownFacts().km;
    const QString other = list.rows()[1]->shownFacts().km;
    // B has to be open for addStop() to reach it. The new stop lies further east than its first
    // two, so its distance must grow, while the figure of A must not move.
    model.planner().open(b);
    model.planner().addStop(spot(7));
    settleList();
    // Only a lower bound, since opening the trip and adding a stop are separate changes and the
    // exact number of requests is not what matters.
    EXPECT_GT(list.daysAsked(), 2);
    EXPECT_NE(list.rows()[0]->shownFacts().km, before) << "the changed trip's figure follows";
    EXPECT_EQ(list.rows()[1]->shownFacts().km, other);
}

TEST_F(TripsListTest, AClickOpensTheTrip) {
    const kit::Trip made = listTrip("Karoo", 0);
    TripsList list(model);
    // The list is never shown here, so it is given a size for the row to be laid out and the click
    // at (20, 20) to fall inside it.
    list.resize(400, 300);
    ASSERT_EQ(list.rows().size(), 1u);
    QTest::mouseClick(list.rows()[0], Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(model.planner().openTrip());
    EXPECT_EQ(model.planner().openTrip()->id, made.id);
}

TEST_F(TripsListTest, DeleteAsksFirstAndOnlyDeleteTheTripRemovesIt) {
    listTrip("Karoo", 0);
    TripsList list(model);
    list.resize(400, 300);
    // A widget counts as visible only when its parents are shown, so without this the checks of
    // the delete button could not succeed.
    list.show();
    TripRow* row = list.rows().at(0);
    // Before hovering, the button may be absent or merely hidden; either will do.
    EXPECT_FALSE(row->deleteButton() && row->deleteButton()->isVisible());
    hover(row);
    EXPECT_TRUE(row->hovering());
    ASSERT_TRUE(row->deleteButton() && row->deleteButton()->isVisible());

    // The click on the row's button only opens the question. The trip is still there until the
    // button in the alert is pressed.
    row->deleteButton()->click();
    ASSERT_TRUE(row->alert());
    EXPECT_EQ(row->alert()->text(), "Delete the trip Karoo?");
    EXPECT_EQ(row->alert()->informativeText(),
              "Its places and days go. Routes already on the list to send or on the GPS stay.");
    row->alert()->button(QMessageBox::Cancel)->click();
    settleList();
    EXPECT_EQ(model.planner().state().trips.size(), 1u) << "Cancel leaves the trip";

    // After Cancel the same row must be able to ask again, with a new alert.
    row->deleteButton()->click();
    ASSERT_TRUE(row->alert());
    auto* remove = row->alert()->findChild<QPushButton*>("deleteTheTrip");
    ASSERT_TRUE(remove);
    // The row goes with its trip, so `row` is not used after this click. The last trip gone, the
    // invitation card comes back.
    remove->click();
    settleList();
    EXPECT_TRUE(model.planner().state().trips.empty());
    EXPECT_TRUE(list.rows().empty());
    EXPECT_TRUE(list.invitation());
}

TEST_F(TripsListTest, ANameFromAFileIsNeverReadAsMarkup) {
    // With Qt's automatic text format, a name with tags like these would be taken for rich text
    // and shown in bold, not as written.
    listTrip("<b>Bold</b> & <i>co</i>", 0);
    TripsList list(model);
    TripRow* row = list.rows().at(0);
    hover(row);
    row->deleteButton()->click();
    ASSERT_TRUE(row->alert());
    EXPECT_EQ(row->alert()->textFormat(), Qt::PlainText);
    // The message box keeps its question and its further text in separate labels, so the format of
    // each is checked, not just that of the box.
    for (QLabel* label : row->alert()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    row->alert()->close();
}

}  // namespace
}  // namespace pathwright::app::test
