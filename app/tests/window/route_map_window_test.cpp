// SPDX-License-Identifier: GPL-3.0-or-later
// The web map in a real window over the tile server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "look/motion.h"
#include "look/theme.h"
#include "map/caption/map_caption.h"
#include "map/map_view.h"
#include "map/projection.h"
#include "map/web/tile_network.h"
#include "map/web/web_tiles.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/tile_server.h"
#include "window_harness.h"

namespace pathwright::map::route {
namespace {

namespace windowtest = app::windowtest;
using testkit::TileServer;

std::string whole(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

bool near(QColor a, QColor b, int slack = 3) {
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
           std::abs(a.blue() - b.blue()) <= slack;
}

struct ShownWebMap {
    testkit::TempFolder folder;
    TileServer server;
    web::TileNetwork network{folder.path().c_str(), qint64(64) << 20};
    MapView map{network};
    ShownWebMap() {
        look::Motion::setEnabled(false);
        web::TileServers servers;
        servers.map = server.urlTemplate();
        servers.attribution = QStringLiteral("Tiles: the test's own");
        map.setServers(servers);
        map.resize(900, 600);
    }
    ~ShownWebMap() { look::Motion::setEnabled(true); }
    QPoint global(QPointF local) const { return map.mapToGlobal(local.toPoint()); }
    /// The tile under a view point at the level the map draws.
    web::TileKey tileAt(QPointF local) const {
        const QPointF p = map.camera().projectedAt(local);
        const int z = map.groundTiles()->levelFor(map.camera().scale(), map.devicePixelRatioF());
        const double n = std::exp2(z);
        return {z, int(std::floor((p.x() + 180) / 360 * n)),
                int(std::floor((180 - p.y()) / 360 * n))};
    }
};

TEST(RouteMapWindow, TilesComeToTheirPlaces) {
    ShownWebMap shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.map));
    // A level-5 view.
    shown.map.camera().setView({18, -20}, projection::scaleOfZoom(5));
    const std::vector<QPointF> probes = {{100, 100}, {450, 300}, {800, 500}, {200, 520}};
    const QImage screen = windowtest::waitForScreen(shown.map, [&](const QImage& image) {
        for (const QPointF& p : probes) {
            const web::TileKey key = shown.tileAt(p);
            if (!near(image.pixelColor(p.toPoint()), TileServer::colourOf(key.z, key.x, key.y)))
                return false;
        }
        return true;
    });
    screen.save(QDir::temp().filePath("route_map_tiles.png"));
    for (const QPointF& p : probes) {
        const web::TileKey key = shown.tileAt(p);
        EXPECT_TRUE(near(screen.pixelColor(p.toPoint()), TileServer::colourOf(key.z, key.x, key.y)))
            << p.x() << "," << p.y() << " tile " << key.z << "/" << key.x << "/" << key.y;
    }
    EXPECT_EQ(shown.map.chip(), "");
}

TEST(RouteMapWindow, ADragPansAndAFastOneGlidesOn) {
    PW_NEED_PEER("xdotool");
    ShownWebMap shown;
    look::Motion::setEnabled(true);
    ASSERT_TRUE(windowtest::showOnScreen(shown.map));
    const QPointF from(300, 300);
    // The hand is a process that a loaded machine can pause between its last move and the
    // release, and a hand that stops before letting go rightly does not glide: so a few flicks,
    // each from the same view, and one of them must glide.
    bool glided = false;
    double reached = 0;
    for (int tries = 0; tries < 3 && !glided; ++tries) {
        shown.map.camera().setView({18, -20}, projection::scaleOfZoom(5));
        QTest::qWait(50);
        const QPointF land = shown.map.camera().projectedAt(from);
        const QPoint start = shown.global(from);
        const QPoint end = shown.global(from + QPointF(240, 0));
        ASSERT_TRUE(windowtest::flick(start, end));
        // The drag itself carries the land with the hand, glide or not.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown.map.camera().screen(land).x() > 540 - 2; }, 3000))
            << shown.map.camera().screen(land).x();
        glided =
            QTest::qWaitFor([&] { return shown.map.camera().screen(land).x() > 540 + 20; }, 3000);
        reached = shown.map.camera().screen(land).x();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.map.motion().active(); }, 5000));
    }
    EXPECT_TRUE(glided) << reached;
    windowtest::screenshot(shown.map).save(QDir::temp().filePath("route_map_glide.png"));
}

TEST(RouteMapWindow, ASelectedLineGrowsInTheSignalColourUnderTheCaption) {
    ShownWebMap shown;
    look::Motion::setEnabled(true);
    ASSERT_TRUE(windowtest::showOnScreen(shown.map));
    MapScene scene;
    scene.preview = Preview{};
    for (int i = 0; i <= 40; ++i) scene.preview->line.push_back({-22.0, 15.0 + i * 0.1});
    scene.preview->pins = {{{-22.0, 15.0}, PointKind::via}, {{-22.0, 19.0}, PointKind::via}};
    shown.map.setScene(scene);
    shown.map.focus();
    shown.map.finishFocus();
    shown.map.drawIn();
    EXPECT_LT(shown.map.progress(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.map.drawingIn(); }, 5000));
    EXPECT_EQ(shown.map.progress(), 1.0);
    const QPointF mid = shown.map.camera().place({-22.0, 17.0});
    const QImage screen = windowtest::waitForScreen(shown.map, [&](const QImage& image) {
        return near(image.pixelColor(mid.toPoint()), look::Theme::signal(), 6);
    });
    EXPECT_TRUE(near(screen.pixelColor(mid.toPoint()), look::Theme::signal(), 6));
    screen.save(QDir::temp().filePath("route_map_line.png"));

    app::Preview caption;
    caption.title = "Windhoek to Swakopmund";
    caption.lengthKm = 356;
    auto* card = new MapCaption(caption, &shown.map);
    card->move(900 - 310 - 10, 10);
    card->show();
    QTest::qWait(50);
    const auto found = shown.map.findChildren<MapCaption*>();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.front()->accessibleName(), "Windhoek to Swakopmund");
    windowtest::screenshot(shown.map).save(QDir::temp().filePath("route_map_caption.png"));
}

TEST(RouteMapWindow, AWheelZoomScalesTheGrownLinesAndStrokesThemAgainAtRest) {
    PW_NEED_PEER("xdotool");
    ShownWebMap shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.map));
    MapScene scene;
    scene.preview = Preview{};
    for (int i = 0; i <= 400; ++i)
        scene.preview->line.push_back({-22.0 + std::sin(i * 0.05) * 0.3, 15.0 + i * 0.01});
    shown.map.setScene(scene);
    shown.map.focus();
    shown.map.drawIn();
    shown.map.restNow();
    const Coordinate middle = scene.preview->line[200];
    const QPointF mid = shown.map.camera().place(middle);
    windowtest::waitForScreen(shown.map, [&](const QImage& image) {
        return near(image.pixelColor(mid.toPoint()), look::Theme::signal(), 6);
    });
    look::Motion::setEnabled(true);
    const double before = shown.map.camera().scale();
    const QPoint at = shown.global(mid);
    ASSERT_TRUE(testkit::runPeer("xdotool", {"mousemove", "--sync", whole(at.x()), whole(at.y()),
                                             "click", "4", "click", "4"})
                    .ok());
    // Under way, a frame copies the last picture scaled; the line stays under the hand.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown.map.linePicture().lastDrawn() == LinePicture::Drawn::scaled; }, 3000));
    const QImage zooming = windowtest::screenshot(shown.map);
    zooming.save(QDir::temp().filePath("route_map_zooming.png"));
    EXPECT_TRUE(near(zooming.pixelColor(shown.map.camera().place(middle).toPoint()),
                     look::Theme::signal(), 40));
    // At rest the lines are stroked at the scale reached, on the pool, and their picture shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.map.cameraMoving(); }, 3000));
    const QImage rested = windowtest::waitForScreen(shown.map, [&](const QImage&) {
        return shown.map.linePicture().lastDrawn() == LinePicture::Drawn::copied &&
               shown.map.linePicture().keptScale() == shown.map.camera().scale();
    });
    rested.save(QDir::temp().filePath("route_map_zoomed.png"));
    EXPECT_GT(shown.map.camera().scale(), before * 1.2);
    EXPECT_DOUBLE_EQ(shown.map.linePicture().keptScale(), shown.map.camera().scale());
    EXPECT_TRUE(near(rested.pixelColor(shown.map.camera().place(middle).toPoint()),
                     look::Theme::signal(), 6));
}

}  // namespace
}  // namespace pathwright::map::route
