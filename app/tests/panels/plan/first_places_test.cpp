// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/first_places.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "look/controls.h"
#include "open_trip_fixture.h"
#include "panels/plan/add_stop_hint.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

// Checks what the planner asks for while a trip is being built: the hint for the next stop, and
// the panel shown while the trip has too few stops to make a day. The hint is a plain function of
// two flags, tested as a table. The panel is driven through the planner and read back after each
// settle, as its labels follow the trip's stops.
TEST(AddStopHintTexts, WhereTheNextClickGoes) {
    struct Case {
        bool lastDay, searchable;
        const char* hint;
    };
    // The two flags act separately: `searchable` adds "or find one", and `lastDay` picks the end
    // of the trip over the place before the night.
    const Case cases[] = {
        {true, false, "click the map: it goes at the end of the trip"},
        {true, true, "click the map or find one: it goes at the end of the trip"},
        {false, false, "click the map: it goes before this day's night"},
        {false, true, "click the map or find one: it goes before this day's night"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddStopHint::hint(c.lastDay, c.searchable), c.hint);
}

TEST_F(OpenTripTest, FirstPlacesAsksForTheStartThenTheNextPlace) {
    model.planner().newTrip("Cape", std::nullopt, 450);
    settleList();
    FirstPlaces* first = list().firstPlaces();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text(), "CLICK THE MAP WHERE THE TRIP STARTS");
    EXPECT_TRUE(first->startLine()->isHidden());

    model.planner().addStop(spot(0));
    settleList();
    // The same widget must survive the added stop, as the rest of the test goes on using this
    // pointer.
    ASSERT_EQ(list().firstPlaces(), first);
    EXPECT_EQ(first->titleLabel()->text(), "NOW CLICK WHERE IT GOES");
    EXPECT_TRUE(first->explanationLabel()->text().startsWith("Start is the start."));
    EXPECT_FALSE(first->startLine()->isHidden());

    // Removing the only stop must bring back the first question and hide the start's line again.
    QTest::mouseClick(first->removeButton(), Qt::LeftButton);
    settleList();
    EXPECT_TRUE(trip().stops.empty());
    EXPECT_EQ(first->titleLabel()->text(), "CLICK THE MAP WHERE THE TRIP STARTS");
    EXPECT_TRUE(first->startLine()->isHidden());
}

TEST_F(OpenTripTest, NamesFromFilesAreShownAsTheyAreNeverAsMarkup) {
    // One stop makes no day, so the panel that shows the start's name is still in the list.
    tripOf(1);
    // Holds both a tag and an entity: read as rich text, the name would lose its tags and show a
    // bare & for the entity.
    const std::string name = "<b>Bold</b> &amp; <img src=x>";
    model.planner().renameStop(trip().stops[0].id, name);
    settleList();
    FirstPlaces* first = list().firstPlaces();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->startName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->startName()->text().toStdString(), name);
    EXPECT_EQ(first->explanationLabel()->textFormat(), Qt::PlainText);
    // A long start name wraps the sentence rather than cutting it.
    EXPECT_TRUE(first->explanationLabel()->wordWrap());
}

}  // namespace
}  // namespace pathwright::app::test
