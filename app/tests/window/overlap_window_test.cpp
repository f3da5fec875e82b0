// SPDX-License-Identifier: GPL-3.0-or-later
// Things the window draws beside each other that must not lie over each other: a town's name
// and the pin on it, two saved places' names, a menu's heading and its rule, a sheet's buttons.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "../map/garmin_fixture.h"
#include "../state/app_harness.h"
#include "look/motion.h"
#include "map/garmin/garmin_tiles.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/web/tile_network.h"
#include "panels/plan/plan_map_menu.h"
#include "sheets/map/tile_server_sheet.h"
#include "state/planner/planner.h"
#include "support/settings.h"
#include "testkit/mkgmap_map.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"
#include "window_harness.h"

namespace pathwright::map {
namespace {

namespace windowtest = app::windowtest;

std::string boxText(const QRectF& r) {
    return std::to_string(int(r.left())) + "," + std::to_string(int(r.top())) + " " +
           std::to_string(int(r.width())) + "x" + std::to_string(int(r.height()));
}

// The start's A pin stands just east of the town: the town keeps its dot, and its name, which
// would lie under the pin, is left out.
TEST(OverlapWindow, ATownsNameKeepsOffThePinOnIt) {
    PW_MKGMAP_MAP_OR_SKIP(folder, test::lakeAndMotorwayOsm(), test::garminMapOptions());
    auto opened = kit::GarminMap::open((folder / "63240001.img").string());
    ASSERT_TRUE(opened);
    GarminTiles tiles(std::shared_ptr<const kit::GarminMap>(std::move(*opened)), "plan");
    look::Motion::setEnabled(false);
    OfflineCamera camera;
    MapView map(camera);
    map.resize(900, 600);
    map.setSynchronousLayers(true);
    map.setTiles(&tiles);
    QObject::connect(&tiles, &GarminTiles::revisionChanged, &map, [&] { map.update(); });
    ASSERT_TRUE(windowtest::showOnScreen(map));
    camera.setView(projection::project({44.98, 7.0}), projection::scaleOfZoom(12));
    const QPointF town = camera.place({44.98, 7.0});
    MapScene scene;
    Preview preview;
    const Coordinate pinAt = camera.coordinateAt(town + QPointF(30, 0));
    preview.pins = {{pinAt, PointKind::via}, {{45.06, 7.06}, PointKind::via}};
    preview.line = {pinAt, {45.06, 7.06}};
    scene.preview = preview;
    map.setScene(scene);
    const QImage shot = windowtest::waitForScreen(map, [&](const QImage&) {
        return tiles.loadingCount() == 0 && !tiles.placesShown().empty();
    });
    shot.save(QDir::temp().filePath("overlap_town_pin.png"));
    const QPointF pin = camera.place(pinAt);
    const QRectF pinBox(pin.x() - 12, pin.y() - 12, 24, 24);
    bool townShown = false;
    for (const GarminTiles::Shown& shown : tiles.placesShown()) {
        if (shown.place.name && *shown.place.name == "Lakeside") townShown = true;
        EXPECT_FALSE(shown.box.width() > 12 && shown.box.intersects(pinBox))
            << (shown.place.name ? *shown.place.name : "") << " at " << boxText(shown.box);
    }
    EXPECT_TRUE(townShown) << "the town's dot stays";
    map.setTiles(nullptr);
}

// Saved places a few kilometres apart, seen with the whole world: both marks, and names that do
// not lie over each other or over the other's mark; the open place keeps its name.
TEST(OverlapWindow, SavedPlacesNamesDoNotLieOverEachOther) {
    look::Motion::setEnabled(false);
    OfflineCamera camera;
    MapView map(camera);
    map.resize(900, 600);
    map.setSynchronousLayers(true);
    ASSERT_TRUE(windowtest::showOnScreen(map));
    camera.setView(projection::project({42.5, 1.5}), 3);
    MapScene scene;
    scene.places = {{"a", "Andorra la Vella", "pin", {42.507, 1.521}},
                    {"b", "Encamp", "pin", {42.535, 1.583}},
                    {"c", "Lleida", "pin", {41.617, 0.62}}};
    for (const QString& open : {QString(), QStringLiteral("b")}) {
        SCOPED_TRACE(open.toStdString());
        scene.openPlaceId = open;
        map.setScene(scene);
        map.repaint();
        const QImage shot = windowtest::waitForScreen(
            map, [&](const QImage&) { return !map.namesDrawn().empty(); });
        shot.save(QDir::temp().filePath("overlap_places.png"));
        const auto& names = map.namesDrawn();
        ASSERT_FALSE(names.empty());
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j = i + 1; j < names.size(); ++j)
                EXPECT_FALSE(names[i].intersects(names[j]))
                    << boxText(names[i]) << " and " << boxText(names[j]);
        for (const SavedPlace& place : scene.places) {
            const QPointF at = camera.place(place.at);
            const QRectF mark(at.x() - 12, at.y() - 12, 24, 24);
            int over = 0;
            for (const QRectF& name : names)
                if (name.intersects(mark) && name.left() > at.x() + 20) ++over;
            EXPECT_EQ(over, 0) << place.name.toStdString() << "'s mark";
        }
        if (!open.isEmpty()) {
            const QPointF at = camera.place(scene.places[1].at);
            EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QRectF& name) {
                return std::abs(name.left() - (at.x() + 14 + 6)) < 1;
            })) << "the open place is named";
        }
    }
}

}  // namespace
}  // namespace pathwright::map

namespace pathwright::app::test {
namespace {

// The map menu's heading over the maps the planner knows stands in a row of its own, above the
// rule and the rows after it.
TEST(OverlapWindow, TheMapMenusHeadingKeepsOffItsRule) {
    AppHarness world;
    AppModel& model = world.model(false);
    kit::PlanningMap town, other;
    town.id = Uuid::random();
    town.name = "Town";
    other.id = Uuid::random();
    other.name = "Other";
    model.planner().edit([&](PlanState& s) { s.planMaps = {town, other}; });
    model.planner().setPlanMapID(town.id);
    world.settle();
    PlanMapMenu face(model, "ANOTHER MAP\u2026", false);
    QMenu menu;
    face.fill(menu);
    menu.popup({60, 60});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const auto actions = menu.actions();
    ASSERT_GE(actions.size(), 3);
    auto* heading = menu.findChild<QWidget*>(QStringLiteral("planMapHeading"));
    ASSERT_TRUE(heading) << "a heading of its own";
    const QRect headingBox = menu.actionGeometry(actions.front());
    EXPECT_GE(headingBox.height(), heading->fontMetrics().height());
    for (int i = 1; i < actions.size(); ++i)
        EXPECT_FALSE(menu.actionGeometry(actions[i]).intersects(headingBox))
            << actions[i]->text().toStdString();
    const QImage shot = windowtest::screenshot(menu);
    shot.save(QDir::temp().filePath("overlap_map_menu.png"));
    menu.close();
}

// The tile-server sheet's CANCEL and SAVE stand apart, as two buttons.
TEST(OverlapWindow, TheTileServerSheetsButtonsStandApart) {
    testkit::TempFolder folder;
    kit::Settings settings(folder / "settings.json");
    map::web::TileNetwork network((folder / "Tiles").c_str(), qint64(16) << 20);
    map::web::TileServerSheet sheet(settings, network);
    ASSERT_TRUE(windowtest::showOnScreen(sheet));
    auto* cancel = sheet.findChild<QPushButton*>(QStringLiteral("cancel"));
    auto* save = sheet.findChild<QPushButton*>(QStringLiteral("save"));
    ASSERT_TRUE(cancel && save);
    const QRect a = cancel->geometry(), b = save->geometry();
    EXPECT_GE(b.left() - a.right() - 1, 8)
        << "CANCEL ends at " << a.right() << ", SAVE starts at " << b.left();
    windowtest::screenshot(sheet).save(QDir::temp().filePath("overlap_tile_sheet.png"));
}

}  // namespace
}  // namespace pathwright::app::test
