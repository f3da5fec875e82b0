// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_cover.h"

#include <gtest/gtest.h>

#include "map/route/route_framing.h"

namespace pathwright::map {
namespace {

// Used only in failure messages: left and top, then width and height.
std::string coverText(const QRectF& r) {
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + " " +
           std::to_string(r.width()) + "x" + std::to_string(r.height());
}

TEST(MapCover, CutsEachPieceAwayAlongTheSideThatKeepsMost) {
    const QRectF area(100, 0, 1000, 800);
    struct Case {
        const char* name;
        std::vector<QRectF> pieces;
        QRectF expected;
    };
    // With a gap of 10, the piece ending at 90 just touches the area's left edge and costs
    // nothing. The caption leaves 1000 x 640 if the top goes but only 590 x 800 if the right does,
    // so the top goes. With the buttons as well, the bottom then moves up to 760 - 10 = 750, and
    // 750 - 160 leaves 590.
    const Case cases[] = {
        {"nothing over it", {}, area},
        {"a piece beside it", {QRectF(0, 0, 90, 90)}, area},
        // A wide, low caption at the top right: the top goes, not the whole right side.
        {"a caption at the top right", {QRectF(700, 0, 400, 150)}, QRectF(100, 160, 1000, 640)},
        // A tall, narrow one: the right side goes.
        {"a tall card at the right", {QRectF(1000, 0, 100, 700)}, QRectF(100, 0, 890, 800)},
        {"a caption and the buttons",
         {QRectF(700, 0, 400, 150), QRectF(500, 760, 600, 40)},
         QRectF(100, 160, 1000, 590)},
        // A piece that would leave nothing whichever side goes is kept.
        {"a piece over all of it", {QRectF(0, -10, 2000, 900)}, area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF got = uncovered(area, c.pieces, 10);
        EXPECT_EQ(got, c.expected) << coverText(got);
        // An area that comes back whole may still lie under a piece, as in the last case, so the
        // overlap check applies only to an area that was cut.
        if (got == area) continue;
        for (const QRectF& piece : c.pieces)
            EXPECT_FALSE(got.intersects(piece)) << coverText(piece);
    }
}

TEST(MapCover, ABadgeRisesAboveThePiecesItWouldMeet) {
    const QRectF badge(400, 746, 300, 26);
    // Nothing near: it stays.
    EXPECT_EQ(clearOf(badge, {QRectF(900, 700, 100, 80)}, 10), badge);
    // Under the log button, then under the notice card that stands above the button's row.
    const std::vector<QRectF> pieces{QRectF(650, 756, 200, 26), QRectF(600, 640, 80, 100)};
    // One step is not enough here: 10 points above the button the badge would span 720 to 746 and
    // meet the card, which ends at 740. It has to rise again, past the card too.
    const QRectF moved = clearOf(badge, pieces, 10);
    // Grown by 9 and not 10, which leaves a point of slack against the gap asked for.
    for (const QRectF& piece : pieces)
        EXPECT_FALSE(moved.adjusted(-9, -9, 9, 9).intersects(piece)) << coverText(moved);
    // The badge may only move up or down; its left edge and size stay.
    EXPECT_EQ(moved.left(), badge.left());
    EXPECT_EQ(moved.size(), badge.size());
}

TEST(RouteFraming, AFitIsMovedOrWidenedUntilTheBoxLiesInTheRoom) {
    const QSizeF view(1000, 600);
    const QRectF room(420, 0, 580, 600);
    struct Case {
        const char* name;
        route::Fit target;
        QRectF box;  // map points
        // True asks for the very same fit back; otherwise only the bounds below are checked.
        bool kept;
    };
    // The room less its margin of 16 spans 436 to 984 across, 548 points. The box under the panel
    // is drawn from 200 to 300 and must move right. The large one is 1200 points wide at scale 2,
    // so its scale has to drop to 548 / 600 or less.
    const Case cases[] = {
        {"already inside", {{0, 0}, 1}, QRectF(0, -100, 100, 100), true},
        {"too far right", {{0, 0}, 1}, QRectF(300, -50, 150, 100), false},
        {"under the panel", {{0, 0}, 1}, QRectF(-300, -50, 100, 100), false},
        {"too large", {{0, 0}, 2}, QRectF(-300, -200, 600, 400), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const route::Fit got = route::keepInside(c.target, c.box, view, room, 16);
        if (c.kept) {
            EXPECT_EQ(got.centre, c.target.centre);
            EXPECT_EQ(got.pointsPerMapPoint, c.target.pointsPerMapPoint);
        }
        const QPointF middle(view.width() / 2, view.height() / 2);
        const auto screen = [&](QPointF m) {
            return middle + (m - got.centre) * got.pointsPerMapPoint;
        };
        const QRectF drawn(screen(c.box.topLeft()), screen(c.box.bottomRight()));
        const QRectF inner = room.adjusted(16, 16, -16, -16);
        EXPECT_GE(drawn.left(), inner.left() - 1e-6) << coverText(drawn);
        EXPECT_LE(drawn.right(), inner.right() + 1e-6) << coverText(drawn);
        EXPECT_GE(drawn.top(), inner.top() - 1e-6) << coverText(drawn);
        EXPECT_LE(drawn.bottom(), inner.bottom() + 1e-6) << coverText(drawn);
        // Making the box fit may zoom out but never in.
        EXPECT_LE(got.pointsPerMapPoint, c.target.pointsPerMapPoint);
    }
}

}  // namespace
}  // namespace pathwright::map
