// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "../../state/planner/planner_fixture.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

// Checks the footer that sends the planned days, and the places footer that can take its place.
// The wording is tested on static functions of the day count and the working flag. The other tests
// build a footer on the planner's model, change the trip or the places state, and turn the event
// loop before reading the widgets.
TEST(PlanControlsTitle, NamesWhatTheButtonPutsInToSend) {
    struct Case {
        std::size_t days;
        bool working;
        QString title;
    } cases[] = {
        {3, true, "WORKING OUT THE ROADS\u2026"}, {0, true, "WORKING OUT THE ROADS\u2026"},
        {0, false, "NOTHING PLANNED YET"},        {1, false, "PUT THE DAY IN TO SEND"},
        {4, false, "PUT 4 DAYS IN TO SEND"},
    };
    // Work in progress wins over the count: 0 and 3 days read the same while `working` is set. One
    // day has words of its own, without a number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(PlanControls::title(c.days, c.working), c.title);
    }
    EXPECT_EQ(PlanControls::note(0), "");
    EXPECT_EQ(PlanControls::note(1), "it becomes a route, with its stops");
    EXPECT_EQ(PlanControls::note(2), "each day becomes a route, with its stops");
}

using PlanControlsTest = PlannerTest;

TEST_F(PlanControlsTest, TheButtonIsDisabledUntilTheOpenTripHasADay) {
    PlanControls footer(model);
    EXPECT_EQ(footer.sendButton()->text(), "NOTHING PLANNED YET");
    EXPECT_FALSE(footer.sendButton()->isEnabled());
    tripThrough({spot(0)});
    QApplication::processEvents();
    EXPECT_FALSE(footer.sendButton()->isEnabled()) << "one stop makes no day";
    model.planner().addStop(spot(1));
    // The added stop makes the first day, so the model settles before the footer's events are run.
    harness.settle();
    QApplication::processEvents();
    EXPECT_EQ(footer.sendButton()->text(), "PUT THE DAY IN TO SEND");
    EXPECT_TRUE(footer.sendButton()->isEnabled());
    EXPECT_EQ(footer.noteLabel()->text(), "it becomes a route, with its stops");
}

TEST_F(PlanControlsTest, ThePlacesFooterStandsInOnlyWithoutAnOpenTrip) {
    // A reference into the shared table, so the assignment below changes what every later footer
    // would build. The old factory is kept to be put back at the end.
    ViewSlots::Factory& slot = ViewSlots::table().placesControls;
    const ViewSlots::Factory before = slot;
    slot = [](AppModel&, QWidget* parent) -> QWidget* {
        auto* widget = new QLabel(QStringLiteral("places footer"), parent);
        widget->setObjectName(QStringLiteral("placesFooter"));
        return widget;
    };
    {
        // Built only after the slot is replaced, and in a block of its own so that it is gone
        // before the slot is restored.
        PlanControls footer(model);
        // isVisible() is true only for a widget whose parents are shown too, so the checks below
        // need the footer on screen.
        footer.show();
        model.drawnMap().edit([](PlacesState& s) { s.planShowsPlaces = true; });
        harness.settle();
        QApplication::processEvents();
        ASSERT_TRUE(footer.placesControls());
        EXPECT_TRUE(footer.placesControls()->isVisible());
        EXPECT_FALSE(footer.sendButton()->isVisible());
        // planShowsPlaces is still true here: the open trip alone brings the button back.
        tripThrough({spot(0), spot(1)});
        QApplication::processEvents();
        EXPECT_FALSE(footer.placesControls()->isVisible());
        EXPECT_TRUE(footer.sendButton()->isVisible()) << "an open trip always shows the button";
    }
    slot = before;
}

}  // namespace
}  // namespace pathwright::app::test
