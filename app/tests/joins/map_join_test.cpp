// SPDX-License-Identifier: GPL-3.0-or-later
// The one join of the window's maps to the app state, on both grounds.
#include "joins/map_join.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

#include "../look/look_application.h"
#include "../state/app_harness.h"
#include "look/motion.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/web/tile_network.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "testkit/temp_folder.h"

namespace pathwright::app {
namespace {

// Checks that a click on a map ends as the same planner stop whether the view was built on a given
// camera or on a tile network. The fixture opens a trip on the plan tab and adds one stop. The
// test then joins each view to the model in turn, clicks it, and compares the trip's last stop
// with the coordinate that view's camera gives for the clicked pixel. Both rounds share one model,
// so the second starts with the stop the first one added.
class MapJoinTest : public ::testing::Test {
  protected:
    MapJoinTest() : model(world.model(false)) {
        look::test::needApplication();
        look::Motion::setEnabled(false);
        model.setTab(Tab::plan);
        model.planner().newTrip("Two grounds", std::nullopt, 450);
        model.planner().selectDay(1000);
        model.planner().addStop({46.95, 7.44});
        world.settle();
    }
    // The motion switch is not the fixture's own state, so it is turned on again for the tests
    // that follow.
    ~MapJoinTest() override { look::Motion::setEnabled(true); }

    // Must stay declared before model, which is bound to the result of world.model() while the
    // members are initialised in this order.
    test::AppHarness world;
    AppModel& model;
};

// A click on an empty spot of either map, with a trip open on PLAN, adds a stop under the
// pointer: the same call into the planner on both grounds.
TEST_F(MapJoinTest, AClickAddsTheSameStopOnEitherGround) {
    testkit::TempFolder folder;
    map::web::TileNetwork network(folder.path().c_str(), 1 << 20);
    map::OfflineCamera camera;
    struct Ground {
        const char* name;
        std::function<QWidget*()> make;
        std::function<map::OfflineCamera&(QWidget*)> cameraOf;
    };
    const Ground grounds[] = {
        {"drawn",
         [&]() -> QWidget* {
             auto* drawn = new map::MapView(camera);
             new MapJoin(model, *drawn);
             return drawn;
         },
         [&](QWidget*) -> map::OfflineCamera& { return camera; }},
        {"web",
         [&]() -> QWidget* {
             auto* web = new map::MapView(network);
             new MapJoin(model, *web);
             return web;
         },
         [](QWidget* w) -> map::OfflineCamera& { return static_cast<map::MapView*>(w)->camera(); }},
    };
    for (const Ground& ground : grounds) {
        SCOPED_TRACE(ground.name);
        std::unique_ptr<QWidget> map(ground.make());
        map->resize(1300, 820);
        map->show();
        world.settle();
        const QPoint at(900, 400);
        // Read before the click, so that a camera moved by the click could not shift the expected
        // coordinate.
        const map::Coordinate there = ground.cameraOf(map.get()).coordinateAt(at);
        const std::size_t before = model.planner().openTrip()->stops.size();
        QTest::mouseClick(map.get(), Qt::LeftButton, {}, at);
        world.settle();
        ASSERT_EQ(model.planner().openTrip()->stops.size(), before + 1);
        const kit::TripStop& added = model.planner().openTrip()->stops.back();
        EXPECT_NEAR(added.lat, there.lat, 1e-9);
        EXPECT_NEAR(added.lon, there.lon, 1e-9);
    }
}

}  // namespace
}  // namespace pathwright::app
