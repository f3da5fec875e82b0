// SPDX-License-Identifier: GPL-3.0-or-later
// The Garmin map chosen to plan on, drawn by the app state in a real window: its roads appear,
// and with a trip open a click on a drawn town adds a stop of the town's name at its place.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "../map/garmin_fixture.h"
#include "../state/app_harness.h"
#include "look/motion.h"
#include "map/garmin/drawn_tiles.h"
#include "map/garmin/garmin_map_style.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

// Counts the pixels whose red, green and blue each lie within 4 of the wanted colour; alpha is not
// compared. For 0xD9, 0x64, 0x3A, which is 217, 100, 58, a pixel of 213, 104, 58 counts and one of
// 212, 100, 58 does not.
int pixelsNear(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 4 &&
                std::abs(c.green() - colour.green()) <= 4 &&
                std::abs(c.blue() - colour.blue()) <= 4)
                ++count;
        }
    return count;
}

TEST(GarminStateWindow, APlannedOnMapIsDrawnAndAClickedTownBecomesAStop) {
    PW_NEED_PEER("xdotool");
    PW_MKGMAP_MAP_OR_SKIP(folder, map::test::lakeAndMotorwayOsm(), map::test::garminMapOptions());

    AppHarness world;
    AppModel& model = world.model(false);
    kit::PlanningMap lake;
    lake.id = Uuid::random();
    lake.name = "Lake";
    lake.path = (folder / "63240001.img").string();
    kit::Trip trip;
    trip.id = Uuid::random();
    // The trip starts with this one stop, so the click has worked when the list holds two.
    trip.stops.emplace_back(Uuid::random(), "Start", Coordinate{45.05, 6.95});
    model.planner().edit([&](PlanState& s) {
        s.planMaps = {lake};
        s.trips = {trip};
        s.openTripID = trip.id;
    });
    model.setTab(Tab::plan);
    model.planner().setPlanMapID(lake.id);
    world.settle();
    const auto tiles = map::DrawnTiles::of(model).tiles();
    ASSERT_TRUE(tiles);
    ASSERT_TRUE(model.drawnMap().showsGarminMap(true));

    look::Motion::setEnabled(false);
    map::OfflineCamera camera;
    map::MapView view(camera);
    view.resize(900, 600);
    view.setSynchronousLayers(true);
    view.setTiles(tiles.get());
    // The view is also the connection's context object, so Qt drops the connection when the view
    // goes and the lambda never runs on a dead widget.
    QObject::connect(tiles.get(), &map::GarminTiles::revisionChanged, &view,
                     [&] { view.update(); });
    view.setInputState(map::InputView{map::MapTab::plan, true, false, std::nullopt});
    // Passes the map's calls on to the state. A click on a drawn town arrives with the town's
    // name, any other added stop without one, so the name checked at the end can only have come
    // through the first branch.
    view.setCallHandler([&](const map::MapCall& call) {
        if (const auto* named = std::get_if<map::AddStopNamed>(&call))
            model.drawnMap().addStop({named->at.lat, named->at.lon}, named->name.toStdString());
        else if (const auto* plain = std::get_if<map::AddStop>(&call))
            model.drawnMap().addStop({plain->at.lat, plain->at.lon}, std::nullopt);
    });
    ASSERT_TRUE(windowtest::showOnScreen(view));
    camera.setView(map::projection::project({45.0, 7.0}), map::projection::scaleOfZoom(12));
    view.update();
    // All three conditions are needed: finished loading and the motorway's colour for the picture,
    // and a place already shown for the click, which needs a drawn town under it.
    const QImage shot = windowtest::waitForScreen(view, [&](const QImage& image) {
        return tiles->loadingCount() == 0 && !tiles->placesShown().empty() &&
               pixelsNear(image, QColor(0xD9, 0x64, 0x3A)) >= 200;
    });
    shot.save(QDir::temp().filePath("garmin_state_window.png"));
    EXPECT_GE(pixelsNear(shot, QColor(0xD9, 0x64, 0x3A)), 200) << "no motorway drawn";
    EXPECT_GE(pixelsNear(shot, map::GarminMapStyle::water()), 2000) << "no lake drawn";

    // The camera answers in the view's own coordinates, while xdotool moves the pointer in those
    // of the screen, hence the mapping. With --sync the click waits until the pointer has moved.
    const QPoint town = view.mapToGlobal(camera.place({44.98, 7.0}).toPoint());
    ASSERT_TRUE(testkit::runPeer("xdotool", {"mousemove", "--sync", std::to_string(town.x()),
                                             std::to_string(town.y()), "click", "1"})
                    .ok());
    // A reference rather than a copy, so the wait rereads the size as the click is handled and
    // sees it go from 1 to 2.
    const auto& stops = model.planner().state().trips.front().stops;
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops.size() == 2; }, 3000));
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops.back().name, "Lakeside");
    EXPECT_NEAR(stops.back().lat, 44.98, 1e-4);
    EXPECT_NEAR(stops.back().lon, 7.0, 1e-4);
    // The view was given a bare pointer and no share in the tiles, so it lets go of them while
    // both still live.
    view.setTiles(nullptr);
}

}  // namespace
}  // namespace pathwright::app::test
