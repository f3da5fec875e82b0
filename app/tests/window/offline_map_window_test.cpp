// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include "look/motion.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/world_outline.h"
#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::map {
namespace {

namespace windowtest = app::windowtest;

testkit::PeerRun xdotool(const std::vector<std::string>& arguments) {
    return testkit::runPeer("xdotool", arguments);
}

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

struct ShownMap {
    OfflineCamera camera;
    MapView map{camera};
    ShownMap() {
        look::Motion::setEnabled(false);
        map.resize(900, 600);
        map.setSynchronousLayers(true);
    }
    QPoint global(QPointF local) const { return map.mapToGlobal(local.toPoint()); }
};

// A drag by a real pointer moves the land by the drag, give or take a pixel.
TEST(OfflineMapWindow, ADragMovesTheLandByTheDrag) {
    PW_NEED_PEER("xdotool");
    ShownMap shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.map));
    shown.camera.setView({10, 20}, 4);
    QTest::qWait(50);
    const QPointF from(500, 300);
    const QPointF land = shown.camera.projectedAt(from);
    const QPoint start = shown.global(from);
    const QPoint end = shown.global(from + QPointF(120, 40));
    ASSERT_TRUE(
        xdotool({"mousemove", "--sync", number(start.x()), number(start.y()), "mousedown", "1"})
            .ok());
    for (int step = 1; step <= 6; ++step) {
        const QPoint at = start + (end - start) * step / 6;
        ASSERT_TRUE(xdotool({"mousemove", "--sync", number(at.x()), number(at.y())}).ok());
        QTest::qWait(30);
    }
    // Resting before letting go: no glide.
    QTest::qWait(150);
    ASSERT_TRUE(xdotool({"mouseup", "1"}).ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QPointF now = shown.camera.screen(land);
            return std::abs(now.x() - 620) <= 1 && std::abs(now.y() - 340) <= 1;
        },
        3000))
        << shown.camera.screen(land).x() << ", " << shown.camera.screen(land).y();
    windowtest::screenshot(shown.map).save(QDir::temp().filePath("offline_map_drag.png"));
}

TEST(OfflineMapWindow, AWheelNotchZoomsAboutThePointer) {
    PW_NEED_PEER("xdotool");
    ShownMap shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.map));
    shown.camera.setView({10, 20}, 4);
    QTest::qWait(50);
    const QPointF pointer(650, 250);
    const QPointF under = shown.camera.projectedAt(pointer);
    const QPoint at = shown.global(pointer);
    ASSERT_TRUE(
        xdotool({"mousemove", "--sync", number(at.x()), number(at.y()), "click", "4"}).ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(shown.camera.scale() - 4.8) < 1e-9; }, 3000))
        << shown.camera.scale();
    const QPointF now = shown.camera.screen(under);
    EXPECT_NEAR(now.x(), pointer.x(), 1);
    EXPECT_NEAR(now.y(), pointer.y(), 1);
}

// A quick drag let go while still moving glides on past where the pointer left the land.
TEST(OfflineMapWindow, AFastDragGlidesOn) {
    PW_NEED_PEER("xdotool");
    ShownMap shown;
    look::Motion::setEnabled(true);
    ASSERT_TRUE(windowtest::showOnScreen(shown.map));
    const QPointF from(300, 300);
    // A loaded machine can pause the hand (xdotool) between its last move and the release, and
    // a hand that stops before letting go rightly does not glide: a few flicks from the same
    // view, and one of them must glide.
    bool glided = false;
    double reached = 0;
    for (int tries = 0; tries < 3 && !glided; ++tries) {
        shown.camera.setView({10, 20}, 4);
        QTest::qWait(50);
        const QPointF land = shown.camera.projectedAt(from);
        ASSERT_TRUE(windowtest::flick(shown.global(from), shown.global(from + QPointF(240, 0))));
        // Gliding on to the right, then coming to rest.
        glided = QTest::qWaitFor([&] { return shown.camera.screen(land).x() > 540 + 20; }, 3000);
        reached = shown.camera.screen(land).x();
        double was = NAN;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const double now = shown.camera.screen(land).x();
                const bool still = now == was;
                was = now;
                return still;
            },
            5000));
        EXPECT_NEAR(shown.camera.screen(land).y(), 300, 1);
    }
    EXPECT_TRUE(glided) << reached;
    look::Motion::setEnabled(false);
}

// Run in a process of its own with QT_SCALE_FACTOR=2 (see app/CMakeLists.txt): what reaches
// the screen is the map painted for two device pixels a point, not a picture of one scaled up.
TEST(OfflineMapDenseWindow, CoastlinesStayOneDevicePixelSharp) {
    if (qApp->devicePixelRatio() != 2) GTEST_SKIP() << "runs with QT_SCALE_FACTOR=2";
    auto island = std::make_shared<WorldOutline>();
    WorldOutline::Ring ring;
    ring.points = {{-20, -20}, {7.3, -20}, {7.3, 12}, {-20, 12}};
    ring.box = QRectF(-20, -20, 27.3, 32);
    island->rings.push_back(ring);
    OfflineCamera camera;
    MapView map(camera);
    map.setSynchronousLayers(true);
    map.setOutline(island);
    map.resize(400, 300);
    ASSERT_TRUE(windowtest::showOnScreen(map, {10, 10}));
    camera.setView({5, 5}, 20);
    QTest::qWait(100);
    const QImage shot = windowtest::screenshot(map).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(800, 600));
    auto painted = [&](double ratio) {
        QImage image(QSize(400, 300) * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        map.draw(painter, {400, 300});
        painter.end();
        return image.scaled(800, 600).convertToFormat(QImage::Format_RGB32);
    };
    // A band across the island's east coast, between grid lines and away from every text.
    const QRect band(QPointF(camera.screen({7.3, 0}).x() * 2 - 30, 480).toPoint(), QSize(60, 60));
    auto largestDifference = [&](const QImage& other) {
        int largest = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QRgb p = shot.pixel(x, y), q = other.pixel(x, y);
                largest =
                    std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
            }
        return largest;
    };
    const QImage dense = painted(2), coarse = painted(1);
    EXPECT_LE(largestDifference(dense), 2);
    EXPECT_GT(largestDifference(coarse), 12);
    shot.save(QDir::temp().filePath("offline_map_dense.png"));
}

}  // namespace
}  // namespace pathwright::map
