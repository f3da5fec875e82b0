// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "../look/look_application.h"
#include "look/theme.h"
#include "map/drawn_layers.h"
#include "map/map_stand_in.h"
#include "map/map_text.h"
#include "map/map_tiles.h"
#include "map/map_view.h"
#include "map/offline_badge.h"
#include "map/offline_camera.h"
#include "map/preview_layer.h"
#include "map/projection.h"
#include "map/world_outline.h"

namespace pathwright::map {
namespace {

using look::Theme;

TEST(MapGrid, StepsAndLabels) {
    EXPECT_NEAR((1300.0 - 414) / 2 / 5, 88.6, 1e-9);
    struct Case {
        double target;
        double step;
        int decimals;
    };
    const Case steps[] = {{88.6, 30, 0}, {25, 30, 0}, {0.0015, 0.002, 3}, {0.03, 0.05, 2},
                          {0.3, 0.5, 1}, {1, 1, 0},   {0, 0.001, 3}};
    for (const Case& test : steps) {
        SCOPED_TRACE(test.target);
        const auto grid = DrawnLayers::gridStep(test.target);
        EXPECT_DOUBLE_EQ(grid.step, test.step);
        EXPECT_EQ(grid.decimals, test.decimals);
    }
    EXPECT_EQ(DrawnLayers::gridLabel('N', 'S', 0, 0), QString("0") + QChar(0xB0));
    EXPECT_EQ(DrawnLayers::gridLabel('N', 'S', 0, 30), QString("30") + QChar(0xB0) + "N");
    EXPECT_EQ(DrawnLayers::gridLabel('E', 'W', 2, -0.05), QString("0.05") + QChar(0xB0) + "W");
}

// A grid line is copied from a strip instead of stroked: the same device pixels take the same
// blend, level or upright, at any position and pixel ratio.
TEST(MapGrid, ALineCopiedFromAStripIsTheStrokedLine) {
    look::test::needApplication();
    const QColor colour = Theme::withAlpha(Theme::paper(), 0.12f);
    QImage strip;
    for (const double ratio : {1.0, 1.5, 2.0}) {
        for (const bool upright : {true, false}) {
            for (const double at : {40.0, 40.25, 40.5, 40.75, 41.1, 57.3333}) {
                SCOPED_TRACE(testing::Message()
                             << ratio << (upright ? " upright " : " level ") << at);
                const QPointF from = upright ? QPointF(at, 0) : QPointF(14.3, at / 2);
                const QPointF to = upright ? QPointF(at, 59.5) : QPointF(99.6, at / 2);
                enum Line { none, stroked, copied };
                const auto frame = [&](Line line) {
                    QImage image(QSize(100, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    // A ground that differs by column and row, so any shift or other blend shows.
                    for (int row = 0; row < image.height(); ++row)
                        for (int column = 0; column < image.width(); ++column)
                            image.setPixel(column, row,
                                           qRgb(column * 7 % 256, row * 5 % 256, 90 + column % 3));
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing, false);
                    if (line == stroked) {
                        painter.setPen(QPen(colour, 1));
                        painter.drawLine(from, to);
                    } else if (line == copied) {
                        DrawnLayers::drawGridLine(painter, from, to, colour, strip);
                    }
                    return image;
                };
                const QImage a = frame(stroked), b = frame(copied);
                ASSERT_NE(a, frame(none)) << "the line is drawn at all";
                for (int row = 0; row < a.height(); ++row)
                    for (int column = 0; column < a.width(); ++column)
                        ASSERT_EQ(b.pixel(column, row), a.pixel(column, row))
                            << column << ", " << row;
            }
        }
    }
}

TEST(MapScale, StepAndLabel) {
    struct Case {
        double pointsPerKm;
        double step;
        const char* label;
    };
    const Case cases[] = {
        {10, 10, "10 KM"}, {2000, 0.05, "50 M"}, {4000, 0.05, "50 M"}, {0.0001, 5000, "5000 KM"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pointsPerKm);
        const double step = MapStandIn::scaleStep(test.pointsPerKm, 500);
        EXPECT_DOUBLE_EQ(step, test.step);
        EXPECT_EQ(MapStandIn::scaleLabel(step), test.label);
    }
}

TEST(MapScale, NothingIsDrawnWithoutPointsPerKm) {
    look::test::needApplication();
    for (double pointsPerKm : {0.0, -3.0}) {
        QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        MapStandIn::drawScale(painter, {20, 60}, pointsPerKm, 500, false);
        painter.end();
        EXPECT_EQ(image, [] {
            QImage empty(300, 100, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }());
    }
}

TEST(OfflineBadge, Texts) {
    EXPECT_EQ(OfflineBadge::title(std::nullopt), QString::fromUtf8("OFFLINE · OUTLINE MAP"));
    EXPECT_EQ(OfflineBadge::subtitle(std::nullopt, true),
              QString::fromUtf8("drag, pinch or scroll · roads come back online"));
    EXPECT_EQ(OfflineBadge::title(QString("Alps Topo")), QString::fromUtf8("OFFLINE · ALPS TOPO"));
    EXPECT_EQ(OfflineBadge::subtitle(QString("Alps"), true),
              QString::fromUtf8("drag, pinch or scroll · click the map to add a place"));
    EXPECT_EQ(OfflineBadge::subtitle(QString("Alps"), false), "drag, pinch or scroll");
}

TEST(PlainMap, FitsThePreviewIntoTheFreePart) {
    struct Case {
        const char* name;
        Preview preview;
        QSizeF size;
        double panel;
        Coordinate probe;
        QPointF expected;
    };
    Preview one;
    one.pins = {{{10, 20}, PointKind::via}};
    Preview corners;
    corners.line = {{0, 0}, {10, 10}};
    // Both spans are raised to 0.0001, so one point lands half a fit side up and left of the
    // fit area's middle.
    const Case cases[] = {
        {"one point", one, {1300, 820}, 400, {10, 20}, {850 - 245, 495 - 245}},
        {"narrow window", one, {500, 820}, 400, {10, 20}, {530 - 60, 495 - 60}},
        {"low window", one, {1300, 400}, 400, {10, 20}, {850 - 60, 310 - 60}},
        {"north-west corner",
         corners,
         {1300, 820},
         400,
         {10, 0},
         {850 - 10 * std::cos(5 * M_PI / 180) * 49 / 2, 250}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto place = MapStandIn::plainProjection(test.preview, test.size, test.panel);
        ASSERT_TRUE(place);
        const QPointF p = (*place)(test.probe);
        EXPECT_NEAR(p.x(), test.expected.x(), 0.5);
        EXPECT_NEAR(p.y(), test.expected.y(), 0.5);
    }
    EXPECT_FALSE(MapStandIn::plainProjection(Preview{}, {1300, 820}, 0));
}

// Paints the drawn map offscreen and samples pixels.
struct WithApplication {
    WithApplication() { look::test::needApplication(); }
};

struct Painted : WithApplication {
    OfflineCamera camera;
    MapView map{camera};
    QImage image;

    Painted() {
        map.setSynchronousLayers(true);
        map.resize(1300, 820);
        camera.layout({1300, 820}, 0);
    }
    QImage paint(double ratio = 1) {
        image = QImage(QSize(1300, 820) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter painter(&image);
        map.draw(painter, {1300, 820});
        return image;
    }
    QColor at(Coordinate c) const {
        const QPointF p = camera.place(c) * image.devicePixelRatio();
        return image.pixelColor(p.toPoint());
    }
};

bool near(QColor a, QColor b, int tolerance = 10) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The ground is written pixel by pixel; it must match the painter's own gradient from the
// top-left corner to the bottom-right one, at every size and pixel ratio it is cached for.
TEST(MapGround, MatchesThePaintersGradient) {
    WithApplication application;
    const struct {
        QSizeF size;
        double ratio;
    } cases[] = {{{1300, 820}, 1}, {{520, 340}, 2}, {{333, 1000}, 1.5}, {{1, 1}, 1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.size.width() << "x" << test.size.height() << " @" << test.ratio);
        const QSize pixels(static_cast<int>(std::ceil(test.size.width() * test.ratio)),
                           static_cast<int>(std::ceil(test.size.height() * test.ratio)));
        auto canvas = [&] {
            QImage image(pixels, QImage::Format_RGB32);
            image.setDevicePixelRatio(test.ratio);
            image.fill(Qt::black);
            return image;
        };
        QImage ours = canvas(), theirs = canvas();
        {
            QPainter painter(&ours);
            fillGround(painter, test.size);
        }
        {
            QPainter painter(&theirs);
            QLinearGradient gradient(QPointF(0, 0), QPointF(test.size.width(), test.size.height()));
            gradient.setColorAt(0, QColor::fromRgbF(0.36f, 0.31f, 0.23f));
            gradient.setColorAt(0.5, QColor::fromRgbF(0.55f, 0.45f, 0.31f));
            gradient.setColorAt(1, QColor::fromRgbF(0.29f, 0.27f, 0.21f));
            painter.fillRect(QRectF(QPointF(0, 0), test.size), gradient);
        }
        int worst = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor a = ours.pixelColor(x, y), b = theirs.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()),
                                  std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            }
        EXPECT_LE(worst, 1);
    }
}

// A widget that paints the ground alone.
class GroundWidget : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fillGround(painter, size());
    }
};

// The first paint at a size writes the ground straight into the image painted on: it must be
// the picture later paints copy, at the widget's or the painter's place, and nothing outside
// the ground or the region being painted may change.
TEST(MapGround, WrittenInPlaceIsThePictureAtItsPlaceAndOnlyWhereItPaints) {
    WithApplication application;
    // A widget in a window (its paint has a region and an offset) or a painter moved on a
    // dense image; each case a size of its own, so its first paint is the first at that size.
    const struct {
        double ratio;
        QRect ground;
        QRegion painted;
        bool widget;
    } cases[] = {
        {1, {37, 23, 311, 201}, QRegion(0, 0, 200, 300), true},
        {1, {5, 40, 290, 227}, QRegion(0, 0, 400, 300).subtracted(QRegion(100, 100, 50, 50)), true},
        {2, {11, 7, 250, 180}, QRegion(0, 0, 400, 300), false},
        {1.5, {0, 3, 400, 290}, QRegion(0, 0, 400, 300), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.ratio << " " << test.ground.width());
        QWidget parent;
        parent.resize(400, 300);
        auto* child = new GroundWidget(&parent);
        child->setGeometry(test.ground);
        auto paint = [&] {
            QImage image(QSize(400, 300) * test.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(test.ratio);
            image.fill(Qt::black);
            if (test.widget) {
                parent.render(&image, QPoint(), test.painted, QWidget::DrawChildren);
            } else {
                QPainter painter(&image);
                painter.translate(test.ground.topLeft());
                fillGround(painter, test.ground.size());
            }
            return image;
        };
        const QImage first = paint();
        // A clip of the painter's own keeps the ground to the picture.
        const QSize pixels(static_cast<int>(std::ceil(test.ground.width() * test.ratio)),
                           static_cast<int>(std::ceil(test.ground.height() * test.ratio)));
        QImage picture(pixels, QImage::Format_RGB32);
        picture.setDevicePixelRatio(test.ratio);
        {
            QPainter painter(&picture);
            painter.setClipRect(QRectF(QPointF(0, 0), test.ground.size()));
            fillGround(painter, test.ground.size());
        }
        const QRect groundPixels(test.ground.topLeft() * test.ratio, pixels);
        int wrong = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x) {
                const bool ground = groundPixels.contains(x, y) &&
                                    test.painted.contains(QPoint(static_cast<int>(x / test.ratio),
                                                                 static_cast<int>(y / test.ratio)));
                const QRgb expected =
                    ground ? picture.pixel(x - groundPixels.left(), y - groundPixels.top())
                           : qRgb(0, 0, 0);
                if (first.pixel(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        // The next paint at that size copies the picture: the same pixels.
        EXPECT_EQ(paint(), first);
    }
}

TEST(OfflineMapPaint, LandInsideAContinentSeaOutsideAndNoOutlineWhenCloseIn) {
    Painted painted;
    ASSERT_TRUE(WorldOutline::shared());
    painted.camera.show({0, 0}, 0);
    painted.camera.setView({10, 10}, 3.5);
    painted.paint();
    const QColor land = QColor::fromRgbF(0.45f, 0.38f, 0.27f);
    const QColor sea = QColor::fromRgbF(0.2f, 0.24f, 0.25f);
    EXPECT_TRUE(near(painted.at({15, 20}), land)) << painted.at({15, 20}).name().toStdString();
    EXPECT_TRUE(near(painted.at({-25, -20}), sea)) << painted.at({-25, -20}).name().toStdString();
    EXPECT_GT(painted.map.labelsDrawn(), 0);

    // 80 m a point: the fade is 0, only the ground and grid are left.
    const double scale = 111.32 / 0.08;
    painted.camera.setView({15, 0}, scale);
    painted.paint();
    EXPECT_DOUBLE_EQ(DrawnLayers::fade(painted.camera.kmPerPoint()), 0);
    EXPECT_FALSE(near(painted.at({0.001, 15}), land, 4));
    EXPECT_EQ(painted.map.labelsDrawn(), 0);
}

TEST(OfflineMapPaint, WithoutAnOutlineTheGroundAndGridRemain) {
    Painted painted;
    painted.map.setOutline(nullptr);
    painted.camera.setView({10, 10}, 3.5);
    painted.paint();
    EXPECT_FALSE(near(painted.at({15, 20}), QColor::fromRgbF(0.45f, 0.38f, 0.27f), 4));
    EXPECT_EQ(painted.map.labelsDrawn(), 0);
}

TEST(OfflineMapPaint, APreviewWithin59PointsIsQuietAndFrom60Full) {
    OfflineCamera camera;
    const Place place = [&](Coordinate c) { return camera.place(c); };
    camera.setView({0, 0}, 1);
    for (const auto& [span, quiet] : {std::pair{59.0, true}, std::pair{60.0, false}}) {
        SCOPED_TRACE(span);
        Preview preview;
        preview.line = {{0, 0}, {0, span}};
        EXPECT_EQ(DrawnLayers::drawnQuiet(preview, place), quiet);
    }
    EXPECT_FALSE(DrawnLayers::drawnQuiet(Preview{}, place));
}

TEST(OfflineMapPaint, PlacesJustOutsideTheViewStillDrawAndFartherOnesNot) {
    Painted painted;
    painted.map.setOutline(nullptr);
    painted.camera.setView({0, 0}, 100);
    const Coordinate west30 = painted.camera.coordinateAt({-30, 400});
    const Coordinate west41 = painted.camera.coordinateAt({-41, 400});
    const QImage empty = painted.paint().copy(0, 380, 120, 40);
    // The mark stays outside, but the name reaches into the view.
    MapScene scene;
    scene.places = {{"a", "Thirty points out", "camp", west30}};
    painted.map.setScene(scene);
    EXPECT_NE(painted.paint().copy(0, 380, 120, 40), empty);
    scene.places = {{"b", "Forty-one points out", "camp", west41}};
    painted.map.setScene(scene);
    EXPECT_EQ(painted.paint().copy(0, 380, 120, 40), empty);
}

TEST(OfflineMapPaint, TheGraphTagFlipsAtTheRightEdgeButNotPastTheLeft) {
    Painted painted;
    painted.map.setOutline(nullptr);
    painted.camera.setView({0, 0}, 10);
    MapScene scene;
    scene.graphShown = true;
    scene.graphTracks = {{{{0, 0, "12.0 KM", "400 M", "20 KM/H"}}, true, true}};
    scene.graphPointer = MapScene::Pointer{0, 0};
    const QColor ink = Theme::ink();
    struct Case {
        double x;
        int probeX;  ///< inside the tag box
    };
    const double width = darkTagWidth("12.0 KM", "400 M");
    for (const Case& test :
         {Case{600, 600 + 20}, Case{1290, int(1290 + 14 - width - 16 + 4)}, Case{30, 30 + 20}}) {
        SCOPED_TRACE(test.x);
        const Coordinate at = painted.camera.coordinateAt({test.x, 300});
        scene.graphTracks[0].samples[0].lat = at.lat;
        scene.graphTracks[0].samples[0].lon = at.lon;
        painted.map.setScene(scene);
        painted.paint();
        EXPECT_TRUE(near(painted.image.pixelColor(test.probeX, 300 - 9), ink, 12))
            << painted.image.pixelColor(test.probeX, 291).name().toStdString();
    }
}

TEST(OfflineMapPaint, CoastlinesAreDrawnAtDevicePixelsOnADenseScreen) {
    Painted painted;
    painted.camera.setView({10, 10}, 3.5);
    const QImage two = painted.paint(2);
    EXPECT_EQ(two.size(), QSize(2600, 1640));
    // Land at full density: the raster was painted for two device pixels a point, so a land
    // pixel next to a sea pixel differs sharply somewhere along a coast.
    const QColor land = QColor::fromRgbF(0.45f, 0.38f, 0.27f);
    EXPECT_TRUE(near(painted.at({15, 20}), land));
}

// A track that winds and crosses itself, across Europe.
Preview windingTrack() {
    Preview preview;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        preview.line.push_back({45 + 6 * std::sin(t * 9), 5 + 14 * t + 3 * std::cos(t * 13)});
    }
    preview.pins = {{preview.line.front(), PointKind::via},
                    {preview.line.back(), PointKind::shaping}};
    return preview;
}

// The largest step of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// The selection kept as a picture while the map pans must look as painting it afresh (a
// picture blended once more may round a channel by one): after whole-point pans, after a new
// scene, at both pixel ratios.
TEST(OfflineMapPaint, AKeptPreviewLooksAsOnePaintedAfresh) {
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        Painted kept;
        kept.map.setOutline(nullptr);
        MapScene scene;
        scene.preview = windingTrack();
        kept.map.setScene(scene);
        kept.camera.setView({12, 50}, 40);
        kept.paint(ratio);
        kept.paint(ratio);  // the scale held: this one keeps the picture
        struct Step {
            QSizeF pan;
            bool newScene;
        };
        for (const Step& step : {Step{{37, -12}, false}, Step{{-300, 150}, false},
                                 Step{{0, 0}, true}, Step{{900, 0}, false}}) {
            SCOPED_TRACE(step.pan.width());
            kept.camera.pan(step.pan);
            if (step.newScene) {
                scene.preview->line.resize(200);
                kept.map.setScene(scene);
            }
            const QImage shown = kept.paint(ratio);
            Painted fresh;
            fresh.map.setOutline(nullptr);
            fresh.map.setScene(scene);
            fresh.camera.setView(kept.camera.center(), kept.camera.scale());
            EXPECT_LE(largestDifference(shown, fresh.paint(ratio)), 1);
        }
    }
}

// Close in, only the runs of a line near the view are stroked; the view must show the same
// pixels as stroking the whole line into a canvas that holds all of it.
TEST(OfflineMapPaint, ALineStrokedNearTheViewLooksAsTheWholeLine) {
    look::test::needApplication();
    OfflineCamera camera;
    camera.layout({400, 300}, 0);
    const Preview preview = windingTrack();
    camera.setView(projection::project(preview.line[120]), 60);
    const Place place = [&](Coordinate c) { return camera.place(c); };
    const QRectF all = PreviewLayer::bounds(preview, place);
    auto canvas = [](QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };
    QImage view = canvas({400, 300});
    {
        QPainter painter(&view);
        MapStandIn::drawPreview(painter, preview, place);
    }
    // The whole line, shifted by whole points so its pixels fall as in the view.
    const QPoint shift(static_cast<int>(std::ceil(-all.left())),
                       static_cast<int>(std::ceil(-all.top())));
    QImage whole = canvas(all.size().toSize() + QSize(2, 2));
    {
        QPainter painter(&whole);
        painter.translate(shift);
        MapStandIn::drawPreview(painter, preview, place);
    }
    ASSERT_NE(view, canvas({400, 300}));
    EXPECT_EQ(view, whole.copy(QRect(shift, QSize(400, 300))));
}

// A tile map with one colour and no tiles, counting what the map asks of it.
class PlainTiles : public MapTiles {
  public:
    QColor land() const override { return {200, 190, 170}; }
    QColor water() const override { return {150, 180, 200}; }
    std::vector<MapTile> tiles(const QRectF&, int zoom) override {
        asked = zoom;
        return {};
    }
    void drawPlaces(QPainter&, const std::vector<MapTile>&, double webZoom,
                    const std::function<QPointF(Coordinate)>&, double,
                    const std::vector<QRectF>&) override {
        placesAt = webZoom;
    }
    std::optional<DrawnPlace> place(QPointF, double) const override { return std::nullopt; }
    int asked = -1;
    double placesAt = -1;
};

// Over Garmin tiles the outline's names give way from web zoom 5, where the tiles name places.
TEST(OfflineMapPaint, OverGarminTilesOutlineNamesStopAtWebZoomFive) {
    Painted painted;
    ASSERT_TRUE(WorldOutline::shared());
    PlainTiles tiles;
    const QPointF europe = projection::project({48, 8});
    struct Case {
        double webZoom;
        bool tiles;
        bool names;
    };
    for (const Case& test : {Case{4.9, true, true}, Case{5, true, false}, Case{6, true, false},
                             Case{5, false, true}}) {
        SCOPED_TRACE(test.webZoom);
        painted.map.setTiles(test.tiles ? &tiles : nullptr);
        painted.camera.setView(europe, projection::scaleOfZoom(test.webZoom));
        ASSERT_GT(DrawnLayers::fade(painted.camera.kmPerPoint()), 0.3);
        painted.paint();
        EXPECT_EQ(painted.map.labelsDrawn() > 0, test.names) << painted.map.labelsDrawn();
        if (test.tiles) {
            EXPECT_NEAR(tiles.placesAt, test.webZoom, 1e-9);
        }
    }
}

// One opaque red tile, at every zoom the one holding a coordinate.
class OneTile : public PlainTiles {
  public:
    explicit OneTile(Coordinate at) : at_(at) {}
    std::vector<MapTile> tiles(const QRectF&, int zoom) override {
        const QPointF p = projection::project(at_);
        const double t = 360.0 / std::exp2(zoom);
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return {
            {zoom, int(std::floor((p.x() + 180) / t)), int(std::floor((180 - p.y()) / t)), image}};
    }

  private:
    Coordinate at_;
};

// The Garmin map's land lies under the outline and its tiles over it; close in, where no outline
// is drawn, the land shows wherever no tile is.
TEST(OfflineMapPaint, OverGarminTilesTheOutlineTakesTheirColoursAndTheTilesLieOverIt) {
    Painted painted;
    ASSERT_TRUE(WorldOutline::shared());
    OneTile tiles({48, 8});
    painted.map.setTiles(&tiles);
    const QColor red(255, 0, 0);
    struct Case {
        const char* what;
        double scale;
        Coordinate at;
        QColor expected;
    };
    const Case cases[] = {
        {"the tile, zoomed out", projection::scaleOfZoom(4), {48, 8}, red},
        {"land beside it in the tiles' land colour",
         projection::scaleOfZoom(4),
         {50, 30},
         tiles.land()},
        {"sea in the tiles' water colour", projection::scaleOfZoom(4), {40, -30}, tiles.water()},
        // Off the grid lines at 48° and 8°.
        {"the tile, close in", 111.32 / 0.08, {48.003, 8.003}, red},
        {"the land where no tile is, close in", 111.32 / 0.08, {48, 8.4}, tiles.land()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        painted.camera.setView(projection::project({48, 8}), c.scale);
        painted.paint();
        EXPECT_TRUE(near(painted.at(c.at), c.expected, 12))
            << painted.at(c.at).name().toStdString();
    }
}

}  // namespace
}  // namespace pathwright::map
