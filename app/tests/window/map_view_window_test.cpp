// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's map opens and frames: at the view kept from the last run or on the chosen
// map, and a fit that keeps every end clear of the caption and the graph band.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>

#include "../map/garmin_fixture.h"
#include "../state/app_harness.h"
#include "../state/history/history_world.h"
#include "joins/graph_wiring.h"
#include "look/motion.h"
#include "main/view_wiring.h"
#include "map/garmin/garmin_map_style.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/web/tile_settings.h"
#include "panels/shared/view_slots.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "support/settings.h"
#include "testkit/mkgmap_map.h"
#include "testkit/settle.h"
#include "testkit/tile_server.h"
#include "window/content_view.h"
#include "window/map_furniture.h"
#include "window/map_view_memory.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

class MapViewWindow : public ::testing::Test {
  protected:
    MapViewWindow() : saved_(ViewSlots::table()), motion_(look::Motion::enabled()) {
        look::Motion::setEnabled(false);
        // The window as the program joins it.
        joinViews();
        joinGraph();
        // Online or not is the test's to say.
        ViewSlots::table().calls.watchNetwork = nullptr;
    }
    ~MapViewWindow() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(motion_);
    }
    map::MapView& show(AppModel& model) {
        view = std::make_unique<ContentView>(model, false);
        view->resize(1300, 820);
        EXPECT_TRUE(windowtest::showOnScreen(*view));
        testkit::settle();
        auto* drawn = qobject_cast<map::MapView*>(view->map());
        EXPECT_TRUE(drawn) << "the drawn map shows, not "
                           << (view->map() ? view->map()->objectName().toStdString() : "none");
        return *drawn;
    }

    std::unique_ptr<ContentView> view;

  private:
    ViewSlots saved_;
    bool motion_;
};

// The lake map's corners, as mkgmap bounds it.
const map::Coordinate lakeSouthWest{44.9, 6.9}, lakeNorthEast{45.1, 7.1};

TEST_F(MapViewWindow, OpensOnTheKeptViewElseOnTheChosenMap) {
    PW_MKGMAP_MAP_OR_SKIP(folder, map::test::lakeAndMotorwayOsm(), map::test::garminMapOptions());
    struct Case {
        const char* name;
        bool kept;         // a view is stored from the last run
        bool chosenFirst;  // the map is chosen before the window opens, else after it
    };
    for (const Case& c : {Case{"start with a chosen map", false, true},
                          Case{"a map chosen in the window", false, false},
                          Case{"start with a kept view", true, true}}) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        AppModel& model = world.model(false);
        const MapViewMemory::View andorra{42.507, 1.521, 12};
        if (c.kept)
            model.settings().setRaw(MapViewMemory::key,
                                    {{"lat", 42.507}, {"lon", 1.521}, {"zoom", 12}});
        kit::PlanningMap lake;
        lake.id = Uuid::random();
        lake.name = "Lake";
        lake.path = (folder / "63240001.img").string();
        model.planner().edit([&](PlanState& s) { s.planMaps = {lake}; });
        model.setTab(Tab::plan);
        if (c.chosenFirst) {
            model.planner().setPlanMapID(lake.id);
            world.settle();
        }
        map::MapView* drawn = nullptr;
        if (c.chosenFirst) {
            drawn = &show(model);
        } else {
            // Offline, so the drawn map (the world outline) is there before the map is.
            view = std::make_unique<ContentView>(model, false);
            view->resize(1300, 820);
            view->setOnline(false);
            ASSERT_TRUE(windowtest::showOnScreen(*view));
            testkit::settle();
            drawn = qobject_cast<map::MapView*>(view->map());
            ASSERT_TRUE(drawn);
            EXPECT_FALSE(drawn->camera().shows(lakeSouthWest, lakeNorthEast));
            model.planner().setPlanMapID(lake.id);
            world.settle();
            testkit::settle();
        }
        ASSERT_TRUE(model.drawnMap().state().garminMap);
        if (c.kept) {
            const MapViewMemory::View now = MapViewMemory::of(drawn->camera());
            EXPECT_NEAR(now.lat, andorra.lat, 1e-6);
            EXPECT_NEAR(now.lon, andorra.lon, 1e-6);
            EXPECT_NEAR(now.zoom, andorra.zoom, 1e-6);
        } else {
            EXPECT_TRUE(drawn->camera().shows(lakeSouthWest, lakeNorthEast))
                << drawn->camera().scale();
            EXPECT_GT(drawn->camera().scale(), 1000) << "not the whole world";
        }
        // The view the rider leaves is the next start's.
        drawn->camera().setView(map::projection::project({45.0, 7.0}), 3000);
        view.reset();
        world.settle();
        const auto stored = MapViewMemory::read(model.settings());
        ASSERT_TRUE(stored);
        EXPECT_NEAR(stored->lat, 45.0, 1e-6);
        EXPECT_NEAR(stored->lon, 7.0, 1e-6);
    }
}

// Two walks chosen as the graph band comes back (as after a split, whose change hides it): the
// band slides in while the map frames them, and once it is in every point of both lines and every
// pin lies in the map, clear of the caption card and above the band.
TEST_F(MapViewWindow, AFitKeepsTheEndsClearOfTheCaptionAndTheGraph) {
    HistoryWorld history;
    history.fillSample();
    AppModel& model = history.model();
    model.setTab(Tab::history);
    const auto months = model.historyKeeper().historyMonths();
    ASSERT_FALSE(months.empty());
    ASSERT_GE(months.front().entries.size(), 2u);
    view = std::make_unique<ContentView>(model, false);
    view->resize(1100, 700);
    view->setOnline(false);
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    testkit::settle();
    auto* drawn = qobject_cast<map::MapView*>(view->map());
    ASSERT_TRUE(drawn);
    ASSERT_EQ(view->graphBandHeight(), 0);
    look::Motion::setEnabled(true);
    model.historyKeeper().selectHistory({months.front().entries[0], months.front().entries[1]});
    model.graph().setGraphOpen(true);
    testkit::settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->graphBandHeight() == 196; }, 3000));
    look::Motion::setEnabled(false);
    const auto preview = model.previews().preview();
    ASSERT_TRUE(preview);
    QWidget* caption = view->furniture()->caption();
    ASSERT_TRUE(caption && caption->isVisible());
    const QRect captionBox(caption->mapTo(view.get(), QPoint(0, 0)), caption->size());
    const QRect graphBox = view->graphRow()->geometry();
    const QRect mapBox(QPoint(static_cast<int>(view->panelWidth()) + 14, 0),
                       QPoint(view->width(), graphBox.top()));
    std::vector<map::Coordinate> ends;
    for (const auto& pin : preview->pins) ends.push_back({pin.coordinate.lat, pin.coordinate.lon});
    for (const auto& member : preview->members)
        for (const auto& c : member.line) ends.push_back({c.lat, c.lon});
    ASSERT_FALSE(ends.empty());
    int outside = 0, underCaption = 0;
    for (const map::Coordinate& c : ends) {
        const QPointF at = drawn->mapTo(view.get(), drawn->camera().place(c).toPoint());
        if (!mapBox.contains(at.toPoint())) ++outside;
        if (captionBox.adjusted(-12, -12, 12, 12).contains(at.toPoint())) ++underCaption;
    }
    EXPECT_EQ(outside, 0) << "of " << ends.size() << " points, map " << mapBox.left() << ","
                          << mapBox.top() << " " << mapBox.width() << "x" << mapBox.height();
    EXPECT_EQ(underCaption, 0) << "caption " << captionBox.left() << "," << captionBox.top() << " "
                               << captionBox.width() << "x" << captionBox.height();
    windowtest::screenshot(*view).save(QDir::temp().filePath("map_fit_clear.png"));
    view.reset();  // before the history it shows
}

// With no tile server the drawn map is the ground, with a chip at its foot that offers one; a
// notice card and the map buttons beside it, in windows wide and narrow, leave the chip whole.
TEST_F(MapViewWindow, TheNoTilesChipIsClearOfTheNoticeAndTheButtons) {
    for (const int width : {1300, 1000, 860}) {
        SCOPED_TRACE(width);
        AppHarness world;
        AppModel& model = world.model(false);
        model.setTab(Tab::toSend);
        model.setNotice(Notice{"Sent to the unit. The routes are in its Trip Planner now.", true,
                               std::nullopt});
        view = std::make_unique<ContentView>(model, false);
        view->resize(width, 760);
        ASSERT_TRUE(windowtest::showOnScreen(*view));
        testkit::settle();
        auto* drawn = qobject_cast<map::MapView*>(view->map());
        ASSERT_TRUE(drawn) << "the drawn map is the ground";
        const QRectF chip = drawn->chipRect().translated(drawn->pos());
        ASSERT_FALSE(chip.isEmpty());
        QWidget* notice = view->furniture()->noticeCard();
        ASSERT_TRUE(notice && notice->isVisible());
        std::vector<std::pair<std::string, QWidget*>> pieces{{"the notice", notice}};
        for (const QString& name : view->furniture()->buttonNames())
            if (auto* b = view->furniture()->findChild<QWidget*>(name))
                pieces.emplace_back(name.toStdString(), b);
        for (const auto& [name, piece] : pieces) {
            const QRectF box(piece->mapTo(view.get(), QPoint(0, 0)), piece->size());
            EXPECT_FALSE(box.intersects(chip))
                << name << " at " << box.left() << "," << box.top() << " " << box.width() << "x"
                << box.height() << "; the chip at " << chip.left() << "," << chip.top();
        }
        windowtest::screenshot(*view).save(
            QDir::temp().filePath(QStringLiteral("map_chip_clear_%1.png").arg(width)));
        view.reset();
    }
}

int groundPixels(const QImage& image, const QRect& within, QColor colour) {
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) <= 4 &&
                     std::abs(c.green() - colour.green()) <= 4 &&
                     std::abs(c.blue() - colour.blue()) <= 4;
        }
    return count;
}

// ON THE GPS with a Garmin map chosen and no tile server: the chosen map is the ground under
// the unit's routes, not the brown texture, and the chip still offers a tile server; a click on
// it opens the tile-server sheet.
TEST_F(MapViewWindow, WithNoTileServerTheChosenGarminMapIsTheGround) {
    PW_MKGMAP_MAP_OR_SKIP(folder, map::test::lakeAndMotorwayOsm(), map::test::garminMapOptions());
    AppHarness world;
    AppModel& model = world.model(false);
    kit::PlanningMap lake;
    lake.id = Uuid::random();
    lake.name = "Lake";
    lake.path = (folder / "63240001.img").string();
    model.planner().edit([&](PlanState& s) { s.planMaps = {lake}; });
    model.planner().setPlanMapID(lake.id);
    model.setTab(Tab::onGPS);
    world.settle();
    ASSERT_TRUE(model.drawnMap().state().garminMap);
    ASSERT_EQ(model.drawnMap().baseMap(), BaseMapStyle::satellite)
        << "the other tabs' first ground";
    view = std::make_unique<ContentView>(model, false);
    view->resize(1200, 760);
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    testkit::settle();
    auto* drawn = qobject_cast<map::MapView*>(view->map());
    ASSERT_TRUE(drawn) << "not " << (view->map() ? view->map()->objectName().toStdString() : "");
    drawn->setSynchronousLayers(true);
    drawn->camera().setView(map::projection::project({45.04, 6.99}),
                            map::projection::scaleOfZoom(13));
    const QPoint at = drawn->mapTo(view.get(), QPoint(0, 0));
    // Right of the panel, above the furniture: the map's land where the map covers the view.
    const QRect region(at + QPoint(static_cast<int>(view->panelWidth()) + 60, 260), QSize(120, 80));
    const QImage shot = windowtest::waitForScreen(*view, [&](const QImage& image) {
        return groundPixels(image, region, map::GarminMapStyle::land()) > 120 * 80 * 9 / 10;
    });
    shot.save(QDir::temp().filePath("ongps_garmin_ground.png"));
    EXPECT_GT(groundPixels(shot, region, map::GarminMapStyle::land()), 120 * 80 * 9 / 10);
    EXPECT_TRUE(view->furniture()->buttonNames().contains(QStringLiteral("zoom")));
    const QRectF chip = drawn->chipRect();
    ASSERT_FALSE(chip.isEmpty());
    // The chip's ink against the land beside it.
    EXPECT_LT(shot.pixelColor(drawn->mapTo(view.get(), chip.center().toPoint() +
                                                           QPoint(-chip.width() / 2 + 4, 0)))
                  .lightness(),
              90);

    QTest::mouseClick(drawn, Qt::LeftButton, {}, chip.center().toPoint());
    QDialog* sheet = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            sheet = view->findChild<QDialog*>(QStringLiteral("tileServerDialog"));
            return sheet && sheet->isVisible();
        },
        3000))
        << "the tile-server sheet opens";
    if (sheet) sheet->reject();
    testkit::settle();
    // The Garmin map chosen as the ground, on PLAN: it is no stand-in, and offers nothing.
    model.setTab(Tab::plan);
    testkit::settle();
    ASSERT_EQ(view->map(), drawn);
    EXPECT_TRUE(drawn->chipRect().isEmpty());
    view.reset();
}

// The window has one map: going offline lays it on the drawn ground and coming back online on the
// tile server's tiles again, the same widget on the same camera, the picture where it was.
TEST_F(MapViewWindow, GoingOfflineAndBackChangesTheGroundOfTheOneMap) {
    testkit::TileServer server;
    AppHarness world;
    AppModel& model = world.model(false);
    for (const char* key :
         {map::web::TileKeys::mapTileServer, map::web::TileKeys::satelliteTileServer})
        model.settings().set<std::string>(key, server.urlTemplate().toStdString());
    view = std::make_unique<ContentView>(model, false);
    view->resize(1300, 820);
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    testkit::settle();
    auto* one = qobject_cast<map::MapView*>(view->map());
    ASSERT_TRUE(one);
    ASSERT_TRUE(one->onWeb());
    EXPECT_EQ(one->objectName(), "routeMap");
    one->restNow();
    const QPoint probe(900, 300);
    const map::Coordinate seen = one->camera().coordinateAt(probe);
    const auto webTile = [&](const QImage& image) {
        const QPointF p = one->camera().projectedAt(probe);
        const int z = one->groundTiles()->levelFor(one->camera().scale(), one->devicePixelRatioF());
        const double n = std::exp2(z);
        const QColor want = testkit::TileServer::colourOf(
            z, int(std::floor((p.x() + 180) / 360 * n)), int(std::floor((180 - p.y()) / 360 * n)));
        const QColor got = image.pixelColor(one->mapTo(view.get(), probe));
        return std::abs(got.red() - want.red()) <= 3 && std::abs(got.green() - want.green()) <= 3 &&
               std::abs(got.blue() - want.blue()) <= 3;
    };
    EXPECT_TRUE(webTile(windowtest::waitForScreen(*view, webTile))) << "the server's tile";

    struct Step {
        bool online;
        const char* name;
    };
    for (const Step step : {Step{false, "offlineMap"}, Step{true, "routeMap"}}) {
        SCOPED_TRACE(step.name);
        view->setOnline(step.online);
        testkit::settle();
        EXPECT_EQ(view->map(), one) << "the same widget";
        EXPECT_EQ(one->objectName(), step.name);
        EXPECT_EQ(one->onWeb(), step.online);
        EXPECT_EQ(&one->camera(), &view->offlineCamera());
        const map::Coordinate now = one->camera().coordinateAt(probe);
        EXPECT_NEAR(now.lat, seen.lat, 1e-6);
        EXPECT_NEAR(now.lon, seen.lon, 1e-6);
        const QImage shot =
            step.online ? windowtest::waitForScreen(*view, webTile) : windowtest::screenshot(*view);
        EXPECT_EQ(webTile(shot), step.online) << "the tiles show only on the web ground";
        shot.save(QDir::temp().filePath(QStringLiteral("one_map_%1.png").arg(step.name)));
    }
    view.reset();
}

}  // namespace
}  // namespace pathwright::app::test
