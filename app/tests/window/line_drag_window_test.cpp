// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging the planned line in a real window, with the X server's pointer and keyboard: the
// open day's line on the drawn town map is grabbed, dragged onto a parallel road and let go,
// and the day gains a through stop; Esc during a drag leaves everything as it was. The map is
// the window's own, joined to the app state as the program joins it.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <cstdlib>

#include "../state/app_harness.h"
#include "look/motion.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "panels/edit/change_strip.h"
#include "panels/plan/plan_list.h"
#include "panels/plan/stop_row.h"
#include "panels/shared/view_slots.h"
#include "state/planner/line_drag.h"
#include "state/planner/planner.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/town_map.h"
#include "window/content_view.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

Coordinate acrossTown(double row, double column) {
    return {testkit::town::latOf(row), testkit::town::lonOf(column)};
}

std::string wholePixels(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

bool pointer(const std::vector<std::string>& arguments) {
    return testkit::runPeer("xdotool", arguments).ok();
}

// Holds the app state and the window together: a test fills the planner through world first and
// builds view on that model afterwards, then compares what the pointer does on screen with what
// the planner's state says.
class LineDragWindow : public ::testing::Test {
  protected:
    // The table is not the fixture's own, so saved_ copies it in the initialiser list, before the
    // body puts in the two panels this test needs. Motion is off so that no animation is under way
    // when positions are read.
    LineDragWindow() : saved_(ViewSlots::table()) {
        look::Motion::setEnabled(false);
        ViewSlots& views = ViewSlots::table();
        views.planBody = [](AppModel& model, QWidget* parent) -> QWidget* {
            return new PlanList(model, parent);
        };
        views.changeStrip = [](AppModel& model, QWidget* parent) -> QWidget* {
            return new ChangeStrip(model, parent);
        };
    }
    // The view goes first, while the model it was built on and the slots it was built from still
    // stand. Only then does the old table return. Motion is switched on whatever it was before.
    ~LineDragWindow() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(true);
    }

    void settle() {
        world.settle();
        testkit::settle();
    }
    // The predicate accepts any picture, so this judges nothing; it yields an image and, with
    // PW_KEEP_SCREENSHOTS naming an existing folder, a PNG there.
    QImage shot(const char* name) {
        settle();
        QImage image = windowtest::waitForScreen(
            *view, [](const QImage&) { return true; }, 300);
        if (const char* folder = std::getenv("PW_KEEP_SCREENSHOTS"))
            image.save(QString::fromUtf8(folder) + "/" + name + ".png");
        return image;
    }
    map::MapView* map() { return view->findChild<map::MapView*>(); }
    // The camera places a coordinate in the map's own pixels, and mapToGlobal turns that into the
    // screen pixels xdotool wants. The answer holds only while the camera and the window stay put,
    // and map() must not be null.
    QPoint global(Coordinate c) {
        return map()->mapToGlobal(map()->camera().place({c.lat, c.lon}).toPoint());
    }
    bool moveTo(QPoint p) {
        return pointer({"mousemove", "--sync", wholePixels(p.x()), wholePixels(p.y())});
    }
    // The pointer from `from` to `to` in steps, the button held.
    bool dragAlong(QPoint from, QPoint to, int steps = 8) {
        // Multiplying before dividing rounds once per step, so errors do not add up: over 100
        // pixels in 8 steps the first move is 12.5, rounded to 13, and the last is exactly 100.
        // Counting from 1 skips the start, where the pointer already is.
        for (int step = 1; step <= steps; ++step) {
            if (!moveTo(from + (to - from) * step / steps)) return false;
            // Runs the event loop, so the window can handle this move before the next one comes.
            QTest::qWait(20);
        }
        return true;
    }
    std::vector<std::string> stopNames() {
        std::vector<std::string> names;
        if (auto* list = view->findChild<PlanList*>())
            for (auto* row : list->stopRows()) names.push_back(row->name().toStdString());
        return names;
    }
    // Null covers three cases alike: no strip widget, a hidden one, and one with nothing to say.
    // It therefore serves both as a wait condition and as a check that nothing shows.
    const ChangeStrip* shownStrip() {
        auto* strip = view->findChild<ChangeStrip*>();
        return strip && strip->isVisible() && strip->strip() ? strip : nullptr;
    }

    test::AppHarness world;
    std::unique_ptr<ContentView> view;

  private:
    ViewSlots saved_;
};

TEST_F(LineDragWindow, ALineDraggedOntoAParallelRoadBecomesAThroughStopAndEscPutsItBack) {
    PW_NEED_PEER("xdotool");
    const auto town = testkit::town::townMap();
    if (!town) {
        if (testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build the town";
        GTEST_SKIP() << "mkgmap or java is not installed";
    }
    AppModel& model = world.model(false);
    model.setTab(Tab::plan);
    model.planner().addPlanMap(*town / "gmapsupp.img");
    if (model.planner().state().keepingMap)
        model.planner().leaveMapInPlace(*model.planner().state().keepingMap);
    model.planner().newTrip("Across town", std::nullopt, 450);
    for (const auto& at : {acrossTown(20, 2), acrossTown(20, 30)}) {
        model.planner().selectDay(1000);
        model.planner().addStop(at);
        settle();
    }
    ASSERT_EQ(model.planner().openTrip()->legs.size(), 1u);
    ASSERT_TRUE(model.planner().openTrip()->legs[0].seconds);

    view = std::make_unique<ContentView>(model, false);
    view->setWindowTitle("Pathwright line drag test");
    view->resize(1300, 860);
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    settle();
    ASSERT_TRUE(map());
    ASSERT_TRUE(map()->isVisible());
    // Fitted before any screen position is worked out, since moving the camera later would make
    // middle and target stale.
    map()->fitPreview();
    settle();

    // Hovering near the middle of the line shows the handle.
    const auto line = model.planner().openDay()->line;
    const QPoint middle = global(line[line.size() / 2]);
    // Two moves, so the pointer arrives from outside and ends 3 pixels below the chosen point; the
    // handle must come without an exact hit.
    ASSERT_TRUE(moveTo(middle - QPoint(40, 0)));
    ASSERT_TRUE(moveTo(middle + QPoint(0, 3)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& drag = model.planner().state().lineDrag;
            // Manhattan length adds both offsets: 5 pixels across and 3 down make 8 and still
            // pass.
            return drag && (global(drag->at) - middle).manhattanLength() <= 8;
        },
        3000));
    EXPECT_FALSE(model.planner().state().lineDrag->dragging);
    EXPECT_FALSE(shownStrip());
    shot("line-handle");

    // Pressed on the handle and dragged onto the road six streets south.
    const QPoint target = global(acrossTown(26, 16));
    ASSERT_TRUE(pointer({"mousedown", "1"}));
    ASSERT_TRUE(dragAlong(middle + QPoint(0, 3), target));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model.planner().state().lineDrag && model.planner().state().lineDrag->dragging;
        },
        3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownStrip() != nullptr; }, 3000));
    EXPECT_EQ(shownStrip()->strip()->title, "MOVING THE LINE");
    EXPECT_EQ(shownStrip()->strip()->text, "let go on a road · Esc puts it back");
    shot("line-dragging");

    ASSERT_TRUE(pointer({"mouseup", "1"}));
    // The third stop alone is not enough: planWorking must be clear too, or the checks below could
    // read a plan still being worked on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model.planner().openTrip()->stops.size() == 3 &&
                   !model.planner().state().planWorking;
        },
        20000));
    settle();
    EXPECT_FALSE(model.planner().state().lineDrag);
    EXPECT_EQ(stopNames(), (std::vector<std::string>{"Start", "Through point", "Place 1"}));
    EXPECT_TRUE(model.planner().openTrip()->stops[1].through);
    EXPECT_FALSE(shownStrip());
    shot("line-dropped");

    // Esc during a second drag: nothing routed, nothing added, no failure shown, no pan.
    const auto stops = model.planner().openTrip()->stops;
    const auto again = model.planner().openDay()->line;
    const QPoint grab = global(again[again.size() / 4]);
    ASSERT_TRUE(moveTo(grab - QPoint(30, 0)));
    ASSERT_TRUE(moveTo(grab + QPoint(0, 2)));
    // The handle of the first hover may still stand: wait for the one under the pointer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& drag = model.planner().state().lineDrag;
            return drag && (global(drag->at) - grab).manhattanLength() <= 8;
        },
        3000));
    // Taken after the handle shows and before the press, so a difference at the end points to the
    // gesture and not to the hover.
    const QPointF centre = map()->camera().center();
    ASSERT_TRUE(pointer({"mousedown", "1"}));
    ASSERT_TRUE(dragAlong(grab + QPoint(0, 2), grab + QPoint(0, 120), 4));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model.planner().state().lineDrag && model.planner().state().lineDrag->dragging;
        },
        3000));
    ASSERT_TRUE(pointer({"key", "Escape"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.planner().state().lineDrag; }, 3000));
    // The button is still down here: these moves would pan the map if the cancelled gesture fell
    // through to it.
    ASSERT_TRUE(dragAlong(grab + QPoint(0, 120), grab + QPoint(60, 200), 4));
    ASSERT_TRUE(pointer({"mouseup", "1"}));
    settle();
    EXPECT_EQ(model.planner().openTrip()->stops, stops);
    EXPECT_FALSE(model.planner().state().lineDragFailed);
    EXPECT_FALSE(shownStrip());
    EXPECT_EQ(map()->camera().center(), centre) << "the rest of the gesture does not pan";
    shot("line-escaped");
}

}  // namespace
}  // namespace pathwright::app
