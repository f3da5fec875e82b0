// SPDX-License-Identifier: GPL-3.0-or-later
// The web map's marks, read back by their pixels and their rectangles.
#include "map/marks/map_marks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../../look/look_application.h"
#include "look/theme.h"
#include "map/marks/mark_shadow.h"

namespace pathwright::map::marks {
namespace {

using look::Theme;

// Starts the application before any image or painter is made. The white ground matters to the
// readings: a pixel no mark touched reads as white.
QImage canvas() {
    look::test::needApplication();
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Compares channel by channel and ignores alpha. A difference of 3 passes and 4 fails, which
// leaves room for rounding when colours are blended.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

TEST(PinMark, LettersAndNumbersAlongTheRoute) {
    struct Case {
        const char* what;
        std::vector<PointKind> kinds;
        std::vector<const char*> labels;
    };
    const auto via = PointKind::via, shaping = PointKind::shaping;
    // Only a via pin at an end takes a letter; any other pin shows its place counted from 1. So
    // five via pins give A, 2, 3, 4, B, while a shaping pin in first place gives 1 and the via pin
    // at the end still gives B.
    const Case cases[] = {
        {"one via pin", {via}, {"A"}},
        {"two", {via, via}, {"A", "B"}},
        {"five", {via, via, via, via, via}, {"A", "2", "3", "4", "B"}},
        {"a shaping pin first shows its number", {shaping, via, via}, {"1", "2", "B"}},
        {"a shaping pin last too", {via, shaping}, {"A", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A single pin is both first and last, and the first case expects A, so being first wins
        // over being last.
        const int n = static_cast<int>(c.kinds.size());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(PinMark({i + 1, c.kinds[std::size_t(i)], i == 0, i == n - 1}).label(),
                      c.labels[std::size_t(i)]);
    }
    QImage image = canvas();
    {
        // The painter has its own block so that it is destroyed, and its drawing finished, before
        // the pixels are read.
        QPainter painter(&image);
        PinMark{1, via, true, false}.paint(painter, {30, 60});
        PinMark{2, shaping, false, false}.paint(painter, {90, 60});
    }
    // The via pin is signal inside its white ring; the shaping pin white inside an ink ring.
    EXPECT_TRUE(near(image.pixelColor(30 - 9, 60), Theme::signal()));
    EXPECT_TRUE(near(image.pixelColor(30 - 12, 60), Qt::white));
    EXPECT_TRUE(near(image.pixelColor(90 - 5, 60), Qt::white));
    // Seven points out is within a point of the mark's edge at 8, where smoothing may mix the ink
    // with white, so a merely dark pixel passes too.
    EXPECT_TRUE(near(image.pixelColor(90 - 7, 60), Theme::ink()) ||
                image.pixelColor(90 - 7, 60).lightness() < 120);
    // Frames are centred on the pin's position: 30 - 13 = 17 and 60 - 13 = 47 for a via pin, 30 -
    // 8 = 22 and 60 - 8 = 52 for the smaller shaping pin.
    EXPECT_EQ(PinMark({1, via, true, false}).frame({30, 60}), QRectF(17, 47, 26, 26));
    EXPECT_EQ(PinMark({1, shaping, true, false}).frame({30, 60}), QRectF(22, 52, 16, 16));
}

TEST(PointMark, DotsAndRingByPixels) {
    struct Case {
        const char* what;
        PointMark mark;
        QColor centre;
        double diameter;
        bool ring;
    };
    // The mark's flags stand in the order chosen, changed, hovered.
    const Case cases[] = {
        {"chosen and hovered", {true, false, true}, Theme::signal(), 10, true},
        {"changed, not chosen", {false, true, false}, Theme::signal(), 7, false},
        {"plain", {false, false, false}, Theme::paper(), 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh canvas for each case, or the ring of the first would still be there when the
        // later ones expect none.
        QImage image = canvas();
        {
            QPainter painter(&image);
            c.mark.paint(painter, {60, 60});
        }
        EXPECT_TRUE(near(image.pixelColor(60, 60), c.centre));
        EXPECT_EQ(c.mark.dotDiameter(), c.diameter);
        // The ring of 14 points, 2.5 wide inside its edge, lies 4.5 to 7 points out.
        EXPECT_EQ(image.pixelColor(66, 60).lightness() < 100, c.ring);
        // The area that takes the pointer stays 16 points wide, 60 - 8 = 52, whether the dot
        // measures 7 or 10.
        EXPECT_EQ(c.mark.hit({60, 60}), QRectF(52, 52, 16, 16));
    }
}

TEST(RouteTag, MembersTurnAboutTheirStartInRouteColours) {
    look::test::needApplication();
    struct Case {
        int member;
        bool above, right;
    };
    // Four corners are taken in turn, so member 4 is back at the corner of member 0. Colours
    // repeat after five instead: member 5 has the corner of member 1 but the colour of member 0.
    const Case cases[] = {{0, true, true},   {1, false, true}, {2, true, false},
                          {3, false, false}, {4, true, true},  {5, false, true}};
    // The middle of the 400 point image, which leaves room for a tag on each side.
    const QPointF first(200, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const RouteTag tag{QStringLiteral("Day %1").arg(c.member), Theme::routeColor(c.member),
                           c.member};
        // With the start at 200, member 0 has its bottom at 194 and its left at 206; member 3 has
        // its top at 206 and its right at 194.
        const QRectF frame = tag.frame(first);
        if (c.above)
            EXPECT_DOUBLE_EQ(frame.bottom(), first.y() - 6);
        else
            EXPECT_DOUBLE_EQ(frame.top(), first.y() + 6);
        if (c.right)
            EXPECT_DOUBLE_EQ(frame.left(), first.x() + 6);
        else
            EXPECT_DOUBLE_EQ(frame.right(), first.x() - 6);
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            tag.paint(painter, first);
        }
        // The colour bar along the leading edge.
        EXPECT_TRUE(near(image.pixelColor(QPointF(frame.left() + 2, frame.center().y()).toPoint()),
                         Theme::routeColor(c.member % 5)));
    }
    EXPECT_EQ(Theme::routeColor(5), Theme::routeColor(0));
}

TEST(EditTagMark, OnlyAHandleTakesEventsAndAPlainTagFloatsAbove) {
    look::test::needApplication();
    // Without a change handle the tag is only a label, so hit gives back no area at all.
    const EditTagMark label{{"START", "12 km", {0, 0}, std::nullopt}};
    EXPECT_FALSE(label.hit({100, 100}));
    const QRectF frame = label.frame({100, 100});
    EXPECT_DOUBLE_EQ(frame.center().x(), 100);
    // Centred 20 above the point and 22 high, the tag spans 69 to 91 and leaves 9 points free
    // above the point at 100.
    EXPECT_DOUBLE_EQ(frame.center().y(), 100 - 20);
    EXPECT_DOUBLE_EQ(frame.height(), 22);
    const EditTagMark handle{{"CUT HERE", "", {0, 0}, ChangeHandle::cut}};
    EXPECT_EQ(handle.hit({100, 100}), QRectF(90, 90, 20, 20));
    EXPECT_EQ(EditTagMark::help(), "Drag along the track");
    QImage image = canvas();
    {
        QPainter painter(&image);
        handle.paint(painter, {40, 60});
    }
    EXPECT_TRUE(near(image.pixelColor(40, 60), Theme::signal()));
    // The dark label begins 14 points right of the centre.
    EXPECT_TRUE(near(image.pixelColor(40 + 16, 60), Theme::ink()));
}

TEST(GraphMapPointer, TheSecondTextFollowsTheGraphsMode) {
    look::test::needApplication();
    const GraphSample sample{-22, 17, "12.5 km", "1 640 m", "84 km/h"};
    EXPECT_EQ(GraphMapPointer({sample, false}).secondText(), "1 640 m");
    EXPECT_EQ(GraphMapPointer({sample, true}).secondText(), "84 km/h");
    // The frame is measured from the texts, so a sample with an empty second text needs less
    // width.
    EXPECT_GT(GraphMapPointer({sample, false}).frame({0, 0}).width(),
              GraphMapPointer({{-22, 17, "12.5 km", "", ""}, false}).frame({0, 0}).width());
}

TEST(MarkShadow, IsBlurredOncePerShape) {
    QImage image = canvas();
    QPainter painter(&image);
    PinMark{1, PointKind::via, true, false}.paint(painter, {30, 30});
    // Taken after the first pin is painted, so its shadow is already counted. The count belongs to
    // the class and may include shadows from earlier tests, hence the comparison with itself and
    // not with a fixed number.
    const int kept = MarkShadow::kept();
    // The number, label and position differ from the first pin's but the outline does not, so none
    // of these twenty may add a shadow.
    for (int i = 0; i < 20; ++i) PinMark{i, PointKind::via, false, false}.paint(painter, {60, 60});
    EXPECT_EQ(MarkShadow::kept(), kept);
}

}  // namespace
}  // namespace pathwright::map::marks
