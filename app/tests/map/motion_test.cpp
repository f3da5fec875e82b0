// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "map/map_motion.h"
#include "map/offline_camera.h"

namespace pathwright::map {
namespace {

// The motion on a clock the test moves by hand.
struct Clocked {
    double now = 1000;
    OfflineCamera camera;
    MapMotion motion{camera, [this] { return now; }};
    Clocked() {
        look::Motion::setEnabled(true);
        camera.setView({0, 0}, 100);
    }
    ~Clocked() { look::Motion::setEnabled(false); }
    void runFor(double ms) {
        for (double end = now + ms; now < end;) {
            now += 16;
            motion.advance();
        }
    }
};

TEST(MapMotion, AFlingEndsWhereItsVelocitySays) {
    Clocked clock;
    const QPointF start = clock.camera.center();
    // 10 points every 10 ms: one point a millisecond, to the right.
    for (int i = 0; i <= 8; ++i) {
        clock.motion.panSample({100.0 + 10 * i, 300});
        clock.now += 10;
    }
    clock.now -= 10;
    clock.motion.release();
    ASSERT_TRUE(clock.motion.gliding());
    clock.runFor(5000);
    EXPECT_FALSE(clock.motion.active());
    const double travelled = (start.x() - clock.camera.center().x()) * clock.camera.scale();
    EXPECT_NEAR(travelled, 1.0 * MapMotion::glideMs, 1e-6);
}

TEST(MapMotion, APressStopsAGlideAndASlowReleaseDoesNotStartOne) {
    Clocked clock;
    clock.motion.panSample({100, 300});
    clock.now += 40;
    clock.motion.panSample({200, 300});
    clock.motion.release();
    clock.runFor(50);
    const QPointF held = clock.camera.center();
    clock.motion.stop();
    clock.runFor(500);
    EXPECT_EQ(clock.camera.center(), held);

    // The pointer rested for longer than the window before letting go.
    clock.motion.panSample({100, 300});
    clock.now += 10;
    clock.motion.panSample({150, 300});
    clock.now += 200;
    clock.motion.release();
    EXPECT_FALSE(clock.motion.gliding());
}

TEST(MapMotion, WheelStepsAddUpAboutThePointer) {
    for (int steps : {1, 3, 5}) {
        SCOPED_TRACE(steps);
        Clocked clock;
        const QPointF pointer(1000, 200);
        const QPointF under = clock.camera.projectedAt(pointer);
        for (int i = 0; i < steps; ++i) {
            clock.motion.zoom(1.2, pointer);
            clock.runFor(40);
        }
        clock.runFor(1000);
        EXPECT_FALSE(clock.motion.active());
        EXPECT_NEAR(clock.camera.scale(), 100 * std::pow(1.2, steps), 1e-9);
        EXPECT_NEAR(clock.camera.projectedAt(pointer).x(), under.x(), 1e-9);
        EXPECT_NEAR(clock.camera.projectedAt(pointer).y(), under.y(), 1e-9);
    }
}

// A turn of the wheel: ten steps 40 ms apart, the pointer moving between some of them. Each
// step goes on from where the zoom is, so the map never jumps, keeps the point under the
// pointer of the last step, and rests within 100 ms of that step.
TEST(MapMotion, TenQuickWheelStepsRestSoonAfterTheLast) {
    Clocked clock;
    double lastStep = 0;
    double largestJump = 0;
    QPointF pointer(1000, 200);
    for (int i = 0; i < 10; ++i) {
        if (i == 5) pointer = QPointF(900, 300);
        const double before = clock.camera.scale();
        clock.motion.zoom(1.2, pointer);
        largestJump = std::max(largestJump, std::abs(clock.camera.scale() / before - 1));
        lastStep = clock.now;
        clock.runFor(40);
    }
    const QPointF under = clock.camera.projectedAt(pointer);
    double rested = 0;
    while (clock.now < lastStep + 2000) {
        clock.now += 4;
        clock.motion.advance();
        if (!clock.motion.active()) {
            rested = clock.now;
            break;
        }
    }
    ASSERT_GT(rested, 0);
    EXPECT_LE(rested - lastStep, 100) << "rests " << rested - lastStep << " ms after the last";
    EXPECT_NEAR(clock.camera.scale(), 100 * std::pow(1.2, 10), 1e-6);
    EXPECT_NEAR(clock.camera.projectedAt(pointer).x(), under.x(), 1e-9);
    EXPECT_NEAR(clock.camera.projectedAt(pointer).y(), under.y(), 1e-9);
    EXPECT_EQ(largestJump, 0) << "a step changes nothing until the next frame";
}

TEST(MapMotion, WithMotionOffEveryMoveJumps) {
    OfflineCamera camera;
    camera.setView({0, 0}, 100);
    MapMotion motion(camera, [] { return 0.0; });
    look::Motion::setEnabled(false);
    motion.zoom(2, camera.anchor());
    EXPECT_DOUBLE_EQ(camera.scale(), 200);
    EXPECT_FALSE(motion.active());
}

}  // namespace
}  // namespace pathwright::map
