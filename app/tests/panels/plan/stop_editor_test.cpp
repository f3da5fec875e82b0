// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/stop_editor.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "look/controls.h"
#include "open_trip_fixture.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

using kit::TripDay;
using Step = StopEditor::Lines::Step;

// Checks what the stop editor offers for a stop and what its buttons and name field do to the
// trip. The first test calls the static StopEditor::lines() on a hand-built trip and two of its
// days, with no widgets. The others open a trip through the fixture, choose a stop, click or type
// in the editor, call settleList(), and then compare the editor's texts with the planner's trip.
// They fetch the editor again through list().editor() after most steps, because choosing or
// removing a stop changes what the list shows.
TEST(StopEditorLines, EachKindOfStopOffersItsOwnLines) {
    // Start → Inn (night) | Inn → Farm → Pass (through) → End
    kit::Trip trip;
    // Minutes after midnight: 450 is 7 × 60 + 30, the "07:30" expected for the trip's first stop.
    trip.leaveAt = 450;
    trip.stops = {tableStop("Start"), tableStop("Inn", false, 0, true), tableStop("Farm"),
                  tableStop("Pass", true), tableStop("End")};
    const auto& s = trip.stops;
    TripDay first;
    first.number = 1;
    // The first visit has no time at all, so the "07:30" of the first case can only come from
    // trip.leaveAt.
    first.visits = {tableVisit(s[0], std::nullopt, std::nullopt),
                    tableVisit(s[1], 500, std::nullopt)};
    TripDay second;
    second.number = 2;
    // The night stop is in both days: it ends the first, with an arrival at 500, and opens the
    // second, leaving at 600. That is why the second day's first visit expects "10:00", and why
    // position 1 here is the Farm, stop 2 of the trip.
    second.visits = {tableVisit(s[1], std::nullopt, 600), tableVisit(s[2], 640, 640),
                     tableVisit(s[3], 660, 660), tableVisit(s[4], 700, std::nullopt)};
    struct Case {
        const char* what;
        const TripDay& day;
        std::size_t position;
        Step step;
        const char* value;
        // Empty means that the line is not offered at all, which is different from an empty text.
        std::optional<const char*> night, through;
        bool earlier, later;
    };
    // Moving is limited by the ends of the trip and not by those of a day: the Inn closes one day
    // and opens the next, yet may go both ways. Only the trip's first stop has no earlier and only
    // its last no later, and neither of these two can be a night or passed through. A night offers
    // no through line.
    const Case cases[] = {
        {"the trip's first stop", first, 0, Step::leave, "07:30", {}, {}, false, true},
        {"a night, the day's last", first, 1, Step::none, "", "NOT A NIGHT", {}, true, true},
        {"a later day's first visit",
         second,
         0,
         Step::leave,
         "10:00",
         "NOT A NIGHT",
         {},
         true,
         true},
        {"a middle stop", second, 1, Step::stay, "no stay", "END THE DAY HERE", "ONLY PASS THROUGH",
         true, true},
        {"a through stop", second, 2, Step::none, "", "END THE DAY HERE", "STOP HERE", true, true},
        {"the trip's last stop", second, 3, Step::none, "", {}, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = StopEditor::lines(trip, c.day, c.position);
        EXPECT_EQ(lines.step, c.step);
        EXPECT_EQ(lines.value.toStdString(), c.value);
        EXPECT_EQ(lines.night.has_value(), c.night.has_value());
        // Both sides are tested before the texts are read, so a line that is wrongly there or
        // absent fails the check above and an empty optional is never read.
        if (lines.night && c.night) {
            EXPECT_EQ(lines.night->toStdString(), *c.night);
        }
        EXPECT_EQ(lines.through.has_value(), c.through.has_value());
        if (lines.through && c.through) {
            EXPECT_EQ(lines.through->toStdString(), *c.through);
        }
        EXPECT_EQ(lines.earlier, c.earlier);
        EXPECT_EQ(lines.later, c.later);
    }
    // The visit holds its own copy of the stop, so the stay has to be changed in the trip and in
    // the day to keep the two in agreement.
    trip.stops[2].stayMinutes = 45;
    second.visits[1].stop.stayMinutes = 45;
    EXPECT_EQ(StopEditor::lines(trip, second, 1).value.toStdString(), "45 min");
}

TEST_F(OpenTripTest, StaysStepByAQuarterWithinTwelveHours) {
    tripOf(3);
    choose(1);
    ASSERT_TRUE(list().editor());
    // One step down brings the stay to 0, the lower end, which gives the loop below a known start.
    QTest::mouseClick(list().editor()->downButton(), Qt::LeftButton);
    settleList();
    EXPECT_EQ(trip().stops[1].stayMinutes, 0);
    EXPECT_EQ(list().editor()->stepValue()->text(), "no stay");
    // 48 steps of 15 minutes are 720 minutes, exactly the 12 hours allowed.
    for (int i = 0; i < 48; ++i) {
        QTest::mouseClick(list().editor()->upButton(), Qt::LeftButton);
        settleList();
    }
    EXPECT_EQ(trip().stops[1].stayMinutes, 720);
    EXPECT_EQ(list().editor()->stepValue()->text(), "12 h");
    // One step more at the upper end must leave 720 alone, both in the open trip and in the stored
    // one.
    QTest::mouseClick(list().editor()->upButton(), Qt::LeftButton);
    settleList();
    EXPECT_EQ(trip().stops[1].stayMinutes, 720);
    EXPECT_EQ(stored().stops[1].stayMinutes, 720);
}

TEST_F(OpenTripTest, TheLeaveTimeStaysWithinTheDay) {
    tripOf(3);
    // Starting at 15 makes the first click down reach 0 and the second try to go below midnight,
    // where the time must stay and not wrap to the evening before.
    model.planner().setLeave(15, trip().stops[0].id);
    choose(0);
    ASSERT_TRUE(list().editor());
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(list().editor()->downButton(), Qt::LeftButton);
        settleList();
    }
    EXPECT_EQ(trip().stops[0].leaveAt, 0);
    EXPECT_EQ(list().editor()->stepValue()->text(), "00:00");
    // 1425 is 23:45, the last quarter of the day. A step up would give 1440, which belongs to the
    // next day, so it is refused.
    model.planner().setLeave(1425, trip().stops[0].id);
    settleList();
    QTest::mouseClick(list().editor()->upButton(), Qt::LeftButton);
    settleList();
    EXPECT_EQ(trip().stops[0].leaveAt, 1425);
    // The chosen stop is the trip's first, so it can only move later.
    EXPECT_FALSE(list().editor()->earlierButton()->isEnabled());
    EXPECT_TRUE(list().editor()->laterButton()->isEnabled());
}

TEST_F(OpenTripTest, TheNameFieldKeepsTypedTextUntilReturn) {
    tripOf(3);
    choose(1);
    QLineEdit* field = list().editor()->nameField();
    EXPECT_EQ(field->text(), "Place 1");
    field->selectAll();
    // No Return follows, so the text is only in the field and the trip still has the old name.
    QTest::keyClicks(field, "Farm");
    // Another change of the trip does not take the typed text away, nor rename.
    model.planner().setStay(30, trip().stops[1].id);
    settleList();
    ASSERT_TRUE(list().editor());
    EXPECT_EQ(list().editor()->nameField()->text(), "Farm");
    EXPECT_EQ(trip().stops[1].name, "Place 1");

    // Choosing another stop drops the text; coming back starts from the stop's own name.
    choose(2);
    EXPECT_EQ(list().editor()->nameField()->text(), "Place 2");
    choose(1);
    // The field is looked up again, because two other choices were made since the pointer was
    // taken.
    field = list().editor()->nameField();
    EXPECT_EQ(field->text(), "Place 1");

    field->selectAll();
    // The blanks around the name are trimmed on commit, and the field then shows the trimmed name
    // too.
    QTest::keyClicks(field, "  Farm  ");
    QTest::keyClick(field, Qt::Key_Return);
    settleList();
    EXPECT_EQ(trip().stops[1].name, "Farm");
    EXPECT_EQ(list().editor()->nameField()->text(), "Farm");

    // A name given from elsewhere while the editor is open replaces the field's text.
    model.planner().renameStop(trip().stops[1].id, "Dairy");
    settleList();
    EXPECT_EQ(list().editor()->nameField()->text(), "Dairy");

    // Blanks only are ignored, by the button as by Return.
    list().editor()->nameField()->setText("   ");
    QTest::mouseClick(list().editor()->nameButton(), Qt::LeftButton);
    settleList();
    EXPECT_EQ(trip().stops[1].name, "Dairy");
}

TEST_F(OpenTripTest, TheKindAndOrderButtonsChangeTheTrip) {
    tripOf(4);
    choose(1);
    ASSERT_FALSE(list().editor()->nightButton()->isHidden());
    // Making stop 1 of four a night splits the trip: stops 0 to 1 are the first day, stops 1 to 3
    // the second, hence two day rows.
    QTest::mouseClick(list().editor()->nightButton(), Qt::LeftButton);
    settleList();
    EXPECT_TRUE(trip().stops[1].night);
    EXPECT_EQ(list().dayRows().size(), 2u);
    EXPECT_EQ(model.planner().state().planDay, 1) << "the day the stop now ends stays open";
    ASSERT_TRUE(list().editor());
    EXPECT_EQ(list().editor()->nightButton()->text(), "NOT A NIGHT");
    EXPECT_TRUE(list().editor()->throughButton()->isHidden());

    // Stop 2 now belongs to the second day, so that day is opened before the stop is chosen.
    model.planner().selectDay(2);
    choose(2);
    ASSERT_TRUE(list().editor());
    QTest::mouseClick(list().editor()->throughButton(), Qt::LeftButton);
    settleList();
    EXPECT_TRUE(trip().stops[2].through);
    EXPECT_EQ(list().editor()->throughButton()->text(), "STOP HERE");

    // The id is kept because the index changes: moved one place earlier, the same stop is found at
    // index 1.
    const Uuid moved = trip().stops[2].id;
    QTest::mouseClick(list().editor()->earlierButton(), Qt::LeftButton);
    settleList();
    EXPECT_EQ(trip().stops[1].id, moved);

    // The moved stop is still the chosen one, so it is the one removed. The choice must go with
    // it, or planStop would name a stop that the trip no longer has.
    QTest::mouseClick(list().editor()->removeButton(), Qt::LeftButton);
    settleList();
    EXPECT_EQ(trip().stops.size(), 3u);
    EXPECT_FALSE(model.planner().state().planStop);
    EXPECT_FALSE(list().editor());
}

}  // namespace
}  // namespace pathwright::app::test
