// SPDX-License-Identifier: GPL-3.0-or-later
// The window's drawn map joined to the app state, as a person uses it: the open trip on the town
// map is drawn with its roads and line, a real click adds a stop there without moving the map,
// and choosing another day frames that day.
#include <gtest/gtest.h>

#include <QDate>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <string>

#include "../state/app_harness.h"
#include "joins/map_join.h"
#include "look/motion.h"
#include "look/theme.h"
#include "main/view_wiring.h"
#include "map/garmin/garmin_tiles.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/shared/view_slots.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/town_map.h"
#include "window/content_view.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

Coordinate townAt(double row, double column) {
    return {testkit::town::latOf(row), testkit::town::lonOf(column)};
}

int signalPixelsIn(const QImage& image, const QRect& within) {
    const QColor s = look::Theme::signal();
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - s.red()) <= 8 && std::abs(c.green() - s.green()) <= 8 &&
                std::abs(c.blue() - s.blue()) <= 8)
                ++count;
        }
    return count;
}

class MapJoinWindow : public ::testing::Test {
  protected:
    MapJoinWindow() : saved_(ViewSlots::table()) {
        look::Motion::setEnabled(false);
        // The window as the program joins it.
        joinViews();
    }
    ~MapJoinWindow() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(true);
    }
    void settle() {
        world.settle();
        testkit::settle();
    }
    map::MapView* drawn() { return qobject_cast<map::MapView*>(view->map()); }

    test::AppHarness world;
    std::unique_ptr<ContentView> view;

  private:
    ViewSlots saved_;
};

TEST_F(MapJoinWindow, TheOpenTripIsDrawnOnItsMapAndAClickAddsAStopWhereTheMapStays) {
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
    ASSERT_TRUE(model.planner().planMap());
    model.planner().newTrip("Town loop", QDate(2027, 3, 5), 450);
    for (const auto& at : {townAt(2, 2), townAt(6, 20), townAt(20, 25)}) {
        model.planner().selectDay(1000);
        model.planner().addStop(at);
        settle();
    }
    model.planner().changeTrip([](kit::Trip& t) { t.stops[1].night = true; });
    model.planner().selectDay(1);
    settle();
    ASSERT_TRUE(model.drawnMap().state().garminMap);

    view = std::make_unique<ContentView>(model, false);
    view->setWindowTitle("Pathwright map join test");
    view->resize(1300, 860);
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    settle();
    map::MapView* map = drawn();
    ASSERT_TRUE(map) << "the window shows no drawn map on the PLAN tab with a Garmin map";
    ASSERT_TRUE(map->scene().preview);
    EXPECT_FALSE(map->scene().preview->line.empty()) << "the open day's line is not on the map";

    // The first day's line stands in the part of the map the panel leaves free.
    const QRect free(view->panel()->geometry().right() + 20, 20,
                     view->width() - view->panel()->geometry().right() - 40, view->height() - 40);
    const QImage first = windowtest::waitForScreen(*view, [&](const QImage& image) {
        return !MapJoin::drawingUnderWay() && signalPixelsIn(image, free) > 150;
    });
    if (const char* folder = std::getenv("PW_KEEP_SCREENSHOTS"))
        first.save(QString::fromUtf8(folder) + "/map-join-day1.png");
    EXPECT_GT(signalPixelsIn(first, free), 150) << "no planned line drawn right of the panel";

    // A real click on a street of the town adds a stop there; the map keeps its view.
    const auto stops = model.planner().openTrip()->stops.size();
    const QPointF centre = map->camera().center();
    const double scale = map->camera().scale();
    const Coordinate target = townAt(8, 8);
    const QPoint at = map->mapToGlobal(map->camera().place({target.lat, target.lon}).toPoint());
    ASSERT_TRUE(map->rect().contains(map->mapFromGlobal(at))) << "the street is off the view";
    ASSERT_TRUE(testkit::runPeer("xdotool", {"mousemove", "--sync", std::to_string(at.x()),
                                             std::to_string(at.y()), "click", "1"})
                    .ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return model.planner().openTrip()->stops.size() == stops + 1; }, 3000));
    settle();
    EXPECT_EQ(map->camera().center(), centre);
    EXPECT_EQ(map->camera().scale(), scale);

    // Moved away by hand, then another day chosen: the map frames the plan anew.
    map->camera().pan({400, 300});
    ASSERT_NE(map->camera().center(), centre);
    model.planner().selectDay(2);
    settle();
    EXPECT_EQ(map->camera().center(), centre) << "choosing a day did not frame it";

    // Another tab with nothing chosen: no preview drawn.
    model.setTab(Tab::toSend);
    settle();
    if (drawn()) {
        EXPECT_FALSE(drawn()->scene().preview);
    }
}

}  // namespace
}  // namespace pathwright::app
