// SPDX-License-Identifier: GPL-3.0-or-later
// An mkgmap map drawn through the program's own map, tiles and places, offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "../look/look_application.h"
#include "garmin_fixture.h"
#include "map/garmin/garmin_map_style.h"
#include "map/garmin/garmin_tiles.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "testkit/mkgmap_map.h"
#include "testkit/settle.h"

namespace pathwright::map {
namespace {

// Each channel may differ by the tolerance on its own; alpha is not compared.
bool colourNear(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The view keeps to the camera it is given, so the camera is declared first and exists when the
// view is made.
struct DrawnGarminMap {
    OfflineCamera camera;
    MapView view{camera};
    QImage paint() {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        // Black is neither land, water nor road, so a spot the view leaves undrawn cannot pass for
        // one of them.
        image.fill(Qt::black);
        QPainter painter(&image);
        view.draw(painter, QSizeF(view.size()));
        return image;
    }
    QColor colourAt(const QImage& image, Coordinate c) const {
        return image.pixelColor(camera.place(c).toPoint());
    }
    // The motorway's body within a few points of where the coordinate falls: the map stores
    // positions on a grid of its own.
    bool roadNear(const QImage& image, Coordinate c) const {
        const QPoint at = camera.place(c).toPoint();
        // The road runs west to east, so looking up and down is enough: nine pixels in one column,
        // from 4 above to 4 below.
        for (int dy = -4; dy <= 4; ++dy)
            if (colourNear(image.pixelColor(at + QPoint(0, dy)), QColor(0xD9, 0x64, 0x3A), 4))
                return true;
        return false;
    }
};

TEST(GarminMapDrawing, AnMkgmapMapIsTheGroundWithItsPlaces) {
    look::test::needApplication();
    PW_MKGMAP_MAP_OR_SKIP(folder, test::lakeAndMotorwayOsm(), test::garminMapOptions());
    auto opened = kit::GarminMap::open((folder / "63240001.img").string());
    ASSERT_TRUE(opened);
    std::shared_ptr<const kit::GarminMap> map = std::move(*opened);
    // Watches the map without keeping it open, to see at the end whether the last owner let go.
    const std::weak_ptr<const kit::GarminMap> watch = map;
    // The map is moved in, not copied: a pointer left in the test would keep it open and the last
    // expectation could not hold.
    auto tiles = std::make_unique<GarminTiles>(std::move(map), "plan");

    DrawnGarminMap drawn;
    drawn.view.resize(900, 600);
    drawn.view.setSynchronousLayers(true);
    // The view gets a plain pointer and does not own the tiles, so it must be given null before
    // they are destroyed.
    drawn.view.setTiles(tiles.get());
    drawn.camera.layout(QSizeF(900, 600), 0);
    drawn.camera.setView(projection::project({45.0, 7.0}), projection::scaleOfZoom(12));
    // Counts the arrivals that ask for a new frame.
    int redraws = 0;
    QObject::connect(tiles.get(), &GarminTiles::revisionChanged, [&](int) { ++redraws; });

    // The first frame starts the loads and shows the land beneath them.
    QImage image = drawn.paint();
    // The motorway passes through this very point, yet no tile has arrived, so plain land shows.
    // The second frame finds the road here.
    EXPECT_TRUE(colourNear(drawn.colourAt(image, {45.0, 7.02}), GarminMapStyle::land(), 2));
    EXPECT_GT(tiles->loadingCount(), 0u);
    ASSERT_TRUE(testkit::settle());
    EXPECT_GT(redraws, 0);
    // Finished loads do not change a picture already painted; a second frame is needed to show
    // them.
    image = drawn.paint();
    // Kept for looking at by eye; whether the save works has no effect on the test.
    image.save(QDir::temp().filePath("garmin_map_drawn.png"));

    EXPECT_TRUE(drawn.roadNear(image, {45.0, 7.02}));
    EXPECT_TRUE(colourNear(drawn.colourAt(image, {45.04, 7.02}), GarminMapStyle::water(), 2));
    EXPECT_TRUE(colourNear(drawn.colourAt(image, {44.95, 7.05}), GarminMapStyle::land(), 2));

    // The town is drawn and a click on its dot finds it.
    const QPointF town = drawn.camera.place({44.98, 7.0});
    // The click is about 2.2 points off the dot's centre, well within the reach of 9.
    const auto found = tiles->place(town + QPointF(2, 1), 9);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Lakeside");
    // The position read back is the map's rounded one, so it is compared to a ten-thousandth of a
    // degree, some 11 metres of latitude.
    EXPECT_NEAR(found->at.lat, 44.98, 1e-4);
    EXPECT_NEAR(found->at.lon, 7.0, 1e-4);
    EXPECT_TRUE(colourNear(image.pixelColor(town.toPoint()), GarminMapStyle::colour(0), 30));

    // Hidden towns leave no dot and no hit.
    tiles->setHidden({0});
    // Drawn again because a click is answered from the places of the last pass, not from the
    // hidden set itself. The picture is not examined.
    image = drawn.paint();
    EXPECT_FALSE(tiles->place(town, 9));

    // The map stays open while the cache holds it, and closes after.
    drawn.view.setTiles(nullptr);
    // The view has let go of the pointer by now, so the tiles can be destroyed without leaving it
    // one that dangles.
    tiles.reset();
    ASSERT_TRUE(testkit::settle());
    EXPECT_TRUE(watch.expired());
}

TEST(GarminMapDrawing, APrefilledViewIsDrawnAtOnce) {
    look::test::needApplication();
    PW_MKGMAP_MAP_OR_SKIP(folder, test::lakeAndMotorwayOsm(), test::garminMapOptions());
    auto opened = kit::GarminMap::open((folder / "63240001.img").string());
    ASSERT_TRUE(opened);
    // Declared before the view that points to it, so it is destroyed after it.
    GarminTiles tiles(std::shared_ptr<const kit::GarminMap>(std::move(*opened)), "plan");
    DrawnGarminMap drawn;
    drawn.view.resize(700, 500);
    drawn.view.setTiles(&tiles);
    drawn.camera.layout(QSizeF(700, 500), 0);
    drawn.camera.setView(projection::project({45.0, 7.0}), projection::scaleOfZoom(10));
    // Prefill reads and draws the tiles before it returns. That is why the test needs no settling,
    // and why the revision has already risen, by one for the whole batch.
    tiles.prefill(drawn.camera.visible(QSizeF(700, 500)), 10);
    EXPECT_EQ(tiles.revision(), 1);
    const QImage image = drawn.paint();
    // The frame found its tiles in the cache and had no load to start.
    EXPECT_EQ(tiles.loadingCount(), 0u);
    EXPECT_TRUE(drawn.roadNear(image, {45.0, 6.98}));
    // Latitude 45.045 lies inside the lake, which reaches from 45.02 to 45.06.
    EXPECT_TRUE(colourNear(drawn.colourAt(image, {45.045, 6.98}), GarminMapStyle::water(), 2));
}

}  // namespace
}  // namespace pathwright::map
