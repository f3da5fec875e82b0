// SPDX-License-Identifier: GPL-3.0-or-later
// The web map's lines at the detail of their scale, and their kept picture through pans, zooms
// and rests, on the offscreen platform without tile servers.
#include "map/route/line_detail.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "../../look/look_application.h"
#include "look/motion.h"
#include "look/theme.h"
#include "map/map_view.h"
#include "map/projection.h"
#include "map/web/tile_network.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"

namespace pathwright::map::route {
namespace {

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double l2 = QPointF::dotProduct(ab, ab);
    const double t = l2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    const QPointF d = p - a - ab * t;
    return std::hypot(d.x(), d.y());
}

std::vector<QPointF> sineLine(int count) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.push_back({15.0 + i * 0.00004, -22.0 + std::sin(i * 0.001) * 0.5});
    return points;
}

std::vector<QPointF> randomWalk(int count) {
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 0.001);
    std::vector<QPointF> points{{17, -22}};
    for (int i = 1; i < count; ++i)
        points.push_back(points.back() + QPointF(0.0005 + step(random), step(random)));
    return points;
}

TEST(LineDetail, KeptPointsHoldEveryDroppedOneWithinHalfAPixelAndThinDenseLines) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        double scale;  ///< view points per projected degree
        double ratio;
        std::size_t atMost;  ///< kept points
    };
    const std::vector<Case> table = {
        {"a smooth dense line fitting the view", sineLine(100000), 320, 1, 1500},
        {"the same on a sharp screen", sineLine(100000), 320, 2, 2500},
        {"a recorded track's jitter, zoomed out", randomWalk(20000), 40, 1, 3000},
        {"the same, zoomed in", randomWalk(20000), 4000, 2, 20000},
        {"two points", {{0, 0}, {1, 1}}, 100, 1, 2},
        {"one point", {{3, 4}}, 100, 1, 1},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        LineDetail detail{c.points};
        const int level = LineDetail::levelFor(c.scale, c.ratio);
        const std::vector<std::uint32_t>& kept = detail.kept(level);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.front(), 0u);
        EXPECT_EQ(kept.back(), c.points.size() - 1);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
        EXPECT_LE(kept.size(), c.atMost);
        // Every dropped point lies within half a device pixel of the segment that skips it.
        const double halfPixel = 0.5 / (c.scale * c.ratio);
        double worst = 0;
        for (std::size_t k = 0; k + 1 < kept.size(); ++k)
            for (std::uint32_t i = kept[k] + 1; i < kept[k + 1]; ++i)
                worst = std::max(worst, distanceToSegment(c.points[i], c.points[kept[k]],
                                                          c.points[kept[k + 1]]));
        EXPECT_LE(worst, halfPixel);
    }
}

TEST(LineDetail, APointIsKeptOnlyWithTheSpanThatHoldsIt) {
    // The point at (4, -0.9) strays 1.67 from the line to (5, 1) but only 0.9 from the whole
    // line, which strays at most 1: between 1 and 1.67 only the ends are kept.
    LineDetail detail({{0, 0}, {4, -0.9}, {5, 1}, {10, 0}});
    struct Case {
        int level;
        std::vector<std::uint32_t> kept;
    };
    // Level L keeps what strays more than 2^-L.
    const std::vector<Case> table = {
        {0, {0, 3}},        // 1: the farthest point strays exactly 1, not more
        {1, {0, 1, 2, 3}},  // 0.5
        {-1, {0, 3}},       // 2
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(detail.kept(c.level), c.kept);
    }
    EXPECT_EQ(LineDetail({{0, 0}, {4, -0.9}, {5, 1.2}, {10, 0}}).kept(0),
              (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(LineDetail, TheViewsLineEndsAtTheGrownPointAndLeavesOutWhatLiesFarOff) {
    // A straight line of 1001 points: at any scale only its ends are kept.
    std::vector<QPointF> straight;
    for (int i = 0; i <= 1000; ++i) straight.push_back({i * 1.0, 0});
    LineDetail detail(straight);
    const auto screen = [](QPointF p) { return p; };
    const QRectF everywhere(-1e6, -1e6, 2e6, 2e6);
    struct Case {
        std::size_t count;
        QRectF reach;
        std::vector<std::pair<double, double>> runs;  ///< first and last x of each run
    };
    const std::vector<Case> table = {
        {1001, everywhere, {{0, 1000}}},
        {400, everywhere, {{0, 399}}},  // cut between kept points, at the original one
        {2, everywhere, {{0, 1}}},
        {1, everywhere, {}},
        {0, everywhere, {}},
        {5000, everywhere, {{0, 1000}}},
        {1001, QRectF(200, -10, 100, 20), {{0, 1000}}},  // crossing the reach: one run
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.count);
        const auto runs = detail.onView(10, c.count, screen, c.reach);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            EXPECT_EQ(runs[r].front().x(), c.runs[r].first);
            EXPECT_EQ(runs[r].back().x(), c.runs[r].second);
        }
    }
    // Drawn on from an earlier end, the line starts at that end's own point; cut short, its
    // runs share their ends.
    const auto on = detail.onView(10, 1001, screen, everywhere, 0, 399);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].front().x(), 399);
    EXPECT_EQ(on[0].back().x(), 1000);
    EXPECT_TRUE(detail.onView(10, 400, screen, everywhere, 0, 399).empty());
    std::vector<QPointF> zigzag;
    for (int i = 0; i <= 300; ++i) zigzag.push_back({i * 1.0, (i % 2) * 10.0});
    const auto cut = LineDetail(zigzag).onView(10, 301, screen, everywhere, 128);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].size(), 129);
    EXPECT_EQ(cut[0].back(), cut[1].front());
    EXPECT_EQ(cut[2].back(), zigzag.back());
    // A line that leaves the reach and comes back is stroked as two runs, each reaching past it.
    LineDetail loop({{0, 0}, {10, 0}, {10, 500}, {20, 500}, {20, 0}, {30, 0}});
    const auto runs = loop.onView(10, 6, screen, QRectF(-5, -5, 40, 20));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].back(), QPointF(10, 500));
    EXPECT_EQ(runs[1].front(), QPointF(20, 500));
}

struct PictureRig {
    PictureRig() {
        look::test::needApplication();
        look::Motion::setEnabled(false);
        network = std::make_unique<web::TileNetwork>(folder.path().c_str(), 1 << 20);
        map = std::make_unique<MapView>(*network);
        map->resize(1300, 820);
        MapScene scene;
        scene.preview = Preview{};
        for (int i = 0; i <= 200; ++i) scene.preview->line.push_back({-22.0, 16.0 + i * 0.01});
        map->setScene(scene);
        map->show();
        map->focus();
        map->restNow();
    }
    ~PictureRig() { look::Motion::setEnabled(true); }
    QImage paint() {
        QImage image(1300, 820, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        map->draw(painter, image.size());
        return image;
    }
    QRgb at(const QImage& image, Coordinate c) const {
        return image.pixelColor(map->camera().place(c).toPoint()).rgb();
    }
    testkit::TempFolder folder;
    std::unique_ptr<web::TileNetwork> network;
    std::unique_ptr<MapView> map;
};

TEST(LinePicture, AZoomScalesThePictureUntilTheCameraRestsAndThePoolHasStrokedItAgain) {
    PictureRig rig;
    const QRgb signal = look::Theme::signal().rgb();
    const Coordinate middle{-22.0, 17.0};
    // Nothing kept yet: the first frame strokes the lines itself while the pool paints them.
    EXPECT_EQ(rig.at(rig.paint(), middle), signal);
    EXPECT_EQ(rig.map->linePicture().lastDrawn(), LinePicture::Drawn::painted);
    ASSERT_TRUE(testkit::settle());
    const double painted = rig.map->linePicture().keptScale();
    EXPECT_EQ(painted, rig.map->camera().scale());

    struct Step {
        const char* name;
        double zoom;  ///< by this factor about the view's middle, 0 for a pan
        bool rest;
        bool landed;  ///< what the pool was painting has come in before the frame
        LinePicture::Drawn drawn;
        bool waiting;  ///< a new picture is being painted after the frame
    };
    using D = LinePicture::Drawn;
    const std::vector<Step> steps = {
        {"a pan copies", 0, false, false, D::copied, false},
        {"a zoom under way scales", 1.3, false, false, D::scaled, false},
        {"and goes on scaling", 1.3, false, false, D::scaled, false},
        {"at rest the pool strokes the lines again, scaled meanwhile", 0, true, false, D::scaled,
         true},
        {"then their new picture is copied", 0, true, true, D::copied, false},
        {"zooming out keeps scaling while the picture holds the lines", 1 / 1.2, false, false,
         D::scaled, false},
        {"past twice the picture's scale it still stands in while the pool strokes", 3, false,
         false, D::scaled, true},
        {"and the new picture is copied though the camera moves", 0, false, true, D::copied, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.zoom > 0)
            rig.map->camera().zoom(step.zoom, {650, 410});
        else if (!step.rest && !step.landed)
            rig.map->camera().pan(QSizeF(30, 0));
        if (step.rest) rig.map->restNow();
        if (step.landed) {
            ASSERT_TRUE(testkit::settle());
        }
        EXPECT_EQ(rig.map->cameraMoving(), !step.rest);
        const QImage image = rig.paint();
        EXPECT_EQ(rig.map->linePicture().lastDrawn(), step.drawn);
        EXPECT_EQ(rig.map->linePicture().waiting(), step.waiting);
        // Scaled or stroked, the line stands where the camera puts it.
        const QPointF mid = rig.map->camera().place(middle);
        if (QRectF(0, 0, 1300, 820).contains(mid)) {
            EXPECT_EQ(rig.at(image, middle), signal);
        }
        EXPECT_EQ(rig.at(image, {-22.3, 17.0}) == signal, false);
    }
    EXPECT_NE(rig.map->linePicture().keptScale(), painted);
}

// The lines' picture painted on the pool shows what painting it at once on the main thread
// shows, pixel for pixel, at both ratios: after a rest, a zoom's rest, a pan past the picture,
// and at the end of a draw-in, whose picture was painted while the lines grew.
TEST(LinePicture, WhatThePoolPaintsIsWhatPaintingAtOnceGives) {
    look::test::needApplication();
    look::Motion::setEnabled(false);
    testkit::TempFolder folder;
    web::TileNetwork network(folder.path().c_str(), 1 << 20);
    MapScene scene;
    scene.preview = Preview{};
    for (int i = 0; i < 3000; ++i)
        scene.preview->line.push_back({-22.0 + std::sin(i * 0.004) * 0.3, 15.5 + i * 0.001});
    for (int m = 0; m < 4; ++m) {
        PreviewMember member{QString::number(m), QStringLiteral("Day %1").arg(m + 1), {}, 100};
        for (int i = 0; i < 300; ++i)
            member.line.push_back({-22.4 + m * 0.1 + std::cos(i * 0.03) * 0.05, 15.6 + i * 0.008});
        scene.preview->members.push_back(std::move(member));
    }
    for (int i = 0; i < 200; ++i) scene.preview->reference.push_back({-21.6, 15.6 + i * 0.012});
    struct Map {
        std::unique_ptr<MapView> map;
        QImage paint(double ratio) const {
            QImage image(QSize(1300, 820) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            map->draw(painter, QSizeF(1300, 820));
            return image;
        }
    };
    // Not shown: only the frames the test paints happen, at the ratio it paints them.
    auto made = [&](bool atOnce) {
        Map m{std::make_unique<MapView>(network)};
        m.map->resize(1300, 820);
        m.map->camera().layout(QSizeF(1300, 820), 0);
        m.map->setLinesPaintedAtOnce(atOnce);
        m.map->setScene(scene);
        m.map->focus();
        m.map->finishFocus();
        m.map->restNow();
        return m;
    };
    const Map once = made(true), pool = made(false);
    ASSERT_TRUE(testkit::settle());
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        struct Move {
            const char* name;
            std::function<void(MapView&)> move;
        };
        const std::vector<Move> moves = {
            {"at rest", [](MapView&) {}},
            {"a zoom's rest",
             [](MapView& m) {
                 m.camera().zoom(1.3, {400, 300});
             }},
            {"a pan past the picture", [](MapView& m) { m.camera().pan(QSizeF(900, -300)); }},
            {"a draw-in's end",
             [&scene, ratio](MapView& m) {
                 // Lines new to the map, ranked before they grow in.
                 MapScene moved = scene;
                 for (Coordinate& c : moved.preview->line) c.lat += ratio * 0.01;
                 m.setScene(moved);
                 ASSERT_TRUE(testkit::settle());
                 look::Motion::setEnabled(true);
                 m.drawIn();
                 look::Motion::setEnabled(false);
             }},
        };
        for (const Move& move : moves) {
            SCOPED_TRACE(move.name);
            for (const Map* m : {&once, &pool}) {
                move.move(*m->map);
                m->map->restNow();
            }
            if (std::string(move.name) == "a draw-in's end") {
                // Stepped with the pool's results landing between frames, as on screen.
                pool.paint(ratio);
                ASSERT_TRUE(testkit::settle());
                while (pool.map->stepDrawIn()) pool.paint(ratio);
                while (once.map->stepDrawIn()) {
                }
            }
            const QImage expected = once.paint(ratio);
            QImage shown = pool.paint(ratio);
            if (std::string(move.name) == "a draw-in's end") {
                EXPECT_EQ(pool.map->linePicture().lastDrawn(), LinePicture::Drawn::copied)
                    << "the draw-in's last frame copies the picture painted while it ran";
            } else {
                EXPECT_FALSE(pool.map->linePicture().lastDrawn() == LinePicture::Drawn::copied &&
                             pool.map->linePicture().keptScale() != pool.map->camera().scale());
                ASSERT_TRUE(testkit::settle());
                shown = pool.paint(ratio);
                EXPECT_EQ(pool.map->linePicture().lastDrawn(), LinePicture::Drawn::copied);
            }
            EXPECT_EQ(pool.map->camera().scale(), once.map->camera().scale());
            EXPECT_TRUE(shown == expected) << "the landed picture differs from one painted at once";
        }
    }
    look::Motion::setEnabled(true);
}

TEST(GrowingLine, EachStepStrokesOnlyWhatGrewAndEndsAsADirectStrokeWould) {
    look::test::needApplication();
    look::Motion::setEnabled(true);
    testkit::TempFolder folder;
    web::TileNetwork network(folder.path().c_str(), 1 << 20);
    MapView map(network);
    map.resize(1300, 820);
    MapScene scene;
    scene.preview = Preview{};
    for (int i = 0; i < 20000; ++i)
        scene.preview->line.push_back({-22.0 + std::sin(i * 0.003) * 0.3, 15.0 + i * 0.0002});
    map.setScene(scene);
    ASSERT_TRUE(testkit::settle());
    map.show();
    map.focus();
    map.finishFocus();
    map.restNow();
    map.drawIn();
    look::Motion::setEnabled(false);
    QImage image(1300, 820, QImage::Format_ARGB32_Premultiplied);
    std::size_t most = 0, steps = 0;
    for (int k = 0; k < 30 && map.stepDrawIn(); ++k) {
        QPainter painter(&image);
        map.draw(painter, image.size());
        most = std::max(most, map.growingLine().lastStroked());
        ++steps;
    }
    ASSERT_GT(steps, 20u);
    // The map's own draw-in timer is still set and steps it further whenever events run (the
    // settle below), so what it drew is what it had reached here.
    const double reached = map.progress();
    ASSERT_LT(reached, 1.0);
    // A fresh map at the same progress strokes the whole grown part at once.
    MapView fresh(network);
    fresh.resize(1300, 820);
    fresh.camera().layout(QSizeF(1300, 820), 0);
    fresh.setScene(scene);
    ASSERT_TRUE(testkit::settle());
    fresh.camera().setView(map.camera().center(), map.camera().scale());
    look::Motion::setEnabled(true);
    fresh.drawIn();
    look::Motion::setEnabled(false);
    for (std::size_t k = 0; k < steps; ++k) fresh.stepDrawIn();
    ASSERT_EQ(fresh.progress(), reached);
    QImage whole(1300, 820, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&whole);
        fresh.draw(painter, whole.size());
    }
    const std::size_t all = fresh.growingLine().lastStroked();
    EXPECT_LT(most * 4, all) << "a step strokes a small part of what has grown";
    int differing = 0;
    for (int y = 0; y < 820; ++y)
        for (int x = 0; x < 1300; ++x) {
            const QColor a = image.pixelColor(x, y), b = whole.pixelColor(x, y);
            differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                             std::abs(a.blue() - b.blue()) >
                         24;
        }
    // Only the antialiased edges about the steps' seams differ: a lost or shifted piece would
    // differ over thousands.
    EXPECT_LT(differing, 1300 * 820 / 500);
}

TEST(GrownMembers, EachMemberIsStrokedOnceAsItIsDoneAndTheStepsLookAsADirectStrokeWould) {
    look::test::needApplication();
    testkit::TempFolder folder;
    web::TileNetwork network(folder.path().c_str(), 1 << 20);
    MapScene scene;
    scene.preview = Preview{};
    for (int m = 0; m < 12; ++m) {
        PreviewMember member{QString::number(m), QStringLiteral("Day %1").arg(m + 1), {}, 100};
        for (int i = 0; i < 300; ++i)
            member.line.push_back({-22.6 + m * 0.1 + std::sin(i * 0.04) * 0.05, 15.6 + i * 0.01});
        scene.preview->members.push_back(std::move(member));
    }
    auto made = [&] {
        auto map = std::make_unique<MapView>(network);
        map->resize(1300, 820);
        map->camera().layout(QSizeF(1300, 820), 0);
        map->setScene(scene);
        map->focus();
        map->finishFocus();
        map->restNow();
        return map;
    };
    const auto map = made(), fresh = made();
    ASSERT_TRUE(testkit::settle());
    auto paint = [](MapView& m) {
        QImage image(1300, 820, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        m.draw(painter, image.size());
        return image;
    };
    look::Motion::setEnabled(true);
    map->drawIn();
    look::Motion::setEnabled(false);
    std::size_t stroked = 0;
    int steps = 0;
    QImage stepped;
    while (map->progress() < 0.7 && map->stepDrawIn()) {
        stepped = paint(*map);
        stroked += map->grownMembers().lastStroked();
        ++steps;
    }
    ASSERT_GT(steps, 10);
    // A fresh map at the same progress strokes every grown member at once.
    look::Motion::setEnabled(true);
    fresh->drawIn();
    look::Motion::setEnabled(false);
    for (int k = 0; k < steps; ++k) fresh->stepDrawIn();
    ASSERT_EQ(fresh->progress(), map->progress());
    const QImage whole = paint(*fresh);
    const std::size_t done = fresh->grownMembers().lastStroked();
    EXPECT_GE(done, 7u);
    EXPECT_EQ(stroked, done) << "each member done is stroked into the layer once";
    int differing = 0;
    for (int y = 0; y < 820; ++y)
        for (int x = 0; x < 1300; ++x) {
            const QColor a = stepped.pixelColor(x, y), b = whole.pixelColor(x, y);
            differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                             std::abs(a.blue() - b.blue()) >
                         6;
        }
    EXPECT_EQ(differing, 0) << "the layer differs from stroking the members afresh";
    look::Motion::setEnabled(true);
}

TEST(LinePicture, ZoomingOutPastWhatWasPaintedHasThePoolStrokeTheLinesAfresh) {
    PictureRig rig;
    // Zoomed in on one end (2° are 2000 points), the picture holds the line only to 1162
    // points east of the middle; zoomed out by 1.9 the view reaches 1235.
    rig.map->camera().setView(projection::project({-22.0, 16.0}), 1000);
    rig.map->restNow();
    rig.paint();
    ASSERT_TRUE(testkit::settle());
    rig.paint();
    ASSERT_EQ(rig.map->linePicture().lastDrawn(), LinePicture::Drawn::copied);
    rig.map->camera().zoom(1 / 1.9, {650, 410});
    rig.paint();
    EXPECT_EQ(rig.map->linePicture().lastDrawn(), LinePicture::Drawn::scaled);
    EXPECT_TRUE(rig.map->linePicture().waiting()) << "asked though the camera is still moving";
    ASSERT_TRUE(testkit::settle());
    const QImage image = rig.paint();
    EXPECT_EQ(rig.map->linePicture().lastDrawn(), LinePicture::Drawn::copied);
    EXPECT_EQ(rig.at(image, {-22.0, 17.2}), look::Theme::signal().rgb());
}

}  // namespace
}  // namespace pathwright::map::route
