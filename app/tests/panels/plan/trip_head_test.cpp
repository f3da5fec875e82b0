// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/trip_head.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "look/controls.h"
#include "open_trip_fixture.h"
#include "panels/plan/enlarge_button.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

using kit::TripDay;

// Checks the head of an open trip: its figures, the line below its name, and its buttons and name
// field. The first two tests give TripHead's static functions days made by figureDay() and compare
// texts. The others click the real head in the list and follow the effect into the planner's
// state, the stored trip or the settings. The head is kept by pointer while the trip is open;
// after closing the trip there is none.
TripDay figureDay(std::int64_t number, double metres, std::optional<double> driving) {
    TripDay day;
    day.number = number;
    day.visits = {tableVisit(tableStop("A"), std::nullopt, 450),
                  tableVisit(tableStop("B"), std::nullopt, std::nullopt)};
    // Metres and driving time are what the cases vary. An empty driving time stands for a day with
    // a straight leg.
    day.metres = metres;
    day.drivingSeconds = driving;
    return day;
}

TEST(TripHeadTexts, FiguresOfNoDaysOneDayAndAStraightLeg) {
    struct Case {
        const char* what;
        std::vector<TripDay> days;
        TripHead::Figures figures;
    };
    // Distance and driving are sums over the days: 4000 + 2500 m is "6.5", and 18000 + 25260 s is
    // 43260 s, "12:01". One day without a driving time turns the whole total into a dash, since a
    // sum of the other days would look complete. Without days the driving is "0:00", not a dash.
    const Case cases[] = {
        {"no days", {}, {"–", "0", "DAYS", "0:00"}},
        {"one day", {figureDay(1, 12345, 3900)}, {"12", "1", "DAY", "1:05"}},
        {"a straight leg",
         {figureDay(1, 4000, 3900), figureDay(2, 2500, std::nullopt)},
         {"6.5", "2", "DAYS", "–"}},
        {"long drives",
         {figureDay(1, 400000, 5 * 3600), figureDay(2, 300000, 7 * 3600 + 60)},
         {"700", "2", "DAYS", "12:01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto figures = TripHead::figures(c.days);
        EXPECT_EQ(figures.distance.toStdString(), c.figures.distance.toStdString());
        EXPECT_EQ(figures.days.toStdString(), c.figures.days.toStdString());
        EXPECT_EQ(figures.daysUnit.toStdString(), c.figures.daysUnit.toStdString());
        EXPECT_EQ(figures.driving.toStdString(), c.figures.driving.toStdString());
    }
}

TEST(TripHeadTexts, TheSublineHasTheDatesAndTheMap) {
    kit::PlanningMap town;
    town.name = "Town";
    const std::vector<TripDay> one = {figureDay(1, 0, 0)};
    const std::vector<TripDay> two = {figureDay(1, 0, 0), figureDay(2, 0, 0)};
    struct Case {
        const char* what;
        std::optional<std::string> firstDay;
        // A reference, so `one` and `two` have to outlive the table. The empty list of one case
        // binds to a temporary, which lives as long as the table because the braces initialise the
        // member directly.
        const std::vector<TripDay>& days;
        const kit::PlanningMap* map;
        std::optional<kit::PlanningMap> missing;
        const char* subline;
    };
    // The last date is counted from the first day: 5 March and two days end on Saturday the 6th.
    // With a single day, or none yet, one date stands alone. A missing map file takes the place of
    // the "ROUTED ON" text even though the map itself is given.
    const Case cases[] = {
        {"undated, no map", std::nullopt, two, nullptr, std::nullopt, "NO MAP: STRAIGHT LINES"},
        {"one date", "2027-03-05", one, &town, std::nullopt, "FRI 5 MAR · ROUTED ON TOWN"},
        {"two dates", "2027-03-05", two, &town, std::nullopt,
         "FRI 5 MAR – SAT 6 MAR · ROUTED ON TOWN"},
        {"no days yet",
         "2027-03-05",
         {},
         nullptr,
         std::nullopt,
         "FRI 5 MAR · NO MAP: STRAIGHT LINES"},
        {"map gone", std::nullopt, one, &town, town, "TOWN · MAP FILE NOT FOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::Trip trip;
        trip.firstDay = c.firstDay;
        EXPECT_EQ(TripHead::subline(trip, c.days, c.map, c.missing).toStdString(), c.subline);
    }
}

TEST_F(OpenTripTest, RenamingCommitsOnReturnTrimmedAndEscAbandons) {
    tripOf(2);
    TripHead* head = list().head();
    ASSERT_TRUE(head);
    struct Case {
        const char* typed;
        Qt::Key key;
        const char* name;
    };
    // The cases run in order on one trip. The first names it Karoo and the others must leave that
    // name: blanks and empty text are ignored on Return, and Esc drops what was typed.
    const Case cases[] = {
        {"  Karoo \n", Qt::Key_Return, "Karoo"},
        {"   ", Qt::Key_Return, "Karoo"},
        {"", Qt::Key_Return, "Karoo"},
        {"Garden Route", Qt::Key_Escape, "Karoo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::mouseClick(head->renameButton(), Qt::LeftButton);
        ASSERT_TRUE(head->renaming());
        // The field opens with the trip's present name, not with text left from the case before.
        EXPECT_EQ(head->nameField()->text().toStdString(), trip().name);
        // A rebuild while the field is open keeps it open with what was typed.
        head->nameField()->setText(QString::fromUtf8(c.typed));
        model.planner().selectDay(1);
        settleList();
        // The rebuild must keep this very head. A new one would lose the open field and leave the
        // pointer used below dangling.
        ASSERT_EQ(list().head(), head);
        ASSERT_TRUE(head->renaming());
        QTest::keyClick(head->nameField(), c.key);
        settleList();
        EXPECT_FALSE(head->renaming());
        EXPECT_TRUE(head->nameField()->isHidden());
        EXPECT_EQ(trip().name, c.name);
        // The stored trip is compared too, so an abandoned or ignored name must not reach the
        // store either.
        EXPECT_EQ(stored().name, c.name);
    }
}

TEST_F(OpenTripTest, TheHeadsButtonsReachTheAppState) {
    // A single stop makes no day yet, so the distance is a dash and there is nothing to save. The
    // second stop, added below, completes the first day.
    tripOf(1);
    TripHead* head = list().head();
    EXPECT_TRUE(head->saveButton()->isHidden()) << "nothing to save without a day";
    EXPECT_EQ(head->shownFigures().distance, "–");
    model.planner().addStop(spot(1));
    settleList();
    EXPECT_FALSE(head->saveButton()->isHidden());
    EXPECT_EQ(head->shownFigures().daysUnit, "DAY");

    QTest::mouseClick(head->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(model.planner().state().showTripSettings);
    // This closes the trip and with it the head, so `head` is not used after this click.
    QTest::mouseClick(head->allTripsButton(), Qt::LeftButton);
    settleList();
    EXPECT_FALSE(model.planner().openTrip());
    EXPECT_FALSE(list().head());
}

TEST_F(OpenTripTest, TwoQuickEnlargeClicksGiveTheFirstValueBack) {
    tripOf(2);
    EnlargeButton* button = list().head()->enlargeButton();
    EXPECT_EQ(button->word(), "ENLARGE");
    // The list is not settled between the two clicks. The button and the settings must have the
    // new value at once, or the second click would work from the old one and enlarge again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(model.planner().state().planEnlarged);
    EXPECT_EQ(button->word(), "SMALLER");
    EXPECT_EQ(harness.settings().value<bool>("planEnlarged"), true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(model.planner().state().planEnlarged);
    EXPECT_EQ(button->toolTip(), "Give the plan the whole height of the panel");
}

TEST_F(OpenTripTest, TheSublineTurnsAmberWhenTheMapFileIsGone) {
    kit::PlanningMap gone;
    gone.id = Uuid::random();
    gone.name = "Town";
    gone.path = "/nowhere/town.img";
    // The map is put in the list before its id is chosen, and its path leads to no file. The
    // subline then names the map with the warning, in place of the text for no map.
    model.planner().edit([&](PlanState& s) { s.planMaps = {gone}; });
    model.planner().setPlanMapID(gone.id);
    tripOf(2);
    EXPECT_EQ(list().head()->sublineText(), "TOWN · MAP FILE NOT FOUND");
    EXPECT_TRUE(list().head()->sublineAmber());
}

}  // namespace
}  // namespace pathwright::app::test
