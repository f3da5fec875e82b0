// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "../look/look_application.h"
#include "graph_fixtures.h"
#include "look/theme.h"

namespace pathwright::app::test {
namespace {

// A chart 386 × 200: the plot runs from x 48 to 368 (32 px a km over 10 km) and from y 12 to
// the baseline at 178.
const QSizeF chartSize(386, 200);

TEST(GraphChartMapping, PlacesDistancesAndValuesOnThePlot) {
    const ChartMapping m(chartSize, graphAxes(10, 100, 300));
    EXPECT_DOUBLE_EQ(m.plotWidth(), 320);
    EXPECT_DOUBLE_EQ(m.plotHeight(), 166);
    EXPECT_DOUBLE_EQ(m.baseline(), 178);
    EXPECT_DOUBLE_EQ(m.x(0), 48);
    // 48 + 10 km at 32 px each.
    EXPECT_DOUBLE_EQ(m.x(10), 368);
    // y grows downwards, so the lowest value lies on the baseline and the highest at the top. For
    // 200, halfway up, it is 178 - 166 / 2 = 95.
    EXPECT_DOUBLE_EQ(m.y(100), 178);
    EXPECT_DOUBLE_EQ(m.y(300), 12);
    EXPECT_DOUBLE_EQ(m.y(200), 95);
    // A flat band does not divide by zero.
    const ChartMapping flat(chartSize, graphAxes(0, 5, 5));
    EXPECT_TRUE(std::isfinite(flat.x(1)));
    EXPECT_TRUE(std::isfinite(flat.y(5)));
}

TEST(GraphChartPoint, FindsTheSampleUnderTheMouse) {
    const auto band = graphAxes(10, 0, 100);
    const ChartMapping m(chartSize, band);
    // One sample a kilometre, so sample i lies at i km and is 10 × i high. The track "half" below
    // has six samples and so ends at 5 km.
    const std::vector<std::optional<double>> ramp{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const auto full = graphLine(graphProfile("full", ramp), 0);
    const auto low =
        graphLine(graphProfile("low", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}), 2);
    const auto half = graphLine(graphProfile("half", {50, 50, 50, 50, 50, 50}), 1);
    auto nanTrack = graphProfile("nan", ramp);
    // Sample 5 would otherwise be an exact hit for the last case below, which points at 5 km and
    // height 50.
    nanTrack.samples[5].ele = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        QPointF mouse;
        std::vector<GraphTrack> tracks;
        // The track's index in the list, then the sample's index in that track; unset when nothing
        // is pointed at.
        std::optional<GraphPointer> pointer;
    };
    // Distance picks the sample, then height picks the track. At 5 km and height 12, full is 50
    // high and low is 10, so low wins by 2 against 38. The 1 % past a track's end goes by the axis
    // of 10 km: 5.09 is within 5 + 0.1, while 1 % of the track's own 5 km would end at 5.05.
    const std::vector<Case> cases{
        {"3 px left of the plot: the first sample", {m.left - 3, 100}, {full}, GraphPointer{0, 0}},
        {"5 px left of it: none", {m.left - 5, 100}, {full}, std::nullopt},
        {"3 px right of it: the last sample",
         {chartSize.width() - m.right + 3, 100},
         {full},
         GraphPointer{0, 10}},
        {"5 px right: none", {chartSize.width() - m.right + 5, 100}, {full}, std::nullopt},
        {"by distance alone", {m.x(4.4), 0}, {full}, GraphPointer{0, 4}},
        {"half rounds away from zero", {m.x(4.5), 0}, {full}, GraphPointer{0, 5}},
        {"the nearer in height", {m.x(5), m.y(12)}, {full, low}, GraphPointer{1, 5}},
        {"a tie goes to the earlier track", {m.x(1), m.y(10)}, {full, low}, GraphPointer{0, 1}},
        {"within 1 % past a short track's end", {m.x(5.09), m.y(50)}, {half}, GraphPointer{0, 5}},
        {"beyond 1 % past its end: none", {m.x(5.2), m.y(50)}, {half}, std::nullopt},
        {"a non-finite distance never wins",
         {m.x(5), m.y(50)},
         {graphLine(nanTrack, Qt::red), low},
         GraphPointer{1, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graph_chart::point(c.mouse, chartSize, band, c.tracks, false), c.pointer);
    }
    // A track without the quantity is never pointed at.
    auto still = full;
    // The last argument below asks for speeds, which a track without times cannot give, though its
    // heights would match the mouse.
    still.profile.times = false;
    EXPECT_FALSE(graph_chart::point({m.x(3), m.y(30)}, chartSize, band, {still}, true));
}

TEST(GraphChartPoint, LabelBoxFlipsAtThePlotsRightEdge) {
    const ChartMapping m(chartSize, graphAxes(10, 0, 100));
    // The box starts 8 px right of the line: 100 + 8 = 108.
    EXPECT_EQ(graph_chart::labelBox(m, 100, 80), QRectF(108, 14, 80, 22));
    // 350 + 8 + 80 = 438 would pass the plot's edge at 368, so the box ends 8 px left of the line:
    // 350 - 8 - 80 = 262.
    EXPECT_EQ(graph_chart::labelBox(m, 350, 80), QRectF(262, 14, 80, 22)) << "left of the line";
    // Too wide for either side: 60 + 8 + 330 passes 368 and 60 - 8 - 330 is negative, so it is
    // held at the plot's left edge, 48.
    EXPECT_EQ(graph_chart::labelBox(m, 60, 330), QRectF(48, 14, 330, 22)) << "never left of it";
}

/// The chart painted into an image.
QImage painted(const ChartScene& scene) {
    // Qt needs its application object before text can be painted.
    look::test::needApplication();
    QImage image(chartSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    // Pixels that the chart leaves alone stay exactly white, which the tests for missing lines and
    // fills compare with.
    image.fill(Qt::white);
    QPainter painter(&image);
    graph_chart::paint(painter, chartSize, scene);
    return image;
}

// The pixel whose square holds the point.
QPoint pixelAt(double x, double y) { return {int(std::floor(x)), int(std::floor(y))}; }

// Compares channel by channel, since smoothed edges and blended fills rarely give a colour
// exactly.
bool near(QColor a, QColor b, int within = 40) {
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

TEST(GraphChartPaint, DrawsEachTrackInItsColourAndFillsUnderASingleOne) {
    const auto band = graphAxes(10, 0, 100);
    const ChartMapping m(chartSize, band);
    const QColor red = look::Theme::routeColor(0), blue = look::Theme::routeColor(2);
    const auto high =
        graphLine(graphProfile("high", std::vector<std::optional<double>>(11, 80.0)), 0);
    const auto low =
        graphLine(graphProfile("low", std::vector<std::optional<double>>(11, 20.0)), 2);

    const QImage one = painted({band, {high}, false, std::nullopt});
    EXPECT_TRUE(near(one.pixelColor(pixelAt(m.x(3), m.y(80))), red, 10));
    // Height 40 is midway between the line at 80 and the baseline, so only the pale fill can
    // colour this pixel.
    const QColor under = one.pixelColor(pixelAt(m.x(3), m.y(40)));
    EXPECT_TRUE(near(under, QColor(250, 220, 209), 14)) << under.name().toStdString();

    const QImage two = painted({band, {high, low}, false, std::nullopt});
    EXPECT_TRUE(near(two.pixelColor(pixelAt(m.x(3), m.y(80))), red, 10));
    EXPECT_TRUE(near(two.pixelColor(pixelAt(m.x(3), m.y(20))), blue, 10));
    // Height 60 lies under the upper line and clear of both, where a fill below that line would
    // show.
    EXPECT_EQ(two.pixelColor(pixelAt(m.x(3), m.y(60))), QColor(Qt::white))
        << "no fill under several tracks";
    // Speeds: the tracks have times, so they are drawn at 10 km/h.
    auto speedBand = graphAxes(10, 0, 20);
    const ChartMapping s(chartSize, speedBand);
    const QImage speeds = painted({speedBand, {high}, true, std::nullopt});
    // On this axis 10 is halfway up. If the heights were drawn by mistake, their 80 would lie far
    // above its end at 20.
    EXPECT_TRUE(near(speeds.pixelColor(pixelAt(s.x(3), s.y(10))), red, 10));
}

TEST(GraphChartPaint, AGapLeavesTheBaselineBareBetweenPieces) {
    const auto band = graphAxes(10, 0, 80);
    const ChartMapping m(chartSize, band);
    const QColor red = look::Theme::routeColor(0);
    // Samples 0 to 3 and 7 to 10 have heights, so the gap runs from 3 to 7 km. The probes at 4.5
    // to 5.5 km are well inside it, those at 2 and 8 km well inside the pieces.
    const auto gapped = graphLine(
        graphProfile("gapped",
                     {50, 50, 50, 50, std::nullopt, std::nullopt, std::nullopt, 50, 50, 50, 50}),
        0);
    const QImage image = painted({band, {gapped}, false, std::nullopt});
    EXPECT_TRUE(near(image.pixelColor(pixelAt(m.x(2), m.y(50))), red, 10));
    EXPECT_TRUE(near(image.pixelColor(pixelAt(m.x(8), m.y(50))), red, 10));
    for (const double km : {4.5, 5.0, 5.5}) {
        SCOPED_TRACE(km);
        EXPECT_EQ(image.pixelColor(pixelAt(m.x(km), m.y(50))), QColor(Qt::white))
            << "no line across the gap";
        // Four pixels above the baseline, to keep clear of a line drawn along it.
        EXPECT_EQ(image.pixelColor(pixelAt(m.x(km), m.baseline() - 4)), QColor(Qt::white))
            << "no fill over it";
    }
    EXPECT_FALSE(near(image.pixelColor(pixelAt(m.x(2), m.baseline() - 4)), Qt::white, 3))
        << "the pieces are filled";
}

TEST(GraphChartPaint, ManySamplesAPixelKeepTheirHighestAndLowest) {
    // 4,000 samples over a few hundred pixels, each column's run from 20 up to 80 and back:
    // whatever the line keeps of them, every column still reaches both.
    std::vector<std::optional<double>> heights;
    // Every ten samples hold one 80 and one 20. At 0.01 km apart on 32 - 24 = 8 px a km, a pixel
    // spans 12.5 samples, so no column misses either.
    for (int i = 0; i < 4000; ++i)
        heights.push_back(i % 10 == 4 ? 80.0 : i % 10 == 9 ? 20.0 : 50.0);
    const auto band = graphAxes(40, 0, 100);
    const ChartMapping m(chartSize, band);
    const auto dense = graphLine(graphProfile("dense", heights, 0.01), 0);
    // A second track switches the fill off, so red can come only from the dense line. At height 5
    // it stays clear of the lowest probe at 20.
    const auto flat =
        graphLine(graphProfile("flat", std::vector<std::optional<double>>(41, 5.0)), 2);
    const QImage image = painted({band, {dense, flat}, false, std::nullopt});
    // Looks one pixel to either side as well, and asks only for clearly more red than green,
    // because a thin smoothed line may not reach its full colour.
    const auto reddish = [&](double x, double y) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(pixelAt(x, y) + QPoint(dx, 0));
            if (c.red() - c.green() > 80) return true;
        }
        return false;
    };
    for (double x = m.left + 10; x < m.left + m.plotWidth() - 10; x += 17) {
        SCOPED_TRACE(x);
        // Half a pixel inward from each extreme, down from the top and up from the bottom, so that
        // the probe falls on the line's own run.
        EXPECT_TRUE(reddish(x, m.y(80) + 0.5));
        EXPECT_TRUE(reddish(x, m.y(20) - 0.5));
    }
}

TEST(GraphChartPaint, ThePointerMarksTheSampleWithItsLabel) {
    const auto band = graphAxes(10, 0, 100);
    const ChartMapping m(chartSize, band);
    const QColor red = look::Theme::routeColor(0);
    const auto track =
        graphLine(graphProfile("t", std::vector<std::optional<double>>(11, 50.0)), 0);
    // Sample 9 lies at 48 + 9 × 32 = 336, which leaves 24 px beyond the 8 px gap before the plot
    // ends at 368, too little for the label.
    const QImage image = painted({band, {track}, false, GraphPointer{0, 9}});
    const QPointF at(m.x(9), m.y(50));
    EXPECT_TRUE(near(image.pixelColor(at.toPoint()), red, 10)) << "the disc in the track's colour";
    EXPECT_TRUE(near(image.pixelColor((at + QPointF(6, 0)).toPoint()), QColor(241, 231, 210), 12))
        << "on a paper ring";
    // Near the right edge the box stands left of the line.
    int inkLeft = 0, inkRight = 0;
    // Row 20 crosses the label box, which spans 14 to 36. Dark pixels are counted on each side of
    // the pointer's line, the conditional choosing which counter goes up.
    for (int x = 48; x < 368; ++x) {
        if (near(image.pixelColor(x, 20), QColor(32, 29, 25), 12))
            (x < at.x() ? inkLeft : inkRight)++;
    }
    EXPECT_GT(inkLeft, 30);
    EXPECT_LT(inkRight, 3);
}

}  // namespace
}  // namespace pathwright::app::test
