// SPDX-License-Identifier: GPL-3.0-or-later
// The web map's camera, draw-in and content, on the offscreen platform without tile servers.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../../look/look_application.h"
#include "look/motion.h"
#include "look/theme.h"
#include "map/map_view.h"
#include "map/projection.h"
#include "map/route/route_framing.h"
#include "map/web/tile_network.h"
#include "testkit/temp_folder.h"

namespace pathwright::map::route {
namespace {

// Each member's line is shifted 0.1° further south, so more members also make the content taller:
// three reach from latitude -22.0 to -22.7.
Preview membersPreview(int count) {
    Preview preview;
    for (int i = 0; i < count; ++i)
        preview.members.push_back({QString::number(i),
                                   QStringLiteral("Day %1").arg(i + 1),
                                   {{-22.0 - i * 0.1, 17.0}, {-22.5 - i * 0.1, 17.5}},
                                   10});
    return preview;
}

TEST(RouteFraming, OnePinGivesTheSmallestRectangleWithThePinInsideItsRightSide) {
    Preview preview;
    preview.pins.push_back({{-22.56, 17.08}, PointKind::via});
    const double viewWidth = 1300, panel = 404;
    const auto rect = focusRect(preview, viewWidth, panel);
    ASSERT_TRUE(rect);
    const QPointF pin = projection::toMapPoints(projection::project({-22.56, 17.08}));
    // Here 444 / 1300 is about 0.34, below the cap of 0.8. That makes `a` about 15187, the width
    // about 17313 and the margin right of the pin about 1063 map points.
    const double covered = std::min((panel + 40) / viewWidth, 0.8);
    const double a = 10000 / (1 - covered);
    EXPECT_NEAR(rect->width(), 1.14 * a, 1e-6);
    // 11400 is the width with nothing covered, 1.14 × 10000, so a panel can only widen the
    // rectangle.
    EXPECT_GE(rect->width(), 11400);
    EXPECT_NEAR(rect->height(), 9000, 1e-6);
    EXPECT_NEAR(rect->right() - pin.x(), 0.07 * a, 1e-6);
    // This agrees with the height rule in the next test for no members: with H = 6000, the height
    // is 1.5 × 6000 = 9000 and the room above 0.36 × 6000 = 2160.
    EXPECT_NEAR(pin.y() - rect->top(), 2160, 1e-6);
}

TEST(RouteFraming, RoomAboveGrowsWithTheMembers) {
    struct Case {
        int members;
        double d;
    };
    for (const Case c : {Case{0, 0.36}, Case{1, 0.44}, Case{3, 0.52}, Case{20, 0.9}}) {
        SCOPED_TRACE(c.members);
        Preview preview = membersPreview(c.members);
        // The line repeats the first member's path, so it adds no extent of its own but gives the
        // case without members something to frame.
        preview.line = {{-22.0, 17.0}, {-22.5, 17.5}};
        const auto rect = focusRect(preview, 1300, 0);
        ASSERT_TRUE(rect);
        // The height is (D + 1.14) × H, with H at least 0.3 × V.
        double minY = 1e18, maxY = -1e18;
        auto take = [&](Coordinate k) {
            const double y = projection::toMapPoints(projection::project(k)).y();
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        };
        for (const auto& k : preview.line) take(k);
        for (const auto& m : preview.members)
            for (const auto& k : m.line) take(k);
        // Dividing the height by D + 1.14 recovers H, so the test needs no knowledge of how H was
        // chosen. With no members the room above is 0.36 / 1.5 = 24% of the height; with 20 it is
        // 0.9 / 2.04, about 44%.
        EXPECT_NEAR(minY - rect->top(), c.d * (rect->height() / (c.d + 1.14)), 1e-3);
    }
    // With nothing to frame there is no rectangle, and callers must handle the empty result.
    EXPECT_FALSE(focusRect(Preview{}, 1300, 0));
}

TEST(DrawIn, StepsExponentAndWhatShowsAsTheLinesGrow) {
    struct Steps {
        int members, steps;
        double exponent;
    };
    // The step counts fit 45 + 9 per member, held between 54 and 150: 3 members give 72, while 12
    // would give 153 and are cut to 150. The exponent drops from 2.4 to 1.4 at the second member.
    for (const Steps s : {Steps{0, 54, 2.4}, Steps{1, 54, 2.4}, Steps{2, 63, 1.4},
                          Steps{3, 72, 1.4}, Steps{12, 150, 1.4}, Steps{40, 150, 1.4}}) {
        SCOPED_TRACE(s.members);
        EXPECT_EQ(DrawIn::steps(s.members), s.steps);
        EXPECT_EQ(DrawIn::exponent(s.members), s.exponent);
    }
    // The last step must give exactly 1, not nearly 1, or the end of a line could stay undrawn.
    // Halfway through, the easing is already at 1 - 0.5^2.4, about 0.81.
    EXPECT_EQ(DrawIn::at(54, 54, 2.4), 1.0);
    EXPECT_NEAR(DrawIn::at(27, 54, 2.4), 1 - std::pow(0.5, 2.4), 1e-12);

    struct Shown {
        double progress;
        std::size_t line;     // of 10 points
        std::size_t member1;  // member 1 of 3, of 10 points
        bool tag1;
        std::vector<bool> pins;  // of 5
    };
    // Three members each take a third of the progress in turn. At 0.5 member 1 is halfway through
    // its third and shows 5 of 10 points; at 0.34 it has begun, so its tag shows while its count
    // is still 0. Pin i of 5 appears at i / 4, so 0.34 shows pins 0 and 1.
    const Shown table[] = {
        {0, 0, 0, false, {true, false, false, false, false}},
        {0.05, 0, 0, false, {true, false, false, false, false}},
        {1.0 / 3 - 1e-9, 3, 0, false, {true, true, false, false, false}},
        {0.34, 3, 0, true, {true, true, false, false, false}},
        {0.5, 5, 5, true, {true, true, true, false, false}},
        {1, 10, 10, true, {true, true, true, true, true}},
    };
    for (const Shown& s : table) {
        SCOPED_TRACE(s.progress);
        const DrawIn d{s.progress};
        EXPECT_EQ(d.visibleCount(10), s.line);
        EXPECT_EQ(d.visibleCount(10, 1, 3), s.member1);
        EXPECT_EQ(d.tagIsVisible(1, 3), s.tag1);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d.pinIsVisible(i, 5), s.pins[std::size_t(i)]) << i;
        // A lone pin has no others to be spaced against, so it must show from progress 0 on.
        EXPECT_TRUE(d.pinIsVisible(0, 1));
    }
}

struct MapRig {
    // The application must exist before the view is built. Motion is a global switch, turned off
    // here so that a test sees finished states unless it turns motion on itself.
    MapRig() {
        look::test::needApplication();
        look::Motion::setEnabled(false);
        network = std::make_unique<web::TileNetwork>(folder.path().c_str(), 1 << 20);
        map = std::make_unique<MapView>(*network);
        map->resize(1300, 820);
    }
    // Restores the global switch for whichever test runs next in the same process.
    ~MapRig() { look::Motion::setEnabled(true); }
    QImage paint() {
        QImage image(1300, 820, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        map->draw(painter, image.size());
        return image;
    }
    // The order matters: members are destroyed in reverse, so the view goes before the network it
    // was built on, and the network before its folder.
    testkit::TempFolder folder;
    std::unique_ptr<web::TileNetwork> network;
    std::unique_ptr<MapView> map;
};

TEST(RouteMap, WithoutAPreviewShowsNothingOfItsOwnAndKeepsItsCamera) {
    MapRig rig;
    MapScene scene;
    scene.places.push_back({"p1", "Camp", "tent", {-22, 17}});
    // The scene has a place and a line drag but no preview, so the empty marks below show that the
    // missing preview alone keeps both from being painted.
    scene.lineDrag = LineDrag{0, {-22, 17}, {-23, 18}, {}, {-22.5, 17.5}, false};
    rig.map->setScene(scene);
    const QPointF centre = rig.map->camera().center();
    const double scale = rig.map->camera().scale();
    rig.map->focus();
    rig.map->drawIn();
    rig.paint();
    EXPECT_TRUE(rig.map->paintedMarks().places.empty());
    EXPECT_FALSE(rig.map->paintedMarks().lineHandle);
    EXPECT_EQ(rig.map->camera().center(), centre);
    EXPECT_EQ(rig.map->camera().scale(), scale);
    // A draw-in without a preview must not reset the progress to 0.
    EXPECT_EQ(rig.map->progress(), 1.0);
    EXPECT_EQ(rig.map->chip(), "NO MAP TILES · SET A TILE SERVER…");
}

TEST(RouteMap, StartsOnItsRegionAndFocusFramesThePreview) {
    MapRig rig;
    rig.map->show();
    // 34° of longitude fit the width, or 26° of latitude the height.
    const QRectF seen = rig.map->visible();
    EXPECT_NEAR(seen.center().x(), 20.5, 0.01);
    // The view has one scale for both directions, so the region fits exactly one way and shows
    // extra the other. The small slack absorbs rounding.
    EXPECT_TRUE(seen.width() >= 34 - 1e-6);
    MapScene scene;
    scene.preview = Preview{};
    scene.preview->pins.push_back({{-22.56, 17.08}, PointKind::via});
    rig.map->setScene(scene);
    rig.map->focus();
    const QPointF pin = rig.map->camera().place({-22.56, 17.08});
    // The pin stands right of the panel's share, near the view's right side.
    EXPECT_GT(pin.x(), 1300 * 0.8);
    EXPECT_LT(pin.x(), 1300);
    EXPECT_GT(pin.y(), 0);
    EXPECT_LT(pin.y(), 820);
}

TEST(RouteMap, ADrawInCancelledByAnotherWithoutAPreviewKeepsItsProgress) {
    MapRig rig;
    // Undoes the rig's setting, as this test needs a draw-in that really runs through its steps.
    look::Motion::setEnabled(true);
    MapScene scene;
    scene.preview = membersPreview(3);
    rig.map->setScene(scene);
    rig.map->drawIn();
    EXPECT_EQ(rig.map->progress(), 0.0);
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(rig.map->stepDrawIn());
    const double partway = rig.map->progress();
    // Three members take 72 steps with exponent 1.4, so after 10 steps the progress is 1 -
    // (62/72)^1.4, about 0.19.
    EXPECT_NEAR(partway, DrawIn::at(10, 72, 1.4), 1e-12);
    // Taking the preview away and asking again stops the running draw-in without starting another,
    // so the progress stays exactly where it was.
    rig.map->setScene(MapScene{});
    rig.map->drawIn();
    EXPECT_FALSE(rig.map->drawingIn());
    EXPECT_EQ(rig.map->progress(), partway);
    // A new selection starts again from nothing and ends whole.
    rig.map->setScene(scene);
    rig.map->drawIn();
    EXPECT_EQ(rig.map->progress(), 0.0);
    // stepDrawIn returns false once the last step is done, which ends the loop.
    while (rig.map->stepDrawIn()) {
    }
    EXPECT_EQ(rig.map->progress(), 1.0);
}

TEST(RouteMap, TheSelectionsLineIsDrawnInTheSignalColourWithItsMarks) {
    MapRig rig;
    MapScene scene;
    scene.preview = Preview{};
    // Both ends share latitude -22, so longitude 17 lies on the line midway between the pins,
    // clear of their marks. The place is put a degree further south for the same reason.
    scene.preview->line = {{-22.0, 16.0}, {-22.0, 18.0}};
    scene.preview->pins = {{{-22.0, 16.0}, PointKind::via}, {{-22.0, 18.0}, PointKind::via}};
    scene.places.push_back({"p1", "Camp", "tent", {-23, 17}});
    rig.map->setScene(scene);
    rig.map->show();
    rig.map->focus();
    const QImage image = rig.paint();
    const QPointF mid = rig.map->camera().place({-22.0, 17.0});
    EXPECT_EQ(image.pixelColor(mid.toPoint()).rgb(), look::Theme::signal().rgb());
    // The marks are read after paint, since they describe what was last drawn.
    EXPECT_EQ(rig.map->paintedMarks().places.size(), 1u);
}

}  // namespace
}  // namespace pathwright::map::route
