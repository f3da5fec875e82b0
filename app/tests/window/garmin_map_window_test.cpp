// SPDX-License-Identifier: GPL-3.0-or-later
// The Garmin map as the ground of a real window: its roads appear as the tiles arrive, and a
// click on a drawn town with a trip open adds a stop of its name.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "../map/garmin_fixture.h"
#include "look/motion.h"
#include "map/garmin/garmin_map_style.h"
#include "map/garmin/garmin_tiles.h"
#include "map/map_stand_in.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::map {
namespace {

namespace windowtest = app::windowtest;

bool holdsColour(const QImage& image, QColor colour, int atLeast) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 4 &&
                std::abs(c.green() - colour.green()) <= 4 &&
                std::abs(c.blue() - colour.blue()) <= 4 && ++count >= atLeast)
                return true;
        }
    return false;
}

TEST(GarminMapWindow, RoadsAppearAndAClickOnATownAddsItsStop) {
    PW_NEED_PEER("xdotool");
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
    std::vector<MapCall> calls;
    map.setCallHandler([&](const MapCall& call) { calls.push_back(call); });
    map.setInputState(InputView{MapTab::plan, true, false, std::nullopt});
    ASSERT_TRUE(windowtest::showOnScreen(map));
    camera.setView(projection::project({45.0, 7.0}), projection::scaleOfZoom(12));
    map.update();

    const QImage shot = windowtest::waitForScreen(map, [&](const QImage& image) {
        return tiles.loadingCount() == 0 && !tiles.placesShown().empty() &&
               holdsColour(image, QColor(0xD9, 0x64, 0x3A), 200) &&
               holdsColour(image, GarminMapStyle::water(), 2000);
    });
    shot.save(QDir::temp().filePath("garmin_map_window.png"));
    EXPECT_TRUE(holdsColour(shot, QColor(0xD9, 0x64, 0x3A), 200));
    EXPECT_TRUE(holdsColour(shot, GarminMapStyle::water(), 2000));
    ASSERT_FALSE(tiles.placesShown().empty());

    const QPoint town = map.mapToGlobal(camera.place({44.98, 7.0}).toPoint());
    ASSERT_TRUE(testkit::runPeer("xdotool", {"mousemove", "--sync", std::to_string(town.x()),
                                             std::to_string(town.y()), "click", "1"})
                    .ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(calls.begin(), calls.end(), [](const MapCall& call) {
                return std::holds_alternative<AddStopNamed>(call);
            });
        },
        3000));
    const auto named = std::find_if(calls.begin(), calls.end(), [](const MapCall& call) {
        return std::holds_alternative<AddStopNamed>(call);
    });
    ASSERT_NE(named, calls.end());
    const auto& stop = std::get<AddStopNamed>(*named);
    EXPECT_EQ(stop.name, "Lakeside");
    EXPECT_NEAR(stop.at.lat, 44.98, 1e-4);
    EXPECT_NEAR(stop.at.lon, 7.0, 1e-4);
    map.setTiles(nullptr);
}

// The scale bar over the drawn Garmin map, whose land and water are light: its stroke and its
// label must stand out from the map beside them, or the rider reads no length.
TEST(GarminMapWindow, TheScaleBarStandsOutFromTheMapUnderIt) {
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
    // The lake in the middle, the motorway south of the view: the bar lies on plain land.
    camera.setView(projection::project({45.04, 6.99}), projection::scaleOfZoom(13));
    map.update();
    const QImage shot =
        windowtest::waitForScreen(map, [&](const QImage&) { return tiles.loadingCount() == 0; });
    shot.save(QDir::temp().filePath("garmin_map_scale_bar.png"));

    const double left = 14, barY = 600 - 46;
    const double pointsPerKm = 1 / camera.kmPerPoint();
    const double length = MapStandIn::scaleStep(pointsPerKm, 900 - left) * pointsPerKm;
    ASSERT_GT(length, 20);
    const auto lightness = [&](double x, double y) {
        return shot.pixelColor(QPointF(x, y).toPoint()).lightness();
    };
    // The bar's base line against the map 12 points above it, where nothing is drawn.
    int readable = 0, samples = 0;
    for (double x = left + 32 + 4; x < left + 32 + length - 4; x += 3, ++samples)
        if (std::abs(lightness(x, barY) - lightness(x, barY - 12)) > 90) ++readable;
    EXPECT_EQ(readable, samples) << readable << " of " << samples << " bar pixels stand out";
    // The label to the bar's right holds strokes as far from the map's lightness.
    const double mapLightness = lightness(left + 32 + length + 30, barY - 14);
    bool labelSeen = false;
    for (double y = barY - 5; y <= barY + 6 && !labelSeen; ++y)
        for (double x = left + 32 + length + 8; x < left + 32 + length + 40 && !labelSeen; ++x)
            labelSeen = std::abs(lightness(x, y) - mapLightness) > 90;
    EXPECT_TRUE(labelSeen);
    map.setTiles(nullptr);
}

}  // namespace
}  // namespace pathwright::map
