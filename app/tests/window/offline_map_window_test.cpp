#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "look/motion.h"
#include "map/offline_camera.h"
#include "map/offline_map.h"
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
    OfflineMap map{camera};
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

}  // namespace
}  // namespace pathwright::map
